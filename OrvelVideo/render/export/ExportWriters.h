#pragma once

#include "OrvelVideo/render/export/ExportMetadata.h"
#include "OrvelVideo/render/export/ExportPixels.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orvel {

// The largest blocks one JPEG marker segment carries after its identifying
// header: Exif ("Exif\0\0"), XMP (its namespace) and IPTC ("Photoshop 3.0\0").
inline constexpr std::size_t jpegExifLimit = 65533 - 6;
inline constexpr std::size_t jpegXmpLimit = 65502;
inline constexpr std::size_t jpegIptcLimit = 65533 - 14;

// Blocks that travel with the pixels. Empty blocks are not written.
struct ExportBlocks {
    std::vector<std::uint8_t> icc;
    std::vector<std::uint8_t> exif; // TIFF header and IFDs
    std::vector<std::uint8_t> iptc; // Photoshop resource block
    std::string xmp;
};

// Each writes a whole file and returns false when the library or the file
// fails (the file is then incomplete). `file` is open for writing at its
// start; the writers flush it but leave closing to the caller.

// Baseline JPEG, 8 bits: Exif (APP1), XMP (APP1), the profile in APP2
// chunks and IPTC (APP13). `quality` 1...100.
bool writeJpeg(std::FILE* file, const ExportRaster& raster, int quality, const ExportBlocks& blocks);

// PNG, 8 or 16 bits: iCCP, eXIf and the XMP as iTXt "XML:com.adobe.xmp". IPTC
// has no place in PNG and is left out.
bool writePng(std::FILE* file, const ExportRaster& raster, const ExportBlocks& blocks);

// LZW-compressed TIFF with horizontal prediction, 8 or 16 bits, its profile
// in tag 34675 and orientation 1. Writes to `path` (which exists and is
// replaced).
bool writeTiff(const std::filesystem::path& path, const ExportRaster& raster,
               const std::vector<std::uint8_t>& icc);

// Adds Exif (IFD0, Exif and GPS directories), IPTC and the XMP packet to the
// TIFF at `path` with Exiv2, keeping its pixels and profile.
bool addTiffMetadata(const std::filesystem::path& path, const ExportMetadata& metadata,
                     const std::string& xmp);

} // namespace orvel
