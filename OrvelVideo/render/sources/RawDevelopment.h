#pragma once

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/ToolDefinition.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace orvel {

// The camera's suggestions for the raw tool and the keys this file's
// development supports.
struct RawMetadata {
    std::map<std::string, double> defaults;
    std::set<std::string> capabilities;
};

// RAW files: recognising them, the camera's defaults for the raw tool, and
// developing them with the tool's adjustments (LibRaw demosaics and applies
// white balance, exposure and the half-size read; white balance from
// temperature and tint, shadow bias, boost and sharpening are ours). Local
// contrast and local tone mapping are not offered.
struct RawDevelopment {
    // The raw tool "Raw Settings" of the tool table.
    static const ToolDefinition& definition();

    // A RAW file by its extension (any case), else by its content.
    static bool isRaw(const std::filesystem::path& path);

    // The raw tool's table defaults, with the camera's recorded white balance
    // (as temperature and tint) and development in their place, clamped to
    // each parameter's range. A file that is not RAW, or that LibRaw cannot
    // read, gets the table defaults and no capabilities.
    static RawMetadata metadata(const std::filesystem::path& path);

    // The file developed with the recipe's raw tool, at most maxDimension on
    // its longer side; none when the file is not RAW, or when the raw tool is
    // disabled and cameraBaselineWhenDisabled is false (the caller then uses
    // the source's own picture). With the tool disabled the camera's own
    // development is used. Throws RenderError.
    static std::optional<FloatImage> image(const std::filesystem::path& path, const EditRecipe& recipe,
                                           std::optional<std::int64_t> maxDimension,
                                           bool cameraBaselineWhenDisabled);
};

} // namespace orvel
