#pragma once

#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include <cmath>
#include <cstdlib>

namespace orvel::fuzz {

// What every decoded photograph must satisfy; a breach aborts the run.
inline void checkPhoto(const StoredPhoto& photo)
{
    const auto width = photo.pixels.width();
    const auto height = photo.pixels.height();
    if (width < 1 || height < 1 || width > maxSourceSide || height > maxSourceSide ||
        width * height > maxSourcePixels)
        std::abort();
    // Touch the first and last pixel: the buffer must be as large as it says.
    const float first = photo.pixels.row(0)[0];
    const float last = photo.pixels.row(height - 1)[width * 4 - 1];
    if (!photo.properties.isFloat && (!std::isfinite(first) || !std::isfinite(last)))
        std::abort();
}

} // namespace orvel::fuzz
