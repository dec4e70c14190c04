/*
 * Shows the film roll's header bar over its timeline and keeps both in step with the model. Skim,
 * the slider and Fit write to the model, whose signals lead back to refresh(), which sets the
 * controls with their own signals blocked so that nothing is written back. The zoom is also fitted
 * unasked, by a roll change while visible and by a queued step after showing; both go by
 * fittedDuration_, the length last fitted.
 */
#include "OrvelVideo/videoui/VideoFilmRollView.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/media/FilmRollMath.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/FilmRollSurface.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvel {
namespace {

// The symbol is rendered once, into a square pixmap 3 pixels larger than the caption size, so the
// label does not follow a later change of color.
QLabel* glyph(const QString& symbol, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const int size = EditorTheme::pixelSize(EditorTheme::TextStyle::caption) + 3;
    label->setPixmap(EditorTheme::icon(symbol, EditorTheme::secondary()).pixmap(size, size));
    return label;
}

} // namespace

// The scale is logarithmic: each doubling of the pixels per second adds 1/16. 1/64 gives (-6 + 6)
// / 16 = 0, 64 gives (6 + 6) / 16 = 0.75, and 1024 or more gives 1. The lower bound also keeps
// log2 away from the negative input of a panel narrower than 40.
double VideoFilmRollView::zoomFor(double pixelsPerSecond)
{
    const double zoom = (std::log2(std::max(pixelsPerSecond, 1.0 / 64)) + 6) * 0.0625;
    return std::max(std::min(zoom, 1.0), 0.0);
}

// 40 of the width is left free. 680 wide and 10 seconds give 64 pixels a second, zoom 0.75. A
// length of 0 counts as 0.1, so nothing is divided by zero.
double VideoFilmRollView::shownZoom(double width, double duration)
{
    return zoomFor((width - 40) / std::max(duration, 0.1));
}

// Differs from shownZoom only below one second, where the roll counts as one second long. At 680
// wide and 0.5 seconds this gives 640 pixels a second, zoom about 0.96, while shownZoom gets 1280
// and stops at 1.
double VideoFilmRollView::buttonZoom(double width, double duration)
{
    return zoomFor(duration < 1 ? width - 40 : (width - 40) / duration);
}

QString VideoFilmRollView::summaryText(long long clips, double duration)
{
    return QString::asprintf("%lld", clips) + QStringLiteral(" clips · ") +
           QString::fromStdString(FilmRollMath::label(duration));
}

VideoFilmRollView::VideoFilmRollView(VideoModel& model, QWidget* parent)
    : VideoFilmRollView(model, VideoPlaybackCalls::of(model), parent)
{
}

// header_ must exist before the row and controls built on it; the member order in the class, not
// this list, decides that.
VideoFilmRollView::VideoFilmRollView(VideoModel& model, VideoPlaybackCalls calls, QWidget* parent)
    : QWidget(parent), model_(model), header_(new RoundedPanel(EditorTheme::raised(), 0, this)),
      row_(new QHBoxLayout(header_)), title_(new QLabel(QStringLiteral("Film Roll"), header_)),
      summary_(new QLabel(header_)), skim_(new QCheckBox(QStringLiteral("Skim"), header_)),
      fit_(new QPushButton(QStringLiteral("Fit"), header_)),
      zoomOut_(glyph(QStringLiteral("minus.magnifyingglass"), header_)),
      slider_(new QSlider(Qt::Horizontal, header_)),
      zoomIn_(glyph(QStringLiteral("plus.magnifyingglass"), header_)),
      timeline_(new FilmRollSurface(model, std::move(calls), this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_->setFixedHeight(34);
    stack->addWidget(header_);
    stack->addWidget(timeline_, 1);

    const QFont caption = EditorTheme::systemFont(EditorTheme::TextStyle::caption);
    row_->setContentsMargins(10, 0, 10, 0);
    title_->setFont(EditorTheme::systemFont(EditorTheme::TextStyle::body, QFont::Medium));
    summary_->setFont(caption);
    QPalette secondary = summary_->palette();
    secondary.setColor(QPalette::WindowText, EditorTheme::secondary());
    summary_->setPalette(secondary);
    skim_->setFont(caption);
    skim_->setToolTip(QStringLiteral("Preview frames under the pointer · S"));
    fit_->setFont(caption);
    fit_->setFlat(true);
    fit_->setCursor(Qt::ArrowCursor);
    fit_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; }"));
    slider_->setRange(0, sliderSteps);
    slider_->setToolTip(QStringLiteral("Timeline Zoom"));
    slider_->setAccessibleName(QStringLiteral("Timeline zoom"));

    row_->addWidget(title_);
    row_->addWidget(summary_);
    row_->addStretch(1);
    row_->addSpacing(4);
    row_->addWidget(skim_);
    row_->addWidget(fit_);
    row_->addWidget(zoomOut_);
    row_->addWidget(slider_);
    row_->addWidget(zoomIn_);

    connect(skim_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != model_.skimming())
            model_.setSkimming(on);
    });
    connect(fit_, &QPushButton::clicked, this, &VideoFilmRollView::fitZoom);
    // The model's zoom can be finer than a slider step. 0.75004 already rounds to step 7500, so it
    // is not overwritten with 0.75.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        const double zoom = double(value) / sliderSteps;
        if (std::lround(model_.zoom() * sliderSteps) != value)
            model_.setZoom(zoom);
    });

    connect(&model_, &VideoModelInterface::rollChanged, this, &VideoFilmRollView::rollChanged);
    connect(&model_, &VideoModelInterface::skimmingChanged, this, &VideoFilmRollView::refresh);
    connect(&model_, &VideoModel::zoomChanged, this, &VideoFilmRollView::refresh);
    applyCompact();
    refresh();
}

void VideoFilmRollView::refresh()
{
    setTextIfChanged(summary_,
                     summaryText(static_cast<long long>(model_.roll().size()), rollDuration(model_)));
    if (skim_->isChecked() != model_.skimming()) {
        const QSignalBlocker blocker(skim_);
        skim_->setChecked(model_.skimming());
    }
    const int value = int(std::lround(std::clamp(model_.zoom(), 0.0, 1.0) * sliderSteps));
    if (slider_->value() != value) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(value);
    }
}

// fittedDuration_ is left alone, so the next change of length still fits by itself.
void VideoFilmRollView::fitZoom()
{
    model_.setZoom(buttonZoom(width(), rollDuration(model_)));
}

void VideoFilmRollView::rollChanged()
{
    refresh();
    // A new length fits again; the same length keeps the user's zoom.
    const double duration = rollDuration(model_);
    // A change while hidden records nothing, so the queued step in showEvent still sees the
    // difference. The starting value of -1 makes a first length of 0 count as new.
    if (isVisible() && width() > 0 && duration != fittedDuration_) {
        fittedDuration_ = duration;
        model_.setZoom(shownZoom(width(), duration));
    }
}

void VideoFilmRollView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fitted when first shown, and on coming back after the length changed
    // out of sight; otherwise the user's zoom stays across tab switches. A
    // page of a stack is shown before its layout gives it its width, so the
    // fit waits for the next turn.
    QPointer<VideoFilmRollView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // The panel may be gone or hidden again when this runs; if hidden, nothing is recorded
            // and the next show tries again.
            if (!self || !self->isVisible())
                return;
            const double duration = rollDuration(self->model_);
            if (duration != self->fittedDuration_) {
                self->fittedDuration_ = duration;
                self->model_.setZoom(shownZoom(self->width(), duration));
            }
        },
        Qt::QueuedConnection);
}

void VideoFilmRollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyCompact();
    // The mask cuts the child widgets too, which would otherwise cover the rounded corners, and
    // must be rebuilt for each size.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// Runs at construction and on each resize: a width of 459 is compact, 460 is not.
void VideoFilmRollView::applyCompact()
{
    compact_ = width() < compactBelow;
    row_->setSpacing(compact_ ? 8 : 10);
    setVisibleIfChanged(summary_, !compact_);
    setVisibleIfChanged(zoomOut_, !compact_);
    setVisibleIfChanged(zoomIn_, !compact_);
    slider_->setFixedWidth(compact_ ? 70 : 105);
}

void VideoFilmRollView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(EditorTheme::raised());
    // The radius matches the mask in resizeEvent; the two belong together.
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
}

} // namespace orvel
