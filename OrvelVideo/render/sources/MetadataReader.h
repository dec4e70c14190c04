#pragma once

#include "OrvelCore/imaging/ImageProperties.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace orvel {

// Makes Exiv2 ready for use from several threads (its XMP toolkit must be
// initialised once, before any concurrent use) and silences its log. Every
// entry point below calls it; other users of Exiv2 call it first too.
void initialiseExiv2();

// Metadata groups, orientation and XMP packet of a file.
struct FileMetadata {
    ImageProperties properties; // only orientation and the groups are filled
    std::optional<std::string> xmpPacket;
};

// Reads Exif, IPTC and XMP with Exiv2. Absent when Exiv2 cannot read the
// file (unknown format, corrupt metadata, not a regular file).
std::optional<FileMetadata> readFileMetadata(const std::filesystem::path& path);
// The same from a whole file in memory.
std::optional<FileMetadata> readFileMetadata(std::span<const std::uint8_t> bytes);

// Fills orientation and the Exif groups from a TIFF-structured Exif block (as
// HEIF files keep it). Returns false when the block cannot be parsed.
bool readExifBlock(std::span<const std::uint8_t> block, ImageProperties& properties);

} // namespace orvel
