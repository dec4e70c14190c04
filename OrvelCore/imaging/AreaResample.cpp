/*
 * Shrinks a picture by area averaging in two stages. For each axis, coverage lists the source
 * cells under every output cell with their shares, and resampleSeparable then applies both lists
 * to the pixels. The shares of one output cell sum to 1, so flat areas keep their value.
 */
#include "OrvelCore/imaging/AreaResample.h"

#include "OrvelCore/imaging/SeparableResample.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace orvel {
namespace {

// For each of `to` output cells, the source cells it covers and their shares.
ResampleTaps coverage(std::int64_t from, std::int64_t to)
{
    ResampleTaps taps(static_cast<std::size_t>(to));
    const double step = double(from) / double(to);
    for (std::int64_t i = 0; i < to; ++i) {
        const double begin = double(i) * step;
        const double end = double(i + 1) * step;
        double total = 0;
        auto& list = taps[static_cast<std::size_t>(i)];
        // Reducing 5 cells to 2 gives a step of 2.5: output 0 spans 0 to 2.5 and takes cells 0, 1
        // and 2 with shares 1, 1 and 0.5, which become 0.4, 0.4 and 0.2. The limit at `from` stops
        // a last end rounded slightly upwards from adding a cell past the edge.
        for (auto j = std::int64_t(std::floor(begin));
             j < std::min<std::int64_t>(from, std::int64_t(std::ceil(end))); ++j) {
            const double share = std::min(end, double(j + 1)) - std::max(begin, double(j));
            if (share > 0) {
                list.push_back({j, float(share)});
                total += share;
            }
        }
        for (auto& tap : list)
            tap.weight = float(tap.weight / total);
    }
    return taps;
}

} // namespace

FloatImage areaResized(const FloatImage& image, std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0 || image.empty())
        throw std::invalid_argument("areaResized needs a picture and a positive size");
    if (width == image.width() && height == image.height())
        return image;
    return resampleSeparable(image, coverage(image.width(), width), coverage(image.height(), height));
}

} // namespace orvel
