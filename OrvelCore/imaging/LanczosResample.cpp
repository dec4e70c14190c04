/*
 * Scales a picture with a windowed sinc filter. lanczosTaps works out, for one axis, which source
 * pixels feed each output pixel and with what weight, taking the weights from lanczos3.
 * lanczosScaled checks its arguments, builds the taps for both axes and leaves the filtering to
 * resampleSeparable.
 */
#include "OrvelCore/imaging/LanczosResample.h"

#include "OrvelCore/imaging/SeparableResample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace orvel {
namespace {

constexpr double lobes = 3;

ResampleTaps lanczosTaps(std::int64_t from, std::int64_t to, double scale)
{
    // Reducing stretches the window over 1 / scale source pixels per output
    // pixel; enlarging keeps it at its natural width.
    const double stretch = std::min(scale, 1.0);
    // At scale 0.5 the stretch is 0.5 and the reach 6 source pixels to either side; at scale 2 the
    // reach stays 3.
    const double reach = lobes / stretch;
    ResampleTaps taps(static_cast<std::size_t>(to));
    for (std::int64_t i = 0; i < to; ++i) {
        // Pixel centres lie at half positions, hence the two shifts by 0.5: at scale 0.5, output 0
        // is centred on 0.5, midway between source pixels 0 and 1.
        const double centre = (double(i) + 0.5) / scale - 0.5;
        const auto firstIndex = static_cast<std::int64_t>(std::ceil(centre - reach));
        const auto lastIndex = static_cast<std::int64_t>(std::floor(centre + reach));
        auto& list = taps[static_cast<std::size_t>(i)];
        double total = 0;
        for (std::int64_t j = firstIndex; j <= lastIndex; ++j) {
            const double weight = lanczos3((double(j) - centre) * stretch);
            if (weight == 0)
                continue;
            // Clamped indices never decrease as j grows, so comparing with the last entry is
            // enough to find a repeated one.
            const std::int64_t index = std::clamp<std::int64_t>(j, 0, from - 1);
            // Taps that fall beyond an edge land on the edge pixel; merge them.
            if (!list.empty() && list.back().index == index)
                list.back().weight += float(weight);
            else
                list.push_back({index, float(weight)});
            total += weight;
        }
        // Weights sampled at whole pixels do not add up to exactly 1; dividing by their sum keeps
        // a constant picture constant.
        for (auto& tap : list)
            tap.weight = float(tap.weight / total);
    }
    return taps;
}

} // namespace

double lanczos3(double x)
{
    x = std::fabs(x);
    if (x >= lobes)
        return 0;
    // The formula below becomes 0 / 0 at the centre, where its limit is 1.
    if (x < 1e-9)
        return 1;
    const double px = std::numbers::pi * x;
    return lobes * std::sin(px) * std::sin(px / lobes) / (px * px);
}

FloatImage lanczosScaled(const FloatImage& image, double scale, std::int64_t width, std::int64_t height)
{
    // Written as !(scale > 0) so that NaN is refused too. A picture 5 pixels wide at scale 0.5
    // allows a width of up to 3.
    if (image.empty() || !(scale > 0) || !std::isfinite(scale) || width <= 0 || height <= 0 ||
        width > std::int64_t(std::ceil(double(image.width()) * scale)) ||
        height > std::int64_t(std::ceil(double(image.height()) * scale)))
        throw std::invalid_argument("lanczosScaled needs a picture, a positive scale and a size within it");
    return resampleSeparable(image, lanczosTaps(image.width(), width, scale),
                             lanczosTaps(image.height(), height, scale));
}

} // namespace orvel
