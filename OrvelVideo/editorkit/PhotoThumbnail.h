#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace orvel {

// A thumbnail scaled into whatever space it is given, keeping its aspect
// ratio: the whole image (fit) or the space covered and the image cut (fill),
// with `inset` kept free on every side. Pure display, hidden from assistive
// tools (the tile around it describes the photograph).
class PhotoThumbnail : public QWidget {
public:
    enum class ContentMode { fit, fill };

    explicit PhotoThumbnail(QImage image = {}, ContentMode contentMode = ContentMode::fit, qreal inset = 0,
                            QWidget* parent = nullptr);

    void setImage(QImage image);
    const QImage& image() const { return image_; }
    ContentMode contentMode() const { return contentMode_; }
    qreal inset() const { return inset_; }

    // The frame the image is laid out in: `bounds` less the inset on every
    // side, centred, never negative.
    static QRectF imageFrame(const QRectF& bounds, qreal inset);
    // Where an image of `imageSize` is drawn within `bounds` (for fill it may
    // reach beyond the frame; the drawing is clipped to `bounds`). Empty
    // when the frame or the image is empty.
    static QRectF imageRect(const QSizeF& imageSize, const QRectF& bounds, ContentMode mode, qreal inset);
    // Draws `image` into `bounds` as the view does.
    static void paint(QPainter& painter, const QRectF& bounds, const QImage& image, ContentMode mode,
                      qreal inset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    ContentMode contentMode_;
    qreal inset_;
};

} // namespace orvel
