/*
 * Runs the lens distortion kernel over an image and, when the blur is on, first encodes the chain
 * of shrinking images that the kernel samples. opticalDistortion derives the settings and decides
 * whether buildPyramid runs, and encodeOpticalDistortion then binds input, output and chain in a
 * fixed layout. The size helpers are shared by the memory check and the allocation, so both work
 * from the same base size. All passes go into the caller's command list, the pyramid's ahead of
 * the distortion that reads them.
 */
#include "OrvelVideo/render/stages/opticalDistortion.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"
#include "OrvelVideo/render/stages/StageSupport.h"

#include <algorithm>

namespace orvel::render {

namespace {

constexpr std::uint64_t opticalBudgetMargin = 65536;

std::vector<gpu::ImageRef> buildPyramid(RenderEngine& engine, const gpu::ImageRef& texture,
                                        gpu::CommandList& command)
{
    const RenderEngine::Size input = sizeOf(texture);
    const RenderEngine::Size base = opticalPyramidSize(input.width, input.height);
    // The check uses the estimate for the whole chain, so it can refuse before the first level
    // exists. A base of 4096 x 2304 counts as 100,663,296 bytes, plus the margin.
    if (engine.videoAllocationChecks && VideoResourceBudget::gpuBytes() < gpu::allocatedBytes() +
                                                                              opticalPyramidBytes(base) +
                                                                              opticalBudgetMargin)
        throw RenderError(
            "Optical Distortion exceeds the video GPU memory budget. Use a smaller resolution.");

    std::vector<gpu::ImageRef> levels;
    try {
        for (const RenderEngine::Size& size : opticalPyramidLevels(base))
            levels.push_back(gpu::Image::create2D(*engine.device, static_cast<std::size_t>(size.width),
                                                  static_cast<std::size_t>(size.height),
                                                  gpu::PixelFormat::rgba16Float));
    } catch (const gpu::Error&) {
        throw RenderError("Not enough memory for optical blur");
    }

    const auto pass = [&](const char* name, const gpu::ImageRef& from, const gpu::ImageRef& to,
                          const std::string& unavailable) {
        engine.dispatch(name, command, unavailable)
            .setImage(from, 0)
            .setImage(to, 1)
            .setRecord(std::uint32_t{0}, 0)
            .threads({to->width(), to->height(), 1}, engine.pipelines.at(name).standardGroup());
    };
    pass("opticalLinearPyramid", texture, levels.front(), {});
    // Each level is read from the one just written, so the passes must be encoded from large to
    // small.
    for (std::size_t i = 1; i < levels.size(); ++i)
        pass("opticalPyramidReduce", levels[i - 1], levels[i], "Cannot prepare optical blur");
    return levels;
}

} // namespace

RenderEngine::Size opticalPyramidSize(std::int64_t width, std::int64_t height)
{
    // The cap at 1 keeps small images from being enlarged: 8192 x 6000 gives 0.5 and a base of
    // 4096 x 3000, while 1920 x 1080 stays as it is.
    const double s = std::min(4096.0 / static_cast<double>(std::max(width, height)), 1.0);
    return scaledWorkingSize(width, height, s);
}

std::vector<RenderEngine::Size> opticalPyramidLevels(RenderEngine::Size base)
{
    // A base of 5 x 2 gives 5 x 2, 2 x 1, 1 x 1. A long side of 4096 gives 13 levels, exactly
    // opticalPyramidSlots.
    std::vector<RenderEngine::Size> levels = {base};
    while (levels.back().width > 1 || levels.back().height > 1) {
        const RenderEngine::Size& last = levels.back();
        levels.push_back(
            {std::max<std::int64_t>(last.width / 2, 1), std::max<std::int64_t>(last.height / 2, 1)});
    }
    return levels;
}

std::uint64_t opticalPyramidBytes(RenderEngine::Size base)
{
    // Multiplying before dividing keeps the fraction: 2 x 2 gives 128 / 3 = 42, where 32 / 3 taken
    // first would give 40.
    return static_cast<std::uint64_t>(base.width) * static_cast<std::uint64_t>(base.height) * 32 / 3;
}

gpu::ImageRef encodeOpticalDistortion(RenderEngine& engine, const gpu::ImageRef& texture,
                                      std::vector<gpu::ImageRef> levels, const OpticalDistortion::Uniforms& u,
                                      gpu::CommandList& command)
{
    if (levels.empty())
        levels.push_back(texture);
    const gpu::ImageRef smallest = levels.back();
    // OpenCL needs every kernel argument set, so a chain of 5 levels repeats its last one in the
    // other 8 places. A chain longer than the slots would be cut here.
    levels.resize(opticalPyramidSlots, smallest);

    const RenderEngine::Size input = sizeOf(texture);
    const gpu::ImageRef output = engine.texture(input.width, input.height, gpu::PixelFormat::rgba32Float);
    gpu::Dispatch& pass = engine.dispatch("opticalDistortion", command);
    pass.setImage(texture, 0).setImage(output, 1);
    for (std::size_t i = 0; i < levels.size(); ++i)
        pass.setImage(levels[i], static_cast<unsigned>(i + 2));
    pass.setRecord(u, 0).threads({output->width(), output->height(), 1},
                                 engine.pipelines.at("opticalDistortion").standardGroup());
    return output;
}

gpu::ImageRef opticalDistortion(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                                RawPreviewQuality quality, gpu::CommandList& command)
{
    const OpticalDistortion::Uniforms u = OpticalDistortion::uniforms(recipe, quality);
    std::vector<gpu::ImageRef> levels;
    // Without the blur the chain stays empty, and encodeOpticalDistortion puts the input in its
    // place.
    if (u.modes.y != 0)
        levels = buildPyramid(engine, texture, command);
    return encodeOpticalDistortion(engine, texture, std::move(levels), u, command);
}

} // namespace orvel::render
