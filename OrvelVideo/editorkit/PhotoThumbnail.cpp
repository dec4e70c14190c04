/*
 * Computes where an image lands inside given bounds and paints it there. The inset first shrinks
 * the bounds to a frame, the content mode then scales the image about the frame's centre, and
 * painting clips the result to the full bounds. The widget's own painting uses the same static
 * functions that other code can call.
 */
#include "OrvelVideo/editorkit/PhotoThumbnail.h"

#include <QPainter>

#include <algorithm>

namespace orvel {

PhotoThumbnail::PhotoThumbnail(QImage image, ContentMode contentMode, qreal inset, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), contentMode_(contentMode), inset_(inset)
{
    // Clicks pass through to the widget around the thumbnail.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName({});
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PhotoThumbnail::setImage(QImage image)
{
    image_ = std::move(image);
    update();
}

QRectF PhotoThumbnail::imageFrame(const QRectF& bounds, qreal inset)
{
    // A width of 10 with an inset of 8 gives 0, not −6.
    const qreal width = std::max(bounds.width() - 2 * inset, 0.0);
    const qreal height = std::max(bounds.height() - 2 * inset, 0.0);
    QRectF frame(0, 0, width, height);
    frame.moveCenter(bounds.center());
    return frame;
}

QRectF PhotoThumbnail::imageRect(const QSizeF& imageSize, const QRectF& bounds, ContentMode mode, qreal inset)
{
    const QRectF frame = imageFrame(bounds, inset);
    // Also keeps the divisions below from dividing by zero.
    if (frame.isEmpty() || imageSize.isEmpty())
        return {};
    const qreal scaleX = frame.width() / imageSize.width();
    const qreal scaleY = frame.height() / imageSize.height();
    // A 400 × 300 image in a 200 × 200 frame has scales 0.5 and 0.667: fit gives 200 × 150, fill
    // about 267 × 200.
    const qreal scale = mode == ContentMode::fit ? std::min(scaleX, scaleY) : std::max(scaleX, scaleY);
    QRectF rect(0, 0, imageSize.width() * scale, imageSize.height() * scale);
    rect.moveCenter(frame.center());
    return rect;
}

void PhotoThumbnail::paint(QPainter& painter, const QRectF& bounds, const QImage& image, ContentMode mode,
                           qreal inset)
{
    const QRectF target = imageRect(image.size(), bounds, mode, inset);
    if (target.isEmpty())
        return;
    painter.save();
    // Intersecting keeps any clip the caller has already set.
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

void PhotoThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), image_, contentMode_, inset_);
}

} // namespace orvel
