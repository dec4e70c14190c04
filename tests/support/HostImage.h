#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvel::test {

// A small host image of float RGBA, rows top to bottom.
struct HostImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    HostImage() = default;
    HostImage(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0.0f) {}

    float* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const float* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    // Edge pixels repeat outside the image.
    const float* clamped(int x, int y) const
    {
        return at(x < 0 ? 0 : x >= width ? width - 1 : x, y < 0 ? 0 : y >= height ? height - 1 : y);
    }
    // Bilinear sample at a position in pixel units (pixel centres at +0.5).
    void sample(float px, float py, float out[4]) const
    {
        const float sx = px - 0.5f, sy = py - 0.5f;
        const float fx = std::floor(sx), fy = std::floor(sy);
        const float tx = sx - fx, ty = sy - fy;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        const float *a = clamped(ix, iy), *b = clamped(ix + 1, iy), *c = clamped(ix, iy + 1),
                    *d = clamped(ix + 1, iy + 1);
        for (int k = 0; k < 4; ++k) {
            const float top = a[k] + (b[k] - a[k]) * tx;
            const float bottom = c[k] + (d[k] - c[k]) * tx;
            out[k] = top + (bottom - top) * ty;
        }
    }
};

// A deterministic test pattern: smooth structure plus a hard edge, values
// that are exact in half floats (multiples of 1/256 below 4).
inline HostImage pattern(int width, int height, unsigned seed = 1)
{
    HostImage image(width, height);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = image.at(x, y);
            for (int k = 0; k < 4; ++k) {
                state = state * 1664525u + 1013904223u;
                const int level = static_cast<int>((state >> 24) & 0xFF); // 0..255
                p[k] = (x > width / 2 && k == 0 ? 2.0f : 0.0f) + level / 256.0f;
            }
        }
    return image;
}

inline float maxDifference(const HostImage& a, const HostImage& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
        worst = std::max(worst, std::fabs(a.rgba[i] - b.rgba[i]));
    return a.rgba.size() == b.rgba.size() ? worst : INFINITY;
}

} // namespace orvel::test
