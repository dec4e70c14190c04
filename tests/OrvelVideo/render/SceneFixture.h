#pragma once

// A synthetic frame for whole-pipeline comparisons.

#include "PhotoFixtures.h"

#include "OrvelCore/imaging/FloatImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace orvel::test {

// Sky with a sun, a wall with a lit disc, colour patches, a grey ramp and a
// fine texture (so grain, halation and bloom all have something to work on).
inline FloatImage lookScene(std::int64_t width, std::int64_t height)
{
    FloatImage image(width, height);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const float u = (float(x) + 0.5f) / float(width), v = (float(y) + 0.5f) / float(height);
            std::array<float, 3> rgb;
            if (v > 0.9f) {
                rgb = {u, u, u};
            } else if (v > 0.7f) {
                rgb = test::colourPatches[static_cast<std::size_t>(std::min(5, int(u * 6.0f)))];
            } else if (v < 0.35f) {
                rgb = {0.35f + 0.4f * v, 0.55f + 0.3f * v, 0.85f + 0.1f * v};
                const float dx = (u - 0.8f) * float(width) / float(height), dy = v - 0.12f;
                if (dx * dx + dy * dy < 0.004f)
                    rgb = {1.0f, 1.0f, 0.98f};
            } else {
                const float texture = 0.03f * std::sin(float(x) * 0.7f) * std::sin(float(y) * 0.45f);
                rgb = {0.62f - 0.2f * u + texture, 0.5f - 0.15f * u + texture, 0.38f - 0.1f * u + texture};
                const float dx = (u - 0.3f) * float(width) / float(height), dy = v - 0.5f;
                if (dx * dx + dy * dy < 0.01f)
                    rgb = {0.86f, 0.62f, 0.5f};
            }
            float* p = image.pixel(x, y);
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            p[3] = 1.0f;
        }
    return image;
}

} // namespace orvel::test
