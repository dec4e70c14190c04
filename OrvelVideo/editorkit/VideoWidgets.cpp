/*
 * Draws the small passive widgets that the editor's panels share and holds setters guarded against
 * needless changes. The fill and image setters store a value and ask for a repaint only when it
 * differs, and paintEvent() then draws from what is stored. The guarded functions near the end
 * first compare with the state the widget itself holds.
 */
#include "OrvelVideo/editorkit/VideoWidgets.h"

#include "OrvelCore/support/Png.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace orvel {

QLabel* colouredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

RoundedPanel::RoundedPanel(const QColor& fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius)
{
}

void RoundedPanel::setFill(const QColor& fill)
{
    if (fill == fill_)
        return;
    fill_ = fill;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

StillImage::StillImage(QWidget* parent) : QWidget(parent) {}

void StillImage::setImage(const QImage& image)
{
    // The cache key stands for the shared pixel data: a copy of the same image costs no repaint,
    // while equal pixels in another buffer count as new.
    if (image.cacheKey() == image_.cacheKey())
        return;
    image_ = image;
    update();
}

QRectF StillImage::fitted(const QSizeF& image, const QRectF& box)
{
    if (image.isEmpty() || box.isEmpty())
        return {};
    // A 400 × 200 image in a 100 × 100 box at the origin becomes 100 × 50 and lands at (0, 25).
    const QSizeF size = image.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
            size.height()};
}

void StillImage::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fill_) {
        // Filling takes the larger scale: 400 × 200 in a 100 × 100 widget becomes 200 × 100 at x =
        // -50, and the clip cuts 50 pixels off each side.
        const QSizeF size =
            QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                            size.height());
        painter.setClipRect(rect());
        painter.drawImage(target, image_);
    } else {
        painter.drawImage(fitted(QSizeF(image_.size()), QRectF(rect())), image_);
    }
}

QImage thumbnailImage(const std::shared_ptr<const Rgba8Image>& frame)
{
    // Four bytes a pixel, so 2 × 3 needs at least 24; a shorter buffer would be read past its end
    // below.
    if (!frame || frame->width == 0 || frame->height == 0 ||
        frame->pixels.size() < std::size_t(frame->width) * frame->height * 4)
        return {};
    // This QImage only borrows the frame's pixels; copy() gives the result its own, so it can
    // outlive the frame.
    return QImage(frame->pixels.data(), int(frame->width), int(frame->height), int(frame->width) * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

ViewPlace::ViewPlace(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
}

void setTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

void setVisibleIfChanged(QWidget* widget, bool visible)
{
    // isHidden() is the widget's own flag; isVisible() is also false under a hidden parent.
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

void setEnabledIfChanged(QWidget* widget, bool enabled)
{
    // This attribute is set by disabling the widget itself, so one greyed out only by its parent
    // is not taken for disabled.
    if (widget->testAttribute(Qt::WA_ForceDisabled) == enabled)
        widget->setEnabled(enabled);
}

QString fixedDecimals(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString pixelSizeText(double width, double height)
{
    // The casts cut towards zero: 1919.9 gives 1919.
    return QStringLiteral("%1 × %2").arg(static_cast<long long>(width)).arg(static_cast<long long>(height));
}

} // namespace orvel
