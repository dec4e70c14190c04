#pragma once

#include "OrvelCore/imaging/FloatImage.h"

#include <cstdint>
#include <vector>

namespace orvel {

// One source sample that contributes to an output sample, with its weight.
struct ResampleTap {
    std::int64_t index;
    float weight;
};

// For every output column (or row), the source columns (rows) it is made of.
using ResampleTaps = std::vector<std::vector<ResampleTap>>;

// The picture resampled separably: each output pixel of row y and column x is
// the weighted sum over rows[y] of the weighted sums over columns[x]. All four
// channels are filtered alike. The output has columns.size() x rows.size()
// pixels; every tap index must lie inside the source.
FloatImage resampleSeparable(const FloatImage& image, const ResampleTaps& columns, const ResampleTaps& rows);

} // namespace orvel
