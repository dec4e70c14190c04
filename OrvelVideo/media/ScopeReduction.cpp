/*
 * Brings a frame to the scopes' size along one of two roads: encodeScopeReduction records a resize
 * whose result readScopeReduction copies to the host, or, when it returns null, scopeReductionOf
 * repacks host pixels that already fit.
 */
#include "OrvelVideo/media/ScopeReduction.h"

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelVideo/render/engine/HistogramMath.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

namespace orvel {

gpu::ImageRef encodeScopeReduction(RenderEngine& engine, const gpu::ImageRef& frame, gpu::CommandList& command)
{
    const auto [width, height] = histogramReduction(frame->width(), frame->height());
    // A 1920 x 1080 frame shrinks to 256 x 144 and is resized; a 200 x 100 one keeps its size and
    // gives null.
    if (static_cast<std::size_t>(width) == frame->width() && static_cast<std::size_t>(height) == frame->height())
        return nullptr;
    return engine.resize(frame, width, height, command, gpu::PixelFormat::rgba8Unorm);
}

ScopeReduction readScopeReduction(gpu::Queue& queue, const gpu::ImageRef& reduced)
{
    ScopeReduction result;
    result.width = reduced->width();
    result.height = reduced->height();
    result.rgba.resize(reduced->byteSize());
    reduced->read(queue, result.rgba.data());
    return result;
}

// pixels must hold width * height * 4 bytes with no padding between rows.
ScopeReduction scopeReductionOf(const std::byte* pixels, std::size_t width, std::size_t height, bool bgra)
{
    ScopeReduction result;
    result.width = width;
    result.height = height;
    result.rgba.resize(width * height * 4);
    for (std::size_t i = 0; i < result.rgba.size(); i += 4) {
        // BGRA swaps the outer two colour bytes: 10, 20, 30, 255 becomes 30, 20, 10, 255.
        result.rgba[i] = std::to_integer<std::uint8_t>(pixels[i + (bgra ? 2 : 0)]);
        result.rgba[i + 1] = std::to_integer<std::uint8_t>(pixels[i + 1]);
        result.rgba[i + 2] = std::to_integer<std::uint8_t>(pixels[i + (bgra ? 0 : 2)]);
        result.rgba[i + 3] = std::to_integer<std::uint8_t>(pixels[i + 3]);
    }
    return result;
}

} // namespace orvel
