/*
 * Builds a RenderSource from a photograph on disk or from a video frame. open() sniffs the format
 * and takes one of two routes: LibRaw's header plus a picture developed later, or a full decode
 * now. Both routes fill the size and metadata first, because the colour space name, raw defaults
 * and camera crop set afterwards are derived from them. Video frames skip all of that and take
 * fixed values from a shared helper. SourceImage hides the difference between a ready and a
 * postponed picture behind pixels().
 */
#include "OrvelVideo/render/sources/RenderSource.h"

#include "OrvelCore/imaging/AreaResample.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/PhotoReader.h"
#include "OrvelVideo/render/sources/RawDecoder.h"
#include "OrvelVideo/render/sources/RawDevelopment.h"

namespace orvel {

SourceImage::SourceImage(FloatImage pixels)
    : width_(pixels.width()), height_(pixels.height()), pixels_(std::move(pixels))
{
    // Uses up the flag with an empty call, so pixels() returns the given picture. Otherwise it
    // would call develop_, which is empty here, and throw std::bad_function_call.
    std::call_once(developed_, [] {});
}

SourceImage::SourceImage(std::int64_t width, std::int64_t height, std::function<FloatImage()> develop)
    : width_(width), height_(height), develop_(std::move(develop))
{
}

const FloatImage& SourceImage::pixels() const
{
    // Concurrent callers wait here for the one that develops. An exception leaves the flag unset,
    // which is what allows another try, and pixels_ is assigned last, so a failed try does not
    // touch it.
    std::call_once(developed_, [this] {
        FloatImage developed = develop_();
        // The source's size was promised from the header; hold to it.
        if (developed.width() != width_ || developed.height() != height_)
            developed = areaResized(developed, width_, height_);
        pixels_ = std::move(developed);
    });
    return pixels_;
}

RenderSource RenderSource::open(const std::filesystem::path& url, std::int64_t minLongSide)
{
    RenderSource source;
    source.identity = Uuid::random();
    source.url = url;
    source.isRaw = RawDevelopment::isRaw(url);

    const PhotoFormat format = sniffPhotoFormat(url);
    std::optional<RawCamera> camera;
    // A TIFF that LibRaw does not claim goes on to the ordinary decode below; an unknown format it
    // does not claim is refused.
    if (format == PhotoFormat::unknown || format == PhotoFormat::tiff)
        camera = inspectRaw(url); // a DNG or another TIFF-based RAW is LibRaw's
    if (camera) {
        source.width = camera->width;
        source.height = camera->height;
        source.metadata = camera->properties;
        // Replaces just these groups; the other properties stay as LibRaw gave them, and all of
        // them do when no metadata can be read.
        if (auto metadata = readFileMetadata(url)) {
            source.metadata.tiff = std::move(metadata->properties.tiff);
            source.metadata.exif = std::move(metadata->properties.exif);
            source.metadata.gps = std::move(metadata->properties.gps);
            source.metadata.dng = std::move(metadata->properties.dng);
            source.metadata.iptc = std::move(metadata->properties.iptc);
            source.imageMetadata = std::move(metadata->xmpPacket);
        }
        // The lambda holds its own copy of url because it runs after open() has returned, and the
        // file must still be there then.
        source.image = std::make_shared<SourceImage>(camera->width, camera->height,
                                                     [url] { return developRaw(url, RawDevelopSettings{}); });
    } else if (format != PhotoFormat::unknown) {
        OpenedPhoto photo = openPhotograph(url, minLongSide);
        source.width = photo.pixels.width();
        source.height = photo.pixels.height();
        const std::int64_t storedWidth = photo.properties.pixelWidth.value_or(0);
        const std::int64_t storedHeight = photo.properties.pixelHeight.value_or(0);
        // Stored 6000x4000 with orientation 6 and decoded to 1000x1500: 1500 < 6000, so the source
        // becomes 4000x6000 while its image stays 1000x1500. A missing stored size counts as 0 and
        // keeps the decoded size.
        if (std::max(source.width, source.height) < std::max(storedWidth, storedHeight)) {
            // Decoded reduced: the source keeps the file's own size, upright.
            const bool swaps = photo.properties.orientation.value_or(1) >= 5;
            source.width = swaps ? storedHeight : storedWidth;
            source.height = swaps ? storedWidth : storedHeight;
        }
        source.metadata = std::move(photo.properties);
        source.imageMetadata = std::move(photo.xmpPacket);
        source.image = std::make_shared<SourceImage>(std::move(photo.pixels));
    } else {
        throw RenderError(cannotOpenPhotographMessage);
    }
    source.colorSpaceName = source.metadata.profileName.value_or(untaggedColorSpaceName);

    if (source.isRaw) {
        RawMetadata raw = RawDevelopment::metadata(url);
        source.rawDefaults = std::move(raw.defaults);
        source.rawCapabilities = std::move(raw.capabilities);
    }
    // Needs the final upright size, so it follows the correction for reduced decodes.
    source.cameraCrop = CameraCropMetadata::read(
        source.metadata, SizeD{double(source.width), double(source.height)}, source.isRaw);
    return source;
}

namespace {

// Leaves image and frameTexture null for the caller to set one of them. The url is the same for
// each frame, so identity is what tells frames apart.
RenderSource videoSource(std::int64_t width, std::int64_t height)
{
    RenderSource source;
    source.identity = Uuid::random();
    source.url = "/OrvelVideoFrame.mov";
    source.width = width;
    source.height = height;
    source.cameraCrop = CameraCropMetadata::full();
    source.colorSpaceName = videoColorSpaceName;
    source.metadata.isFloat = true;
    source.isVideo = true;
    return source;
}

} // namespace

RenderSource RenderSource::fromVideoImage(std::shared_ptr<const SourceImage> frame)
{
    // Reads the size through frame before it is moved from; frame must not be null.
    RenderSource source = videoSource(frame->width(), frame->height());
    source.image = std::move(frame);
    return source;
}

RenderSource RenderSource::fromVideoTexture(gpu::ImageRef frame)
{
    RenderSource source =
        videoSource(static_cast<std::int64_t>(frame->width()), static_cast<std::int64_t>(frame->height()));
    source.frameTexture = std::move(frame);
    return source;
}

} // namespace orvel
