/*
 * Turns the Exif, IPTC and XMP data that Exiv2 finds in a picture into the application's own
 * property groups. The path overload maps the file and hands its bytes to the span overload, which
 * sets up Exiv2, opens an image, reads it and copies the groups out; a bare Exif block skips the
 * image step but shares the same Exif filling. Failures to read or parse come back as an absent
 * result or false, not as exceptions. The state kept between calls is the one-time Exiv2 setup and
 * the lock registered with it.
 */
#include "OrvelVideo/render/sources/MetadataReader.h"

#include "OrvelCore/support/FileRead.h"
#include "OrvelVideo/render/sources/Exiv2Images.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include <exiv2/exiv2.hpp>

namespace orvel {
namespace {

// Tags that point at other IFDs or hold maker-private data: meaningless once
// separated from the file, so they are not kept.
bool skipped(std::uint16_t tag)
{
    switch (tag) {
    case 0x8769: // ExifTag
    case 0x8825: // GPSTag
    case 0xA005: // InteroperabilityTag
    case 0x014A: // SubIFDs
    case 0x927C: // MakerNote
    case 0xC634: // DNGPrivateData
        return true;
    default:
        return false;
    }
}

// Splits IFD0 between two groups: 0xC612 goes to the DNG group, 0x0112 to the TIFF one. 0xC634
// lies in this range too, but skipped() has dropped it before this is asked.
bool isDngTag(std::uint16_t tag)
{
    return tag >= 0xC612 && tag <= 0xCEFF;
}

double component(const Exiv2::Value& value, long i)
{
    switch (value.typeId()) {
    case Exiv2::unsignedRational:
    case Exiv2::signedRational: {
        const Exiv2::Rational r = value.toRational(i);
        // Exif rationals may carry a zero denominator: 0/0 becomes NaN, 5/0 plus infinity and -5/0
        // minus infinity, so the sign survives and no integer is divided by zero.
        if (r.second == 0)
            return r.first == 0 ? std::numeric_limits<double>::quiet_NaN()
                                : std::copysign(std::numeric_limits<double>::infinity(), double(r.first));
        return double(r.first) / double(r.second);
    }
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        return double(value.toFloat(i));
    default:
        return double(value.toLong(i));
    }
}

bool numeric(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedRational:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
    case Exiv2::tiffIfd:
        return true;
    default:
        return false;
    }
}

PropertyValue propertyValue(const Exiv2::Value& value)
{
    PropertyValue out;
    const char* name = Exiv2::TypeInfo::typeName(value.typeId());
    out.type = name ? name : "Undefined";
    out.text = value.toString();
    // Text is kept for every type, numbers just for the numeric ones: a rational 1/200 gives the
    // text "1/200" and the number 0.005, while an ASCII entry leaves the list empty.
    if (numeric(value.typeId()))
        for (long i = 0; i < value.count(); ++i)
            out.numbers.push_back(component(value, i));
    return out;
}

// Entries larger than this (tables of thousands of values) are left out.
constexpr long largestKeptEntry = 65536;

void fillFromExif(const Exiv2::ExifData& exif, ImageProperties& properties)
{
    // A DNG keeps its raw picture either in IFD0 or in a sub-IFD; that IFD is
    // the one whose NewSubfileType says "main image" (0).
    std::string rawGroup;
    for (const char* group : {"Image", "SubImage1", "SubImage2", "SubImage3", "SubImage4"}) {
        auto type = exif.findKey(Exiv2::ExifKey(std::string("Exif.") + group + ".NewSubfileType"));
        // A group without NewSubfileType counts as main only when it is IFD0, so an absent sub-IFD
        // is passed over. If no main group has a DefaultCropSize, rawGroup stays empty and no
        // sub-IFD entry is kept below.
        const bool main = type == exif.end() ? std::string(group) == "Image" : type->toLong() == 0;
        if (main &&
            exif.findKey(Exiv2::ExifKey(std::string("Exif.") + group + ".DefaultCropSize")) != exif.end()) {
            rawGroup = group;
            break;
        }
    }
    // The order of entries does not matter for a DNG tag found both in IFD0 and in a raw sub-IFD:
    // the sub-IFD's value overwrites, IFD0's is stored only while the name is still free.
    for (const Exiv2::Exifdatum& datum : exif) {
        if (skipped(datum.tag()) || datum.size() > largestKeptEntry)
            continue;
        const std::string group = datum.groupName();
        PropertyGroup* target = nullptr;
        // A raw sub-IFD contributes its DNG tags alone, so its other tags do not mix with IFD0's
        // in the TIFF group. Groups that match no branch get no target and are left out.
        if (group == "Image")
            target = isDngTag(datum.tag()) ? &properties.dng : &properties.tiff;
        else if (group == "Photo")
            target = &properties.exif;
        else if (group == "GPSInfo")
            target = &properties.gps;
        else if (group == rawGroup && isDngTag(datum.tag()))
            target = &properties.dng;
        if (!target)
            continue;
        // The raw picture's own DNG tags win over IFD0's.
        if (group == rawGroup || !target->contains(datum.tagName()))
            (*target)[datum.tagName()] = propertyValue(datum.value());
    }
    // Looked up apart from the loop because it fills a field of its own besides the TIFF group.
    // Without a value the field stays as the caller had it.
    auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end() && orientation->count() > 0)
        properties.orientation = int(orientation->toLong());
}

void fillFromIptc(const Exiv2::IptcData& iptc, ImageProperties& properties)
{
    for (const Exiv2::Iptcdatum& datum : iptc)
        if (datum.size() <= largestKeptEntry)
            properties.iptc.emplace(datum.tagName(), propertyValue(datum.value()));
}

} // namespace

void initialiseExiv2()
{
    // The flag and the mutex are static because Exiv2 keeps the mutex's address and uses it after
    // this function has returned. Threads that arrive during the first call wait in call_once
    // until the setup is complete. The mutex is recursive, so a thread that already holds it can
    // lock it again without deadlock.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The toolkit's namespace registry, which parsing and serialising
        // both update, is shared by the whole process: Exiv2 takes this lock
        // around every change of it.
        static std::recursive_mutex registry;
        Exiv2::XmpParser::initialize(
            [](void* data, bool lock) {
                auto* mutex = static_cast<std::recursive_mutex*>(data);
                if (lock)
                    mutex->lock();
                else
                    mutex->unlock();
            },
            &registry);
    });
}

std::unique_ptr<Exiv2::Image> openExiv2Image(std::span<const std::uint8_t> bytes)
{
    // The size is passed to Exiv2 as a long, so a span too large for one is refused before the
    // casts below could change its value.
    if (bytes.empty() || bytes.size() > std::size_t(std::numeric_limits<long>::max()))
        return nullptr;
    const int type = Exiv2::ImageFactory::getType(bytes.data(), long(bytes.size()));
    bool accepted = false;
    // Both sniffers must agree before a parser is used, so bytes recognised here as PNG are not
    // given to Exiv2's JPEG parser. CR2 files begin with the TIFF signature and are therefore
    // accepted under tiff.
    switch (sniffPhotoFormat(bytes)) {
    case PhotoFormat::jpeg:
        accepted = type == Exiv2::ImageType::jpeg;
        break;
    case PhotoFormat::png:
        accepted = type == Exiv2::ImageType::png;
        break;
    case PhotoFormat::tiff:
        accepted = type == Exiv2::ImageType::tiff || type == Exiv2::ImageType::cr2;
        break;
    case PhotoFormat::heif:
        accepted = type == Exiv2::ImageType::bmff;
        break;
    // Input under 16 bytes also lands here, because sniffPhotoFormat calls it unknown. The
    // comparison covers bytes 4 to 11, hence the length test of 12 in front of it.
    case PhotoFormat::unknown:
        // RAW containers with signatures of their own; of the ISO media
        // files only Canon's CR3 (brand "crx ").
        accepted = type == Exiv2::ImageType::crw || type == Exiv2::ImageType::mrw ||
                   type == Exiv2::ImageType::orf || type == Exiv2::ImageType::raf ||
                   type == Exiv2::ImageType::rw2 ||
                   (type == Exiv2::ImageType::bmff && bytes.size() >= 12 &&
                    std::memcmp(bytes.data() + 4, "ftypcrx ", 8) == 0);
        break;
    }
    if (!accepted)
        return nullptr;
    // The image reads from the caller's memory without copying it, so `bytes` must outlive the
    // returned pointer. Opening can throw an Exiv2 error, which the caller has to catch.
    auto image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
    return std::unique_ptr<Exiv2::Image>(image.release());
}

std::optional<FileMetadata> readFileMetadata(const std::filesystem::path& path)
{
    try {
        // The mapping has to stay alive through the whole call below, since the image parses
        // straight from it.
        const MappedFile file = mapRegularFile(path, maxPhotoFileBytes);
        return readFileMetadata({file.data(), file.size()});
    } catch (const FileReadError&) {
        return std::nullopt;
    }
}

std::optional<FileMetadata> readFileMetadata(std::span<const std::uint8_t> bytes)
{
    initialiseExiv2();
    try {
        const auto image = openExiv2Image(bytes);
        if (!image)
            return std::nullopt;
        // The Exif, IPTC and XMP accessors used below have nothing to give until this has run.
        image->readMetadata();
        FileMetadata out;
        fillFromExif(image->exifData(), out.properties);
        fillFromIptc(image->iptcData(), out.properties);
        if (!image->xmpPacket().empty())
            out.xmpPacket = image->xmpPacket();
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool readExifBlock(std::span<const std::uint8_t> block, ImageProperties& properties)
{
    initialiseExiv2();
    try {
        Exiv2::ExifData exif;
        // Decoding goes into a local ExifData, so a block that makes it throw leaves `properties`
        // as it was.
        Exiv2::ExifParser::decode(exif, block.data(), static_cast<std::uint32_t>(block.size()));
        fillFromExif(exif, properties);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace orvel
