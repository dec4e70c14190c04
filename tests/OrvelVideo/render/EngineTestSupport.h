#pragma once

#include "OrvelVideo/render/engine/RenderEngine.h"
#include "tests/support/HostImage.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace orvel::test {

// One engine for the whole test program: construction compiles the kernel
// programs, which is slow on a CPU device.
inline RenderEngine& sharedEngine()
{
    static RenderEngine* const engine = new RenderEngine();
    return *engine;
}

// The engine on one render path while the scope lasts.
class ScopedRenderPath {
public:
    ScopedRenderPath(RenderEngine& engine, RenderPath path) : engine_(engine), before_(engine.renderPath)
    {
        engine.renderPath = path;
    }
    ~ScopedRenderPath() { engine_.renderPath = before_; }
    ScopedRenderPath(const ScopedRenderPath&) = delete;
    ScopedRenderPath& operator=(const ScopedRenderPath&) = delete;

private:
    RenderEngine& engine_;
    RenderPath before_;
};

inline gpu::ImageRef upload(RenderEngine& engine, const HostImage& image, gpu::PixelFormat format)
{
    const auto bytes = gpu::encodePixels(format, image.rgba);
    return gpu::Image::create2D(*engine.device, image.width, image.height, format, bytes.data());
}

inline HostImage download(RenderEngine& engine, const gpu::ImageRef& image)
{
    HostImage host(static_cast<int>(image->width()), static_cast<int>(image->height()));
    host.rgba = image->readFloats(*engine.queue);
    return host;
}

} // namespace orvel::test
