/*
 * Lays out the transport bar and keeps it in step with the model. Step and play clicks go out
 * through the calls given to the constructor, while loop and quality write to the model directly.
 * The click handlers leave the display alone: the model's change signals run refresh, which reads
 * the state again and sets the controls from it. The buttons' setters skip equal values, so
 * repeated refreshes do not repaint them for nothing.
 */
#include "OrvelVideo/videoui/VideoTransportView.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FilmPopup.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/media/FilmRollMath.h"
#include "OrvelVideo/preferences/PreviewQuality.h"
#include "OrvelVideo/videomodel/VideoModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace orvel {
namespace {

QString qualityTitle(double scale)
{
    // Exact comparison works for scales the picker has set, as it passes on the table's own
    // values. Any other scale shows as its number, so 0.3 reads "0.3" if the table has no such
    // option.
    for (const PreviewQualityOption& option : previewQualityOptions)
        if (option.scale == scale)
            return QString::fromUtf8(option.label.data(), qsizetype(option.label.size()));
    return QString::number(scale);
}

} // namespace

// --- Button ----------------------------------------------------------------------

TransportButton::TransportButton(const QString& symbol, const QString& help, int width, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), colour_(EditorTheme::primary()), width_(width)
{
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus where it was, so key presses keep going to the same
    // widget.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void TransportButton::setSymbol(const QString& symbol)
{
    if (symbol_ == symbol)
        return;
    symbol_ = symbol;
    update();
}

void TransportButton::setColour(const QColor& colour)
{
    if (colour_ == colour)
        return;
    colour_ = colour;
    update();
}

void TransportButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Disabled outranks pressed: 0.35 when disabled, otherwise 0.6 while held down and 1 at rest.
    painter.setOpacity(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.35);
    EditorTheme::drawSymbol(painter, rect(), symbol_, colour_, 17);
}

// --- Bar -------------------------------------------------------------------------

VideoTransportView::VideoTransportView(VideoModel& model, QWidget* parent)
    : VideoTransportView(model, VideoPlaybackCalls::of(model), parent)
{
}

VideoTransportView::VideoTransportView(VideoModel& model, VideoPlaybackCalls calls, QWidget* parent)
    : QWidget(parent), model_(model), calls_(std::move(calls)), time_(new QLabel(this)),
      previous_(new TransportButton(QStringLiteral("backward.end.fill"), QStringLiteral("Previous Frame · ←"),
                                    24, this)),
      play_(
          new TransportButton(QStringLiteral("play.fill"), QStringLiteral("Play / Pause · Space"), 20, this)),
      next_(new TransportButton(QStringLiteral("forward.end.fill"), QStringLiteral("Next Frame · →"), 24,
                                this)),
      loop_(new TransportButton(QStringLiteral("repeat"), QStringLiteral("Loop Film Roll"), 24, this)),
      quality_(new FilmPopup(this))
{
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(16);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    mono.setWeight(QFont::Medium);
    time_->setFont(mono);
    // The fixed width, with the fixed-pitch font, keeps the text steady and the buttons in place
    // as the time changes.
    time_->setFixedWidth(110);
    time_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(time_);
    // This stretch and the equal one after the loop button centre the buttons between the time and
    // the picker. As those are 110 and 105 wide, the group's middle lies 2.5 to the right of the
    // bar's.
    row->addStretch(1);
    row->addWidget(previous_);
    row->addWidget(play_);
    row->addWidget(next_);
    row->addWidget(loop_);
    row->addStretch(1);

    QList<FilmPopupOption> options;
    for (const PreviewQualityOption& option : previewQualityOptions) {
        const QString title = QString::fromUtf8(option.label.data(), qsizetype(option.label.size()));
        // The title fills both fields, so the binding made in refresh exchanges titles with the
        // picker, not scales.
        options.append({title, title});
    }
    quality_->setOptions(options);
    quality_->setLabel(QStringLiteral("Playback quality"));
    quality_->setFixedWidth(105);
    row->addWidget(quality_);

    connect(previous_, &QAbstractButton::clicked, this, [this] {
        // The calls may come from outside with some left empty, and invoking an empty
        // std::function throws.
        if (calls_.step)
            calls_.step(-1);
    });
    connect(play_, &QAbstractButton::clicked, this, [this] {
        if (calls_.togglePlayback)
            calls_.togglePlayback();
    });
    connect(next_, &QAbstractButton::clicked, this, [this] {
        if (calls_.step)
            calls_.step(1);
    });
    // The button's colour follows through loopChanged, not from this handler.
    connect(loop_, &QAbstractButton::clicked, this, [this] { model_.setLoop(!model_.loop()); });

    // Each model value that refresh reads has its signal among these connections. A further value
    // read there needs its own, or the bar would show it late.
    connect(&model_, &VideoModelInterface::rollChanged, this, &VideoTransportView::refresh);
    connect(&model_, &VideoModelInterface::loopChanged, this, &VideoTransportView::refresh);
    connect(&model_, &VideoModelInterface::previewScaleChanged, this, &VideoTransportView::refresh);
    connect(&model_, &VideoModelInterface::actualSizeChanged, this, &VideoTransportView::refresh);
    connect(&model_, &VideoModel::playheadChanged, this, &VideoTransportView::refresh);
    connect(&model_, &VideoModel::skimTimeChanged, this, &VideoTransportView::refresh);
    connect(&model_, &VideoModel::isPlayingChanged, this, &VideoTransportView::refresh);
    // The signals tell only of later changes, so the starting state is read here.
    refresh();
}

void VideoTransportView::refresh()
{
    const std::optional<double> skim = model_.skimTime();
    // A skim time takes the place of the playhead: with the playhead at 3 and a skim at 12.5, the
    // label is for 12.5.
    setTextIfChanged(time_, QString::fromStdString(FilmRollMath::label(skim.value_or(model_.playhead()))));
    play_->setSymbol(model_.isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    loop_->setColour(model_.loop() ? QColor(Qt::white) : EditorTheme::secondary());

    // At actual size the preview is shown whole, so the picker says Full
    // and rests; the stored quality comes back when fit returns.
    const bool actual = model_.actualSize();
    // The getter asks the model anew on each call, but the enabled flag is fixed when the binding
    // is made; a change of actualSize therefore needs the new binding that refresh builds.
    ControlBinding<QString> selection{
        [this] { return model_.actualSize() ? QStringLiteral("Full") : qualityTitle(model_.previewScale()); },
        [this](const QString& title) {
            // A title that matches no option writes nothing, so the stored scale stays.
            for (const PreviewQualityOption& option : previewQualityOptions)
                if (title == QString::fromUtf8(option.label.data(), qsizetype(option.label.size())))
                    model_.setPreviewScale(option.scale);
        },
        !actual};
    quality_->setBinding(selection);
    const QString help =
        actual ? QStringLiteral("Actual-size view uses Full quality") : QStringLiteral("Playback quality");
    if (quality_->toolTip() != help)
        quality_->setToolTip(help);
    // Disabling the bar disables its child widgets too, so with an empty roll the buttons take no
    // clicks and paint faded.
    setEnabledIfChanged(this, !model_.roll().empty());
}

} // namespace orvel
