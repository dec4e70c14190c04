#pragma once

#include "OrvelCore/imaging/FloatImage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace orvel {

// A fast thumbnail of a photograph file for browsers and film strips.
struct QuickImagePreview {
    // Upright, in the engine's encoding, its longer side at most
    // maxDimension. Uses the preview the file embeds when that is large
    // enough (for RAW files any embedded preview, since developing is slow),
    // else decodes the picture at a reduced size. None when no thumbnail can
    // be made (never an error).
    static std::optional<FloatImage> load(const std::filesystem::path& path, std::int64_t maxDimension);
};

// The smallest JPEG preview embedded in a whole file in memory (Exif
// thumbnails, camera previews) whose longer side reaches minLongSide, decoded
// and upright; none when the file has no such preview.
std::optional<FloatImage> embeddedPreview(std::span<const std::uint8_t> bytes, std::int64_t minLongSide);

} // namespace orvel
