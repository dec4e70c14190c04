#pragma once

#include "OrvelVideo/media/VideoCompositor.h"

#include <cstddef>

namespace orvel::test {

// The mean of a BGRA frame's green channel, 0 ... 255.
inline double meanLevel(const ComposedVideoFrame& frame)
{
    double sum = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4)
        sum += std::to_integer<int>(frame.pixels[i + 1]);
    return sum / double(frame.pixels.size() / 4);
}

} // namespace orvel::test
