/*
 * Turns one library file into a small 8-bit image, or into a phrase saying why it has none.
 * makeLibraryThumbnail takes one of two paths, RAW development or ordinary photo decoding, and
 * both end in setImage, which shrinks the float picture, converts it and records its memory cost.
 * Failures are sorted out afterwards by unreadablePhotoReason, which looks at the file again.
 * Nothing is shared between calls here, so several jobs can each work on their own result.
 */
#include "OrvelVideo/library/LibraryThumbnails.h"

#include "OrvelCore/imaging/AreaResample.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/PhotoReader.h"
#include "OrvelVideo/render/sources/RawDecoder.h"
#include "OrvelVideo/render/sources/RawDevelopment.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <sched.h>

namespace orvel {

namespace {

QImage thumbnailImage(const FloatImage& picture)
{
    const auto longSide = std::max(picture.width(), picture.height());
    const FloatImage* source = &picture;
    FloatImage reduced;
    if (longSide > libraryThumbnailSize) {
        const double scale = double(libraryThumbnailSize) / double(longSide);
        // A 6000 × 4000 picture has scale 0.08 and becomes 480 × 320. The floor of 1 matters for
        // extreme strips: 10000 × 10 would give a height of 0.48, which rounds to 0.
        const auto width = std::max<std::int64_t>(1, std::llround(double(picture.width()) * scale));
        const auto height = std::max<std::int64_t>(1, std::llround(double(picture.height()) * scale));
        reduced = areaResized(picture, width, height);
        source = &reduced;
    }
    QImage image(int(source->width()), int(source->height()), QImage::Format_RGBA8888);
    for (std::int64_t y = 0; y < source->height(); ++y) {
        const float* in = source->row(y);
        uchar* out = image.scanLine(int(y));
        for (std::int64_t i = 0; i < source->width() * 4; ++i) {
            // std::clamp lets NaN through, and rounding NaN to an integer has no defined result,
            // so non-finite samples become 0 first. A sample of 0.5 gives 127.5 and is stored as
            // 128.
            const float value = std::isfinite(in[i]) ? std::clamp(in[i], 0.0f, 1.0f) : 0.0f;
            out[i] = static_cast<uchar>(std::lround(value * 255.0f));
        }
    }
    return image;
}

void setImage(LibraryThumbnailResult& result, const FloatImage& picture)
{
    if (picture.empty())
        return;
    result.image = thumbnailImage(picture);
    // At four bytes per pixel a 480 × 320 thumbnail costs 1920 × 320 = 614400 bytes.
    result.cost = std::int64_t(result.image.bytesPerLine()) * result.image.height();
}

} // namespace

int libraryThumbnailWorkers()
{
    int processors = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = CPU_COUNT(&allowed);
    // The affinity call can fail, for one when the machine has more processors than cpu_set_t can
    // hold. hardware_concurrency may itself return 0, which the clamp raises to 2.
    if (processors <= 0)
        processors = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors, 2, 16);
}

std::string unreadablePhotoReason(const std::filesystem::path& path, bool unsupportedKind)
{
    try {
        const RegularFile file = openRegularFile(path);
        if (file.size() == 0)
            return "empty file";
    } catch (const std::exception&) {
        return "file cannot be opened";
    }
    // Asked before the signature is read, because many RAW formats are built on TIFF and could
    // otherwise be reported as such.
    if (RawDevelopment::isRaw(path))
        return "damaged or unsupported RAW file";
    const char* format = nullptr;
    switch (sniffPhotoFormat(path)) {
    case PhotoFormat::jpeg:
        format = "JPEG";
        break;
    case PhotoFormat::png:
        format = "PNG";
        break;
    case PhotoFormat::tiff:
        format = "TIFF";
        break;
    case PhotoFormat::heif:
        format = "HEIC";
        break;
    case PhotoFormat::unknown:
        return "unsupported file format";
    }
    return std::string(unsupportedKind ? "unsupported " : "damaged ") + format + " file";
}

LibraryThumbnailResult makeLibraryThumbnail(const LibraryItem& item)
{
    LibraryThumbnailResult result;
    try {
        if (RawDevelopment::isRaw(item.url)) {
            const auto camera = inspectRaw(item.url);
            if (!camera) {
                result.unreadable = unreadablePhotoReason(item.url, false);
                return result;
            }
            result.width = camera->width;
            result.height = camera->height;
            RawDevelopSettings settings;
            const auto longSide = std::max(camera->width, camera->height);
            // A camera picture 6000 wide is developed at scale 0.08; one already within the limit
            // keeps the default scale.
            if (longSide > libraryThumbnailSize)
                settings.scale = double(libraryThumbnailSize) / double(longSide);
            setImage(result, developRaw(item.url, settings));
            return result;
        }
        const auto photo = openPhotograph(item.url, libraryThumbnailSize);
        // The pixels may be a reduced decode, so their size is only the fallback for the stored
        // one. With 6000 × 4000 stored and upright pixels of 320 × 480, the orientations differ
        // and the reported size becomes 4000 × 6000.
        auto width = photo.properties.pixelWidth.value_or(photo.pixels.width());
        auto height = photo.properties.pixelHeight.value_or(photo.pixels.height());
        // The stored size turned the way the upright picture stands.
        if ((photo.pixels.width() >= photo.pixels.height()) != (width >= height))
            std::swap(width, height);
        result.width = width;
        result.height = height;
        setImage(result, photo.pixels);
    } catch (const UnsupportedPhotoError&) {
        // Starting afresh also drops a width and height set before the exception.
        result = {};
        result.unreadable = unreadablePhotoReason(item.url, true);
    } catch (...) {
        // Any file that cannot be read gives no thumbnail; the tile says why.
        result = {};
        result.unreadable = unreadablePhotoReason(item.url, false);
    }
    // An empty picture from openPhotograph makes setImage return without an image and without
    // throwing, so the reason is filled in here.
    if (result.image.isNull() && result.unreadable.empty())
        result.unreadable = unreadablePhotoReason(item.url, false);
    return result;
}

} // namespace orvel
