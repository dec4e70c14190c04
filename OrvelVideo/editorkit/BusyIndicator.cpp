/*
 * Draws a spinner from a step counter that a timer advances, repainting twelve fixed spokes whose
 * opacity depends on that step. The timer runs only between the show and hide events, so a hidden
 * indicator causes no repaints.
 */
#include "OrvelVideo/editorkit/BusyIndicator.h"

#include <QPainter>

namespace orvel {

BusyIndicator::BusyIndicator(int side, QWidget* parent) : QWidget(parent), side_(side)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    timer_.start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = side_ / 2.0;
    for (int i = 0; i < 12; ++i) {
        // Spokes behind the current step fade with age. With step_ 2, spoke 2 has age 0 and alpha
        // 1, spoke 1 has age 1 and alpha 12/13, and spoke 3 has age 11 and alpha 2/13. Adding 12
        // keeps the dividend positive.
        const int age = (step_ - i + 12) % 12;
        QColor colour(255, 255, 255);
        colour.setAlphaF(float(1.0 - age / 13.0));
        painter.setPen(QPen(colour, std::max(1.5, side_ / 10.0), Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(i * 30.0);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

} // namespace orvel
