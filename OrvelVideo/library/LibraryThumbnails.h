#pragma once

#include "OrvelVideo/library/LibraryRecords.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvel {

// One finished thumbnail job.
struct LibraryThumbnailResult {
    QImage image; // null when none could be made
    std::int64_t cost = 0; // bytes per row times rows of the image; 0 without one
    // The picture's size as displayed (orientation applied); none when the
    // file's header cannot be read.
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    // Without an image: why the file cannot be read, as a phrase for the
    // tile ("empty file", "damaged JPEG file", "unsupported file format").
    std::string unreadable;
};

using LibraryThumbnailMaker = std::function<LibraryThumbnailResult(const LibraryItem&)>;

// The longest side of a library thumbnail.
inline constexpr std::int64_t libraryThumbnailSize = 480;

// How many thumbnails the library makes at once: one per processor this
// process may run on, at least 2 and at most 16. Each job holds one decoded
// picture (a RAW file's at half size), which bounds the memory they take.
int libraryThumbnailWorkers();

// A thumbnail made from the whole picture (never a preview the file embeds),
// turned upright, its longer side at most libraryThumbnailSize, decoded at a
// reduced size where the format allows (JPEG's scaled decoding, RAW's
// half-size read). Any failure gives no image and says why; nothing is
// written to disk.
LibraryThumbnailResult makeLibraryThumbnail(const LibraryItem& item);

// Why `path` gives no picture: "empty file", "file cannot be opened",
// "damaged or unsupported RAW file", "unsupported <format> file" for a known
// format holding a kind of picture the decoders do not read, "damaged
// <format> file" for a known format that fails otherwise (its signature is
// there but the rest does not decode), "unsupported file format" for one
// whose first bytes match no format we read. `unsupportedKind` says the
// decoder refused the kind of picture.
std::string unreadablePhotoReason(const std::filesystem::path& path, bool unsupportedKind);

} // namespace orvel
