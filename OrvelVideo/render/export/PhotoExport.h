#pragma once

#include "OrvelCore/export/ExportSettings.h"
#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/tables/FilmLUT.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace orvel {

struct RenderSource;

// The render step of an export: the engine's result for the source with the
// recipe and tables at full resolution (no maximum dimension, full RAW
// quality, no cancellation), read back to the host in the engine's encoding
// (sRGB-encoded, extended range, RGBA float). Its errors end the export as
// they are.
using FullResolutionRender = std::function<FloatImage(const RenderSource& source, const EditRecipe& recipe,
                                                      const std::optional<std::vector<FilmLUT>>& luts,
                                                      const std::optional<std::vector<FilmLUT>>& printLUTs)>;

// Writes one photograph as JPEG, TIFF or PNG at `destination`, in the order:
// the settings are validated (their error ends the export before anything
// renders), the photograph renders, then it is resized, sharpened, converted
// into the chosen colour space and quantised, and written with that space's
// ICC profile and the metadata the settings ask for (the source's own from its
// `metadata` and `imageMetadata`).
//
// The file is written under a temporary name in the destination's folder,
// flushed to disk and only then moved to `destination`, which it never
// replaces: a failure at any point leaves no partial file and whatever was
// at the destination untouched, and a file that appears at the destination
// meanwhile makes the export fail.
//
// Throws RenderError "Cannot create the export file" when the temporary file
// cannot be made, "The export could not be written. Check destination
// permissions and free space." when writing it fails, and a message naming
// the file when it cannot be moved into place; FileReadError when the
// profile resource cannot be read.
void exportPhotograph(const FullResolutionRender& render, const RenderSource& source,
                      const EditRecipe& recipe, const std::optional<std::vector<FilmLUT>>& luts,
                      const std::optional<std::vector<FilmLUT>>& printLUTs, const ExportSettings& settings,
                      const std::filesystem::path& destination);

// The second half of exportPhotograph on its own, for callers that render on
// one thread and write on another: `rendered` is the render step's picture of
// `source`, whose picture itself is not read (only its `metadata` and
// `imageMetadata`), so it may already be released; `rendered` is released as
// soon as the output raster is made. Validates the settings first and throws
// as exportPhotograph does.
void writeRenderedPhotograph(FloatImage rendered, const RenderSource& source, const EditRecipe& recipe,
                             const ExportSettings& settings, const std::filesystem::path& destination);

} // namespace orvel
