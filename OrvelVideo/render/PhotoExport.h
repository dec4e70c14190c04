#pragma once

#include "OrvelCore/export/ExportSettings.h"
#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/imaging/ImageProperties.h"
#include "OrvelCore/recipe/EditRecipe.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvel {

// The render step of an export: the engine's result for the photograph at
// full resolution (no maximum dimension, full RAW quality, no cancellation),
// read back to the host in the engine's encoding (sRGB-encoded, extended
// range, RGBA float). Its errors end the export as they are.
using FullResolutionRender = std::function<FloatImage()>;

// What the export keeps of the opened source besides its pixels.
struct ExportSourceMetadata {
    ImageProperties properties;
    std::optional<std::string> xmpPacket;
};

// Writes one photograph as JPEG, TIFF or PNG at `destination`, in the order:
// the settings are validated (their error ends the export before anything
// renders), the photograph renders, then it is resized, sharpened, converted
// into the chosen colour space and quantised, and written with that space's
// ICC profile and the metadata the settings ask for.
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
void exportPhotograph(const FullResolutionRender& render, const ExportSourceMetadata& source,
                      const EditRecipe& recipe, const ExportSettings& settings,
                      const std::filesystem::path& destination);

} // namespace orvel
