#pragma once

// Plain C++ versions of the engine primitives' kernel formulas (resampling,
// line convolution, the fast blur, morphology and the per-channel Gaussian),
// with the half-float rounding of their intermediates, for comparing GPU
// results with.

#include "EngineTestSupport.h"

#include "OrvelCore/hostmaths/CoreHostMapping.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace orvel::test {

using gpu::PixelFormat;

inline HostImage quantized(const HostImage& image, PixelFormat format)
{
    HostImage out = image;
    out.rgba = gpu::decodePixels(format, gpu::encodePixels(format, image.rgba));
    return out;
}

inline HostImage resampled(const HostImage& in, int width, int height)
{
    HostImage out(width, height);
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
    if (!(radius > 0.0f))
        return in;
    const auto tables = CoreHostMapping::fastBlur(radius);
    const float f = tables.downsampleFactor;
    const bool reduced = f > 1.0f;
    HostImage work = in;
    if (reduced)
        work = quantized(resampled(in, std::max(2, static_cast<int>(in.width / f)),
                                   std::max(2, static_cast<int>(in.height / f))),
                         PixelFormat::rgba16Float);
    const HostImage h =
        quantized(convolvedLine(work, tables.weights, tables.offsets, 1, 0), PixelFormat::rgba16Float);
    const HostImage v = quantized(convolvedLine(h, tables.weights, tables.offsets, 0, 1),
                                  reduced ? PixelFormat::rgba16Float : inputFormat);
    return reduced ? resampled(v, in.width, in.height) : v;
}

inline HostImage morphed(const HostImage& in, int reach, bool dilate, int stepX, int stepY)
{
    HostImage out(in.width, in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int k = 0; k < 4; ++k) {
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
    HostImage current = in;
    for (const auto& [channel, radius] : channels) {
        const auto tables = CoreHostMapping::gaussianChannel(radius, accuracy);
        if (tables.weights.empty())
            continue;
        const int ww = std::max(2, static_cast<int>(tables.scale * in.width));
        const int wh = std::max(2, static_cast<int>(tables.scale * in.height));
        std::vector<float> a(static_cast<std::size_t>(ww) * wh), b(a.size());
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x) {
                float p[4];
                in.sample((x + 0.5f) * in.width / ww, (y + 0.5f) * in.height / wh, p);
                a[y * ww + x] = slopes[channel] * p[channel];
            }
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
        convolve(a, b, false);
        convolve(b, a, true);
        HostImage working(ww, wh);
        for (int i = 0; i < ww * wh; ++i)
            working.rgba[i * 4] = a[i];
        HostImage next = current;
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x) {
                float p[4];
                working.sample((x + 0.5f) * ww / in.width, (y + 0.5f) * wh / in.height, p);
                next.at(x, y)[channel] = p[0];
            }
        current = quantized(next, format);
    }
    return current;
}

// The engine's two-pass morphology: horizontal into half floats, then
// vertical into `format`.
inline HostImage morphology(const HostImage& in, std::int64_t size, bool dilate, PixelFormat format)
{
    const int reach = static_cast<int>(std::clamp<std::int64_t>(size, 0, std::max(in.width, in.height)));
    return quantized(
        morphed(quantized(morphed(in, reach, dilate, 1, 0), PixelFormat::rgba16Float), reach, dilate, 0, 1),
        format);
}

} // namespace orvel::test
