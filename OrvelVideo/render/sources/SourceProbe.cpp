#include "OrvelVideo/render/sources/SourceProbe.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/RawDecoder.h"
#include "OrvelVideo/render/sources/RawDevelopment.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <exiv2/exiv2.hpp>

#include <optional>
#include <utility>

namespace orvel {

namespace {

// Only regular files are probed: a FIFO or device would block or never end.
bool isRegularFile(const std::filesystem::path& path)
{
    try {
        openRegularFile(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The stored size as the file's header states it.
std::optional<std::pair<std::int64_t, std::int64_t>> headerSize(const std::filesystem::path& path)
{
    initialiseExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        const auto width = std::int64_t(image->pixelWidth());
        const auto height = std::int64_t(image->pixelHeight());
        if (width < 1 || height < 1)
            return std::nullopt;
        return std::pair{width, height};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void mergeMetadataGroups(ImageProperties& into, const std::filesystem::path& path, bool orientation)
{
    if (auto metadata = readFileMetadata(path)) {
        if (orientation)
            into.orientation = metadata->properties.orientation;
        into.tiff = std::move(metadata->properties.tiff);
        into.exif = std::move(metadata->properties.exif);
        into.dng = std::move(metadata->properties.dng);
    }
}

} // namespace

SourceProbe SourceProbe::read(const std::filesystem::path& url)
{
    if (!isRegularFile(url))
        throw RenderError(cannotOpenPhotographMessage);
    SourceProbe probe;
    probe.isRaw = RawDevelopment::isRaw(url);

    const PhotoFormat format = sniffPhotoFormat(url);
    std::optional<RawCamera> camera;
    if (format == PhotoFormat::unknown || format == PhotoFormat::tiff)
        camera = inspectRaw(url);
    ImageProperties properties;
    if (camera) {
        probe.width = camera->width;
        probe.height = camera->height;
        properties = camera->properties;
        mergeMetadataGroups(properties, url, false);
    } else if (format != PhotoFormat::unknown) {
        const auto size = format == PhotoFormat::heif ? std::nullopt : headerSize(url);
        if (!size) {
            // No header states the size where Exiv2 looks (HEIF keeps it in
            // its item properties): open the picture the ordinary way.
            const RenderSource source = RenderSource::open(url);
            probe.width = source.width;
            probe.height = source.height;
            probe.rawDefaults = source.rawDefaults;
            probe.rawCapabilities = source.rawCapabilities;
            probe.cameraCrop = source.cameraCrop;
            return probe;
        }
        checkDeclaredSize(size->first, size->second);
        properties.pixelWidth = size->first;
        properties.pixelHeight = size->second;
        mergeMetadataGroups(properties, url, true);
        const int orientation = properties.orientation.value_or(1);
        const bool turned = orientation >= 5 && orientation <= 8;
        probe.width = turned ? size->second : size->first;
        probe.height = turned ? size->first : size->second;
    } else {
        throw RenderError(cannotOpenPhotographMessage);
    }

    if (probe.isRaw) {
        RawMetadata raw = RawDevelopment::metadata(url);
        probe.rawDefaults = std::move(raw.defaults);
        probe.rawCapabilities = std::move(raw.capabilities);
    }
    probe.cameraCrop =
        CameraCropMetadata::read(properties, SizeD{double(probe.width), double(probe.height)}, probe.isRaw);
    return probe;
}

} // namespace orvel
