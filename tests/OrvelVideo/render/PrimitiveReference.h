/*
 * Rebuilds multi-pass GPU filters as chains of single passes computed in float, rounding to a
 * pixel format after the passes whose results would sit in a texture. The blurs take their
 * weights, scales and sigmas from the host mapping code, shrink the picture when that calls for
 * it, filter one axis and then the other, and resample back to the input size. The order of passes
 * and the places of rounding are part of the result, so moving either changes the values compared.
 * Apart from a query of the shared engine's texture storage, the functions depend on their
 * arguments alone.
 */
#pragma once

// Plain C++ versions of the engine primitives' kernel formulas (resampling,
// line convolution, the fast blur, morphology and the per-channel Gaussian),
// with the half-float rounding of their intermediates, for comparing GPU
// results with.

#include "EngineTestSupport.h"

#include "OrvelCore/hostmaths/CoreHostMapping.h"
#include "OrvelCore/hostmaths/RecursiveGaussian.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace orvel::test {

using gpu::PixelFormat;

// Encoding and decoding again leaves only values the format can hold; the size is unchanged.
inline HostImage quantized(const HostImage& image, PixelFormat format)
{
    HostImage out = image;
    out.rgba = gpu::decodePixels(format, gpu::encodePixels(format, image.rgba));
    return out;
}

inline HostImage resampled(const HostImage& in, int width, int height)
{
    HostImage out(width, height);
    // Each output pixel takes one sample at its mapped centre, with no averaging over the area it
    // covers. Going from 4 pixels to 2, x = 0 reads at 1.0, the border between the first two
    // source pixels.
    const float sx = static_cast<float>(in.width) / width, sy = static_cast<float>(in.height) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            in.sample((x + 0.5f) * sx, (y + 0.5f) * sy, out.at(x, y));
    return out;
}

inline HostImage convolvedLine(const HostImage& in, const std::vector<float>& weights,
                               const std::vector<float>& offsets, float dx, float dy)
{
    HostImage out(in.width, in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            // Each table entry stands for two taps, one on either side of the centre, so the
            // weights must sum to 0.5 for a flat area to keep its value. `offsets` needs an entry
            // for every weight.
            for (std::size_t i = 0; i < weights.size(); ++i) {
                float a[4], b[4];
                in.sample(x + 0.5f + dx * offsets[i], y + 0.5f + dy * offsets[i], a);
                in.sample(x + 0.5f - dx * offsets[i], y + 0.5f - dy * offsets[i], b);
                for (int k = 0; k < 4; ++k)
                    sum[k] += weights[i] * (a[k] + b[k]);
            }
            std::copy(sum, sum + 4, out.at(x, y));
        }
    return out;
}

inline HostImage blurred(const HostImage& in, float radius, PixelFormat inputFormat)
{
    // The negated test also catches a NaN radius. The input comes back without rounding to any
    // format.
    if (!(radius > 0.0f))
        return in;
    const auto tables = CoreHostMapping::fastBlur(radius);
    const float f = tables.downsampleFactor;
    const bool reduced = f > 1.0f;
    HostImage work = in;
    // Sizes are truncated and kept at 2 or more: a width of 100 with factor 3 becomes 33.
    if (reduced)
        work = quantized(resampled(in, std::max(2, static_cast<int>(in.width / f)),
                                   std::max(2, static_cast<int>(in.height / f))),
                         PixelFormat::rgba16Float);
    const HostImage h =
        quantized(convolvedLine(work, tables.weights, tables.offsets, 1, 0), PixelFormat::rgba16Float);
    // At full size this is the final pass and takes the caller's format. At reduced size it is an
    // intermediate in half floats, and the resampling back below is left unrounded.
    const HostImage v = quantized(convolvedLine(h, tables.weights, tables.offsets, 0, 1),
                                  reduced ? PixelFormat::rgba16Float : inputFormat);
    return reduced ? resampled(v, in.width, in.height) : v;
}

// One pass of the recursive Gaussian along rows (or columns): both sections'
// causal and anticausal recursions of RecursiveGaussian.h, each started from
// the steady state of the edge pixel repeated, in single precision. The
// causal sums wait in the output where textures are buffers, and so are
// rounded to its format (`causalFormat`); images keep them in float.
inline HostImage recursiveLine(const HostImage& in, const RecursiveGaussian::Coefficients& g, bool rows,
                               std::optional<PixelFormat> causalFormat = std::nullopt)
{
    HostImage out(in.width, in.height);
    const int lines = rows ? in.height : in.width, length = rows ? in.width : in.height;
    for (int line = 0; line < lines; ++line)
        for (int c = 0; c < 4; ++c) {
            // Clamping the index repeats the edge pixel, which the recursions rely on when they
            // read one or two places past either end.
            const auto x = [&](int i) {
                i = std::clamp(i, 0, length - 1);
                return rows ? in.at(i, line)[c] : in.at(line, i)[c];
            };
            std::vector<float> causal(static_cast<std::size_t>(length), 0.0f), sum(causal.size(), 0.0f);
            for (const RecursiveGaussian::Section& s : g.sections) {
                // Both previous outputs start at the value the section would settle to on an
                // endless run of the edge pixel, so a flat line shows no ramp at its start.
                float y1 = x(0) * s.causalEdge, y2 = y1;
                for (int i = 0; i < length; ++i) {
                    // Each output combines two inputs with the section's own last two outputs, so
                    // the loop has to run in order along the line.
                    const float v = s.causal[0] * x(i) + s.causal[1] * x(i - 1) - s.feedback[0] * y1 - s.feedback[1] * y2;
                    y2 = y1;
                    y1 = v;
                    causal[static_cast<std::size_t>(i)] += v;
                }
            }
            // The rounding falls on the sum of the sections, after the causal sweep and before the
            // anticausal part is added. Rounding each section by itself would give other values.
            if (causalFormat) {
                const std::vector<float> kept =
                    gpu::decodePixels(*causalFormat, gpu::encodePixels(*causalFormat, causal));
                causal = kept;
            }
            for (const RecursiveGaussian::Section& s : g.sections) {
                float y1 = x(length - 1) * s.anticausalEdge, y2 = y1;
                for (int i = length - 1; i >= 0; --i) {
                    // The backward sweep reads from i + 1 onwards, because the pixel at i is
                    // already counted in the causal sweep.
                    const float v =
                        s.anticausal[0] * x(i + 1) + s.anticausal[1] * x(i + 2) - s.feedback[0] * y1 - s.feedback[1] * y2;
                    y2 = y1;
                    y1 = v;
                    sum[static_cast<std::size_t>(i)] += v;
                }
            }
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += causal[i];
            for (int i = 0; i < length; ++i)
                (rows ? out.at(i, line) : out.at(line, i))[c] = sum[static_cast<std::size_t>(i)];
        }
    return out;
}

// Whether the device's textures are buffers (which then hold the recursive
// blur's causal sums).
inline bool texturesInBuffers()
{
    return sharedEngine().device->textureStorage() == gpu::TextureStorage::buffers;
}

// The engine's recursive blur: rows into half floats, then columns into
// `format`.
inline HostImage recursivelyBlurred(const HostImage& in, double sigma, PixelFormat format)
{
    const RecursiveGaussian::Coefficients g = RecursiveGaussian::coefficients(sigma);
    const bool buffers = texturesInBuffers();
    // Where textures are buffers, each pass rounds its causal sums to the format that pass writes:
    // half floats for the rows, `format` for the columns.
    const HostImage rows = quantized(
        recursiveLine(in, g, true, buffers ? std::optional(PixelFormat::rgba16Float) : std::nullopt),
        PixelFormat::rgba16Float);
    return quantized(recursiveLine(rows, g, false, buffers ? std::optional(format) : std::nullopt), format);
}

// The fast path's channel pair blur: red and green (each absent or with
// its sigma and slope) sampled at the pixel centres of the working size
// times their slopes, the recursive Gaussian in float down the columns, then
// along the rows (each channel with its own), sampled back at the output's pixel centres into the
// channels that blur, rounded to `format`.
struct PairChannel {
    // Measured in pixels of the reduced working picture, not of the input.
    double sigma;
    // Multiplies the channel before the blur and is not divided out afterwards.
    float slope;
};
inline HostImage channelPairBlurred(const HostImage& in, float scale, std::optional<PairChannel> red,
                                    std::optional<PairChannel> green, PixelFormat format)
{
    // A scale of 0.5 turns a width of 101 into 50; the minimum is 2.
    const int ww = std::max(2, static_cast<int>(scale * static_cast<float>(in.width)));
    const int wh = std::max(2, static_cast<int>(scale * static_cast<float>(in.height)));
    HostImage work(ww, wh);
    // An absent channel gets slope 0 and is blurred as zeros, but the write back below skips it.
    const float slopes[2] = {red ? red->slope : 0.0f, green ? green->slope : 0.0f};
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) {
            float p[4];
            in.sample((x + 0.5f) * (static_cast<float>(in.width) / static_cast<float>(ww)),
                      (y + 0.5f) * (static_cast<float>(in.height) / static_cast<float>(wh)), p);
            work.at(x, y)[0] = slopes[0] * p[0];
            work.at(x, y)[1] = slopes[1] * p[1];
        }
    const std::optional<PairChannel> channels[2] = {red, green};
    HostImage blurred = work;
    for (int c = 0; c < 2; ++c) {
        const RecursiveGaussian::Coefficients g = RecursiveGaussian::coefficients(channels[c] ? channels[c]->sigma : 0.0);
        // Columns come first here and rows second, the reverse of recursivelyBlurred, with no
        // rounding between them. The passes filter all four channels, and the loop below keeps
        // just the one this sigma belongs to.
        const HostImage done = recursiveLine(recursiveLine(work, g, false), g, true);
        for (std::size_t i = 0; i < done.rgba.size(); i += 4)
            blurred.rgba[i + static_cast<std::size_t>(c)] = done.rgba[i + static_cast<std::size_t>(c)];
    }
    // Starting from the input lets blue, alpha and an absent red or green through, changed by
    // nothing but the final rounding.
    HostImage out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            float p[4];
            blurred.sample((x + 0.5f) * (static_cast<float>(ww) / static_cast<float>(in.width)),
                           (y + 0.5f) * (static_cast<float>(wh) / static_cast<float>(in.height)), p);
            for (int c = 0; c < 2; ++c)
                if (channels[c])
                    out.at(x, y)[c] = p[c];
        }
    return quantized(out, format);
}

// The fast path's blur: as `blurred`, with the recursive blur in place of the
// paired taps for tables of more than recursiveBlurMinimumPairs pairs.
inline HostImage fastBlurred(const HostImage& in, float radius, PixelFormat inputFormat, std::size_t minimumPairs)
{
    if (!(radius > 0.0f))
        return in;
    const auto tables = CoreHostMapping::fastBlur(radius);
    // A table of exactly minimumPairs pairs still uses the paired taps; one more pair switches to
    // the recursion.
    if (tables.weights.size() <= minimumPairs)
        return blurred(in, radius, inputFormat);
    const float f = tables.downsampleFactor;
    const bool reduced = f > 1.0f;
    HostImage work = in;
    if (reduced)
        work = quantized(resampled(in, std::max(2, static_cast<int>(in.width / f)),
                                   std::max(2, static_cast<int>(in.height / f))),
                         PixelFormat::rgba16Float);
    // The picture may already be shrunk, so the sigma must be the one for the working size. As in
    // `blurred`, the caller's format applies here only when there was no reduction.
    const HostImage v = recursivelyBlurred(work, tables.sigmaAtWorkingResolution,
                                           reduced ? PixelFormat::rgba16Float : inputFormat);
    return reduced ? resampled(v, in.width, in.height) : v;
}

inline HostImage morphed(const HostImage& in, int reach, bool dilate, int stepX, int stepY)
{
    HostImage out(in.width, in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int k = 0; k < 4; ++k) {
                // Starting from the pixel itself makes reach 0 an identity. The window covers 2 *
                // reach + 1 pixels along the step direction, and each channel, alpha included,
                // finds its own extreme.
                float v = in.at(x, y)[k];
                for (int d = -reach; d <= reach; ++d) {
                    const float s = in.clamped(x + d * stepX, y + d * stepY)[k];
                    v = dilate ? std::max(v, s) : std::min(v, s);
                }
                out.at(x, y)[k] = v;
            }
    return out;
}

inline HostImage channelBlurred(const HostImage& in, const std::vector<std::pair<int, float>>& channels,
                                std::array<float, 4> slopes, float accuracy,
                                PixelFormat format = PixelFormat::rgba32Float)
{
    // Entries are applied in list order, each to the previous result, so a channel listed twice is
    // blurred twice.
    HostImage current = in;
    for (const auto& [channel, radius] : channels) {
        const auto tables = CoreHostMapping::gaussianChannel(radius, accuracy);
        // An empty table skips the channel entirely, so neither its slope nor the rounding is
        // applied.
        if (tables.weights.empty())
            continue;
        const int ww = std::max(2, static_cast<int>(tables.scale * in.width));
        const int wh = std::max(2, static_cast<int>(tables.scale * in.height));
        std::vector<float> a(static_cast<std::size_t>(ww) * wh), b(a.size());
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x) {
                float p[4];
                in.sample((x + 0.5f) * in.width / ww, (y + 0.5f) * in.height / wh, p);
                // The chosen channel is reduced to a single plane, with its slope applied before
                // the blur.
                a[y * ww + x] = slopes[channel] * p[channel];
            }
        // The middle entry of the table sits on the pixel itself, and taps past an edge are
        // clamped to the edge pixel.
        const int half = static_cast<int>(tables.weights.size() / 2);
        const auto convolve = [&](const std::vector<float>& from, std::vector<float>& to, bool vertical) {
            for (int y = 0; y < wh; ++y)
                for (int x = 0; x < ww; ++x) {
                    float sum = 0;
                    for (int k = 0; k < static_cast<int>(tables.weights.size()); ++k) {
                        const int sx = vertical ? x : std::clamp(x + k - half, 0, ww - 1);
                        const int sy = vertical ? std::clamp(y + k - half, 0, wh - 1) : y;
                        sum += tables.weights[k] * from[sy * ww + sx];
                    }
                    to[y * ww + x] = sum;
                }
        };
        // The two planes swap roles: rows go from a to b, then columns from b back to a, which
        // holds the result.
        convolve(a, b, false);
        convolve(b, a, true);
        HostImage working(ww, wh);
        // The plane goes into the first component of an image so that the usual sampling can
        // enlarge it; the rest is not read.
        for (int i = 0; i < ww * wh; ++i)
            working.rgba[i * 4] = a[i];
        HostImage next = current;
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x) {
                float p[4];
                working.sample((x + 0.5f) * ww / in.width, (y + 0.5f) * wh / in.height, p);
                next.at(x, y)[channel] = p[0];
            }
        // Rounding follows every blurred channel and covers the whole picture, so the next entry
        // starts from rounded values.
        current = quantized(next, format);
    }
    return current;
}

// The engine's two-pass morphology: horizontal into half floats, then
// vertical into `format`.
inline HostImage morphology(const HostImage& in, std::int64_t size, bool dilate, PixelFormat format)
{
    // A reach beyond the longer side already covers the whole line, so capping it there changes
    // nothing and bounds the loop. It also keeps a huge 64-bit size within int, and negative sizes
    // become 0.
    const int reach = static_cast<int>(std::clamp<std::int64_t>(size, 0, std::max(in.width, in.height)));
    // A row pass followed by a column pass gives a square window: reach 1 covers 3 x 3 pixels.
    // With reach 0 just the two roundings remain.
    return quantized(
        morphed(quantized(morphed(in, reach, dilate, 1, 0), PixelFormat::rgba16Float), reach, dilate, 0, 1),
        format);
}

} // namespace orvel::test
