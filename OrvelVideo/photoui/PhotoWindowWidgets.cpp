/*
 * Small painted widgets and a label helper for the window's bars. ElidedLabel stores the full text
 * and shortens it at each paint to the current width, so resizing never loses any of it.
 */
#include "OrvelVideo/photoui/PhotoWindowWidgets.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"

#include <QPainter>

namespace orvel {

QLabel* themed(const QString& text, int size, QFont::Weight weight, const QColor& colour)
{
    return colouredLabel(text, EditorTheme::font(size, weight), colour);
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), color_(EditorTheme::primary()), mode_(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to be told; a colour change needs only
    // a repaint.
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

QString ElidedLabel::displayedText() const
{
    return fontMetrics().elidedText(text_, mode_, width());
}

QSize ElidedLabel::sizeHint() const
{
    // One pixel beyond the text's advance leaves a little slack before eliding starts.
    return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label as far as it must.
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(color_);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, displayedText());
}

BarDivider::BarDivider(int height, QWidget* parent) : QWidget(parent)
{
    setFixedSize(1, height);
}

void BarDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Alpha 38 of 255 is white at about 15 percent.
    painter.fillRect(rect(), QColor(255, 255, 255, 38));
}

} // namespace orvel
