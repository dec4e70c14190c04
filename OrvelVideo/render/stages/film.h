#pragma once

// The film profile stage: a profile's three exposure tables applied to the
// image, blended by the tool's exposure slider. Kernels in FilmProfile.cl.

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/tables/FilmLUT.h"
#include "OrvelCore/tables/RecoveredFilmParameters.h"

#include <array>
#include <string>
#include <vector>

namespace orvel {

class RenderEngine;
struct EditRecipe;

namespace render {

// "orvelPortableFilm": each table's domain, then the exposure v.
struct PortableFilmDomain {
    float minR, minG, minB, pad0;
    float maxR, maxG, maxB, pad1;
};
struct PortableFilmUniforms {
    PortableFilmDomain domains[3];
    float exposure;
};
static_assert(sizeof(PortableFilmDomain) == 32 && sizeof(PortableFilmUniforms) == 100);

// The key of table `index` of `luts` in the engine's lutCache: tool, profile
// id, every table's identity, index, joined by hyphens.
std::string lutCacheKey(ToolID tool, const std::string& profileID, const std::vector<FilmLUT>& luts,
                        int index);

// The record of the native kernel for `tool` (film or print).
RecoveredFilmParameters recoveredFilmParameters(const EditRecipe& recipe, ToolID tool);
PortableFilmUniforms portableFilmUniforms(const EditRecipe& recipe, ToolID tool,
                                          const std::vector<FilmLUT>& luts);

// The textures of `luts` (under, normal, over) for `tool`, from the engine's
// lutCache (made and kept there as film says), and whether every table is
// natively sampled. Needs three tables; throws FilmLUTError as film does.
struct FilmTextures {
    std::array<gpu::ImageRef, 3> tables;
    bool native = true;
};
FilmTextures filmTextures(RenderEngine& engine, const EditRecipe& recipe, const std::vector<FilmLUT>& luts,
                          ToolID tool);

// Applies `luts` (under, normal, over; with fewer than three the input itself
// comes back and nothing is encoded) for `tool`, film or print: the native
// kernel when every table is natively sampled, else the portable one. The
// tables' textures are kept in the engine's lutCache, which afterwards holds,
// for this tool, only the current profile's. Output RGBA32Float of the
// input's size. Throws FilmLUTError when a table texture cannot be made,
// RenderError for an unavailable kernel or a failed allocation.
gpu::ImageRef film(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                   const std::vector<FilmLUT>& luts, ToolID tool, gpu::CommandList& command);

} // namespace render
} // namespace orvel
