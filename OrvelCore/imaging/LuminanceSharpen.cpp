/*
 * Sharpens in three passes over the rows: luminance goes into a plane of its own, that plane is
 * blurred along the rows into a second one, and the last pass blurs down the columns while adding
 * the scaled difference to the pixels. Since both blurs read the planes and not the picture,
 * changing the picture in place cannot feed back into the result.
 */
#include "OrvelCore/imaging/LuminanceSharpen.h"

#include "OrvelCore/support/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvel {
namespace {

constexpr float redWeight = 0.2126f;
constexpr float greenWeight = 0.7152f;
constexpr float blueWeight = 0.0722f;

std::vector<float> gaussianWeights(float radius)
{
    // The kernel is cut off at three standard deviations: a radius of 1.69 gives 5.07, rounded up
    // to a reach of 6 and so 13 weights.
    const int reach = std::max(1, int(std::ceil(3 * radius)));
    std::vector<float> weights(std::size_t(2 * reach + 1));
    double total = 0;
    for (int i = -reach; i <= reach; ++i) {
        const double w = std::exp(-double(i) * i / (2.0 * radius * radius));
        weights[std::size_t(i + reach)] = float(w);
        total += w;
    }
    // With weights summing to 1, a flat area blurs to its own luminance and, apart from rounding,
    // gets no gain.
    for (float& w : weights)
        w = float(w / total);
    return weights;
}

} // namespace

void sharpenLuminance(FloatImage& image, float amount, float radius)
{
    // The negated comparisons also return early when amount or radius is NaN.
    if (!(amount > 0) || image.empty() || !(radius > 0))
        return;
    const std::int64_t width = image.width();
    const std::int64_t height = image.height();
    const std::vector<float> weights = gaussianWeights(radius);
    // The weight count is 2 * reach + 1, so the integer division recovers the reach: 13 / 2 is 6.
    const auto reach = std::int64_t(weights.size() / 2);
    const auto at = [](std::vector<float>& plane, std::int64_t width, std::int64_t x,
                       std::int64_t y) -> float& { return plane[std::size_t(y * width + x)]; };

    std::vector<float> luma(std::size_t(width * height));
    parallelRows(height, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y) {
            const float* pixel = image.row(y);
            for (std::int64_t x = 0; x < width; ++x, pixel += 4)
                at(luma, width, x, y) = redWeight * pixel[0] + greenWeight * pixel[1] + blueWeight * pixel[2];
        }
    });

    std::vector<float> across(luma.size());
    parallelRows(height, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y)
            for (std::int64_t x = 0; x < width; ++x) {
                float sum = 0;
                for (std::int64_t k = -reach; k <= reach; ++k)
                    sum += weights[std::size_t(k + reach)] *
                           at(luma, width, std::clamp<std::int64_t>(x + k, 0, width - 1), y);
                at(across, width, x, y) = sum;
            }
    });

    // This pass reads rows above and below its own band, so `across` has to be complete for the
    // whole picture before it starts; it writes only to the rows of its band.
    parallelRows(height, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y) {
            float* pixel = image.row(y);
            for (std::int64_t x = 0; x < width; ++x, pixel += 4) {
                float blurred = 0;
                for (std::int64_t k = -reach; k <= reach; ++k)
                    blurred += weights[std::size_t(k + reach)] *
                               at(across, width, x, std::clamp<std::int64_t>(y + k, 0, height - 1));
                // With amount 0.5, luminance 0.6 and a blurred value of 0.4, each colour channel
                // gains 0.1. The three luminance weights sum to 1, so the luminance rises by 0.1
                // as well.
                const float gain = amount * (at(luma, width, x, y) - blurred);
                pixel[0] += gain;
                pixel[1] += gain;
                pixel[2] += gain;
            }
        }
    });
}

} // namespace orvel
