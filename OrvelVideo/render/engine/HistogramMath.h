#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvel {

// The size a picture is reduced to before its histogram is counted: scaled
// to fit 256 x 256 pixels, never enlarged, each side at least 1.
struct HistogramReduction {
    std::int64_t width = 1;
    std::int64_t height = 1;
};
HistogramReduction histogramReduction(std::size_t width, std::size_t height);

// Red, green and blue counts of 256 bins each brought to sqrt(count / peak),
// the peak taken over all three channels (at least 1), so the highest bin is
// 1 and low counts are lifted.
void normaliseHistogram(std::array<std::vector<double>, 3>& counts);

} // namespace orvel
