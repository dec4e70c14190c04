/*
 * Rebuilds each stage as a function from whole images and a uniforms struct to a new image,
 * leaving the inputs untouched. Most stages are a lambda over one colour that perPixel runs across
 * the picture; the geometric ones and the output blend loop themselves because they choose other
 * positions or write alpha. Stages that scale light go through decode, multiply and encode, while
 * the tone and saturation stages work on the values as given. Nothing is shared between calls, so
 * a test can chain stages by feeding one result into the next.
 */
#pragma once

// Plain C++ computations of the pipeline's own kernels (the formulas of
// ExtraKernels.cl, DesktopCrop.cl, CineonStream.cl and Workspace.cl), pixel
// by pixel, for the kernel tests to compare the device against.

#include "EngineTestSupport.h"

#include "OrvelCore/crop/DesktopCropMapping.h"
#include "OrvelCore/hostmaths/ExtraUniforms.h"
#include "OrvelCore/imaging/SrgbTransfer.h"
#include "OrvelVideo/render/pipeline/PipelineRecords.h"
#include "OrvelVideo/render/pipeline/RenderPipeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace orvel::test {

using Rgb = std::array<float, 3>;

// The weights sum to 1, so a grey returns its own value. Callers pass encoded colours and also
// channel gains, so the result is in whatever scale went in.
inline float luma(const Rgb& c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

inline Rgb decode(const Rgb& c)
{
    return {srgbDecode(c[0]), srgbDecode(c[1]), srgbDecode(c[2])};
}

inline Rgb encode(const Rgb& c)
{
    return {srgbEncode(c[0]), srgbEncode(c[1]), srgbEncode(c[2])};
}

// Every pixel through `f` (colour in, colour out; alpha kept).
inline HostImage perPixel(const HostImage& input, const std::function<Rgb(const Rgb&, int x, int y)>& f)
{
    HostImage out(input.width, input.height);
    for (int y = 0; y < input.height; ++y)
        for (int x = 0; x < input.width; ++x) {
            const float* p = input.at(x, y);
            // The coordinates go along so that a stage can read a second image, such as a mask or
            // glow, at the same place.
            const Rgb c = f({p[0], p[1], p[2]}, x, y);
            float* q = out.at(x, y);
            q[0] = c[0];
            q[1] = c[1];
            q[2] = c[2];
            q[3] = p[3];
        }
    return out;
}

// `image` read where pixel (x, y) of a width x height output lies, in
// proportion (the texel itself when the sizes agree).
inline std::array<float, 4> proportional(const HostImage& image, int x, int y, int width, int height)
{
    std::array<float, 4> out{};
    // Equal sizes copy the texel, so no interpolation rounding enters the comparison.
    if (image.width == width && image.height == height) {
        std::copy(image.at(x, y), image.at(x, y) + 4, out.begin());
        return out;
    }
    // Pixel centres lie at halves: for a 2-wide image under a 4-wide output, x = 3 reads at 3.5 *
    // 0.5 = 1.75.
    image.sample((x + 0.5f) * (float(image.width) / float(width)),
                 (y + 0.5f) * (float(image.height) / float(height)), out.data());
    return out;
}

inline HostImage sourceDeveloper(const HostImage& in, const ExtraHostMapping::SourceUniforms& u)
{
    return perPixel(in, [&](Rgb c, int, int) {
        // Exposure is in stops of linear light, so 1 doubles it. Zero skips the decode and encode
        // round trip altogether.
        if (u.exposure != 0.0f) {
            const Rgb l = decode(c);
            const float gain = std::exp2(u.exposure);
            c = encode({l[0] * gain, l[1] * gain, l[2] * gain});
        }
        if (u.developerEnabled) {
            // A power curve with exponent 2^-baseline: baseline 1 takes 0.25 to 0.5. The power
            // runs on the magnitude and the sign is put back, since a fractional power of a
            // negative value is NaN.
            if (u.baseline != 0.0f)
                for (float& v : c)
                    v = std::copysign(std::pow(std::fabs(v), std::exp2(-u.baseline)), v);
            // Contrast pivots on 0.5: a gain of 0.2 takes 0.75 to 0.8. The luma below is measured
            // after this step.
            for (float& v : c)
                v = (v - 0.5f) * (1.0f + u.gain) + 0.5f;
            const float l = luma(c);
            const float chroma =
                std::clamp(std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}), 0.0f, 1.0f);
            // The boost fades as chroma grows: with gainColor 1 and colorBoost 0.5, a near grey is
            // spread by 1.5 and a colour of chroma 1 by 1.
            const float keep = u.gainColor * (1.0f + u.colorBoost * (1.0f - chroma));
            for (float& v : c)
                v = (v - l) * keep + l;
        }
        return c;
    });
}

inline HostImage whiteBalance(const HostImage& in, const ExtraHostMapping::WBUniforms& u)
{
    // One unit of temperature moves red up and blue down half a stop; one unit of tint lowers
    // green half a stop and raises the other two a quarter.
    Rgb gains{std::exp2(0.5f * u.temperature + 0.25f * u.tint), std::exp2(-0.5f * u.tint),
              std::exp2(-0.5f * u.temperature + 0.25f * u.tint)};
    // Dividing by the luma of the gains keeps a neutral's linear luminance. Temperature 1 gives
    // gains 1.414, 1 and 0.707, and a norm of about 1.067.
    const float norm = luma(gains);
    return perPixel(in, [&](const Rgb& c, int, int) {
        const Rgb l = decode(c);
        return encode({l[0] * gains[0] / norm, l[1] * gains[1] / norm, l[2] * gains[2] / norm});
    });
}

inline HostImage sourceTone(const HostImage& in, const render::SourceToneUniforms& u)
{
    return perPixel(in, [&](const Rgb& c, int, int) {
        const float l = std::clamp(luma(c), 0.0f, 1.0f);
        // For a grey, the shadow term adds most at l = 1/3: the gain is 1.75 there, taking 0.333
        // to 0.583. The highlight term adds most at 2/3. Both vanish at l = 1, so white stays put.
        const float gain =
            1.0f + 0.25f * (u.shadows * 6.75f * (1 - l) * (1 - l) + u.highlights * 6.75f * l * (1 - l));
        return Rgb{c[0] * gain, c[1] * gain, c[2] * gain};
    });
}

// Leaves values up to the knee alone, then approaches white exponentially, joining with slope 1.
// With knee 0.5 and white 1, an input of 1 gives about 0.816.
inline float shoulder(float v, float knee, float white)
{
    const float room = white - knee;
    if (v <= knee)
        return v;
    // Without room above the knee the division below would fail, so the curve becomes a hard clip.
    if (room <= 0.0f)
        return knee;
    return knee + room * (1.0f - std::exp(-(v - knee) / room));
}

inline HostImage filmCompression(const HostImage& in, const render::FilmCompressionUniforms& u)
{
    const float white = u.whitePoint * 0.01f;
    // The uniforms are percentages: a tonalRange of 100 puts the knee at half of white, 0 puts it
    // at white itself.
    const float knee = white * (1.0f - 0.5f * (u.tonalRange * 0.01f));
    return perPixel(in, [&](const Rgb& c, int, int) {
        const float y = luma(c);
        // Luma at or near zero, or negative, gives no usable ratio, so such pixels keep a factor
        // of 1.
        const float ratio = y > 1e-6f ? shoulder(y, knee, white) / y : 1.0f;
        Rgb out;
        for (int k = 0; k < 3; ++k) {
            const float perChannel = shoulder(c[k], knee, white);
            // One ratio for all three channels keeps their proportions, whereas the per-channel
            // curve pulls bright channels together. colorDensity moves from the latter to the
            // former, and impact mixes the result with the input.
            const float lumaBased = c[k] * ratio;
            const float compressed = perChannel + (lumaBased - perChannel) * (u.colorDensity * 0.01f);
            out[k] = c[k] + (compressed - c[k]) * (u.impact * 0.01f);
        }
        return out;
    });
}

inline HostImage additiveMixer(const HostImage& base, const HostImage& glow, const HostImage& halo,
                               const render::AdditiveMixerUniforms& u)
{
    return perPixel(base, [&](const Rgb& b, int x, int y) {
        const float* g = glow.at(x, y);
        const float* h = halo.at(x, y);
        // The mask views replace the picture, and halation's wins when both are on.
        if (u.halationEnabled && u.halationMaskMode)
            return Rgb{h[0], h[1], h[2]};
        if (u.bloomEnabled && u.bloomMaskMode)
            return Rgb{g[0], g[1], g[2]};
        Rgb c = b;
        for (int k = 0; k < 3; ++k) {
            // Adding differences from the base keeps it from being counted twice: base 0.2, glow
            // 0.3 and halo 0.25 give 0.35.
            if (u.bloomEnabled)
                c[k] += g[k] - b[k];
            if (u.halationEnabled)
                c[k] += h[k] - b[k];
        }
        return c;
    });
}

// Rises from 0 to 1 with flat ends. The edges must differ, because their distance is the divisor.
inline float smoothstep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline HostImage vignette(const HostImage& in, const ExtraHostMapping::VignetteUniforms& u)
{
    return perPixel(in, [&](const Rgb& c, int x, int y) {
        const float px = (x + 0.5f) / in.width, py = (y + 0.5f) / in.height;
        // The floor keeps an empty region of interest from dividing by zero.
        const float ex = std::max(u.roiMaxX - u.roiMinX, 1e-6f), ey = std::max(u.roiMaxY - u.roiMinY, 1e-6f);
        const float dx = (px - u.roiMinX) / ex - u.centerX, dy = (py - u.roiMinY) / ey - u.centerY;
        // A positive ratio shrinks horizontal distances and so widens the falloff sideways; a
        // negative one does the same vertically.
        const float sx = 1.0f / (1.0f + std::max(u.ratio, 0.0f)),
                    sy = 1.0f / (1.0f + std::max(-u.ratio, 0.0f));
        // The factor, the square root of 2, puts r = 1 at the region's corners when the centre is
        // (0.5, 0.5) and the ratio 0.
        const float r = std::hypot(dx * sx, dy * sy) * 1.41421356f;
        // Opacity scales the stops rather than mixing pictures: exposure -2 at opacity 0.5 ends at
        // half the light.
        const float gain = std::exp2(u.exposure * smoothstep(u.start, u.end, r) * u.opacity);
        const Rgb l = decode(c);
        return encode({l[0] * gain, l[1] * gain, l[2] * gain});
    });
}

inline HostImage expand(const HostImage& in, const ExtraHostMapping::ExpandUniforms& u)
{
    const float range = std::max(u.whitePoint - u.blackPoint, 1e-4f);
    return perPixel(in, [&](const Rgb& c, int, int) {
        const float y = luma(c);
        Rgb out;
        for (int k = 0; k < 3; ++k) {
            const float e =
                u.mode == 1 ? c[k] + ((y - u.blackPoint) / range - y) : (c[k] - u.blackPoint) / range;
            out[k] = c[k] + (e - c[k]) * u.impact;
        }
        return out;
    });
}

inline HostImage colorHead(const HostImage& in, const HostImage& mask,
                           const ExtraHostMapping::ColorHeadUniforms& u)
{
    const Rgb filters{std::exp2(-u.cyan * u.compensation), std::exp2(-u.magenta * u.compensation),
                      std::exp2(-u.yellow * u.compensation)};
    // With preserveExposure 1 the filters' full luma loss is divided out; with 0 the divisor is 1
    // and the darkening stays.
    const float kept = std::pow(luma(filters), u.preserveExposure);
    return perPixel(in, [&](const Rgb& c, int x, int y) {
        const Rgb linear = decode(c);
        const float l = std::clamp(luma(c), 0.0f, 1.0f);
        // The midtone weight peaks at 1 for l = 0.5, where shadows and highlights weigh 0.25 each.
        const float warmth = u.shadowsTone * (1 - l) * (1 - l) + u.midtonesTone * 4.0f * l * (1 - l) +
                             u.highlightsTone * l * l;
        const Rgb toning{std::exp2(warmth), 1.0f, std::exp2(-warmth)};
        Rgb filtered;
        for (int k = 0; k < 3; ++k)
            filtered[k] = linear[k] * filters[k] / kept * toning[k];
        Rgb result = encode(filtered);
        // This blending returns the result to the input's luma by an equal shift, so the change is
        // in colour alone.
        if (u.blending == 2) {
            const float shift = luma(c) - luma(result);
            for (float& v : result)
                v += shift;
        }
        // The mask may have another size than the picture; its first channel is the weight, and a
        // weight of 0 returns the input.
        const float weight = u.opacity * proportional(mask, x, y, in.width, in.height)[0];
        Rgb out;
        for (int k = 0; k < 3; ++k)
            out[k] = c[k] + (result[k] - c[k]) * weight;
        return out;
    });
}

inline HostImage saturation(const HostImage& in, const ExtraHostMapping::SaturationUniforms& u)
{
    return perPixel(in, [&](const Rgb& c, int, int) {
        const float y = luma(c);
        // A positive level limits the change to pixels at least that bright: level 0.5 leaves a
        // luma of 0.4 as it is.
        const float keep = (u.level <= 0.0f || y >= u.level) ? u.saturation : 1.0f;
        return Rgb{(c[0] - y) * keep + y, (c[1] - y) * keep + y, (c[2] - y) * keep + y};
    });
}

inline HostImage outputBlend(const HostImage& current, const HostImage& initial, float amount)
{
    HostImage out(current.width, current.height);
    for (int y = 0; y < current.height; ++y)
        for (int x = 0; x < current.width; ++x) {
            // Alpha is blended too. Amount 0 gives the initial picture, scaled to the current
            // size, and 1 the current one.
            const auto before = proportional(initial, x, y, current.width, current.height);
            for (int k = 0; k < 4; ++k)
                out.at(x, y)[k] = before[k] + (current.at(x, y)[k] - before[k]) * amount;
        }
    return out;
}

inline HostImage cineonStream(const HostImage& in, const std::vector<float>& curve)
{
    const auto channel = [&](float code) {
        const int last = static_cast<int>(curve.size()) - 1;
        const float position = std::clamp(code, 0.0f, 1.0f) * float(last);
        // The curve needs two entries or more. Stopping at last - 1 lets code 1 read the final
        // segment with t = 1; in a 5-entry curve, code 0.6 falls at 2.4, between entries 2 and 3.
        const int i = std::min(static_cast<int>(std::floor(position)), last - 1);
        const float t = position - float(i);
        return curve[i] + (curve[i + 1] - curve[i]) * t;
    };
    return perPixel(in, [&](const Rgb& c, int, int) {
        return encode({channel(c[0]), channel(c[1]), channel(c[2])});
    });
}

inline HostImage normalizeRecovered(const HostImage& in)
{
    return perPixel(in, [](const Rgb& c, int, int) {
        Rgb out;
        for (int k = 0; k < 3; ++k)
            out[k] = std::isnan(c[k]) ? 0.0f : std::clamp(c[k], 0.0f, 1.0f);
        return out;
    });
}

// Bilinear sample with opaque black beyond the edges (the warp's border).
inline std::array<float, 4> sampleOrBlack(const HostImage& image, float px, float py)
{
    const auto texel = [&](int x, int y) -> std::array<float, 4> {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            return {0, 0, 0, 1};
        const float* p = image.at(x, y);
        return {p[0], p[1], p[2], p[3]};
    };
    const float sx = px - 0.5f, sy = py - 0.5f;
    // Floor, unlike a cast, rounds negative positions down: at px = 0 the left texel is -1, so the
    // result is half border and half edge pixel.
    const float fx = std::floor(sx), fy = std::floor(sy);
    const float tx = sx - fx, ty = sy - fy;
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const auto a = texel(ix, iy), b = texel(ix + 1, iy), c = texel(ix, iy + 1), d = texel(ix + 1, iy + 1);
    std::array<float, 4> out{};
    for (int k = 0; k < 4; ++k) {
        const float top = a[k] + (b[k] - a[k]) * tx;
        const float bottom = c[k] + (d[k] - c[k]) * tx;
        out[k] = top + (bottom - top) * ty;
    }
    return out;
}

inline HostImage warp(const HostImage& in, const DesktopCropMapping::WarpUniforms& m, int width, int height)
{
    HostImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // The matrix takes output pixel centres to source positions in homogeneous form, so
            // each output pixel looks up its own source.
            const float hx = m.row0[0] * px + m.row0[1] * py + m.row0[2];
            const float hy = m.row1[0] * px + m.row1[1] * py + m.row1[2];
            const float hw = m.row2[0] * px + m.row2[1] * py + m.row2[2];
            std::array<float, 4> v{0, 0, 0, 1};
            // Points with hw at or below 0 have no valid projection and stay opaque black, which
            // also avoids dividing by zero.
            if (hw > 0.0f)
                v = sampleOrBlack(in, hx / hw, hy / hw);
            std::copy(v.begin(), v.end(), out.at(x, y));
        }
    return out;
}

// The rectangle must lie inside the input, as the coordinates are used unclamped.
inline HostImage cropped(const HostImage& in, int x0, int y0, int width, int height)
{
    HostImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::copy(in.at(x + x0, y + y0), in.at(x + x0, y + y0) + 4, out.at(x, y));
    return out;
}

inline float bt709Encode(float linear)
{
    // The curve is mirrored for negative values. Its two pieces meet at 0.018, where both give
    // about 0.081.
    const float m = std::fabs(linear);
    return std::copysign(m < 0.018f ? 4.5f * m : 1.099f * std::pow(m, 0.45f) - 0.099f, linear);
}

// The frame of `picture` in a width x height target as the video finish draws it.
inline HostImage videoFrame(const HostImage& picture, const render::VideoOutputUniforms& u, int width,
                            int height)
{
    HostImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* q = out.at(x, y);
            // Undoes the placement: with offset 10 and scale 0.5, column 10 reads the source at
            // 1.0.
            const float px = (x + 0.5f - u.offsetX) / u.scale, py = (y + 0.5f - u.offsetY) / u.scale;
            // Written as a negation so that NaN positions also become black bars.
            if (!(px >= 0 && py >= 0 && px < picture.width && py < picture.height)) {
                q[0] = q[1] = q[2] = 0.0f;
                q[3] = 1.0f;
                continue;
            }
            float s[4];
            picture.sample(px, py, s);
            for (int k = 0; k < 3; ++k) {
                const float l = srgbDecode(s[k]);
                // asIs passes the encoded sample on without a decode; the other transfers start
                // from linear light, and the last is a plain power with the sign kept.
                q[k] = u.transfer == render::VideoTransfer::asIs ? s[k]
                       : u.transfer == render::VideoTransfer::bt709
                           ? bt709Encode(l)
                           : std::copysign(std::pow(std::fabs(l), 1.0f / 1.961f), l);
            }
            q[3] = 1.0f;
        }
    return out;
}

} // namespace orvel::test
