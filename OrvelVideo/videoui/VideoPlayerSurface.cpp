/*
 * Draws the source's current frame and scrolls it when it is larger than the visible area at
 * actual size. The source's signals drive it: a new frame repaints the surface, and a change of
 * readiness goes to the owner's callback through the event queue. The viewport works out a canvas
 * and a picture rectangle, sets the scroll ranges from them and moves the surface, its child
 * widget, to match. Mode and pixel size come in through configure; resize, show and screen change
 * events run the same layout again.
 */
#include "OrvelVideo/videoui/VideoPlayerSurface.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <memory>

namespace orvel {

// --- Surface -----------------------------------------------------------------------

VideoPlayerSurface::VideoPlayerSurface(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills the whole widget with black first, so Qt need not clear it; without that
    // fill these attributes would leave stale pixels in the bars.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void VideoPlayerSurface::setSource(VideoFrameSource* source)
{
    if (source_ == source)
        return;
    // The old connection goes first, or the former source would keep repainting this surface after
    // the swap.
    disconnect(frameConnection_);
    source_ = source;
    if (source)
        frameConnection_ =
            connect(source, &VideoFrameSource::frameShown, this, qOverload<>(&QWidget::update));
    update();
}

void VideoPlayerSurface::setActualSize(bool actualSize)
{
    if (actualSize_ == actualSize)
        return;
    actualSize_ = actualSize;
    update();
}

QRectF VideoPlayerSurface::fittedRect(const QSizeF& image, const QRectF& box)
{
    // An empty image would make the scale below divide by zero.
    if (image.width() <= 0 || image.height() <= 0 || box.isEmpty())
        return {};
    // The smaller ratio lets the whole image fit: 1920 x 1080 in a box of 960 x 600 gives min(0.5,
    // 0.556) = 0.5, a picture of 960 x 540 with bars of 30 above and below.
    const qreal scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    return {box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2,
            size.width(), size.height()};
}

void VideoPlayerSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!source_)
        return;
    VideoSurfaceFrame frame = source_->shownFrame();
    if (frame.image.isNull())
        return;
    // Set only when there is an image to draw, so a paint without one keeps the last number.
    painted_ = frame.sequence;
    const qreal ratio = devicePixelRatioF();
    const QSizeF points(frame.image.width() / ratio, frame.image.height() / ratio);
    // The half point allows for layoutFor rounding to whole points: 500 pixels at a ratio of 1.5
    // are 333.33 points in a widget of 333. A frame that is larger still is fitted below, even at
    // actual size.
    if (actualSize_ && points.width() <= width() + 0.5 && points.height() <= height() + 0.5) {
        // One video pixel on one device pixel: no scaling at all.
        frame.image.setDevicePixelRatio(ratio);
        const QPointF origin((width() - points.width()) / 2, (height() - points.height()) / 2);
        // Rounds to a whole device pixel within the widget, so the frame's pixels are not spread
        // over two. At ratio 2 an origin of 10.3 becomes round(20.6) / 2 = 10.5.
        const QPointF snapped(std::round(origin.x() * ratio) / ratio, std::round(origin.y() * ratio) / ratio);
        painter.drawImage(snapped, frame.image);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(frame.image.size(), rect()), frame.image);
}

// --- Viewport ----------------------------------------------------------------------

VideoViewport::VideoViewport(QWidget* parent) : VideoViewport(nullptr, {}, parent) {}

VideoViewport::VideoViewport(VideoFrameSource* source, std::function<void(bool)> ready, QWidget* parent)
    : QAbstractScrollArea(parent), video_(new VideoPlayerSurface(viewport())), ready_(std::move(ready))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Video preview"));
    setSource(source);
}

void VideoViewport::setSource(VideoFrameSource* source)
{
    // A null source passes even when none is set, so the constructor without a source still leads
    // to a report of false.
    if (video_->source() == source && source)
        return;
    disconnect(readyConnection_);
    video_->setSource(source);
    if (source)
        readyConnection_ =
            connect(source, &VideoFrameSource::readyChanged, this, &VideoViewport::reportReady);
    reportReady();
}

void VideoViewport::reportReady()
{
    // The binding is written on a later turn, never from inside the
    // player's own signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!ready_)
                return;
            // Read when the queued call runs, not when it was posted: after two quick swaps both
            // reports describe the latest source.
            VideoFrameSource* source = video_->source();
            ready_(source && source->readyForDisplay());
        },
        Qt::QueuedConnection);
}

void VideoViewport::configure(bool actualSize, const QSizeF& pixelSize)
{
    // Without this return, repeating the same values would centre again and lose the user's scroll
    // position.
    if (actualSize == actualSize_ && pixelSize == pixelSize_)
        return;
    actualSize_ = actualSize;
    pixelSize_ = pixelSize;
    // Set before the policies, because changing those can resize the viewport and run relayout at
    // once.
    centerOnLayout_ = true;
    const Qt::ScrollBarPolicy policy = actualSize ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    video_->setActualSize(actualSize);
    relayout();
}

QPoint VideoViewport::scrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

VideoViewport::Layout VideoViewport::layoutFor(bool actualSize, const QSizeF& pixelSize, qreal ratio,
                                               const QSize& visible)
{
    const qreal k = ratio > 0 ? ratio : 1;
    QSize target = visible;
    if (actualSize && pixelSize.width() > 0)
        target = QSize(qRound(pixelSize.width() / k), qRound(pixelSize.height() / k));
    // 3840 x 2160 pixels at ratio 2 make a target of 1920 x 1080; with 1000 x 1200 visible the
    // canvas is 1920 x 1200 and the picture starts at (0, 60). In fit mode, or with no pixel
    // width, the target is the visible area and nothing scrolls.
    const QSize canvas(std::max(visible.width(), target.width()),
                       std::max(visible.height(), target.height()));
    const QPoint origin((canvas.width() - target.width()) / 2, (canvas.height() - target.height()) / 2);
    return {canvas, QRect(origin, target)};
}

void VideoViewport::relayout()
{
    // Setting a range can show or hide a scroll bar, which resizes the viewport and calls back
    // here through viewportEvent. The nested call is dropped, and the loop below picks up the new
    // size.
    if (layingOut_)
        return;
    layingOut_ = true;
    const qreal ratio = devicePixelRatioF();
    if (ratio != ratio_) {
        // Another screen or scale: keep one video pixel per device pixel
        // and show the middle again.
        if (ratio_ != 0)
            centerOnLayout_ = true;
        ratio_ = ratio;
    }
    // Scroll bars that appear or go change the visible area; two passes
    // settle it.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize visible = viewport()->size();
        layout_ = layoutFor(actualSize_, pixelSize_, ratio, visible);
        horizontalScrollBar()->setRange(0, std::max(0, layout_.canvas.width() - visible.width()));
        verticalScrollBar()->setRange(0, std::max(0, layout_.canvas.height() - visible.height()));
        horizontalScrollBar()->setPageStep(visible.width());
        verticalScrollBar()->setPageStep(visible.height());
        // The same size before and after means the layout matches the area in use; the limit on
        // passes ends the loop if the bars keep switching.
        if (viewport()->size() == visible)
            break;
    }
    const QSize visible = viewport()->size();
    // With an empty visible area the flag stays set, so centring waits for a real size.
    if (centerOnLayout_ && visible.width() > 0 && visible.height() > 0) {
        horizontalScrollBar()->setValue((layout_.canvas.width() - visible.width()) / 2);
        verticalScrollBar()->setValue((layout_.canvas.height() - visible.height()) / 2);
        // Scroll bars that come or go with this layout resize the area once
        // more before the next turn: that layout centres too.
        if (!centreClearing_) {
            centreClearing_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    centerOnLayout_ = false;
                    centreClearing_ = false;
                },
                Qt::QueuedConnection);
        }
    }
    // scrollContentsBy runs only when a scroll value changes, but the picture may have moved or
    // grown without that.
    placeVideo();
    layingOut_ = false;
}

void VideoViewport::placeVideo()
{
    // Scrolling moves the child widget the opposite way: a picture at (0, 60) with the bars at
    // (460, 0) lands at (-460, 60).
    video_->setGeometry(layout_.picture.translated(-scrollPosition()));
}

bool VideoViewport::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        relayout();
    return QAbstractScrollArea::viewportEvent(event);
}

// The deltas are not needed, as placeVideo works from the absolute scroll values and so cannot
// drift.
void VideoViewport::scrollContentsBy(int, int)
{
    placeVideo();
}

bool VideoViewport::event(QEvent* event)
{
    // A move to another screen can change the device pixel ratio without any resize of the
    // viewport.
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show)
        relayout();
    return QAbstractScrollArea::event(event);
}

} // namespace orvel
