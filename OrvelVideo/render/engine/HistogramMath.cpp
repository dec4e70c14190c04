/*
 * Chooses the reduced size at which a picture's histogram is counted, and rescales the finished
 * counts in place to lie between 0 and 1.
 */
#include "OrvelVideo/render/engine/HistogramMath.h"

#include <algorithm>
#include <cmath>

namespace orvel {

HistogramReduction histogramReduction(std::size_t width, std::size_t height)
{
    const double w = static_cast<double>(std::max<std::size_t>(width, 1));
    const double h = static_cast<double>(std::max<std::size_t>(height, 1));
    // The tighter side decides: 1024 x 512 gives 0.25 and so 256 x 128.
    const double scale = std::min({1.0, 256.0 / w, 256.0 / h});
    // A 4000 x 10 picture would truncate to a height of 0, hence the minimum.
    return {std::max<std::int64_t>(1, static_cast<std::int64_t>(w * scale)),
            std::max<std::int64_t>(1, static_cast<std::int64_t>(h * scale))};
}

void normaliseHistogram(std::array<std::vector<double>, 3>& counts)
{
    double peak = 0.0;
    for (const auto& channel : counts)
        if (!channel.empty())
            peak = std::max(peak, *std::max_element(channel.begin(), channel.end()));
    // With empty or all-zero counts the divisor is 1, so nothing divides by zero.
    for (auto& channel : counts)
        for (double& value : channel)
            value = std::sqrt(value / std::max(peak, 1.0));
}

} // namespace orvel
