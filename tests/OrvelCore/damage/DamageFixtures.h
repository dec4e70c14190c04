#pragma once

#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Png.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "tests/support/HostImage.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// The initial recipe with `tool` on and the given entries set.
inline EditRecipe withToolOn(ToolID tool, const ToolValues& values = {}, const ToolOptions& options = {},
                             const ToolFlags& flags = {})
{
    EditRecipe recipe = EditRecipe::initial();
    ToolState& state = *recipe.state(tool);
    state.enabled = true;
    for (const auto& [key, value] : values)
        state.values[key] = value;
    for (const auto& [key, option] : options)
        state.options[key] = option;
    for (const auto& [key, flag] : flags)
        state.flags[key] = flag;
    return recipe;
}

// The pipeline of the build's resources, made once per test program.
inline DamagePipeline& sharedDamagePipeline()
{
    static DamagePipeline* const pipeline =
        new DamagePipeline(damageTestDevice(), damageProgram(), resourceDirectory());
    return *pipeline;
}

// Records with `record`, then runs the list to completion.
inline gpu::ImageRef runList(const std::function<gpu::ImageRef(gpu::CommandList&)>& record)
{
    gpu::CommandList list(damageTestQueue());
    auto result = record(list);
    list.commit();
    list.waitUntilCompleted();
    if (list.status() != gpu::CommandList::Status::completed)
        throw std::runtime_error("GPU work failed: " + list.completion().error);
    return result;
}

inline std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DamagePipeline::Failure& failure) {
        return failure.what();
    }
    return "(no DamagePipeline::Failure)";
}

// A resource folder with the build's geometry catalog and a few tiny grey
// assets (2 x 1 pixels, grey 10 and 250) named by the given symbols without
// their prefix, in `assetFolder` with images in `imageFolder`.
struct SmallResources {
    TempDir dir;
    explicit SmallResources(const std::filesystem::path& assetFolder,
                            const std::filesystem::path& imageFolder,
                            const std::vector<std::string>& names = {"dust_default_patches_1"})
    {
        namespace fs = std::filesystem;
        fs::copy_file(resourceDirectory() / "OverscanGeometry.json", dir / "OverscanGeometry.json");
        fs::create_directories(dir.path() / assetFolder / imageFolder);
        auto assets = nlohmann::json::array();
        const std::uint8_t grey[] = {10, 250};
        for (const auto& name : names) {
            assets.push_back({{"symbol", "_kevrandi_" + name},
                              {"length", 1},
                              {"sha256", ""},
                              {"width", 2},
                              {"height", 1}});
            writeFile(dir.path() / assetFolder / imageFolder / (name + ".png"), encodePng8(2, 1, 1, grey));
        }
        writeFile(dir.path() / assetFolder / "embedded-asset-catalog.json",
                  nlohmann::json{{"assets", assets}}.dump());
    }
};

} // namespace orvel::test
