#pragma once

// The print transform stage: a 65^3 colour cube made on the GPU from the print
// tool's settings, kept by the engine, and applied with an opacity that grows
// with how far the settings are from neutral. Kernels in FilmProfile.cl.

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/hostmaths/ExtraUniforms.h"

#include <cstddef>
#include <string>

namespace orvel {

class RenderEngine;
struct EditRecipe;

namespace render {

inline constexpr std::size_t printCubeSize = 65;

// The print tool's settings as the cube generator's record (paper model 200,
// density 4).
ExtraHostMapping::PrintUniforms printSettings(const EditRecipe& recipe);

// "exposure,contrast,colorDensity,analogueLimiter,model": the three floats in
// their shortest round-trip text, the two integers in decimal; neutral
// settings read "0.0,0.0,0.0,0,200".
std::string printCacheKey(const ExtraHostMapping::PrintUniforms& settings);

// The print cube for the recipe's settings (generated into `command` or
// taken from printCache, as printTransform says) with the apply pass's
// opacity. Throws as printTransform does, but for the apply pass.
struct PrintCube {
    gpu::ImageRef cube;
    ExtraHostMapping::PrintApplyUniforms opacity;
};
PrintCube printCube(RenderEngine& engine, const EditRecipe& recipe, gpu::CommandList& command);

// The printed image, RGBA32Float of the input's size. The cube is generated
// into `command` unless the engine's printCache holds one for these settings;
// a generated cube is offered in pendingPrint and only becomes printCache
// once `command` has completed without error (checked on the next call).
// Throws RenderError "Cannot prepare the Print transform" when the cube or its
// kernel is unavailable (printCache unchanged), "OpenCL operation
// unavailable: extraPrintApply", and the texture allocation errors.
gpu::ImageRef printTransform(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                             gpu::CommandList& command);

} // namespace render
} // namespace orvel
