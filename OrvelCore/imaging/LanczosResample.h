#pragma once

#include "OrvelCore/imaging/FloatImage.h"

#include <cstdint>

namespace orvel {

// The Lanczos-3 window, sinc(x) sinc(x / 3) inside |x| < 3 and 0 outside.
double lanczos3(double x);

// The picture scaled by `scale` on both axes with a separable Lanczos-3
// filter, keeping the region from the origin of width x height output pixels
// (at most the scaled size rounded up). Output pixel centre x + 0.5 samples
// the source at (x + 0.5) / scale; when reducing, the filter widens by
// 1 / scale so that every source pixel contributes. Samples beyond the edges
// repeat the edge pixel. Values are filtered as they are (no clamping), so
// sharp edges may ring slightly below 0 or above 1. `scale` must be positive
// and finite, the sizes positive.
FloatImage lanczosScaled(const FloatImage& image, double scale, std::int64_t width, std::int64_t height);

} // namespace orvel
