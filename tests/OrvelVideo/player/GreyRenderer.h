#pragma once

// A frame renderer for player tests whose pictures tell the frame of the
// test movie they show, at a cost in the test's time.

#include "OrvelCore/gpu/Memory.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/OrvelVideo/player/TestPlayerClock.h"
#include "tests/support/TestMovie.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvel::test {

// The grey level a source frame shows away from its red corner.
inline int sourceLevel(const SourceVideoFrame& source)
{
    const auto values = gpu::decodePixels(source.format, source.pixels);
    const std::size_t x = source.width * 3 / 4, y = source.height * 3 / 4;
    return static_cast<int>(std::lround(values[4 * (y * source.width + x)] * 255));
}

// Draws each frame as a flat grey of the level the source shows away from
// its red corner, so a shown frame still tells its index. With costs, each
// frame takes `cost(source)` seconds of the test's clock.
struct GreyRenderer final : CompositorRenderer {
    GreyRenderer() = default;
    GreyRenderer(TestTimeCosts* costs, std::function<double(const SourceVideoFrame&)> cost)
        : costs(costs), cost(std::move(cost))
    {
    }
    void render(const Frame& frame, ComposedVideoFrame& target) override
    {
        if (costs && cost)
            costs->take(cost(*frame.source));
        const auto level = static_cast<std::uint8_t>(sourceLevel(*frame.source));
        target.pixels.resize(target.width * target.height * 4);
        for (std::size_t i = 0; i < target.pixels.size(); i += 4) {
            target.pixels[i] = target.pixels[i + 1] = target.pixels[i + 2] = std::byte{level};
            target.pixels[i + 3] = std::byte{255};
        }
    }
    TestTimeCosts* costs = nullptr;
    std::function<double(const SourceVideoFrame&)> cost;
};

inline int shownIndex(const ShownVideoFrame& shown)
{
    const auto& frame = *shown.frame;
    const std::size_t at = 4 * ((frame.height / 2) * frame.width + frame.width / 2);
    return testMovieFrameIndex(std::to_integer<int>(frame.pixels[at]));
}

} // namespace orvel::test
