/*
 * Builds the player area, the Films page around it and the toolbar of the editor, all driven by
 * one shared VideoModel. Clicks call the model and leave the widgets alone; the model's signals
 * then run a refresh that reads the state afresh and updates what is shown, enabled or selected.
 * Each class also calls its refresh once at the end of its constructor, because signals report
 * only later changes. The model is held by reference, also inside button callbacks, so it has to
 * outlive these widgets.
 */
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"

#include "OrvelVideo/editorkit/EditorIconButton.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/VideoFilmRollView.h"
#include "OrvelVideo/videoui/VideoFilmsBrowser.h"
#include "OrvelVideo/videoui/VideoHistogramPanel.h"
#include "OrvelVideo/videoui/VideoInspector.h"
#include "OrvelVideo/videoui/VideoPlayerSurface.h"
#include "OrvelVideo/videoui/VideoTransportView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvel {

namespace {

// The icon may come back smaller than the size asked for, as QIcon does not scale pixmaps up; the
// centred alignment then keeps it in the middle. The parent owns the label.
QLabel* symbolLabel(const QString& symbol, int pixelSize, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(EditorTheme::icon(symbol, colour).pixmap(pixelSize, pixelSize));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The scopes, when the model's monitor measures frames.
QWidget* scopesPanel(VideoModel& model, QWidget* parent)
{
    // The panel's close callback only clears the model's flag. The panel itself is hidden by the
    // workspace's refresh, which answers showHistogramChanged, so the toolbar button and the panel
    // stay in step.
    if (VideoScopeReadings* readings = model.histogramMonitor().readings())
        return new VideoHistogramPanel(
            *readings, [&model] { model.setShowHistogram(false); }, parent);
    // Without readings a placeholder takes the slot, so the caller always gets a widget it can
    // size and hide without a null check.
    return new ViewPlace(QStringLiteral("VideoHistogramPanel"), parent);
}

} // namespace

// --- Player area -------------------------------------------------------------

VideoPlayerArea::VideoPlayerArea(VideoModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      surface_(new VideoViewport(
          nullptr, [this](bool ready) { model_.setVideoReady(ready); }, this)),
      poster_(new StillImage(this)), emptyState_(new QWidget(this)),
      chooseVideos_(new QPushButton(QStringLiteral("Choose Videos…"), emptyState_)),
      preparing_(new QWidget(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The poster covers the whole video surface, so mouse events have to pass through it to reach
    // what lies below.
    poster_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture comes from the model's player, when it draws one.
    if (VideoFrameSource* source = model_.player().makeFrameSource(surface_))
        surface_->setSource(source);

    // The stretches at both ends of this column keep its content centred vertically at any height.
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setSpacing(14);
    empty->addStretch();
    empty->addWidget(symbolLabel(QStringLiteral("film"), 38, EditorTheme::secondary(), emptyState_), 0,
                     Qt::AlignHCenter);
    empty->addWidget(colouredLabel(QStringLiteral("Build a Film Roll"),
                                   EditorTheme::systemFont(EditorTheme::TextStyle::title2),
                                   EditorTheme::primary(), emptyState_),
                     0, Qt::AlignHCenter);
    empty->addWidget(colouredLabel(QStringLiteral("Select clips in Files, then choose Edit Clips."),
                                   EditorTheme::systemFont(EditorTheme::TextStyle::body),
                                   EditorTheme::secondary(), emptyState_),
                     0, Qt::AlignHCenter);
    chooseVideos_->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: black; border-radius: 5px;"
                       " padding: 4px 12px; }"));
    empty->addWidget(chooseVideos_, 0, Qt::AlignHCenter);
    empty->addStretch();
    connect(chooseVideos_, &QPushButton::clicked, this, [this] { model_.openClips(); });

    auto* overlay = new QHBoxLayout(preparing_);
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->setSpacing(6);
    auto* spinner = new QProgressBar(preparing_);
    // An empty range, minimum equal to maximum, makes QProgressBar show a busy animation instead
    // of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(36, 8);
    overlay->addWidget(spinner);
    preparingText_ = colouredLabel(QStringLiteral("Preparing playback…"),
                                   EditorTheme::systemFont(EditorTheme::TextStyle::caption),
                                   EditorTheme::primary(), preparing_);
    overlay->addWidget(preparingText_);
    preparing_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // findChildren sees only the widgets that exist at this moment, so the loop stays after the
    // spinner and the text have been created.
    for (QWidget* child : preparing_->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // All of these signals lead to the same full refresh, so the order in which they arrive does
    // not matter.
    connect(&model_, &VideoModelInterface::rollChanged, this, &VideoPlayerArea::refresh);
    connect(&model_, &VideoModelInterface::activeClipChanged, this, &VideoPlayerArea::refresh);
    connect(&model_, &VideoModel::videoReadyChanged, this, &VideoPlayerArea::refresh);
    connect(&model_, &VideoModel::preparingChanged, this, &VideoPlayerArea::refresh);
    connect(&model_, &VideoModelInterface::actualSizeChanged, this, &VideoPlayerArea::refresh);
    // The player's own word on what keeps its picture from the time.
    connect(&model_.player(), &PreviewPlayer::statusChanged, this, &VideoPlayerArea::refresh);
    // Has to come last: refresh reads preparingText_, which is assigned in the body above and not
    // in the initialiser list.
    refresh();
}

// Chooses between the layers: an empty roll shows the invitation to choose videos, otherwise the
// surface is visible, with a still on top until the video is ready. The preparing overlay is
// decided separately and can appear in either case.
void VideoPlayerArea::refresh()
{
    const bool hasClips = !model_.roll().empty();
    setVisibleIfChanged(surface_, hasClips);
    // The size is that of the first clip in the roll, not of the active one. An empty roll has no
    // front, so it passes a default, invalid QSizeF.
    const QSizeF pixels =
        hasClips ? QSizeF(model_.roll().front().size.width, model_.roll().front().size.height) : QSizeF();
    surface_->configure(model_.actualSize(), pixels);
    setVisibleIfChanged(emptyState_, !hasClips);
    const VideoClip* active = model_.activeClip();
    // The order of the tests matters: active is checked for null before its thumbnails are read,
    // and the list has to be non-empty before front() is taken from it.
    const bool poster = hasClips && !model_.videoReady() && active && !active->thumbnails.empty();
    if (poster)
        poster_->setImage(thumbnailImage(active->thumbnails.front()));
    else
        poster_->setImage({});
    setVisibleIfChanged(poster_, poster);
    const QString playerStatus = model_.player().status();
    // The model's own preparing state wins over the player's status. When neither has anything to
    // say the string is empty, and that hides the overlay.
    const QString preparing = model_.preparing() ? QStringLiteral("Preparing playback…") : playerStatus;
    // An empty text is not written to the label, so it keeps its last words while the overlay is
    // hidden.
    if (preparingText_->text() != preparing && !preparing.isEmpty())
        preparingText_->setText(preparing);
    setVisibleIfChanged(preparing_, !preparing.isEmpty());
    // The overlay's width follows its text, so it has to be placed again after the text may have
    // changed.
    place();
}

void VideoPlayerArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The alpha is 0.12 * 255 = 30.6, rounded to 31, so whatever lies behind the widget is
    // slightly darkened and not covered.
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.12 * 255)));
}

void VideoPlayerArea::resizeEvent(QResizeEvent*)
{
    place();
}

// The layers overlap, so they are positioned by hand and not by a layout; resizeEvent and refresh
// both come through here. The overlay sits 12 pixels from the top and right edges: in an area 800
// wide, an overlay 150 wide starts at 800 - 12 - 150 = 638 and ends at 788.
void VideoPlayerArea::place()
{
    surface_->setGeometry(rect());
    poster_->setGeometry(rect());
    emptyState_->setGeometry(rect());
    const QSize overlay = preparing_->sizeHint();
    preparing_->setGeometry(width() - 12 - overlay.width(), 12, overlay.width(), overlay.height());
    // Keeps the overlay above the three full-size layers, whatever order they were created in.
    preparing_->raise();
}

// --- Films workspace -----------------------------------------------------------

VideoFilmsWorkspace::VideoFilmsWorkspace(VideoModel& model, QWidget* parent)
    : QWidget(parent), model_(model), browser_(new VideoFilmsBrowser(model, this)),
      player_(new VideoPlayerArea(model, this)), transport_(new VideoTransportView(model, this)),
      scopes_(scopesPanel(model, this)), filmRoll_(new VideoFilmRollView(model, this)),
      inspector_(new VideoInspector(model, this)), statusName_(new QLabel(this)),
      statusDetails_(new QLabel(this))
{
    // The side columns have fixed widths and the centre takes the rest. Margins and gaps add 32 to
    // 250 + 280, so a workspace 1200 wide leaves 1200 - 562 = 638 for the centre.
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(8);
    browser_->setFixedWidth(250);
    columns->addWidget(browser_);

    auto* centre = new QVBoxLayout;
    centre->setSpacing(8);
    // Only the player has a stretch factor here. The rows below it are fixed at 32, 144 and 28, so
    // extra height goes to the picture.
    centre->addWidget(player_, 1);
    transport_->setFixedHeight(32);
    centre->addWidget(transport_);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    scopes_->setFixedSize(270, 144);
    filmRoll_->setFixedHeight(144);
    // A hidden widget takes no room in a layout, so the film roll widens over this place when the
    // scopes are switched off.
    bottom->addWidget(scopes_, 0, Qt::AlignTop);
    bottom->addWidget(filmRoll_, 1, Qt::AlignTop);
    centre->addLayout(bottom);

    auto* status = new RoundedPanel(EditorTheme::raised(), 7, this);
    status->setObjectName(QStringLiteral("statusBar"));
    status->setFixedHeight(28);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(10, 0, 10, 0);
    statusRow->setSpacing(9);
    statusName_->setFont(EditorTheme::font(11, QFont::Medium));
    statusDetails_->setFont(EditorTheme::font(11));
    QPalette secondary = statusDetails_->palette();
    secondary.setColor(QPalette::WindowText, EditorTheme::secondary());
    statusDetails_->setPalette(secondary);
    statusRow->addWidget(statusName_);
    statusRow->addWidget(statusDetails_);
    statusRow->addStretch();
    centre->addWidget(status);
    columns->addLayout(centre, 1);

    inspector_->setFixedWidth(280);
    columns->addWidget(inspector_);

    connect(&model_, &VideoModelInterface::activeClipChanged, this, &VideoFilmsWorkspace::refresh);
    connect(&model_, &VideoModelInterface::rollChanged, this, &VideoFilmsWorkspace::refresh);
    connect(&model_, &VideoModelInterface::showHistogramChanged, this, &VideoFilmsWorkspace::refresh);
    refresh();
}

// Runs while the child widgets still exist, since QWidget deletes them after this body. The
// closing call goes to the model, which therefore still has to be alive.
VideoFilmsWorkspace::~VideoFilmsWorkspace()
{
    // A drag still open when the workspace goes ends its edit.
    if (openParameterEdits() > 0)
        parameterEditing(false);
}

QWidget* VideoFilmsWorkspace::transportPlace() const
{
    return transport_;
}

QWidget* VideoFilmsWorkspace::filmRollPlace() const
{
    return filmRoll_;
}

// Passes both the start (true) and the end (false) of an edit on to the model; the destructor uses
// it to send a missing end.
void VideoFilmsWorkspace::parameterEditing(bool editing)
{
    model_.parameterEditing(editing);
}

// Works from its arguments alone. The Rec.709 at the end is fixed text and is not read from the
// clip.
QString VideoFilmsWorkspace::technicalLine(double width, double height, const QString& codec, double fps)
{
    return pixelSizeText(width, height) + QStringLiteral(" · ") + codec + QStringLiteral(" · ") +
           fixedDecimals(fps, 3) + QStringLiteral(" fps · Rec.709");
}

void VideoFilmsWorkspace::refresh()
{
    const VideoClip* clip = model_.activeClip();
    setTextIfChanged(statusName_,
                     clip ? QString::fromStdString(clip->name()) : QStringLiteral("No clip selected"));
    // With no active clip the old details stay in the label, but the next step hides it, so they
    // are not seen.
    if (clip)
        setTextIfChanged(statusDetails_, technicalLine(clip->size.width, clip->size.height,
                                                       QString::fromStdString(clip->codec), clip->fps()));
    setVisibleIfChanged(statusDetails_, clip != nullptr);
    setVisibleIfChanged(scopes_, model_.showHistogram());
}

// --- Editor toolbar ------------------------------------------------------------

VideoEditorToolbar::VideoEditorToolbar(VideoModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      compare_(new EditorIconButton(
          QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Before / after comparison (C)"),
          [this] { model_.setCompareOriginal(!model_.compareOriginal()); }, this)),
      actualSize_(new EditorIconButton(
          QStringLiteral("1.square"), QStringLiteral("Actual size / fit video (Z)"),
          [this] { model_.setActualSize(!model_.actualSize()); }, this)),
      histogram_(new EditorIconButton(
          QStringLiteral("chart.bar.xaxis"), QStringLiteral("Show or hide histogram (H)"),
          [this] { model_.setShowHistogram(!model_.showHistogram()); }, this)),
      undo_(new EditorIconButton(
          QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo (Ctrl+Z)"),
          [this] { model_.undoEdit(); }, this)),
      redo_(new EditorIconButton(
          QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo (Ctrl+Shift+Z)"),
          [this] { model_.redoEdit(); }, this)),
      edits_(new QToolButton(this)), menu_(new QMenu(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(compare_);
    row->addWidget(actualSize_);
    row->addWidget(histogram_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(22);
    row->addWidget(divider);
    row->addWidget(undo_);
    row->addWidget(redo_);

    edits_->setIcon(EditorTheme::icon(QStringLiteral("slider.horizontal.3")));
    edits_->setIconSize(QSize(17, 17));
    edits_->setFixedSize(28, 32);
    edits_->setAutoRaise(true);
    // InstantPopup opens the menu as soon as the button is pressed; the button has no action of
    // its own. The style sheet below removes the arrow Qt would draw for the menu.
    edits_->setPopupMode(QToolButton::InstantPopup);
    edits_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    edits_->setToolTip(QStringLiteral("Copy and paste all corrections, including Input → Rec.709"));
    edits_->setAccessibleName(QStringLiteral("Copy and apply edits"));
    edits_->setMenu(menu_);
    row->addWidget(edits_);

    copy_ = menu_->addAction(QStringLiteral("Copy Edits"), this, [this] { model_.copyCurrentEdits(); });
    // The active clip is looked up when the action is triggered, not when the menu is built, and
    // without one nothing is pasted.
    pasteCurrent_ = menu_->addAction(QStringLiteral("Paste Edits to Current Clip"), this, [this] {
        if (const auto id = model_.activeID())
            model_.pasteEdits({*id});
    });
    // Created without text because the label contains the clip count, which refresh fills in. The
    // ids are gathered from the roll at the moment of the click and include the active clip.
    pasteAll_ = menu_->addAction(QString(), this, [this] {
        std::set<Uuid> ids;
        for (const VideoClip& clip : model_.roll())
            ids.insert(clip.id);
        model_.pasteEdits(ids);
    });
    applyAll_ = menu_->addAction(QString(), this, [this] { model_.applyToRoll(); });
    menu_->addSeparator();
    clear_ = menu_->addAction(QStringLiteral("Clear Edits for Current Clip"), this,
                              [this] { model_.clearCurrentEdits(); });
    // Brings counts and enabled states up to date just before the menu opens, in addition to the
    // signals below.
    connect(menu_, &QMenu::aboutToShow, this, &VideoEditorToolbar::refresh);

    // The braced list needs pointers of one type, so it holds only signals of VideoModelInterface
    // with the same signature. compareOriginalChanged is named through VideoModel and is connected
    // on its own.
    for (auto signal : {&VideoModelInterface::activeClipChanged, &VideoModelInterface::rollChanged,
                        &VideoModelInterface::exportingChanged, &VideoModelInterface::historyChanged,
                        &VideoModelInterface::copiedEditsChanged, &VideoModelInterface::showHistogramChanged,
                        &VideoModelInterface::actualSizeChanged})
        connect(&model_, signal, this, &VideoEditorToolbar::refresh);
    connect(&model_, &VideoModel::compareOriginalChanged, this, &VideoEditorToolbar::refresh);
    refresh();
}

// Derives every state from four facts: an active clip, a running export, copied edits and the
// number of clips. Actions that change corrections are blocked during an export, while actual size
// and the histogram remain usable.
void VideoEditorToolbar::refresh()
{
    const bool active = model_.activeClip() != nullptr;
    const bool exporting = model_.exporting();
    const bool copied = model_.hasCopiedEdits();
    const auto count = static_cast<long long>(model_.roll().size());

    compare_->setSelected(model_.compareOriginal());
    compare_->setDisabled(!active || exporting);
    actualSize_->setSelected(model_.actualSize());
    actualSize_->setDisabled(!active);
    histogram_->setSelected(model_.showHistogram());
    // Undo and redo follow the model's answer alone; no export check is added here.
    undo_->setDisabled(!model_.canUndo());
    redo_->setDisabled(!model_.canRedo());

    copy_->setEnabled(active);
    pasteCurrent_->setEnabled(copied && active && !exporting);
    pasteAll_->setText(QStringLiteral("Paste Edits to All %1 Clips").arg(count));
    // Needs at least two clips, because with one the action for the current clip already covers
    // it. With three clips the label reads "Paste Edits to All 3 Clips".
    pasteAll_->setEnabled(copied && count >= 2 && !exporting);
    applyAll_->setText(QStringLiteral("Apply Current Edits to All %1 Clips").arg(count));
    // Unlike pasting, this does not depend on copied edits.
    applyAll_->setEnabled(count >= 2 && !exporting);
    clear_->setEnabled(active && !exporting);
}

} // namespace orvel
