#include "OrvelVideo/render/sources/SourceProbe.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelVideo/render/sources/Exiv2Images.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/RawDecoder.h"
#include "OrvelVideo/render/sources/RawDevelopment.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace orvel {

namespace {

// The stored size as the file's header states it, from Exiv2's reader of a
// format the probe recognised.
std::optional<std::pair<std::int64_t, std::int64_t>> headerSize(const MappedFile& file)
{
    initialiseExiv2();
    try {
        const auto image = openExiv2Image({file.data(), file.size()});
        if (!image)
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

void mergeMetadataGroups(ImageProperties& into, const MappedFile& file, bool orientation)
{
    if (auto metadata = readFileMetadata({file.data(), file.size()})) {
        if (orientation)
            into.orientation = metadata->properties.orientation;
        into.tiff = std::move(metadata->properties.tiff);
        into.exif = std::move(metadata->properties.exif);
        into.dng = std::move(metadata->properties.dng);
    }
}

// Whether the first bytes are the signature of a format the application
// does not read as a photograph: movies and sound, other pictures,
// documents and archives.
bool otherFormat(std::span<const std::uint8_t> head)
{
    const auto starts = [&](std::size_t at, std::string_view signature) {
        return head.size() >= at + signature.size() &&
               std::memcmp(head.data() + at, signature.data(), signature.size()) == 0;
    };
    for (std::string_view atom : {"ftyp", "moov", "mdat", "free", "wide", "skip", "pnot", "uuid"})
        if (starts(4, atom))
            return true; // ISO media and QuickTime (HEIF is recognised before this)
    for (std::string_view signature : {std::string_view("GIF8"), std::string_view("BM"), std::string_view("RIFF"),
                                       std::string_view("8BPS"), std::string_view("%PDF"), std::string_view("%!PS"),
                                       std::string_view("\xC5\xD0\xD3\xC6"), std::string_view("PK\x03\x04"),
                                       std::string_view("\x1A\x45\xDF\xA3"), std::string_view("OggS"),
                                       std::string_view("fLaC"), std::string_view("ID3"),
                                       std::string_view("\0\0\0\x0CjP  ", 8), std::string_view("\xFF\x4F\xFF\x51"),
                                       std::string_view("<?xpacket"), std::string_view("<x:xmpmeta")})
        if (starts(0, signature))
            return true;
    return head.size() > 188 && head[0] == 0x47 && head[188] == 0x47; // an MPEG transport stream
}

// A file whose first bytes name no format the application reads: damaged
// when its name says it is one of them and its bytes are of no other known
// format either (a photograph cut short or overwritten, say), else
// unsupported (a movie, a GIF or anything else, however it is named).
PhotoOpenFailure unrecognised(const std::filesystem::path& url, std::span<const std::uint8_t> head)
{
    if (otherFormat(head))
        return PhotoOpenFailure::unsupported;
    static const std::set<std::string> named = {"jpg", "jpeg", "png", "tif", "tiff", "heic", "heif", "hif"};
    std::string extension = url.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return named.contains(extension) || RawDevelopment::isRaw(url) ? PhotoOpenFailure::damaged
                                                                   : PhotoOpenFailure::unsupported;
}

// A declared size beyond the limits is a picture too large for the
// application; no size at all is a broken header.
void checkProbedSize(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1)
        throw PhotoOpenError(PhotoOpenFailure::damaged);
    try {
        checkDeclaredSize(width, height);
    } catch (const RenderError&) {
        throw PhotoOpenError(PhotoOpenFailure::unsupported);
    }
}

SourceProbe probe(const std::filesystem::path& url, const MappedFile& file)
{
    SourceProbe probe;
    const PhotoFormat format = sniffPhotoFormat(std::span<const std::uint8_t>(file.data(), file.size()));
    std::optional<RawCamera> camera;
    if (format == PhotoFormat::unknown || format == PhotoFormat::tiff)
        camera = inspectRaw(url);
    if (!camera && format == PhotoFormat::unknown)
        throw PhotoOpenError(unrecognised(url, {file.data(), std::min<std::size_t>(file.size(), 512)}));
    probe.isRaw = RawDevelopment::isRaw(url);

    ImageProperties properties;
    if (camera) {
        probe.width = camera->width;
        probe.height = camera->height;
        properties = camera->properties;
        mergeMetadataGroups(properties, file, false);
    } else {
        const auto size = format == PhotoFormat::heif ? std::nullopt : headerSize(file);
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
        checkProbedSize(size->first, size->second);
        properties.pixelWidth = size->first;
        properties.pixelHeight = size->second;
        mergeMetadataGroups(properties, file, true);
        const int orientation = properties.orientation.value_or(1);
        const bool turned = orientation >= 5 && orientation <= 8;
        probe.width = turned ? size->second : size->first;
        probe.height = turned ? size->first : size->second;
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

} // namespace

SourceProbe SourceProbe::read(const std::filesystem::path& url)
{
    // Only regular files are probed: a FIFO or device would block or never
    // end. The file stays mapped, so every reader below sees the same bytes.
    std::optional<MappedFile> file;
    try {
        openRegularFile(url);
        file.emplace(mapRegularFile(url, maxPhotoFileBytes));
    } catch (const FileReadError&) {
        std::error_code error;
        // An empty regular file: nothing of a photograph is there.
        if (std::filesystem::is_regular_file(url, error) && std::filesystem::file_size(url, error) == 0 && !error)
            throw PhotoOpenError(unrecognised(url, {}));
        throw PhotoOpenError(PhotoOpenFailure::unreadable);
    }
    try {
        return probe(url, *file);
    } catch (const PhotoOpenError&) {
        throw;
    } catch (const RenderError&) {
        // The format is known (by signature or to LibRaw) but its content
        // cannot be read.
        throw PhotoOpenError(PhotoOpenFailure::damaged);
    }
}

PhotoOpenFailure SourceProbe::failureOf(const std::filesystem::path& url)
{
    try {
        read(url);
    } catch (const PhotoOpenError& error) {
        return error.failure();
    } catch (const std::exception&) {
    }
    return PhotoOpenFailure::damaged;
}

} // namespace orvel
