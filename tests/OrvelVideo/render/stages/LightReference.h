/*
 * Computes on the CPU the pixels that tests expect from the defringe, halation, bloom and optical
 * distortion kernels. Small helpers resize an image, average footprints or run a function per
 * pixel, and each stage is a chain of functions that take whole images and return new ones. Layers
 * of a stage may be smaller than the picture, since the combining steps look them up by relative
 * position. The distortion is a class because its lookups share the input, a blur pyramid and the
 * uniforms. The order of float operations matters, as reordering can change the last bits.
 */
#pragma once

// Plain C++ versions of the light stages' kernels (defringe, halation, bloom,
// optical distortion), written from the same formulas in the same float
// order, for comparing the device's results with.

#include "tests/OrvelVideo/render/EngineTestSupport.h"

#include "OrvelCore/imaging/SrgbTransfer.h"
#include "OrvelCore/recipe/OpticalDistortion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace orvel::test::light {

// ---- Shared helpers (CoreKernels.cl).

inline float brightest(const float* p)
{
    // std::fmax returns the other operand when one is NaN, so a single bad channel does not
    // spread.
    return std::fmax(p[0], std::fmax(p[1], p[2]));
}

inline float luma(float r, float g, float b)
{
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

inline float smoothStep(float from, float to, float value)
{
    // Equal or reversed bounds, and NaN, turn the ramp into a hard step at `to` and avoid a
    // division by zero.
    if (!(to > from))
        return value >= to ? 1.0f : 0.0f;
    const float t = std::clamp((value - from) / (to - from), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// `image` at the centre of pixel (x, y) of a width x height target.
inline std::array<float, 4> mapped(const HostImage& image, int width, int height, int x, int y)
{
    // Pixel centres are mapped by the size ratio: for an image half as wide as the target, x = 0
    // reads at 0.25. Equal sizes read at the pixel's own centre.
    const float sx = static_cast<float>(image.width) / static_cast<float>(width);
    const float sy = static_cast<float>(image.height) / static_cast<float>(height);
    std::array<float, 4> out;
    image.sample((x + 0.5f) * sx, (y + 0.5f) * sy, out.data());
    return out;
}

// Positions count in pixels of `image`, with the centre of the first pixel at 0.5.
inline std::array<float, 4> at(const HostImage& image, float px, float py)
{
    std::array<float, 4> out;
    image.sample(px, py, out.data());
    return out;
}

inline int footprintTaps(float ratio)
{
    // One tap per source pixel covered, from 1 to 8: a ratio of 2.5 takes 3, enlarging takes 1 and
    // a ratio of 20 takes 8 spread over the footprint.
    return std::clamp(static_cast<int>(std::ceil(ratio)), 1, 8);
}

inline float footprintPosition(int pixel, int tap, int taps, float ratio)
{
    // Puts the taps at the middles of equal parts of the footprint. Pixel 1 at ratio 2 with 2 taps
    // reads 2.5 and 3.5, the centres of source pixels 2 and 3.
    return (static_cast<float>(pixel) + (static_cast<float>(tap) + 0.5f) / static_cast<float>(taps)) * ratio;
}

// Mean of `sample(px, py)` over the points of each output pixel's footprint
// on `in` (in source pixel units).
template <class Sample> HostImage footprintMean(const HostImage& in, int width, int height, Sample sample)
{
    HostImage out(width, height);
    const float rx = static_cast<float>(in.width) / static_cast<float>(width);
    const float ry = static_cast<float>(in.height) / static_cast<float>(height);
    const int kx = footprintTaps(rx), ky = footprintTaps(ry);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::array<float, 4> sum = {0, 0, 0, 0};
            for (int j = 0; j < ky; ++j)
                for (int i = 0; i < kx; ++i) {
                    const std::array<float, 4> v =
                        sample(footprintPosition(x, i, kx, rx), footprintPosition(y, j, ky, ry));
                    for (int c = 0; c < 4; ++c)
                        sum[c] += v[c];
                }
            // All taps weigh the same, so the sum is divided by their number.
            for (int c = 0; c < 4; ++c)
                out.at(x, y)[c] = sum[c] / static_cast<float>(kx * ky);
        }
    return out;
}

// The same over the texels under the points, each turned into `f(texel)`.
template <class F> HostImage footprintTexelMean(const HostImage& in, int width, int height, F f)
{
    // `f` runs on each texel before averaging. For a curve such as halationLight this differs from
    // applying it to the mean: a small bright spot keeps its contribution.
    return footprintMean(in, width, height, [&](float px, float py) {
        return f(in.clamped(static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py))));
    });
}

// Calls `f` with whole pixel coordinates, row by row; it has to return all four channels.
template <class F> HostImage perPixel(int width, int height, F f)
{
    HostImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<float, 4> v = f(x, y);
            std::copy(v.begin(), v.end(), out.at(x, y));
        }
    return out;
}

// ---- Edges and blends.

inline HostImage derivativeEdges(const HostImage& in, float radius, float strength)
{
    return perPixel(in.width, in.height, [&](int x, int y) {
        const float cx = x + 0.5f, cy = y + 0.5f;
        const auto r = at(in, cx + radius, cy), l = at(in, cx - radius, cy);
        const auto d = at(in, cx, cy + radius), u = at(in, cx, cy - radius);
        std::array<float, 4> out = {0, 0, 0, 1};
        for (int c = 0; c < 3; ++c) {
            const float gx = r[c] - l[c], gy = d[c] - u[c];
            // The differences span two radii but are merely halved. On a ramp of 0.1 per pixel,
            // radius 1 gives 0.1 * strength and radius 2 gives twice that.
            out[c] = std::sqrt(gx * gx + gy * gy) * (strength * 0.5f);
        }
        return out;
    });
}

// Brings both images to the target size, then mixes all four channels, alpha included: weight 0
// gives the first image and 1 the second.
inline HostImage normalBlend(const HostImage& first, const HostImage& second, float weight, int width,
                             int height)
{
    return perPixel(width, height, [&](int x, int y) {
        const auto a = mapped(first, width, height, x, y), b = mapped(second, width, height, x, y);
        std::array<float, 4> out;
        for (int c = 0; c < 4; ++c)
            out[c] = a[c] + (b[c] - a[c]) * weight;
        return out;
    });
}

// ---- Halation.

inline float halationLight(float value, float low, float high)
{
    // Light above `high` in units of 1.05 - high, so `high` must stay below 1.05. With low 0.5 and
    // high 0.8, a value of 1.05 gives over = 1 and a result of 1 / 1.5, about 0.667. The cap at
    // 256 bounds extreme input, and a larger `low` compresses bright light more.
    const float over = std::fmin(std::fmax(value - high, 0.0f) / (1.05f - high), 256.0f);
    return over / (1.0f + low * over);
}

// Each channel is measured on its own, so coloured highlights give coloured light.
inline HostImage halationMask(const HostImage& in, float low, float high, int width, int height)
{
    return footprintTexelMean(in, width, height, [&](const float* p) {
        return std::array<float, 4>{halationLight(p[0], low, high), halationLight(p[1], low, high),
                                    halationLight(p[2], low, high), 1.0f};
    });
}

inline HostImage halationContrast(const HostImage& in, float low, float white)
{
    // The knee sits three quarters of the way from low to white: for 0.2 and 1 it is 0.8, and an
    // input of 0.9 gives 0.5. Values above white exceed 1, up to the cap of 256.
    const float knee = low + (white - low) * 0.75f;
    return perPixel(in.width, in.height, [&](int x, int y) {
        std::array<float, 4> out = {0, 0, 0, 1};
        // The lower bound of 0.001 on the divisor covers the case where white equals low.
        for (int c = 0; c < 3; ++c)
            out[c] =
                std::fmin(std::fmax(in.at(x, y)[c] - knee, 0.0f) / std::fmax(white - knee, 1.0e-3f), 256.0f);
        return out;
    });
}

struct HalationCombine {
    float scattering, scatteringAmp, defringe, impact;
};

// Adds a halo built from the near and the wide scattered light. The three layers are looked up
// relative to the input's size, and alpha comes from the input.
inline HostImage halationCombine(const HostImage& input, const HostImage& smoothed,
                                 const HostImage& scattered, const HostImage& local, const HalationCombine& u)
{
    return perPixel(input.width, input.height, [&](int x, int y) {
        const float* p = input.at(x, y);
        const auto base = mapped(smoothed, input.width, input.height, x, y);
        const auto wide = mapped(scattered, input.width, input.height, x, y);
        const auto close = mapped(local, input.width, input.height, x, y);
        float pressed[2];
        for (int c = 0; c < 2; ++c) {
            const float glow = std::fmax(0.25f * u.scatteringAmp * (close[c] + u.scattering * wide[c]), 0.0f);
            // Presses the glow below 1: a glow of 1 becomes 0.5 and a glow of 3 becomes 0.75.
            pressed[c] = glow / (1.0f + glow);
        }
        const float green = 0.6f * pressed[1];
        // Blue has no scattered light of its own here; it follows the green part through
        // `defringe`.
        const float halo[3] = {pressed[0], green, u.defringe * green};
        std::array<float, 4> out = {0, 0, 0, p[3]};
        // The halo fades where the smoothed picture is already bright and vanishes where it
        // reaches 1, so it shows around highlights more than on them.
        for (int c = 0; c < 3; ++c)
            out[c] = p[c] + u.impact * halo[c] * (1.0f - std::clamp(base[c], 0.0f, 1.0f));
        return out;
    });
}

// ---- Bloom.

inline HostImage bloomResample(const HostImage& in, int width, int height)
{
    // Takes sampled values at the tap positions, unlike footprintTexelMean, which picks whole
    // texels.
    return footprintMean(in, width, height, [&](float px, float py) { return at(in, px, py); });
}

inline HostImage bloomThreshold(const HostImage& in, float upper, float falloff)
{
    return perPixel(in.width, in.height, [&](int x, int y) {
        const float* p = in.at(x, y);
        // The ramp goes from upper * (1 - falloff) to upper: with 0.8 and 0.25 it starts at 0.6,
        // and a brightness of 0.7 gives 0.5. A falloff of 0 makes a hard threshold.
        const float w = smoothStep(upper * (1.0f - falloff), upper, brightest(p));
        // Alpha now holds the weight, no longer the picture's opacity.
        return std::array<float, 4>{p[0] * w, p[1] * w, p[2] * w, w};
    });
}

inline HostImage bloomReversedEdges(const HostImage& in, bool reversed)
{
    return perPixel(in.width, in.height, [&](int x, int y) {
        // Measures edges in the alpha channel, where bloomThreshold leaves its weight, and ignores
        // the colours. Neighbours outside the image repeat the border pixel.
        const float gx = in.clamped(x + 1, y)[3] - in.clamped(x - 1, y)[3];
        const float gy = in.clamped(x, y + 1)[3] - in.clamped(x, y - 1)[3];
        const float edge = std::clamp(0.5f * std::sqrt(gx * gx + gy * gy), 0.0f, 1.0f);
        // Reversed, flat areas become 1 and strong edges 0.
        const float v = reversed ? 1.0f - edge : edge;
        return std::array<float, 4>{v, v, v, 1.0f};
    });
}

inline HostImage bloomBrightness(const HostImage& in, float level)
{
    return perPixel(in.width, in.height, [&](int x, int y) {
        const float* p = in.at(x, y);
        return std::array<float, 4>{p[0] * level, p[1] * level, p[2] * level, p[3]};
    });
}

// Multiplies the colours by the first channel of `calm` as it stands; no inversion takes place
// here, so 1 keeps the light and 0 removes it.
inline HostImage bloomInverseMask(const HostImage& in, const HostImage& calm)
{
    return perPixel(in.width, in.height, [&](int x, int y) {
        const float* p = in.at(x, y);
        const float c = mapped(calm, in.width, in.height, x, y)[0];
        return std::array<float, 4>{p[0] * c, p[1] * c, p[2] * c, p[3]};
    });
}

inline HostImage bloomEdgeMask(const HostImage& in, const HostImage& detail)
{
    return perPixel(in.width, in.height, [&](int x, int y) {
        const float* p = in.at(x, y);
        const auto d = mapped(detail, in.width, in.height, x, y);
        // Here the mask is inverted: the stronger the brightest channel of the detail, the less
        // light remains.
        const float keep = 1.0f - std::clamp(brightest(d.data()), 0.0f, 1.0f);
        return std::array<float, 4>{p[0] * keep, p[1] * keep, p[2] * keep, p[3]};
    });
}

struct BloomCombine {
    float lightsMaskLevel, impact, saturation;
    bool screen;
};

// Adds the glow to the picture after adjusting its saturation and holding it back on the light
// sources themselves.
inline HostImage bloomCombine(const HostImage& input, const HostImage& glow, const HostImage& lights,
                              const BloomCombine& u)
{
    return perPixel(input.width, input.height, [&](int x, int y) {
        const float* p = input.at(x, y);
        const auto g = mapped(glow, input.width, input.height, x, y);
        // Reads the alpha of `lights` as the measure of how much a place is a source.
        const float source = std::clamp(mapped(lights, input.width, input.height, x, y)[3], 0.0f, 1.0f);
        const float grey = luma(g[0], g[1], g[2]);
        std::array<float, 4> out = {0, 0, 0, p[3]};
        for (int c = 0; c < 3; ++c) {
            // Saturation 0 leaves grey and 1 the glow's own colour. Values above 1 can push a
            // channel below zero, hence the lower bound.
            float added = std::fmax(grey + (g[c] - grey) * u.saturation, 0.0f);
            added = added * (1.0f - u.lightsMaskLevel * source);
            // In screen mode the glow fills the room left up to 1: a channel at 0.75 takes a
            // quarter of it. Otherwise it is added in full and may pass 1.
            const float room = u.screen ? 1.0f - std::clamp(p[c], 0.0f, 1.0f) : 1.0f;
            out[c] = p[c] + u.impact * added * room;
        }
        return out;
    });
}

// ---- Defringe.

inline float defringeColour(float r, float g, float b)
{
    // The brightest channel is the divisor, so the same tint scores alike in light and shade;
    // black returns 0 before the division.
    const float top = std::fmax(r, std::fmax(g, b));
    if (!(top > 0.0f))
        return 0.0f;
    // Purple counts when red and blue both exceed green, green when it exceeds both; grey scores
    // 0. For 0.8, 0.5, 0.7 purple is 0.2 and the result 3 * 0.2 / 0.8 = 0.75.
    const float purple = std::fmin(r, b) - g;
    const float green = g - std::fmax(r, b);
    return std::clamp(3.0f * std::fmax(purple, green) / top, 0.0f, 1.0f);
}

inline HostImage defringeMask(const HostImage& image, const HostImage& edges, const HostImage& smoothed,
                              float amount, float spread)
{
    return perPixel(image.width, image.height, [&](int x, int y) {
        const float* p = image.at(x, y);
        const auto soft = mapped(smoothed, image.width, image.height, x, y);
        const auto e = mapped(edges, image.width, image.height, x, y);
        // The spread strengthens weak edges without looking further away: 0.5 doubles the value
        // before it is clamped.
        const float edge = std::clamp(brightest(e.data()) * (1.0f + 2.0f * spread), 0.0f, 1.0f);
        // Taking the larger of the sharp and smoothed scores lets pixels beside a fringe count
        // too.
        const float fringe =
            std::fmax(defringeColour(p[0], p[1], p[2]), defringeColour(soft[0], soft[1], soft[2]));
        // A product, so a pixel needs an amount, an edge and a fringe colour all at once to be
        // corrected.
        const float m = std::clamp(amount, 0.0f, 1.0f) * edge * fringe;
        return std::array<float, 4>{m, m, m, 1.0f};
    });
}

// Plain mean of 2n + 1 pixels along one direction; n = 0 returns the input. Two passes, one with
// step 1, 0 and one with 0, 1, average over a square.
inline HostImage defringeAverage(const HostImage& in, int n, int stepX, int stepY)
{
    return perPixel(in.width, in.height, [&](int x, int y) {
        std::array<float, 4> sum = {0, 0, 0, 0};
        for (int k = -n; k <= n; ++k)
            for (int c = 0; c < 4; ++c)
                sum[c] += in.clamped(x + stepX * k, y + stepY * k)[c];
        for (float& v : sum)
            v = v / static_cast<float>(2 * n + 1);
        return sum;
    });
}

// Replaces the pixel's colour by that of its surroundings, less the purple and green part, while
// keeping its own brightness. The mask decides how far each pixel moves.
inline HostImage defringeCombine(const HostImage& input, const HostImage& mask, const HostImage& average)
{
    return perPixel(input.width, input.height, [&](int x, int y) {
        const float* p = input.at(x, y);
        const float m = std::clamp(mapped(mask, input.width, input.height, x, y)[0], 0.0f, 1.0f);
        const auto a = mapped(average, input.width, input.height, x, y);
        const float around = luma(a[0], a[1], a[2]);
        float colour[3] = {a[0] - around, a[1] - around, a[2] - around};
        // Projects the colour onto the direction 1, -2, 1, whose squared length is 6. A colour of
        // 1, -2, 1 gives 6 / 6 = 1, and the loop below removes it completely.
        const float axis = (colour[0] - 2.0f * colour[1] + colour[2]) / 6.0f;
        const float along[3] = {1.0f, -2.0f, 1.0f};
        for (int c = 0; c < 3; ++c)
            colour[c] -= axis * along[c];
        const float rest = luma(colour[0], colour[1], colour[2]);
        const float own = luma(p[0], p[1], p[2]);
        std::array<float, 4> out = {0, 0, 0, p[3]};
        for (int c = 0; c < 3; ++c) {
            // Subtracting `rest` keeps the luma at `own`, because the three luma weights add up to
            // 1; removing the axis above may have shifted it.
            const float corrected = own + (colour[c] - rest);
            out[c] = p[c] + (corrected - p[c]) * m;
        }
        return out;
    });
}

// ---- Optical distortion.

inline HostImage opticalBase(const HostImage& in, int width, int height)
{
    // Decodes each texel before averaging, so the mean is taken in linear light; alpha is averaged
    // as it is.
    return footprintTexelMean(in, width, height, [](const float* p) {
        return std::array<float, 4>{srgbDecode(p[0]), srgbDecode(p[1]), srgbDecode(p[2]), p[3]};
    });
}

inline HostImage opticalReduce(const HostImage& finer, int width, int height)
{
    return perPixel(width, height, [&](int x, int y) {
        std::array<float, 4> out;
        for (int c = 0; c < 4; ++c)
            out[c] = (finer.clamped(2 * x, 2 * y)[c] + finer.clamped(2 * x + 1, 2 * y)[c] +
                      finer.clamped(2 * x, 2 * y + 1)[c] + finer.clamped(2 * x + 1, 2 * y + 1)[c]) *
                     0.25f;
        return out;
    });
}

// Works backwards: for each output pixel it finds the place in the input to read, then samples it
// sharp, blurred or as a mix. `render` runs `pixel`, which calls `look` once or once per colour,
// and `look` calls `blurred` when the blur is large enough.
class OpticalReference {
public:
    // `levels` is the pyramid from level 0 (empty when the blur is off).
    OpticalReference(const HostImage& input, std::vector<HostImage> levels,
                     const OpticalDistortion::Uniforms& u)
        : input_(input), levels_(std::move(levels)), u_(u)
    {
    }

    HostImage render() const
    {
        return perPixel(input_.width, input_.height, [&](int x, int y) { return pixel(x, y); });
    }

private:
    using V4 = std::array<float, 4>;
    struct V2 {
        float x, y;
    };

    // Folds a coordinate back into 0 to 1 with period 2: -0.25 becomes 0.25 and 1.25 becomes 0.75.
    static float mirror(float v)
    {
        const float t = v - 2.0f * std::floor(v * 0.5f);
        return t <= 1.0f ? t : 2.0f - t;
    }

    // Mode 0 mirrors at the borders, mode 2 reports positions outside as black, and other modes
    // leave the position to the sampler. The test is negated so that NaN counts as outside.
    V2 edge(V2 uv, bool& black) const
    {
        black = u_.modes.z == 2 && !(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f);
        return u_.modes.z == 0 ? V2{mirror(uv.x), mirror(uv.y)} : uv;
    }

    static V4 sampleAt(const HostImage& image, V2 uv)
    {
        // Positions run from 0 to 1, so the same one fits the input and each pyramid level.
        return at(image, uv.x * static_cast<float>(image.width), uv.y * static_cast<float>(image.height));
    }

    // Gaussian mean along `axis`; the width across it comes from reading a coarser pyramid level.
    // It needs at least one level and a sigmaMajor above 0.
    V4 blurred(V2 position, V2 size, V2 axis, float sigmaMajor, float sigmaMinor) const
    {
        const int count = static_cast<int>(levels_.size());
        const float toBase = static_cast<float>(levels_[0].width) / size.x;
        // Twice the minor sigma, in pixels of level 0, picks the level: 4 at equal sizes gives
        // log2(8) = 3, limited to the last level. Fractions blend two neighbouring levels.
        const float lod = std::clamp(std::log2(std::fmax(2.0f * sigmaMinor * toBase, 1.0f)), 0.0f,
                                     static_cast<float>(count - 1));
        const int l0 = static_cast<int>(std::floor(lod));
        const int l1 = std::min(l0 + 1, count - 1);
        const float f = lod - static_cast<float>(l0);
        // Taps needed on each side to reach two sigmas. A major sigma of 4 and a minor of 1 ask
        // for 8, but modes.w limits the total: 9 taps allow 4 on each side.
        int reach = static_cast<int>(std::ceil(2.0f * sigmaMajor / std::fmax(sigmaMinor, 0.5f)));
        reach = std::min(reach, (static_cast<int>(std::max(u_.modes.w, 1u)) - 1) / 2);
        // The taps stretch over two sigmas even when their number was cut. With no side taps the
        // step is 0 and the single centre tap has weight 1.
        const float step = reach > 0 ? 2.0f * sigmaMajor / static_cast<float>(reach) : 0.0f;
        V4 sum = {0, 0, 0, 0};
        float total = 0.0f;
        for (int k = -reach; k <= reach; ++k) {
            const float t = static_cast<float>(k) * step;
            const float q = t / sigmaMajor;
            const float w = std::exp(-0.5f * q * q);
            bool black;
            const V2 uv =
                edge({(position.x + axis.x * t) / size.x, (position.y + axis.y * t) / size.y}, black);
            // Black taps still add their weight to the total, so the blur darkens towards a black
            // border.
            V4 s = {0, 0, 0, 1};
            if (!black) {
                const V4 a = sampleAt(levels_[l0], uv), b = sampleAt(levels_[l1], uv);
                for (int c = 0; c < 4; ++c)
                    s[c] = a[c] + (b[c] - a[c]) * f;
            }
            for (int c = 0; c < 4; ++c)
                sum[c] += w * s[c];
            total += w;
        }
        for (float& v : sum)
            v = v / total;
        return sum;
    }

    V4 look(V2 position, V2 size, V2 axis, float sigma, float sigmaMinor) const
    {
        bool black;
        const V2 uv = edge({position.x / size.x, position.y / size.y}, black);
        const V4 sharp = black ? V4{0, 0, 0, 1} : sampleAt(input_, uv);
        // Returns before the pyramid is touched, which matters because the levels are empty when
        // the blur is off.
        if (!(sigma >= 0.5f))
            return sharp;
        const V4 l = blurred(position, size, axis, sigma, sigmaMinor);
        // Encodes the blurred colour again, undoing the decoding of opticalBase, before it is
        // mixed with the input.
        const V4 b = {srgbEncode(l[0]), srgbEncode(l[1]), srgbEncode(l[2]), l[3]};
        // Fades the blur in from sigma 0.5 to 2, with half weight at 1.25, so no visible seam
        // forms where it begins.
        const float w = std::clamp((sigma - 0.5f) / 1.5f, 0.0f, 1.0f);
        V4 out;
        for (int c = 0; c < 4; ++c)
            out[c] = sharp[c] + (b[c] - sharp[c]) * w;
        return out;
    }

    V4 pixel(int x, int y) const
    {
        const V2 size = {static_cast<float>(input_.width), static_cast<float>(input_.height)};
        // Distances are measured in half diagonals, so with a centred origin the corners lie at
        // radius 1 for pictures of all shapes.
        const float halfDiagonal = 0.5f * std::sqrt(size.x * size.x + size.y * size.y);
        const V2 centre = {u_.geometry.z * size.x, u_.geometry.w * size.y};
        const V2 d = {((x + 0.5f) - centre.x) / halfDiagonal, ((y + 0.5f) - centre.y) / halfDiagonal};
        const float r2 = d.x * d.x + d.y * d.y;
        // Mode 1 multiplies by a polynomial and mode 2 divides by one. With geometry.x at 0.2 and
        // r2 = 1 they give 1.1 and about 1.111. The bound of 0.1 keeps the divisor positive and
        // the bend at 10 or less.
        float bend = 1.0f;
        if (u_.modes.x == 1)
            bend = 1.0f + 0.5f * u_.geometry.x * r2;
        else if (u_.modes.x == 2)
            bend = 1.0f / std::fmax(1.0f - 0.5f * u_.geometry.x * r2, 0.1f);
        // A larger geometry.y reads closer to the centre and so enlarges the picture: 2 halves the
        // distance.
        const float scale = bend / std::fmax(u_.geometry.y, 1.0e-3f);
        const V2 source = {d.x * scale, d.y * scale};

        const float r = std::sqrt(r2);
        float sigma = 0.0f, sigmaMinor = 0.0f;
        V2 axis = {1.0f, 0.0f};
        if (u_.modes.y != 0) {
            // No blur inside radius blur.y, then a rise to 1 at radius 1. With blur.y at 0.5, a
            // radius of 0.75 gives t = 0.5 and a quarter of the full blur, since t is squared
            // below.
            const float t = std::fmax(r - u_.blur.y, 0.0f) / std::fmax(1.0f - u_.blur.y, 0.05f);
            // Scales with the picture: blur.x = 1 at t = 1 gives 5 pixels for a half diagonal of
            // 1000.
            sigma = u_.blur.x * t * t * halfDiagonal / 200.0f;
            const float a = std::fabs(u_.blur.z);
            // The sign of blur.z picks the direction below, its size the narrowness: mode 2 goes
            // from 0.3 down to 0.05 of sigma, other modes from 1 down to 0.4.
            sigmaMinor = u_.modes.y == 2 ? sigma * (0.3f - 0.25f * a) : sigma * (1.0f - 0.6f * a);
            // The centre itself has no direction, so a fixed one avoids dividing by zero.
            const V2 radial = r > 0.0f ? V2{d.x / r, d.y / r} : V2{1.0f, 0.0f};
            // Zero or positive values blur around the centre, negative ones towards and away from
            // it.
            axis = u_.blur.z >= 0.0f ? V2{-radial.y, radial.x} : radial;
        }

        // Turns a source position back into pixels; the factor carries the half diagonal and, for
        // colour fringes, a small change of radius.
        const auto at = [&](float factor) {
            return V2{centre.x + source.x * factor, centre.y + source.y * factor};
        };
        if (u_.chroma.x == 0.0f)
            return look(at(halfDiagonal), size, axis, sigma, sigmaMinor);
        const float rs2 = source.x * source.x + source.y * source.y;
        // Either the same shift ratio everywhere or one that grows with the squared source radius.
        const float spread = u_.blur.w == 1.0f ? 1.0f : rs2;
        const float k = 0.001f * u_.chroma.x * spread;
        // Each colour is read at its own radius. With k = 0.005 and chroma.y = 1, a point 1000
        // pixels from the centre takes its red 5 pixels further out.
        const V4 red = look(at((1.0f + k * u_.chroma.y) * halfDiagonal), size, axis, sigma, sigmaMinor);
        const V4 green = look(at((1.0f + k * u_.chroma.z) * halfDiagonal), size, axis, sigma, sigmaMinor);
        const V4 blue = look(at((1.0f + k * u_.chroma.w) * halfDiagonal), size, axis, sigma, sigmaMinor);
        // Alpha comes from the green lookup.
        return {red[0], green[1], blue[2], green[3]};
    }

    // A reference, not a copy: the input image must outlive this object, which owns its pyramid
    // levels.
    const HostImage& input_;
    std::vector<HostImage> levels_;
    OpticalDistortion::Uniforms u_;
};

} // namespace orvel::test::light
