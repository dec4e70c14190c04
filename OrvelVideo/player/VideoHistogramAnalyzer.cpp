/*
 * Turns a reduced RGBA frame into the scopes' histogram and waveform, and makes such reductions
 * from full frames. measure() is static and touches no member, so it needs no device. Both
 * reduce() overloads go through engine(), and the host one uploads its pixels to an image and
 * hands that to the device one.
 */
#include "OrvelVideo/player/VideoHistogramAnalyzer.h"

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/gpu/Error.h"
#include "OrvelVideo/render/engine/HistogramMath.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvel {

namespace {

// The grey of a waveform cell hit n times: min(log2(n) x 60 + 70, 255),
// truncated; from nine hits on it is 255.
int waveformGrey(std::uint32_t n)
{
    // Entries 1 to 8 are computed once, on the first call; the language makes that initialisation
    // thread-safe, which matters because measure() may run on several threads. One hit gives 70,
    // two give 130, four give 190 and eight give 250. Entry 0 stays 0 and is not used, as
    // measure() skips empty cells.
    static const auto greys = [] {
        std::array<int, 9> made{};
        for (std::uint32_t i = 1; i < made.size(); ++i)
            made[i] = static_cast<int>(std::min(std::log2(double(i)) * 60.0 + 70.0, 255.0));
        return made;
    }();
    return n < greys.size() ? greys[n] : 255;
}

} // namespace

VideoHistogramAnalyzer::VideoHistogramAnalyzer() = default;
VideoHistogramAnalyzer::~VideoHistogramAnalyzer() = default;

VideoScopeResult VideoHistogramAnalyzer::measure(const ScopeReduction& frame)
{
    const std::size_t width = frame.width;
    // Taking the smaller of the stated size and the bytes present keeps the loop inside the
    // buffer. With width 0 this is 0, so the loop's i % width is not reached.
    const std::size_t pixels = std::min(frame.width * frame.height, frame.rgba.size() / 4);
    std::array<std::vector<double>, 3> counts;
    for (auto& channel : counts)
        channel.assign(256, 0.0);
    std::vector<std::uint32_t> cells(std::max<std::size_t>(width, 1) * waveformHeight, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = frame.rgba.data() + 4 * i;
        counts[0][p[0]] += 1;
        counts[1][p[1]] += 1;
        counts[2][p[2]] += 1;
        // The weights add up to 1, so luma runs from 0 to 127. A grey of 128 gives 63.75, cut to
        // level 63.
        const double luma = (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0 * 127.0;
        const int level = std::clamp(static_cast<int>(luma), 0, waveformHeight - 1);
        // Image rows count downwards, so the level is flipped: black lands in row 127 at the
        // bottom, level 63 in row 64. The column is the pixel's own column in the reduced frame.
        const std::size_t row = std::size_t(waveformHeight - 1 - level);
        ++cells[row * width + i % width];
    }

    VideoScopeResult result;
    result.waveform = QImage(int(std::max<std::size_t>(width, 1)), waveformHeight, QImage::Format_ARGB32_Premultiplied);
    result.waveform.fill(Qt::transparent);
    for (int y = 0; y < waveformHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.waveform.scanLine(y));
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t n = cells[std::size_t(y) * width + x];
            if (n == 0)
                continue;
            const int v = waveformGrey(n);
            line[x] = qRgba(v, v, v, 255);
        }
    }
    normaliseHistogram(counts);
    result.channels.assign(counts.begin(), counts.end());
    return result;
}

RenderEngine& VideoHistogramAnalyzer::engine()
{
    // If making the engine throws, `engine_` stays null and the next call tries again.
    if (!engine_)
        engine_ = std::make_unique<RenderEngine>(std::nullopt, true);
    return *engine_;
}

ScopeReduction VideoHistogramAnalyzer::reduce(const gpu::ImageRef& frame)
{
    RenderEngine& device = engine();
    gpu::CommandList list(*device.queue, "scopes");
    const gpu::ImageRef reduced = encodeScopeReduction(device, frame, list);
    // No device reduction was encoded, so the whole frame is read back and reduced on the host;
    // the last argument says whether its bytes are in BGRA order. The list is left uncommitted on
    // this path.
    if (!reduced) {
        std::vector<std::byte> pixels(frame->byteSize());
        frame->read(*device.queue, pixels.data());
        return scopeReductionOf(pixels.data(), frame->width(), frame->height(),
                                frame->format() == gpu::PixelFormat::bgra8Unorm);
    }
    list.commit();
    list.waitUntilCompleted();
    // Waiting returns for a failed list too, so the status is checked before the result is read
    // back.
    if (list.status() != gpu::CommandList::Status::completed)
        throw gpu::Error(list.completion().error, CL_INVALID_OPERATION);
    return readScopeReduction(*device.queue, reduced);
}

ScopeReduction VideoHistogramAnalyzer::reduce(const std::byte* bgra, std::size_t width, std::size_t height)
{
    // engine() must run first: it fills `engine_`, which the next line uses directly.
    const auto image = gpu::Image::create2D(*engine().device, width, height, gpu::PixelFormat::bgra8Unorm);
    image->write(*engine_->queue, bgra);
    return reduce(image);
}

} // namespace orvel
