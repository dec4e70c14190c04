#pragma once

#include "OrvelVideo/library/LibraryRecords.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>

namespace orvel {

// One finished thumbnail job.
struct LibraryThumbnailResult {
    QImage image; // null when none could be made
    std::int64_t cost = 0; // bytes per row times rows of the image; 0 without one
    // The picture's size as displayed (orientation applied); none when the
    // file's header cannot be read.
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
};

using LibraryThumbnailMaker = std::function<LibraryThumbnailResult(const LibraryItem&)>;

// The longest side of a library thumbnail.
inline constexpr std::int64_t libraryThumbnailSize = 480;

// A thumbnail made from the whole picture (never a preview the file embeds),
// turned upright, its longer side at most libraryThumbnailSize, decoded at a
// reduced size where the format allows (JPEG's scaled decoding, RAW's
// half-size read). Any failure gives no image; nothing is written to disk.
LibraryThumbnailResult makeLibraryThumbnail(const LibraryItem& item);

} // namespace orvel
