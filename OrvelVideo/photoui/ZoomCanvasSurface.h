#pragma once

#include "OrvelVideo/photoui/CanvasZoomLayout.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <functional>
#include <optional>

namespace orvel {

// The photograph in the editor's canvas, fitted into the view or at actual
// size (one image pixel per device pixel) with scroll bars. A click on the
// image switches between the two, keeping the clicked point in view; a drag
// at actual size pans. With comparison on and an original present, the
// original shows left of a draggable divider and the edited image right of
// it, each side labelled. The host owns the actual-size state: the surface
// only asks for the change through `onToggleZoom`.
class ZoomCanvasSurface : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Content {
        QImage image;
        QImage original; // null: none
        bool comparison = false;
        bool actualSize = false;
        double displayScale = 1;
        std::function<void()> onToggleZoom;
    };

    enum class Gesture { none, image, divider };

    explicit ZoomCanvasSurface(QWidget* parent = nullptr);
    ~ZoomCanvasSurface() override;

    // The host's update: takes every field and lays the canvas out again.
    void setContent(Content content);
    const Content& content() const { return content_; }

    // A click at a point of the document (points, origin top left).
    void toggleZoom(PointD at);
    // Scrolls to the document origin, clamped to the scroll range; only at
    // actual size.
    void pan(PointD origin);

    const CanvasZoomLayout& canvasLayout() const { return layout_; }
    PointD anchor() const { return anchor_; }
    double divider() const { return divider_; }
    double backing() const { return backing_; }
    Gesture gesture() const { return gesture_; }
    // The document point at the viewport's top left.
    PointD scrollPosition() const;
    bool isComparing() const { return content_.comparison && !content_.original.isNull(); }
    // The accessible press: toggles at the centre of the image.
    bool accessibilityPress();

    // The zoom cursors: a lens with a minus (out) or a plus sign.
    static QCursor zoomCursor(bool out);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void hideEvent(QHideEvent* event) override;

private:
    void relayout();
    void trackAnchor();
    QRectF imageRect() const;
    QRectF dividerHandle() const;
    void updateCursor(QPointF document);
    // The image converted once to the backing store's premultiplied format,
    // and its one smooth-scaled copy at the fitted size.
    const QImage& prepared(const QImage& source, QImage& cache, qint64& key) const;
    const QImage& scaledCopy(const QImage& source, QImage& cache, qint64& key, QImage& scaled,
                             QSize& scaledSize, QSize device) const;
    void drawPicture(QPainter& painter, const QImage& source, QImage& cache, qint64& key, QImage& scaled,
                     QSize& scaledSize, const QRectF& clip);
    static void drawLabel(QPainter& painter, const QString& text, QPointF point);

    Content content_;
    CanvasZoomLayout layout_;
    PointD anchor_{0.5, 0.5};
    double backing_ = 1;
    double divider_ = 0.5;
    bool updating_ = false;
    Gesture gesture_ = Gesture::none;
    QPointF startWindow_;
    PointD initialScroll_;
    bool dragged_ = false;

    mutable QImage edited_, original_;
    mutable qint64 editedKey_ = 0, originalKey_ = 0;
    mutable QImage editedScaled_, originalScaled_;
    mutable QSize editedScaledSize_, originalScaledSize_;
};

} // namespace orvel
