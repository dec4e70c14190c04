/*
 * Lays a glow taken from an image's highlights over that image, analysing it on a reduced copy.
 * The recipe's sliders become a parameter record whose pixel radii are rescaled for previews.
 * bloomLayers resamples the input, derives one mask from its fine detail and one from its
 * highlights, and uses both to hold the glow back. bloom runs those passes first, then hands their
 * two layers and the combine record to a last pass on the full image. Passes go into the caller's
 * command list in the order in which they feed each other.
 */
#include "OrvelVideo/render/stages/bloom.h"

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/render/stages/StageSupport.h"

#include <algorithm>

namespace orvel::render {

CoreHostMapping::Bloom bloomParameters(const EditRecipe& recipe)
{
    const auto value = [&](const char* key) { return static_cast<float>(recipe.value(ToolID::bloom, key)); };
    return CoreHostMapping::bloom({value("highlights"), value("sourceLimiter"), value("details"),
                                   value("diffusion"), value("amplify"), value("saveLights"),
                                   value("saturation"), value("impact")});
}

RenderEngine::Size bloomWorkingSize(std::int64_t width, std::int64_t height, float viewportRatio,
                                    float previewScale)
{
    // A preview works at its share of its picture's working size, but on no
    // less than half of that (below, its detail edges would blur edges its
    // picture keeps sharp).
    const double share = previewScale < 1.0f ? std::max(static_cast<double>(previewScale), 0.5)
                                             : static_cast<double>(viewportRatio);
    // A 3840 x 2160 source at ratio 1 gives k = 0.5 and works at 1920 x 1080. A 540-line source
    // would give 2, and the cap of 1 keeps k from enlarging it.
    const double k = std::min(share * (1080.0 / static_cast<double>(height)), 1.0);
    return scaledWorkingSize(width, height, k);
}

CoreHostMapping::Bloom previewBloomParameters(const EditRecipe& recipe, std::int64_t height,
                                              std::int64_t workingHeight, float previewScale)
{
    CoreHostMapping::Bloom b = bloomParameters(recipe);
    // Written as a negation so that a NaN scale also leaves the record unscaled, just as
    // bloomWorkingSize then falls back to the viewport ratio.
    if (!(previewScale < 1.0f))
        return b;
    // The lines the picture itself would work on, its height recovered from the preview's. A
    // 540-line preview at 0.25 stands for 2160 lines, held to 1080; bloomWorkingSize gives the
    // preview 540 lines, so share is 0.5 and the six radii below halve. Strengths and levels are
    // not lengths and stay as they are.
    const double picture =
        std::min(static_cast<double>(height) / static_cast<double>(previewScale), 1080.0);
    const auto share = static_cast<float>(std::min(static_cast<double>(workingHeight) / picture, 1.0));
    for (float* radius : {&b.detailsBlurRadius, &b.derivativeRadius, &b.edgeBlurRadius, &b.diffusionBlurRadius,
                          &b.inverseMaskBlurRadius, &b.finalBlurRadius})
        *radius *= share;
    return b;
}

BloomLayers bloomLayers(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                        float viewportRatio, gpu::CommandList& command, float previewScale)
{
    const RenderEngine::Size input = sizeOf(texture);
    const RenderEngine::Size work = bloomWorkingSize(input.width, input.height, viewportRatio, previewScale);
    const gpu::ImageRef a =
        engine.encode("desktopBloomResample", texture, {}, std::uint32_t{0}, command, work);
    const CoreHostMapping::Bloom b = previewBloomParameters(recipe, input.height, work.height, previewScale);

    // Fine detail, whose edges the glow keeps away from.
    const gpu::ImageRef details = engine.blur(a, b.detailsBlurRadius, command);
    const gpu::ImageRef detailEdges =
        engine.encode("coreDerivativeEdges", details, {},
                      DerivativeEdgesUniforms{b.derivativeRadius, b.derivativeStrength}, command);
    const gpu::ImageRef softDetailEdges = engine.blur(detailEdges, b.edgeBlurRadius, command);

    // Highlights, and where their mask is calm.
    const gpu::ImageRef highlights =
        engine.encode("coreBloomThreshold", a, {}, BloomThresholdUniforms{b.upper, b.falloff}, command);
    const gpu::ImageRef calm =
        engine.encode("coreBloomReversedEdges", highlights, {}, std::uint32_t{1}, command);
    // Blurred separately from the highlights, with its own radius, because it serves as a mask for
    // them and not as light.
    const gpu::ImageRef wideCalm = engine.blur(calm, b.inverseMaskBlurRadius, command);
    const gpu::ImageRef diffused = engine.blur(highlights, b.diffusionBlurRadius, command);

    const gpu::ImageRef bright =
        engine.encode("coreBloomBrightness", diffused, {}, b.brightnessLevel, command);
    const gpu::ImageRef lights =
        engine.encode("coreBloomInverseMask", bright, {wideCalm}, std::uint32_t{0}, command);
    const gpu::ImageRef glow =
        engine.encode("coreBloomEdgeMask", lights, {softDetailEdges}, std::uint32_t{0}, command);
    const gpu::ImageRef softGlow = engine.blur(glow, b.finalBlurRadius, command);
    // The second layer is taken before the detail-edge mask and the last blur, so the combine gets
    // the light sources beside the softened glow.
    return {softGlow, lights, BloomCombineUniforms{b.lightsMaskLevel, b.impact, b.saturation, 1}};
}

gpu::ImageRef bloom(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                    float viewportRatio, gpu::CommandList& command, float previewScale)
{
    const BloomLayers layers = bloomLayers(engine, texture, recipe, viewportRatio, command, previewScale);
    return engine.encode("coreBloomCombine", texture, {layers.glow, layers.lights}, layers.combine, command);
}

} // namespace orvel::render
