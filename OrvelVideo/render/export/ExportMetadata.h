#pragma once

#include "OrvelCore/export/ExportSettings.h"
#include "OrvelCore/imaging/ImageProperties.h"
#include "OrvelCore/recipe/EditRecipe.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>

namespace orvel {

// The namespace and prefix of the edit settings embedded in exported files.
inline constexpr const char* settingsNamespace = "urn:orvellab:settings:1.0";
inline constexpr const char* settingsPrefix = "orvellab";

// What an exported file says about itself besides its pixels and profile.
struct ExportMetadata {
    // The source's entries that the export keeps (only when metadata is
    // preserved), and the entries the export sets itself; the latter win.
    Exiv2::ExifData sourceExif;
    Exiv2::ExifData ownExif;
    // "<display name> settings: <recipe as JSON>", when processing
    // information is on and the recipe encodes.
    std::optional<std::string> userComment;
    Exiv2::IptcData iptc;

    // The pieces of the XMP packet (see xmpPacket): the source's properties
    // that are kept, and the values the export writes.
    Exiv2::XmpData sourceXmp;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<std::string> software;
    std::optional<std::string> filmProfile;
    std::optional<std::string> version;
    std::optional<std::string> settingsJson;
};

// Applies the export's metadata policy to the opened source's properties and
// XMP for a written picture of width x height:
// - with preserveMetadata, the source's IFD0, Exif and IPTC entries are kept,
//   except those that describe how the source stored its pixels (sizes,
//   sample layout, compression, colour description, embedded profile, XMP,
//   thumbnails); DNG tags are not kept (they describe raw sensor data). The
//   GPS entries are kept only with preserveLocation. The source's thumbnail
//   never travels (it shows the unedited picture).
// - always: orientation 1, the pixel size, the Exif colour space (1 for sRGB,
//   65535 otherwise) and the Exif version when the source had none;
// - with processingInfo: the software tag and the user comment, and in XMP
//   the creator tool and the three settings properties.
ExportMetadata exportMetadata(const ImageProperties& properties, const std::optional<std::string>& xmpPacket,
                              const EditRecipe& recipe, const ExportSettings& settings, std::int64_t width,
                              std::int64_t height);

// Every Exif entry of `metadata`: the kept source entries, the export's own
// and the user comment.
Exiv2::ExifData exifEntries(const ExportMetadata& metadata);

// The Exif block (a TIFF header and its IFDs, little-endian) of everything in
// `metadata`, no longer than `limit` bytes. When it would be longer, the user
// comment goes first (the XMP keeps the settings), then source entries,
// largest first, until it fits. The entries the export sets itself always stay.
std::vector<std::uint8_t> exifBlock(const ExportMetadata& metadata,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max());

// The complete XMP packet, no longer than `limit` bytes: the source's XMP
// (when kept) without its GPS properties unless the location is kept, without
// thumbnails and without earlier edit settings; tiff:Orientation 1 and
// exif:PixelXDimension and exif:PixelYDimension; with processing information
// xmp:CreatorTool and, in a description of its own that declares the settings
// namespace exactly, orvellab:Version, orvellab:FilmProfile and
// orvellab:Settings. Over the limit, the source's properties go first, then
// the settings text; empty when even that does not fit.
std::string xmpPacket(const ExportMetadata& metadata,
                      std::size_t limit = std::numeric_limits<std::size_t>::max());

// The IPTC datasets as a Photoshop image resource block (as JPEG files keep
// them in APP13); empty when there are none.
std::vector<std::uint8_t> iptcResourceBlock(const Exiv2::IptcData& iptc);

} // namespace orvel
