/*
 * Applies precomputed taps in two passes, first along the rows and then down the columns, which
 * costs the sum of the two tap counts per pixel instead of their product. Weights are used as
 * given, so callers must normalise them. Each band of rows writes only its own output rows.
 */
#include "OrvelCore/imaging/SeparableResample.h"

#include "OrvelCore/support/ParallelRows.h"

#include <algorithm>

namespace orvel {

FloatImage resampleSeparable(const FloatImage& image, const ResampleTaps& columns, const ResampleTaps& rows)
{
    const auto width = static_cast<std::int64_t>(columns.size());
    const auto height = static_cast<std::int64_t>(rows.size());

    // Horizontal pass into an intermediate of the new width, then vertical.
    FloatImage wide(width, image.height());
    // The intermediate keeps the source height, because the row taps of the second pass index
    // source rows.
    parallelRows(image.height(), [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y) {
            const float* source = image.row(y);
            float* target = wide.row(y);
            for (std::int64_t x = 0; x < width; ++x, target += 4) {
                float sum[4] = {0, 0, 0, 0};
                for (const ResampleTap& tap : columns[static_cast<std::size_t>(x)])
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
            // Sums build up directly in the output, relying on FloatImage starting at zero. Adding
            // whole rows, tap by tap, reads memory in order rather than jumping down columns.
            for (const ResampleTap& tap : rows[static_cast<std::size_t>(y)]) {
                const float* source = wide.row(tap.index);
                for (std::int64_t i = 0; i < width * 4; ++i)
                    target[i] += source[i] * tap.weight;
            }
        }
    });
    return out;
}

} // namespace orvel
