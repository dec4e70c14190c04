/*
 * Turns bin counts into three curves on a shared scale. One pass over all channels finds the
 * largest finite value, then each of the first three channels becomes a path that is filled
 * faintly and stroked more strongly.
 */
#include "OrvelVideo/editorkit/RGBHistogram.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orvel {

RGBHistogram::RGBHistogram(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Red, green, and blue image histogram"));
}

void RGBHistogram::setChannels(std::vector<std::vector<double>> channels)
{
    channels_ = std::move(channels);
    update();
}

void RGBHistogram::draw(QPainter& painter, QSizeF size, const std::vector<std::vector<double>>& channels)
{
    if (channels.size() < 3)
        return;
    // Starting at 1 avoids dividing by zero when all bins are empty.
    double scale = 1;
    for (const auto& channel : channels)
        for (double value : channel)
            if (std::isfinite(value))
                scale = std::max(scale, value);
    const double width = size.width();
    const double height = size.height();
    static const QColor colours[3] = {QColor(255, 59, 48), QColor(52, 199, 89), QColor(0, 122, 255)};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const auto& bins = channels[std::size_t(i)];
        // One bin would make `last` zero, and the x positions divide by it.
        if (bins.size() < 2)
            continue;
        const double last = double(bins.size() - 1);
        QPainterPath outline(QPointF(0, height));
        for (std::size_t j = 0; j < bins.size(); ++j) {
            // Negative and non-finite bins are drawn as zero, on the baseline.
            const double value = std::isfinite(bins[j]) ? std::max(bins[j], 0.0) : 0.0;
            // Y grows downwards: a value of 50 on a scale of 200 in a height of 80 lands at 60, a
            // quarter of the way up.
            outline.lineTo(width * double(j) / last, height * (1 - value / scale));
        }
        // Only this copy is closed along the bottom; the open outline gets no stroke on the
        // baseline.
        QPainterPath fill = outline;
        fill.lineTo(width, height);
        fill.closeSubpath();
        fill.setFillRule(Qt::WindingFill);
        QColor colour = colours[i];
        colour.setAlphaF(0.07f);
        painter.fillPath(fill, colour);
        colour.setAlphaF(0.82f);
        painter.strokePath(outline, QPen(colour, 1));
    }
    painter.restore();
}

void RGBHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, size(), channels_);
}

} // namespace orvel
