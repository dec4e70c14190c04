/*
 * Finds colour fringes on a reduced copy of the image and corrects them at full size. The recipe's
 * two sliders set the smoothing radius, the mask record and the width of the average. From the
 * reduced copy come smoothed colours and blurred edges, which together make the mask, and
 * separately a neighbourhood average. The last pass reads the full image with the widened mask and
 * that average, so both must be encoded before it.
 */
#include "OrvelVideo/render/stages/defringe.h"

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/stages/StageSupport.h"

#include <cmath>

namespace orvel::render {

DefringeSettings defringeSettings(const EditRecipe& recipe)
{
    const auto amount = static_cast<float>(recipe.value(ToolID::source, "defringe"));
    const auto radius = static_cast<float>(recipe.value(ToolID::source, "defringeRadius"));
    // A radius of 50 gives a smoothing radius of 3, a spread of 0.75 and a half width of ceil(1.5)
    // + 1 = 3. The added 1 keeps the half width at 1 for radius 0.
    return {radius * 0.06f,
            {amount * 0.01f, radius * 0.015f},
            static_cast<std::int32_t>(std::ceil(radius * 0.03f)) + 1};
}

RenderEngine::Size defringeWorkingSize(std::int64_t width, std::int64_t height)
{
    // 1440 lines are halved; 480 lines give a ratio above 1, which is capped, so the copy keeps
    // its size.
    return lineBudgetSize(width, height, 720.0);
}

gpu::ImageRef defringe(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                       gpu::CommandList& command)
{
    const DefringeSettings settings = defringeSettings(recipe);
    const RenderEngine::Size input = sizeOf(texture);
    const gpu::ImageRef a = engine.encode("coreResampleBilinear", texture, {}, ResampleUniforms{0}, command,
                                          defringeWorkingSize(input.width, input.height));
    // Colour smoothing; only its hue is read, so the extraction gain does not matter.
    const float r = settings.channelRadius;
    const gpu::ImageRef smoothed =
        engine.channelBlur(a, r, r, r, {12.75f, 12.75f, 12.75f, 0.0f}, 0.001f, command);
    const gpu::ImageRef softened = engine.blur(a, 1.0f, command);
    const gpu::ImageRef edges =
        engine.encode("coreDerivativeEdges", softened, {}, DerivativeEdgesUniforms{3.0f, 4.0f}, command);
    const gpu::ImageRef blurredEdges = engine.blur(edges, 2.0f, command);
    const gpu::ImageRef mask =
        engine.encode("extraDefringeMask", a, {blurredEdges, smoothed}, settings.mask, command);
    const gpu::ImageRef widened = engine.morphology(mask, 1, true, command);
    // The average is made in two line passes, along x with step (1, 0) and then along y over that
    // result with step (0, 1). Both must use the same half width for a square neighbourhood.
    const gpu::ImageRef across = engine.encode("extraDefringeAverage", a, {},
                                               LineFilterUniforms{settings.halfWidth, 0, 1, 0}, command);
    const gpu::ImageRef average = engine.encode(
        "extraDefringeAverage", across, {}, LineFilterUniforms{settings.halfWidth, 0, 0, 1}, command);
    return engine.encode("extraDefringeCombine", texture, {widened, average}, std::uint32_t{0}, command,
                         input);
}

} // namespace orvel::render
