#include "OrvelVideo/photoui/ZoomCanvasSurface.h"

#include "OrvelVideo/editorkit/EditorTheme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace orvel {
namespace {

constexpr double dividerHandleWidth = 12;
constexpr double clickSlop = 4;

QPointF qt(PointD point)
{
    return {point.x, point.y};
}

QRectF qt(const RectD& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

QFont labelFont()
{
    QFont font = EditorTheme::font(9, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QPixmap lensPixmap(bool out)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn with y growing upwards, as the lens was designed.
    painter.translate(0, 24);
    painter.scale(1, -1);
    QPainterPath lens;
    lens.addEllipse(QRectF(4, 8, 10, 10));
    lens.moveTo(13, 9);
    lens.lineTo(20, 2);
    painter.strokePath(lens, QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    painter.strokePath(lens, QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    QPainterPath sign;
    sign.moveTo(6.5, 13);
    sign.lineTo(11.5, 13);
    if (!out) {
        sign.moveTo(9, 10.5);
        sign.lineTo(9, 15.5);
    }
    painter.strokePath(sign, QPen(Qt::black, 1.4));
    return pixmap;
}

// The drawing area: an image to assistive tools, whose press toggles the zoom.
class ZoomViewport final : public QWidget {
public:
    explicit ZoomViewport(ZoomCanvasSurface* surface) : surface(surface) {}
    ZoomCanvasSurface* surface;
};

class ZoomViewportAccessible final : public QAccessibleWidget {
public:
    explicit ZoomViewportAccessible(ZoomViewport* viewport)
        : QAccessibleWidget(viewport, QAccessible::Graphic), viewport_(viewport)
    {
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            viewport_->surface->accessibilityPress();
    }

private:
    ZoomViewport* viewport_;
};

QAccessibleInterface* zoomViewportAccessible(const QString&, QObject* object)
{
    if (auto* viewport = dynamic_cast<ZoomViewport*>(object))
        return new ZoomViewportAccessible(viewport);
    return nullptr;
}

} // namespace

ZoomCanvasSurface::ZoomCanvasSurface(QWidget* parent) : QAbstractScrollArea(parent)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(zoomViewportAccessible); });
    setViewport(new ZoomViewport(this));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAccessibleName(QStringLiteral("Photo zoom and comparison viewport"));
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, EditorTheme::workspace());
    viewport()->setPalette(palette);
    horizontalScrollBar()->setPalette(EditorTheme::palette());
    verticalScrollBar()->setPalette(EditorTheme::palette());
    // The image point at the centre of the view follows the user's scrolling,
    // not the canvas's own.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { trackAnchor(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { trackAnchor(); });
}

ZoomCanvasSurface::~ZoomCanvasSurface() = default;

QCursor ZoomCanvasSurface::zoomCursor(bool out)
{
    static const QCursor zoomOut(lensPixmap(true), 9, 11);
    static const QCursor zoomIn(lensPixmap(false), 9, 11);
    return out ? zoomOut : zoomIn;
}

void ZoomCanvasSurface::setContent(Content content)
{
    updating_ = true;
    if (content.actualSize != content_.actualSize)
        gesture_ = Gesture::none;
    const double backing = std::isfinite(content.displayScale) ? std::max(content.displayScale, 1.0) : 1.0;
    content_ = std::move(content);
    backing_ = backing;
    const Qt::ScrollBarPolicy bars = content_.actualSize ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(bars);
    setVerticalScrollBarPolicy(bars);
    relayout();
    updating_ = false;
    viewport()->update();
}

void ZoomCanvasSurface::relayout()
{
    if (content_.image.isNull())
        return;
    const bool was = updating_;
    updating_ = true;
    const QSize port = viewport()->size();
    layout_ = CanvasZoomLayout({double(content_.image.width()), double(content_.image.height())},
                               {double(port.width()), double(port.height())}, backing_, content_.actualSize);
    const auto range = [](double document, double view) {
        return int(std::max(std::ceil(document - view), 0.0));
    };
    horizontalScrollBar()->setRange(0, range(layout_.documentSize.width, layout_.viewport.width));
    verticalScrollBar()->setRange(0, range(layout_.documentSize.height, layout_.viewport.height));
    horizontalScrollBar()->setPageStep(port.width());
    verticalScrollBar()->setPageStep(port.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    const PointD origin = content_.actualSize ? layout_.scrollOrigin(anchor_) : PointD{0, 0};
    horizontalScrollBar()->setValue(int(std::lround(origin.x)));
    verticalScrollBar()->setValue(int(std::lround(origin.y)));
    updating_ = was;
    viewport()->update();
}

PointD ZoomCanvasSurface::scrollPosition() const
{
    if (!content_.actualSize)
        return {0, 0};
    return {double(horizontalScrollBar()->value()), double(verticalScrollBar()->value())};
}

void ZoomCanvasSurface::trackAnchor()
{
    viewport()->update();
    if (!content_.actualSize || updating_)
        return;
    const RectD& image = layout_.imageRect;
    if (!(image.width > layout_.viewport.width || image.height > layout_.viewport.height))
        return;
    const PointD origin = scrollPosition();
    anchor_ = {std::clamp((layout_.viewport.width / 2 + origin.x - image.minX()) / image.width, 0.0, 1.0),
               std::clamp((layout_.viewport.height / 2 + origin.y - image.minY()) / image.height, 0.0, 1.0)};
}

void ZoomCanvasSurface::toggleZoom(PointD at)
{
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !imageRect().contains(qt(at)))
        return;
    if (!content_.actualSize) {
        const RectD& image = layout_.imageRect;
        anchor_ = {(at.x - image.minX()) / image.width, (at.y - image.minY()) / image.height};
    }
    if (content_.onToggleZoom)
        content_.onToggleZoom();
}

void ZoomCanvasSurface::pan(PointD origin)
{
    if (!content_.actualSize)
        return;
    const auto limit = [](double value, double document, double view) {
        return std::isfinite(value) ? std::clamp(value, 0.0, std::max(document - view, 0.0)) : 0.0;
    };
    horizontalScrollBar()->setValue(
        int(std::lround(limit(origin.x, layout_.documentSize.width, layout_.viewport.width))));
    verticalScrollBar()->setValue(
        int(std::lround(limit(origin.y, layout_.documentSize.height, layout_.viewport.height))));
    trackAnchor();
}

bool ZoomCanvasSurface::accessibilityPress()
{
    const QPointF centre = imageRect().center();
    toggleZoom({centre.x(), centre.y()});
    return true;
}

QRectF ZoomCanvasSurface::imageRect() const
{
    return qt(layout_.imageRect);
}

QRectF ZoomCanvasSurface::dividerHandle() const
{
    const RectD& image = layout_.imageRect;
    return {image.minX() + divider_ * image.width - dividerHandleWidth / 2, image.minY(), dividerHandleWidth,
            image.height};
}

void ZoomCanvasSurface::scrollContentsBy(int, int)
{
    viewport()->update();
}

bool ZoomCanvasSurface::viewportEvent(QEvent* event)
{
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        relayout();
    return handled;
}

void ZoomCanvasSurface::hideEvent(QHideEvent* event)
{
    // A drag cut off by hiding ends here.
    gesture_ = Gesture::none;
    QAbstractScrollArea::hideEvent(event);
}

// ---- Pointer.

void ZoomCanvasSurface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const PointD scroll = scrollPosition();
    const QPointF point = event->position() + qt(scroll);
    gesture_ = Gesture::none;
    if (!content_.image.isNull() && imageRect().contains(point)) {
        if (isComparing() && dividerHandle().contains(point)) {
            gesture_ = Gesture::divider;
        } else {
            gesture_ = Gesture::image;
            startWindow_ = event->scenePosition();
            initialScroll_ = scroll;
            dragged_ = false;
        }
    }
}

void ZoomCanvasSurface::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position() + qt(scrollPosition());
    // A move without the button: the release went elsewhere.
    if (gesture_ != Gesture::none && !(event->buttons() & Qt::LeftButton))
        gesture_ = Gesture::none;
    switch (gesture_) {
    case Gesture::none:
        updateCursor(point);
        break;
    case Gesture::divider: {
        const RectD& image = layout_.imageRect;
        divider_ = std::clamp((point.x() - image.minX()) / image.width, 0.02, 0.98);
        viewport()->update();
        break;
    }
    case Gesture::image: {
        const QPointF d = event->scenePosition() - startWindow_;
        if (!dragged_) {
            if (std::hypot(d.x(), d.y()) <= clickSlop)
                break;
            dragged_ = true;
        }
        if (content_.actualSize) {
            pan({initialScroll_.x - d.x(), initialScroll_.y - d.y()});
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        break;
    }
    }
}

void ZoomCanvasSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Gesture gesture = gesture_;
    gesture_ = Gesture::none;
    const QPointF point = event->position() + qt(scrollPosition());
    if (gesture == Gesture::image && !dragged_) {
        const QPointF d = event->scenePosition() - startWindow_;
        if (std::hypot(d.x(), d.y()) <= clickSlop)
            toggleZoom({point.x(), point.y()});
    }
    updateCursor(event->position() + qt(scrollPosition()));
}

void ZoomCanvasSurface::wheelEvent(QWheelEvent* event)
{
    gesture_ = Gesture::none;
    QAbstractScrollArea::wheelEvent(event);
}

void ZoomCanvasSurface::updateCursor(QPointF document)
{
    if (content_.image.isNull() || !imageRect().contains(document))
        viewport()->setCursor(Qt::ArrowCursor);
    else if (isComparing() && dividerHandle().intersected(imageRect()).contains(document))
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->setCursor(zoomCursor(content_.actualSize));
}

// ---- Drawing.

const QImage& ZoomCanvasSurface::prepared(const QImage& source, QImage& cache, qint64& key) const
{
    if (key != source.cacheKey() || cache.isNull()) {
        cache = source.format() == QImage::Format_ARGB32_Premultiplied
                    ? source
                    : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        key = source.cacheKey();
    }
    return cache;
}

const QImage& ZoomCanvasSurface::scaledCopy(const QImage& source, QImage& cache, qint64& key, QImage& scaled,
                                            QSize& scaledSize, QSize device) const
{
    const qint64 before = key;
    const QImage& full = prepared(source, cache, key);
    if (before != key || scaledSize != device || scaled.isNull()) {
        scaled = full.size() == device ? full
                                       : full.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledSize = device;
    }
    return scaled;
}

void ZoomCanvasSurface::drawPicture(QPainter& painter, const QImage& source, QImage& cache, qint64& key,
                                    QImage& scaled, QSize& scaledSize, const QRectF& clip)
{
    const QRectF image = imageRect();
    const QRectF target = clip.intersected(image);
    if (target.isEmpty() || source.isNull())
        return;
    const double ratio = viewport()->devicePixelRatioF();
    const QImage* picture;
    if (content_.actualSize) {
        picture = &prepared(source, cache, key);
    } else {
        const QSize device(std::max(1, int(std::lround(image.width() * ratio))),
                           std::max(1, int(std::lround(image.height() * ratio))));
        picture = &scaledCopy(source, cache, key, scaled, scaledSize, device);
    }
    const double sx = picture->width() / image.width();
    const double sy = picture->height() / image.height();
    const QRectF from((target.x() - image.x()) * sx, (target.y() - image.y()) * sy, target.width() * sx,
                      target.height() * sy);
    painter.drawImage(target, *picture, from);
}

void ZoomCanvasSurface::drawLabel(QPainter& painter, const QString& text, QPointF point)
{
    const QFontMetricsF metrics(labelFont());
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(QRectF(point, size + QSizeF(12, 12)), QColor(0, 0, 0, 153));
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(point + QPointF(6, 6), size), Qt::AlignLeft | Qt::AlignTop, text);
}

void ZoomCanvasSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), EditorTheme::workspace());
    if (content_.image.isNull())
        return;
    const PointD scroll = scrollPosition();
    painter.translate(-scroll.x, -scroll.y);
    const QRectF exposed = QRectF(event->rect()).translated(scroll.x, scroll.y);
    drawPicture(painter, content_.image, edited_, editedKey_, editedScaled_, editedScaledSize_, exposed);
    if (!isComparing())
        return;
    const QRectF image = imageRect();
    const QRectF left(image.x(), image.y(), divider_ * image.width(), image.height());
    drawPicture(painter, content_.original, original_, originalKey_, originalScaled_, originalScaledSize_,
                exposed.intersected(left));
    painter.fillRect(QRectF(image.x() + divider_ * image.width() - 0.5, image.y(), 1, image.height()),
                     QColor(255, 255, 255, 204));
    drawLabel(painter, QStringLiteral("ORIGINAL"), image.topLeft() + QPointF(8, 8));
    const double edited = QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("EDITED"));
    drawLabel(painter, QStringLiteral("EDITED"), QPointF(image.right() - edited - 20, image.y() + 8));
}

} // namespace orvel
