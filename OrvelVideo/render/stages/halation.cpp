/*
 * Builds the red-orange glow around bright areas as a set of GPU passes encoded into the caller's
 * command list. The frame is reduced to a working size, from which come a smoothed image, a
 * dilated mask of light sources and a contrast image; blurring the last two gives the near and the
 * scattered glow. The final pass combines these layers with the frame itself. Parameters and
 * layers must use the same working size, as blur radii are in its pixels. The engine's render path
 * selects how erosions and blurs are encoded, while both paths take the same radii and slopes.
 */
#include "OrvelVideo/render/stages/halation.h"

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/stages/StageSupport.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvel::render {

CoreHostMapping::Halation halationParameters(const EditRecipe& recipe, std::int64_t workingHeight)
{
    const auto value = [&](const char* key) {
        return static_cast<float>(recipe.value(ToolID::halation, key));
    };
    // Matched by position, and all floats, so two swapped entries would still compile and drive
    // the wrong control.
    return CoreHostMapping::halation({value("sourceLimiter"), value("backgroundGain"), value("smoothness"),
                                      value("localDiffusion"), value("globalDiffusion"), value("amplify"),
                                      value("hue"), value("blueComp"), value("impact"),
                                      static_cast<float>(workingHeight), 1080.0f});
}

// Falloff per channel, in the order red, green, blue, alpha. Only red and green follow the power:
// at 0 they are 6.35 and 4.35, at 1 they double to 12.7 and 8.7.
std::array<float, 4> halationSlopes(const CoreHostMapping::Halation& h)
{
    return {6.35f * (h.power + 1.0f), 4.35f * (h.power + 1.0f), 4.0f, 0.0f};
}

RenderEngine::Size halationWorkingSize(std::int64_t width, std::int64_t height, float previewScale)
{
    // A preview's halos work at its share of its picture's 1080 lines, but
    // on no fewer than 540: below that the smoothed image, drawn back over
    // the frame, would blur edges its picture keeps sharp.
    const double share = std::clamp(static_cast<double>(previewScale), 0.5, 1.0);
    // A scale of 0.75 gives a budget of 810 lines, 0.25 is raised to 540, and anything above 1
    // stays at 1080.
    return lineBudgetSize(width, height, 1080.0 * share);
}

// Derives the settings at the full picture's working height, then shrinks the pixel sizes to the
// preview's. A 540-line preview at scale 0.5 stands for min(1080, 1080) lines; with a
// workingHeight of 540 the share is 0.5, so radii halve. `previewScale` must be above 0, because
// it divides the height.
CoreHostMapping::Halation previewHalationParameters(const EditRecipe& recipe, std::int64_t height,
                                                    std::int64_t workingHeight, float previewScale)
{
    // Written as a negation so that NaN also takes the plain path instead of reaching the division
    // and rounding below.
    if (!(previewScale < 1.0f))
        return halationParameters(recipe, workingHeight);
    const std::int64_t picture = std::min<std::int64_t>(
        std::llround(static_cast<double>(height) / static_cast<double>(previewScale)), 1080);
    const float share = std::min(static_cast<float>(workingHeight) / static_cast<float>(picture), 1.0f);
    CoreHostMapping::Halation h = halationParameters(recipe, picture);
    h.radiusR *= share;
    h.radiusG *= share;
    h.amplifiedRadiusR *= share;
    h.amplifiedRadiusG *= share;
    // Rounded to whole pixels and held at 1 or more: at a share of 0.5 a size of 5 becomes 3, and
    // a size of 1 stays 1.
    h.maskDilateSize = std::max<std::int64_t>(1, std::llround(static_cast<double>(h.maskDilateSize) * share));
    return h;
}

namespace {

// One channel of a channel blur as the fast path's pair blur takes it: its
// Gaussian and the working scale (no Gaussian: the radius blurs nothing).
struct ChannelPlan {
    std::optional<RenderEngine::ChannelGaussian> gauss;
    float scale = 1.0f;
};

ChannelPlan channelPlan(float radius, float slope)
{
    const CoreHostMapping::GaussianChannelTables tables =
        CoreHostMapping::gaussianChannel(radius, halationBlurAccuracy);
    // An empty weight table means there is nothing to blur; the default plan then carries no
    // Gaussian and a scale of 1.
    if (tables.weights.empty())
        return {};
    return {RenderEngine::ChannelGaussian{tables.sigma, slope}, tables.scale};
}

// The channel blur of red and green on the fast path: one pair blur where
// both channels work at one scale, else the channels one at a time.
gpu::ImageRef fastChannelBlur(RenderEngine& engine, const gpu::ImageRef& image, float red, float green,
                              const std::array<float, 4>& slopes, gpu::CommandList& command)
{
    const ChannelPlan r = channelPlan(red, slopes[0]), g = channelPlan(green, slopes[1]);
    // A pair blur has a single working scale, so two active channels that differ, say 0.5 and 1,
    // cannot share it. A channel without a Gaussian doesn't count, as its scale is only a
    // placeholder.
    if (r.gauss && g.gauss && r.scale != g.scale)
        return engine.channelBlur(image, red, green, std::nullopt, slopes, halationBlurAccuracy, command);
    // Takes the scale of whichever channel blurs. With neither active this is green's default of
    // 1.
    return engine.channelPairBlur(image, r.gauss ? r.scale : g.scale, r.gauss, g.gauss, command);
}

} // namespace

HalationLayers halationLayers(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                              gpu::CommandList& command, float previewScale)
{
    const RenderEngine::Size input = sizeOf(texture);
    const RenderEngine::Size work = halationWorkingSize(input.width, input.height, previewScale);
    const gpu::ImageRef a =
        engine.encode("coreResampleBilinear", texture, {}, ResampleUniforms{0}, command, work);
    const CoreHostMapping::Halation h =
        previewHalationParameters(recipe, input.height, work.height, previewScale);

    // Smoothed image and light sources.
    const bool fast = engine.renderPath == RenderPath::fast;
    const gpu::ImageRef b =
        fast ? engine.encode("extraErodeBlend", a, {a}, h.smoothness, command)
             : engine.encode("coreNormalBlend", a, {engine.morphology(a, 1, false, command)}, h.smoothness,
                             command);
    // Reads the frame at its own size rather than the reduced `a`, but writes at the working size
    // so that the mask lines up with the other layers.
    const gpu::ImageRef mask =
        engine.encode("coreHalationMask", texture, {}, HalationMaskUniforms{h.low, h.high}, command, work,
                      gpu::PixelFormat::rgba16Float);
    const gpu::ImageRef sources = engine.morphology(mask, h.maskDilateSize, true, command);
    const gpu::ImageRef contrast =
        engine.encode("coreHalationContrast", b, {}, HalationContrastUniforms{h.low, 1.0f}, command);

    // The glow: red wider and stronger than green; blue is left alone.
    const std::array<float, 4> slopes = halationSlopes(h);
    gpu::ImageRef local, scattered;
    if (fast) {
        local = fastChannelBlur(engine, sources, h.radiusR, h.radiusG, slopes, command);
        const gpu::ImageRef spread = fastChannelBlur(engine, contrast, h.radiusR, h.radiusG, slopes, command);
        // Blurs the result of the previous blur, not `contrast`, so the two must stay in this
        // order. The amplified radii come with their own fixed slopes.
        scattered = fastChannelBlur(engine, spread, h.amplifiedRadiusR, h.amplifiedRadiusG,
                                    halationAmplifiedSlopes, command);
    } else {
        // Mirrors the fast branch call for call; a change to radii, slopes or inputs in one
        // belongs in the other too, or the paths would render different glows.
        local = engine.channelBlur(sources, h.radiusR, h.radiusG, std::nullopt, slopes, halationBlurAccuracy,
                                   command);
        const gpu::ImageRef spread = engine.channelBlur(contrast, h.radiusR, h.radiusG, std::nullopt, slopes,
                                                        halationBlurAccuracy, command);
        scattered = engine.channelBlur(spread, h.amplifiedRadiusR, h.amplifiedRadiusG, std::nullopt,
                                       halationAmplifiedSlopes, halationBlurAccuracy, command);
    }

    // The fast path erodes within the blends (extraErodeBlend), the same 3 x 3
    // minimum without the erosion's two passes.
    const gpu::ImageRef base =
        fast ? engine.encode("extraErodeBlend", texture, {b}, h.smoothness, command, work)
             : engine.encode("coreNormalBlend", texture, {engine.morphology(b, 1, false, command)},
                             h.smoothness, command, work);
    // Filled by position with three images of one type: smoothed, scattered, nearby. A swap would
    // compile unnoticed.
    return {base, scattered, local,
            HalationCombineUniforms{h.scattering, h.scatteringAmp, h.defringe, h.impact, 0}};
}

gpu::ImageRef halation(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                       gpu::CommandList& command, float previewScale)
{
    const HalationLayers layers = halationLayers(engine, texture, recipe, command, previewScale);
    return engine.encode("coreHalationCombine", texture, {layers.smoothed, layers.scattered, layers.nearby},
                         layers.combine, command);
}

} // namespace orvel::render
