#pragma once

#include "OrvelVideo/library/LibraryRecords.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"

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
    // Set when the file could not be read at all (no size and no image):
    // why, as the header probe tells it. The job has ended either way; a
    // failed one is not tried again for the same file.
    std::optional<PhotoOpenFailure> failure;
};

using LibraryThumbnailMaker = std::function<LibraryThumbnailResult(const LibraryItem&)>;

// The longest side of a library thumbnail.
inline constexpr std::int64_t libraryThumbnailSize = 480;

// A thumbnail made from the whole picture (never a preview the file embeds),
// turned upright, its longer side at most libraryThumbnailSize, decoded at a
// reduced size where the format allows (JPEG's scaled decoding, RAW's
// half-size read). Any failure gives no image, and a file that gives neither
// size nor image gives the reason as `failure`; nothing is written to disk.
LibraryThumbnailResult makeLibraryThumbnail(const LibraryItem& item);

} // namespace orvel
