/*
 * Joins a photograph's decoded pixels with its metadata, colour profile and orientation. Decoding
 * comes first and its failure ends the call, whereas absent metadata or an unusable profile just
 * leaves its part out. The metadata must be settled before the last step, which takes the
 * orientation from it.
 */
#include "OrvelVideo/render/sources/PhotoReader.h"

#include "OrvelVideo/render/color/ColorConversion.h"
#include "OrvelVideo/render/color/ColorSpaces.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"

namespace orvel {

OpenedPhoto openPhotograph(const std::filesystem::path& path, std::int64_t minLongSide)
{
    StoredPhoto stored = decodeStoredPhoto(path, minLongSide);
    OpenedPhoto out;
    out.properties = stored.properties;

    // Copied field by field: the reader fills only orientation and the groups, so assigning the
    // whole struct would wipe the decoder's stored size, depth and colour model.
    if (auto metadata = readFileMetadata(path)) {
        ImageProperties& from = metadata->properties;
        out.properties.orientation = from.orientation;
        out.properties.tiff = std::move(from.tiff);
        out.properties.exif = std::move(from.exif);
        out.properties.gps = std::move(from.gps);
        out.properties.dng = std::move(from.dng);
        out.properties.iptc = std::move(from.iptc);
        out.xmpPacket = std::move(metadata->xmpPacket);
    }
    if (!stored.exifBlock.empty() && out.properties.exif.empty() && out.properties.tiff.empty())
        readExifBlock(stored.exifBlock, out.properties);
    if (!out.xmpPacket && !stored.xmpPacket.empty())
        out.xmpPacket = stored.xmpPacket;

    if (ProfileHandle profile = openProfile(stored.iccProfile)) {
        const std::string name = profileDescription(profile.get());
        if (!name.empty())
            out.properties.profileName = name;
        // A profile that does not fit the pixels is ignored, as if absent.
        if (!stored.engineEncoded)
            convertToEngineEncoding(stored.pixels, stored.gray, profile.get());
    }
    if (stored.upright) {
        out.pixels = std::move(stored.pixels);
    } else {
        // A missing orientation counts as 1, already upright. The property keeps the file's value
        // after the turn, so applying it to out.pixels again would turn them twice.
        out.pixels = orientedImage(std::move(stored.pixels), out.properties.orientation.value_or(1));
    }
    return out;
}

} // namespace orvel
