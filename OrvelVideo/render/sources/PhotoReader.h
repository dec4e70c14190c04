#pragma once

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/imaging/ImageProperties.h"

#include <filesystem>
#include <optional>
#include <string>

namespace orvel {

// A photograph (JPEG, PNG, TIFF, HEIF) decoded for the engine: upright, in
// the engine's encoding, with everything the file says about itself.
struct OpenedPhoto {
    FloatImage pixels;
    ImageProperties properties;
    std::optional<std::string> xmpPacket;
};

// Decodes, converts from the embedded ICC profile (none: sRGB) and turns the
// picture upright by its orientation. Throws RenderError with the open
// message when the file cannot be decoded. `minLongSide` as for the decoders.
OpenedPhoto openPhotograph(const std::filesystem::path& path, std::int64_t minLongSide = 0);

} // namespace orvel
