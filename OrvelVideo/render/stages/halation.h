#pragma once

// The halation stage: red-orange glow that bright light leaves around itself
// on film. Masks and blurs run on at most 1080 lines; only the final combine
// touches the full image. Kernels in CoreKernels.cl.

#include "OrvelCore/hostmaths/CoreHostMapping.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <array>
#include <cstdint>

namespace orvel {

struct EditRecipe;

namespace render {

// "coreHalationMask".
struct HalationMaskUniforms {
    float low;
    float high;
};
static_assert(sizeof(HalationMaskUniforms) == 8);

// "coreHalationContrast".
struct HalationContrastUniforms {
    float low;
    float white; // 1.0
};
static_assert(sizeof(HalationContrastUniforms) == 8);

// "coreHalationCombine".
struct HalationCombineUniforms {
    float scattering;
    float scatteringAmp;
    float defringe;
    float impact;
    std::uint32_t reserved; // 0
};
static_assert(sizeof(HalationCombineUniforms) == 20);

// The halation tool's record for a working image `workingHeight` lines high.
CoreHostMapping::Halation halationParameters(const EditRecipe& recipe, std::int64_t workingHeight);

// Extraction gains of the channel blurs: S1 for the light mask and the
// contrast image, S2 for the amplified pass.
std::array<float, 4> halationSlopes(const CoreHostMapping::Halation& h);
inline constexpr std::array<float, 4> halationAmplifiedSlopes = {3.35f, 2.35f, 1.0f, 0.0f};
inline constexpr float halationBlurAccuracy = 1e-8f;

// At most 1080 lines; a preview (`previewScale` of the picture it shows,
// below 1) at that share of them, but on no fewer than 540.
RenderEngine::Size halationWorkingSize(std::int64_t width, std::int64_t height, float previewScale = 1.0f);

// The record for an image `height` lines high working `workingHeight` lines
// high that previews its picture at `previewScale` (below 1): the picture's
// record (at its own working height) with every radius and reach in pixels
// scaled to this working size, so halos keep their width against the frame.
// A scale of 1 gives halationParameters.
CoreHostMapping::Halation previewHalationParameters(const EditRecipe& recipe, std::int64_t height,
                                                    std::int64_t workingHeight, float previewScale);

// What halation lays over the image, at the working size: the smoothed
// image, the wide scattering and the nearby glow, with the combine's record.
struct HalationLayers {
    gpu::ImageRef smoothed;
    gpu::ImageRef scattered;
    gpu::ImageRef nearby;
    HalationCombineUniforms combine;
};

// Every pass of halation but the combine (errors as halation's).
HalationLayers halationLayers(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                              gpu::CommandList& command, float previewScale = 1.0f);

// The image with halation: input's size, RGBA32Float; `previewScale` as
// halationWorkingSize's. Encodes into
// `command` and never commits. Throws RenderError for unavailable kernels
// and texture or buffer allocation; passes already encoded stay in the list.
gpu::ImageRef halation(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                       gpu::CommandList& command, float previewScale = 1.0f);

} // namespace render
} // namespace orvel
