#include "OrvelCore/imaging/AreaResample.h"

#include "OrvelCore/support/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace orvel {
namespace {

struct Tap {
    std::int64_t index;
    float weight;
};

// For each of `to` output cells, the source cells it covers and their shares.
std::vector<std::vector<Tap>> coverage(std::int64_t from, std::int64_t to)
{
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    const double step = double(from) / double(to);
    for (std::int64_t i = 0; i < to; ++i) {
        const double begin = double(i) * step;
        const double end = double(i + 1) * step;
        double total = 0;
        auto& list = taps[static_cast<std::size_t>(i)];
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
    const auto columns = coverage(image.width(), width);
    const auto rows = coverage(image.height(), height);

    // Horizontal pass into an intermediate of the new width, then vertical.
    FloatImage wide(width, image.height());
    parallelRows(image.height(), [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y) {
            const float* source = image.row(y);
            float* target = wide.row(y);
            for (std::int64_t x = 0; x < width; ++x, target += 4) {
                float sum[4] = {0, 0, 0, 0};
                for (const Tap& tap : columns[static_cast<std::size_t>(x)])
                    for (int c = 0; c < 4; ++c)
                        sum[c] += source[tap.index * 4 + c] * tap.weight;
                std::copy(sum, sum + 4, target);
            }
        }
    });
    FloatImage out(width, height);
    parallelRows(height, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y) {
            float* target = out.row(y);
            for (const Tap& tap : rows[static_cast<std::size_t>(y)]) {
                const float* source = wide.row(tap.index);
                for (std::int64_t i = 0; i < width * 4; ++i)
                    target[i] += source[i] * tap.weight;
            }
        }
    });
    return out;
}

} // namespace orvel
