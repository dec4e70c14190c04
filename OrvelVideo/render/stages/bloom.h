#pragma once

// The bloom stage: a soft glow of the image's own colours around its
// highlights, analysed at a size that stands for at most 1080 lines of the
// source and combined at full size. Kernels in CoreKernels.cl and
// ResampleKernels.cl.

#include "OrvelCore/hostmaths/CoreHostMapping.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <cstdint>

namespace orvel {

struct EditRecipe;

namespace render {

// "coreBloomThreshold".
struct BloomThresholdUniforms {
    float upper;
    float falloff;
};
static_assert(sizeof(BloomThresholdUniforms) == 8);

// "coreBloomCombine".
struct BloomCombineUniforms {
    float lightsMaskLevel;
    float impact;
    float saturation;
    std::uint32_t screen; // 1
};
static_assert(sizeof(BloomCombineUniforms) == 16);

CoreHostMapping::Bloom bloomParameters(const EditRecipe& recipe);

// `viewportRatio` is source pixels per pixel of the image being rendered (1
// for the full source), so a reduced preview works at the size its source
// would: k = min(viewportRatio x 1080 / height, 1). A preview that keeps its
// picture's look (`previewScale` of the picture's size, below 1) works at
// that share of its picture's working size, but at no less than half of it:
// k = min(max(previewScale, 0.5) x 1080 / height, 1).
RenderEngine::Size bloomWorkingSize(std::int64_t width, std::int64_t height, float viewportRatio,
                                    float previewScale = 1.0f);

// The record for an image `height` lines high working `workingHeight` lines
// high that previews its picture at `previewScale` (below 1): every radius in
// pixels scaled from the picture's working size to this one, so the glow
// keeps its width against the frame. A scale of 1 gives bloomParameters.
CoreHostMapping::Bloom previewBloomParameters(const EditRecipe& recipe, std::int64_t height,
                                              std::int64_t workingHeight, float previewScale);

// What bloom lays over the image, at its working size: the softened glow
// and the light sources (the unblurred glow), with the combine's record.
struct BloomLayers {
    gpu::ImageRef glow;
    gpu::ImageRef lights;
    BloomCombineUniforms combine;
};

// Every pass of bloom but the combine (errors as bloom's).
BloomLayers bloomLayers(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                        float viewportRatio, gpu::CommandList& command, float previewScale = 1.0f);

// The image with bloom: input's size, RGBA32Float. Encodes into `command`
// and never commits. Throws RenderError for unavailable kernels and texture
// allocation.
gpu::ImageRef bloom(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                    float viewportRatio, gpu::CommandList& command, float previewScale = 1.0f);

} // namespace render
} // namespace orvel
