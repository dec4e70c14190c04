#pragma once

// The defringe stage: purple and green fringes along high-contrast edges are
// found on a copy of at most 720 lines and corrected in the full image.
// Kernels in Defringe.cl, the edge pass in CoreKernels.cl.

#include "OrvelVideo/render/engine/RenderEngine.h"

#include <cstdint>

namespace orvel {

struct EditRecipe;

namespace render {

// "extraDefringeMask" (Defringe.cl).
struct DefringeMaskUniforms {
    float amount; // defringe x 0.01
    float spread; // defringeRadius x 0.015
};
static_assert(sizeof(DefringeMaskUniforms) == 8);

// What the recipe's "defringe" and "defringeRadius" (tool `source`) set.
struct DefringeSettings {
    float channelRadius; // of the colour smoothing, all three channels
    DefringeMaskUniforms mask;
    std::int32_t halfWidth; // of the neighbourhood average
};
DefringeSettings defringeSettings(const EditRecipe& recipe);

// At most 720 lines.
RenderEngine::Size defringeWorkingSize(std::int64_t width, std::int64_t height);

// The defringed image: input's size, RGBA32Float. Encodes into `command` and
// never commits. Throws RenderError for unavailable kernels and texture or
// buffer allocation.
gpu::ImageRef defringe(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                       gpu::CommandList& command);

} // namespace render
} // namespace orvel
