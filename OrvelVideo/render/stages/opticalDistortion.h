#pragma once

// The optical distortion pass: lens distortion with frame scale, a blur that
// grows from a clear centre, and colour fringing, in one kernel. With the
// blur on it first builds a half-float pyramid of the image in linear light
// (at most 4096 pixels on the long side), as an explicit chain of images.
// Kernels in OpticalDistortion.cl.

#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/support/RawPreviewQuality.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <cstdint>
#include <vector>

namespace orvel {

struct EditRecipe;

namespace render {

// Images the distortion kernel reads after [input, output]: level 0 of the
// pyramid at index 2, the smaller levels after it. A shorter chain repeats
// its last level in the remaining places; with the blur off the input
// fills them all.
inline constexpr std::size_t opticalPyramidSlots = 13;

// Level 0: the input scaled by min(4096 / long side, 1), each side truncated
// and at least 2.
RenderEngine::Size opticalPyramidSize(std::int64_t width, std::int64_t height);
// The whole chain from `base` down to 1 x 1, each level half the one before
// (sides truncated, at least 1).
std::vector<RenderEngine::Size> opticalPyramidLevels(RenderEngine::Size base);
// What the video budget reserves for a chain on `base`: 32/3 bytes a texel
// (half-float RGBA with its smaller levels), rounded down.
std::uint64_t opticalPyramidBytes(RenderEngine::Size base);

// The distortion kernel alone over `texture`, reading `levels` (the pyramid
// from level 0; none: the blur is off and the input takes every place).
gpu::ImageRef encodeOpticalDistortion(RenderEngine& engine, const gpu::ImageRef& texture,
                                      std::vector<gpu::ImageRef> levels, const OpticalDistortion::Uniforms& u,
                                      gpu::CommandList& command);

// The distorted image: input's size, RGBA32Float. Encodes into `command` and
// never commits. Throws RenderError:
// - "Optical Distortion exceeds the video GPU memory budget. Use a smaller
//   resolution." while a video frame renders (engine.videoAllocationChecks)
//   and the device's allocation plus the pyramid plus 64 KiB would pass the
//   video GPU budget; checked before any pyramid memory is taken;
// - "Not enough memory for optical blur" when a pyramid level cannot be made;
// - "Cannot prepare optical blur" when the pyramid's reduction kernel is
//   unavailable; the usual message for the other kernels; the output's
//   allocation error.
gpu::ImageRef opticalDistortion(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                                RawPreviewQuality quality, gpu::CommandList& command);

} // namespace render
} // namespace orvel
