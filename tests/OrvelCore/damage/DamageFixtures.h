#pragma once

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "tests/support/HostImage.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace orvel::test {

// The process's OpenCL device; the damage tests run on it.
inline const gpu::Device& damageTestDevice()
{
    const gpu::Device* device = gpu::Device::shared();
    if (!device)
        throw std::runtime_error("these tests need an OpenCL device");
    return *device;
}

inline gpu::Queue& damageTestQueue()
{
    static gpu::Queue* const queue = new gpu::Queue(damageTestDevice());
    return *queue;
}

inline std::string kernelFile(const std::string& name)
{
    return readFileBytes(resourceDirectory() / "kernels" / (name + ".cl"));
}

// The fast-math program the engine gives the damage pipeline: CoreKernels and
// DamageKernels joined by a line feed. Built once per process.
inline std::shared_ptr<const gpu::Program> damageProgram()
{
    return gpu::Program::build(damageTestDevice(),
                               kernelFile("CoreKernels") + "\n" + kernelFile("DamageKernels"),
                               gpu::fastMathOptions);
}

inline gpu::ImageRef upload(const HostImage& image, gpu::PixelFormat format)
{
    const auto bytes = gpu::encodePixels(format, image.rgba);
    return gpu::Image::create2D(damageTestDevice(), image.width, image.height, format, bytes.data());
}

inline HostImage download(const gpu::ImageRef& image)
{
    HostImage host(static_cast<int>(image->width()), static_cast<int>(image->height()));
    host.rgba = image->readFloats(damageTestQueue());
    return host;
}

// The values an image of that format holds for `image` (rounded as stored).
inline HostImage storedAs(const HostImage& image, gpu::PixelFormat format)
{
    HostImage stored = image;
    const auto bytes = gpu::encodePixels(format, image.rgba);
    stored.rgba = gpu::decodePixels(format, bytes);
    return stored;
}

} // namespace orvel::test
