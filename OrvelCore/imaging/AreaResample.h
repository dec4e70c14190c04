#pragma once

#include "OrvelCore/imaging/FloatImage.h"

namespace orvel {

// The picture resized to width x height by area averaging: every output pixel
// is the mean of the source area it covers, with partly covered source pixels
// weighted by their share. Meant for reductions (thumbnails, previews); the
// averaging is done on the samples as they are. Both sizes must be positive.
FloatImage areaResized(const FloatImage& image, std::int64_t width, std::int64_t height);

} // namespace orvel
