/*
 * Computes film grain on the CPU so that tests have expected pixels for the device's kernels.
 * Noise starts as hashed lattice values, is softened and shaped into a grain image, then resampled
 * over the picture and added with a weight that depends on brightness and a mask. Scan grain skips
 * the grain image and interpolates the lattice directly. Several steps rescale by the root of
 * summed squared weights, which keeps the noise strength steady however many values are mixed.
 * Nothing is stored between calls: the same uniforms give the same grain.
 */
#pragma once

// Plain C++ versions of the grain kernels' formulas (CoreKernels.cl), for
// comparing the device's results with.

#include "OrvelVideo/render/stages/grain.h"
#include "tests/OrvelVideo/render/EngineTestSupport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace orvel::test::grainref {

using Vec4 = std::array<float, 4>;

// Common factor on all grain added to a picture, on top of the amount in the uniforms.
inline constexpr float strength = 0.2f;
// Upper bound on the samples per axis in a footprint, so at most 24 x 24 texels are read for one
// pixel.
inline constexpr int maxTaps = 24;

// Each step can be undone in 32 bits, so different inputs give different outputs; 0 stays 0. The
// arithmetic relies on unsigned wraparound.
inline std::uint32_t hash(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

// Uses the bit pattern of the time, so the slightest change in it gives unrelated grain. The casts
// come before the multiplication because signed overflow would be undefined.
inline std::uint32_t seedOf(float time, std::int32_t seed, std::int32_t salt)
{
    return hash(std::bit_cast<std::uint32_t>(time) ^
                hash(static_cast<std::uint32_t>(seed) * 0x9e3779b9u + static_cast<std::uint32_t>(salt)));
}

// Y is hashed with the seed before x is mixed in, so swapping x and y gives a different value.
inline Vec4 lattice(int x, int y, std::uint32_t seed)
{
    const std::uint32_t h1 = hash(static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                                  hash(static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed));
    const std::uint32_t h2 = hash(h1 ^ 0x9e3779b9u);
    Vec4 v{};
    for (int c = 0; c < 4; ++c) {
        // Two bytes add up to 0 to 510, and subtracting 255 centres them on 0. Such a sum has a
        // standard deviation of about 104.51, which the factor 0.0095684 brings to 1; the extremes
        // are about -2.44 and 2.44.
        const std::uint32_t sum = ((h1 >> (8 * c)) & 255u) + ((h2 >> (8 * c)) & 255u);
        v[c] = (static_cast<float>(sum) - 255.0f) * 0.0095684f;
    }
    return v;
}

// Softens the lattice over 3 x 3 points with Gaussian weights. Corners lie at squared distance 2,
// hence w2 = w1 * w1. For scale 1, sigma is 0.45, w1 about 0.085 and w2 about 0.007.
inline Vec4 texel(int x, int y, std::uint32_t seed, float scale)
{
    const float sigma = 0.45f * scale;
    const float w1 = std::exp(-0.5f / (sigma * sigma));
    const float w2 = w1 * w1;
    // Dividing by the root of the summed squares, not by the sum, keeps the deviation of
    // independent values at 1.
    const float norm = 1.0f / std::sqrt(1.0f + 4.0f * (w1 * w1) + 4.0f * (w2 * w2));
    Vec4 out{};
    const Vec4 c = lattice(x, y, seed);
    const Vec4 e[4] = {lattice(x - 1, y, seed), lattice(x + 1, y, seed), lattice(x, y - 1, seed),
                       lattice(x, y + 1, seed)};
    const Vec4 d[4] = {lattice(x - 1, y - 1, seed), lattice(x + 1, y - 1, seed), lattice(x - 1, y + 1, seed),
                       lattice(x + 1, y + 1, seed)};
    for (int k = 0; k < 4; ++k) {
        const float edges = e[0][k] + e[1][k] + e[2][k] + e[3][k];
        const float corners = d[0][k] + d[1][k] + d[2][k] + d[3][k];
        out[k] = (c[k] + w1 * edges + w2 * corners) * norm;
    }
    return out;
}

// Mixes each colour channel with the shared fourth one: color 0 gives the same grain in all three,
// color 1 gives independent grain. At 0.5 the norm is about 1.414, which makes up for the variance
// lost in mixing.
inline Vec4 shape(const Vec4& n, float color, float limit, float gain)
{
    const float mono = 1.0f - color;
    const float norm = 1.0f / std::sqrt(mono * mono + color * color);
    Vec4 g{};
    for (int k = 0; k < 3; ++k)
        g[k] = (n[k] * color + n[3] * mono) * norm;
    g[3] = n[3];
    for (float& v : g) {
        // Soft limit: a value equal to `limit` becomes about 0.707 of it and larger ones approach
        // it without reaching it. The gain comes afterwards, so the result stays within limit *
        // gain. The limit must not be 0.
        const float q = v / limit;
        v = v / std::sqrt(1.0f + q * q) * gain;
    }
    return g;
}

// Runs through shadows at luma 0, midtones at 0.5 and highlights at 1, with smooth steps between.
// A luma of 0.25 gives t = 0.5 and so the mean of shadows and midtones. The curve is flat at all
// three points, so the halves join without a kink.
inline float tone(float luma, float shadows, float midtones, float highlights)
{
    const float l = std::clamp(luma, 0.0f, 1.0f);
    if (l < 0.5f) {
        float t = l * 2.0f;
        t = t * t * (3.0f - 2.0f * t);
        return shadows + (midtones - shadows) * t;
    }
    float t = l * 2.0f - 1.0f;
    t = t * t * (3.0f - 2.0f * t);
    return midtones + (highlights - midtones) * t;
}

inline void add(float* out, const float* pixel, const Vec4& grain, const render::GrainToneUniforms& tones,
                float mask)
{
    const float luma = 0.2126f * pixel[0] + 0.7152f * pixel[1] + 0.0722f * pixel[2];
    const float k =
        tones.amount * strength * tone(luma, tones.shadows, tones.midtones, tones.highlights) * mask;
    for (int c = 0; c < 3; ++c)
        out[c] = pixel[c] + k * grain[c];
    // Alpha passes through, and the grain's fourth channel is not added to anything.
    out[3] = pixel[3];
}

// Nearest mask texel under the pixel's centre. With a mask 4 wide and a target 8 wide, x = 5 gives
// 5.5 * 4 / 8 = 2.75, so texel 2. The minimum guards against rounding up to one past the last
// texel.
inline float maskAt(const HostImage& mask, int x, int y, int width, int height)
{
    const int mx =
        std::min(static_cast<int>((x + 0.5f) * static_cast<float>(mask.width) / width), mask.width - 1);
    const int my =
        std::min(static_cast<int>((y + 0.5f) * static_cast<float>(mask.height) / height), mask.height - 1);
    return mask.at(mx, my)[0];
}

// One direction of a footprint: the stretch from lo to hi in grain texels, the texels to read and
// their weights, which add up to 1.
struct Axis {
    float lo, hi, width;
    int first, count;
    bool strided;
    float gain;

    int index(int k) const
    {
        // A strided axis reads the texel at the middle of each of maxTaps equal slices; otherwise
        // the texels are consecutive.
        return strided ? static_cast<int>(std::floor(lo + (k + 0.5f) * (width / maxTaps))) : first + k;
    }
    float weight(int k) const
    {
        if (strided)
            return 1.0f / maxTaps;
        const float i = static_cast<float>(first + k);
        // The share of the stretch that this texel covers, so texels at the ends count for less.
        return (std::min(hi, i + 1.0f) - std::max(lo, i)) / width;
    }
};

inline Axis axis(float centre, float span)
{
    Axis a{};
    // At least one texel wide, so enlarged grain still blends neighbours and the divisions by
    // width stay valid.
    a.width = std::max(span, 1.0f);
    a.lo = centre - 0.5f * a.width;
    a.hi = a.lo + a.width;
    a.first = static_cast<int>(std::floor(a.lo));
    a.count = static_cast<int>(std::ceil(a.hi)) - a.first;
    // Must be settled before the loop below, because weight() depends on it.
    a.strided = a.count > maxTaps;
    if (a.strided)
        a.count = maxTaps;
    float squares = 0.0f;
    for (int k = 0; k < a.count; ++k)
        squares += a.weight(k) * a.weight(k);
    // Makes the deviation of averaged independent noise 1 / sqrt(width) wherever the stretch
    // begins. Centre 3 and span 2.5 cover 1.75 to 4.25 with weights 0.1, 0.4, 0.4, 0.1; their
    // squares add up to 0.34, so the gain is 1 / sqrt(0.85), about 1.085. A strided axis gets
    // sqrt(24 / width).
    a.gain = 1.0f / std::sqrt(a.width * squares);
    return a;
}

inline Vec4 footprint(const HostImage& grain, float cx, float cy, float sx, float sy)
{
    const Axis ax = axis(cx, sx), ay = axis(cy, sy);
    Vec4 sum{};
    for (int j = 0; j < ay.count; ++j) {
        Vec4 row{};
        for (int i = 0; i < ax.count; ++i) {
            // Reads beyond the border repeat the edge texel, so footprints may hang over the grain
            // image.
            const float* t = grain.clamped(ax.index(i), ay.index(j));
            for (int k = 0; k < 4; ++k)
                row[k] += ax.weight(i) * t[k];
        }
        for (int k = 0; k < 4; ++k)
            sum[k] += ay.weight(j) * row[k];
    }
    for (float& v : sum)
        v *= ax.gain * ay.gain;
    return sum;
}

// "coreGrainGenerate" and, with a layout, "coreCompactGrainGenerate".
inline HostImage generate(int width, int height, const render::GrainGeneratorUniforms& u,
                          const render::CompactGrainUniforms* layout = nullptr)
{
    float amplitude = 1.0f;
    if (layout && layout->packed) {
        const float fx = static_cast<float>(layout->referenceWidth) / (layout->scale * layout->outputWidth);
        const float fy = static_cast<float>(layout->referenceHeight) / (layout->scale * layout->outputHeight);
        // Packed grain is later averaged over 3 x 3 texels, which weakens it to a third. If an
        // output pixel spans 6 x 6 reference pixels, it should drop to a sixth, so the amplitude
        // is 3 / 6 = 0.5. It is never raised above 1.
        amplitude = std::min(1.0f, 3.0f / std::sqrt(fx * fy));
    }
    HostImage out(width, height);
    const std::uint32_t seed = seedOf(u.time, u.seed, u.salt);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Vec4 g = shape(texel(x, y, seed, u.scale), u.color, u.limit, u.gain);
            for (int k = 0; k < 4; ++k)
                out.at(x, y)[k] = g[k] * amplitude;
        }
    return out;
}

// "coreGrainResample".
inline HostImage resample(const HostImage& softened, const HostImage& grain, const HostImage& mask,
                          const render::GrainToneUniforms& tones, float scale)
{
    HostImage out(softened.width, softened.height);
    // The part of the grain image spread over the output, taken around its centre: 100 texels at
    // scale 2 leave 50, from 25 to 75.
    const float rw = grain.width / scale, rh = grain.height / scale;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const float cx = 0.5f * grain.width + ((x + 0.5f) / out.width - 0.5f) * rw;
            const float cy = 0.5f * grain.height + ((y + 0.5f) / out.height - 0.5f) * rh;
            const Vec4 g = footprint(grain, cx, cy, rw / out.width, rh / out.height);
            add(out.at(x, y), softened.at(x, y), g, tones, maskAt(mask, x, y, out.width, out.height));
        }
    return out;
}

// "coreCompactGrainResample".
inline HostImage compactResample(const HostImage& softened, const HostImage& grain, const HostImage& mask,
                                 const render::GrainToneUniforms& tones,
                                 const render::CompactGrainUniforms& u)
{
    HostImage out(softened.width, softened.height);
    const float ow = static_cast<float>(u.outputWidth), oh = static_cast<float>(u.outputHeight);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            Vec4 g;
            if (u.packed) {
                // Each output pixel owns a block of 3 x 3 texels: x = 2 is centred on 7.5 and
                // covers texels 6 to 8 with equal weights.
                g = footprint(grain, (x + 0.5f) * 3.0f, (y + 0.5f) * 3.0f, 3.0f, 3.0f);
            } else {
                // The window comes from the reference size in the uniforms, not from the grain
                // image, whose size serves just for centring.
                const float rw = u.referenceWidth / u.scale, rh = u.referenceHeight / u.scale;
                const float cx = 0.5f * grain.width + ((x + 0.5f) / ow - 0.5f) * rw;
                const float cy = 0.5f * grain.height + ((y + 0.5f) / oh - 0.5f) * rh;
                g = footprint(grain, cx, cy, rw / ow, rh / oh);
            }
            add(out.at(x, y), softened.at(x, y), g, tones, maskAt(mask, x, y, out.width, out.height));
        }
    return out;
}

// "coreScanGrain".
inline HostImage scan(const HostImage& softened, const render::ScanGrainUniforms& u)
{
    HostImage out(softened.width, softened.height);
    const std::uint32_t seed = seedOf(u.time, u.seed, 0);
    // A cell never gets smaller than one pixel.
    const float cell = std::max(u.scale, 1.0f);
    const render::GrainToneUniforms tones{u.amount, u.shadows, u.midtones, u.highlights};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const float qx = (x + 0.5f) / cell - 0.5f, qy = (y + 0.5f) / cell - 0.5f;
            // Floor, not a plain cast: with a cell of 4, x = 0 gives -0.375, which belongs to
            // lattice point -1, while a cast would give 0.
            const float bx = std::floor(qx), by = std::floor(qy);
            float tx = qx - bx, ty = qy - by;
            tx = tx * tx * (3.0f - 2.0f * tx);
            ty = ty * ty * (3.0f - 2.0f * ty);
            const int ix = static_cast<int>(bx), iy = static_cast<int>(by);
            const Vec4 a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
            const Vec4 c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
            // Interpolation weakens noise between lattice points. Midway on both axes each factor
            // is 0.5 and the deviation halves, so dividing by sqrt(0.25) restores it. This uses
            // the smoothed tx and ty because those are the actual weights.
            const float vx = (1.0f - tx) * (1.0f - tx) + tx * tx, vy = (1.0f - ty) * (1.0f - ty) + ty * ty;
            Vec4 n{};
            for (int k = 0; k < 4; ++k) {
                const float top = a[k] + (b[k] - a[k]) * tx;
                const float bottom = c[k] + (d[k] - c[k]) * tx;
                n[k] = (top + (bottom - top) * ty) / std::sqrt(vx * vy);
            }
            // Scan grain has no mask and no gain of its own, hence 1 for both.
            add(out.at(x, y), softened.at(x, y), shape(n, u.color, u.limit, 1.0f), tones, 1.0f);
        }
    return out;
}

// "orvelOpticalLine".
inline HostImage lineFilter(const HostImage& in, const render::GrainLineFilter& filter, int stepX, int stepY)
{
    HostImage out(in.width, in.height);
    // The filter needs 2 * halfWidth + 1 weights, the middle one for the pixel itself. They are
    // used as given, without dividing by their sum.
    const int k = filter.halfWidth;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int i = -k; i <= k; ++i) {
                // The steps choose the direction: 1, 0 filters along a row and 0, 1 along a
                // column.
                const float* p = in.clamped(x + i * stepX, y + i * stepY);
                for (int c = 0; c < 4; ++c)
                    sum[c] += filter.weights[static_cast<std::size_t>(i + k)] * p[c];
            }
            std::copy(sum, sum + 4, out.at(x, y));
        }
    return out;
}

} // namespace orvel::test::grainref
