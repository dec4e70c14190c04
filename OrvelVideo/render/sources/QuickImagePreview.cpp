/*
 * Makes a small picture from a photograph file by trying the cheapest source first. load sniffs
 * the format and probes with LibRaw where that leaves doubt. It then takes an embedded preview if
 * one serves, and otherwise decodes or develops the file at reduced size. Whichever path delivered
 * the pixels, one last step shrinks them to the limit. Exceptions derived from std::exception end
 * as an empty result, so callers only test for a value.
 */
#include "OrvelVideo/render/sources/QuickImagePreview.h"

#include "OrvelCore/imaging/AreaResample.h"
#include "OrvelVideo/render/sources/Exiv2Images.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/PhotoReader.h"
#include "OrvelVideo/render/sources/RawDecoder.h"

#include <cmath>
#include <exiv2/exiv2.hpp>
#include <limits>

namespace orvel {

std::optional<FloatImage> embeddedPreview(std::span<const std::uint8_t> bytes, std::int64_t minLongSide)
{
    initialiseExiv2();
    try {
        const auto image = openExiv2Image(bytes);
        if (!image)
            return std::nullopt;
        // The preview manager finds its candidates through the metadata, so this has to run before
        // it is constructed.
        image->readMetadata();
        Exiv2::PreviewManager previews(*image);
        std::optional<Exiv2::PreviewProperties> best;
        for (const Exiv2::PreviewProperties& candidate : previews.getPreviewProperties()) {
            const std::int64_t longSide = std::max(candidate.width_, candidate.height_);
            if (candidate.mimeType_ != "image/jpeg" || longSide < minLongSide)
                continue;
            // Keeps the smallest candidate that is still long enough, for the least decoding: with
            // long sides 160, 1620 and 6000 and a minimum of 512, 1620 wins.
            if (!best || longSide < std::int64_t(std::max(best->width_, best->height_)))
                best = candidate;
        }
        if (!best)
            return std::nullopt;
        const Exiv2::PreviewImage preview = previews.getPreviewImage(*best);
        StoredPhoto decoded = decodeJpegBytes({preview.pData(), preview.size()}, minLongSide);
        // The choice above trusted the size listed for the preview; this tests the pixels actually
        // decoded.
        if (std::max(decoded.pixels.width(), decoded.pixels.height()) < minLongSide)
            return std::nullopt;
        // Orientation comes from the enclosing file's Exif data; without the tag, 1 (already
        // upright) is used.
        auto orientation = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        return orientedImage(std::move(decoded.pixels),
                             orientation != image->exifData().end() ? int(orientation->toLong()) : 1);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// The embedded preview of a photograph file (regular files only).
std::optional<FloatImage> embeddedPreviewOfFile(const std::filesystem::path& path, std::int64_t minLongSide)
{
    try {
        const MappedFile file = mapRegularFile(path, maxPhotoFileBytes);
        return embeddedPreview({file.data(), file.size()}, minLongSide);
    } catch (const FileReadError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<FloatImage> QuickImagePreview::load(const std::filesystem::path& path,
                                                  std::int64_t maxDimension)
{
    if (maxDimension < 1)
        return std::nullopt;
    try {
        std::optional<FloatImage> picture;
        const PhotoFormat format = sniffPhotoFormat(path);
        std::optional<RawCamera> camera;
        // A TIFF signature does not rule out a RAW file, so LibRaw is asked about those too. If it
        // declines, a TIFF takes the ordinary branch below, while an unknown format ends with no
        // picture.
        if (format == PhotoFormat::unknown || format == PhotoFormat::tiff)
            camera = inspectRaw(path);
        if (camera) {
            picture = rawEmbeddedPreview(path, maxDimension);
            if (!picture) {
                RawDevelopSettings settings;
                // A 6000 x 4000 camera picture with maxDimension 1500 gives 0.25, which also makes
                // developRaw read the sensor at half size. The cap of 1 prevents enlargement.
                settings.scale =
                    std::min(1.0, double(maxDimension) / double(std::max(camera->width, camera->height)));
                picture = developRaw(path, settings);
            }
        } else if (format != PhotoFormat::unknown) {
            picture = embeddedPreviewOfFile(path, maxDimension);
            if (!picture)
                picture = openPhotograph(path, maxDimension).pixels;
        }
        if (!picture || picture->empty())
            return std::nullopt;
        const std::int64_t longSide = std::max(picture->width(), picture->height());
        if (longSide > maxDimension) {
            const double scale = double(maxDimension) / double(longSide);
            // 1620 x 1080 limited to 512 becomes 512 x 341. The floor of 1 keeps very thin
            // pictures from rounding to zero: 4000 x 3 limited to 100 becomes 100 x 1.
            picture = areaResized(*picture,
                                  std::max<std::int64_t>(1, std::llround(double(picture->width()) * scale)),
                                  std::max<std::int64_t>(1, std::llround(double(picture->height()) * scale)));
        }
        return picture;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace orvel
