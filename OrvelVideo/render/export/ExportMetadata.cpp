/*
 * Gathers the metadata of an exported picture and encodes it as an Exif block, an XMP packet and
 * an IPTC resource block. exportMetadata filters the source's entries and keeps them apart from
 * the export's own, so that the encoders can let the export's values win and give up source
 * entries first when space is short. exifBlock and xmpPacket take a byte limit and retry with less
 * content until the result fits or nothing more can be dropped. Entries that Exiv2 cannot rebuild
 * are skipped one by one instead of failing the export.
 */
#include "OrvelVideo/render/export/ExportMetadata.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/Utf8.h"
#include "OrvelVideo/render/sources/MetadataReader.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

namespace orvel {
namespace {

// IFD0 tags that describe how the source stored its pixels, or that carry
// other blocks (profile, XMP, IPTC, Photoshop resources) the export writes
// itself: copied into another file they would misdescribe it.
const std::set<std::string_view>& storageTags()
{
    // The views point at string literals, which live as long as the program, so the set can hold
    // them without copies.
    static const std::set<std::string_view> tags{"NewSubfileType",
                                                 "SubfileType",
                                                 "ImageWidth",
                                                 "ImageLength",
                                                 "BitsPerSample",
                                                 "Compression",
                                                 "PhotometricInterpretation",
                                                 "FillOrder",
                                                 "StripOffsets",
                                                 "Orientation",
                                                 "SamplesPerPixel",
                                                 "RowsPerStrip",
                                                 "StripByteCounts",
                                                 "PlanarConfiguration",
                                                 "TransferFunction",
                                                 "Predictor",
                                                 "WhitePoint",
                                                 "PrimaryChromaticities",
                                                 "ColorMap",
                                                 "TileWidth",
                                                 "TileLength",
                                                 "TileOffsets",
                                                 "TileByteCounts",
                                                 "ExtraSamples",
                                                 "SampleFormat",
                                                 "JPEGTables",
                                                 "JPEGInterchangeFormat",
                                                 "JPEGInterchangeFormatLength",
                                                 "YCbCrCoefficients",
                                                 "YCbCrSubSampling",
                                                 "YCbCrPositioning",
                                                 "ReferenceBlackWhite",
                                                 "XMLPacket",
                                                 "IPTCNAA",
                                                 "ImageResources",
                                                 "InterColorProfile"};
    return tags;
}

// Exif tags the export sets from the written picture.
const std::set<std::string_view>& ownPhotoTags()
{
    // exportMetadata puts these three into ownExif, so the source's values, which describe another
    // picture, are not copied.
    static const std::set<std::string_view> tags{"PixelXDimension", "PixelYDimension", "ColorSpace"};
    return tags;
}

// The stored entry as Exiv2 writes it; null when the text does not read as
// a value of its type.
std::unique_ptr<Exiv2::Value> storedValue(Exiv2::TypeId type, const std::string& text)
{
    // These two mark the absence of a usable type, as when a type name is unknown to Exiv2, so no
    // value is created for them.
    if (type == Exiv2::invalidTypeId || type == Exiv2::lastTypeId)
        return nullptr;
    // release() hands the object over from Exiv2's own smart pointer, leaving this unique_ptr as
    // its single owner.
    std::unique_ptr<Exiv2::Value> out(Exiv2::Value::create(type).release());
    if (!out || out->read(text) != 0)
        return nullptr;
    return out;
}

std::unique_ptr<Exiv2::Value> exifValue(const Exiv2::ExifKey& key, const PropertyValue& value)
{
    // Comment tags (UserComment, GPSProcessingMethod, ...) are read back as
    // "charset=... text" and must be rebuilt as comments.
    return storedValue(key.defaultTypeId() == Exiv2::comment ? Exiv2::comment
                                                             : Exiv2::TypeInfo::typeId(value.type),
                       value.text);
}

// Copies a group's entries under "Exif.<ifd>.<name>", except the names in `left`, which stay out.
void addGroup(Exiv2::ExifData& out, const PropertyGroup& group, const std::string& ifd,
              const std::set<std::string_view>& left)
{
    for (const auto& [name, value] : group) {
        if (left.contains(name))
            continue;
        // The try sits inside the loop so that an unknown name costs that one entry and not the
        // rest of the group.
        try {
            const Exiv2::ExifKey key("Exif." + ifd + "." + name);
            // Exiv2 stores its own copy of the value, so `stored` may be freed at the end of this
            // step.
            if (const auto stored = exifValue(key, value))
                out.add(key, stored.get());
        } catch (const std::exception&) {
            // A name Exiv2 does not know cannot be written back; leave it.
        }
    }
}

void addIptc(Exiv2::IptcData& out, const std::multimap<std::string, PropertyValue>& datasets)
{
    // The names come without their record, so both records are tried in turn. The IptcKey
    // constructor throws when a record has no such dataset, which moves the search on. Repeated
    // names, such as several keywords, are separate entries of the multimap and are added one
    // after another.
    for (const auto& [name, value] : datasets)
        for (const char* record : {"Iptc.Application2.", "Iptc.Envelope."}) {
            try {
                const Exiv2::IptcKey key(record + name);
                if (const auto stored = storedValue(Exiv2::TypeInfo::typeId(value.type), value.text))
                    out.add(key, stored.get());
                // The name has been found in this record, so the search ends even if its value
                // could not be read.
                break;
            } catch (const std::exception&) {
                // Not a dataset of this record; try the next.
            }
        }
}

bool isAscii(std::string_view text)
{
    // char may be signed, in which case a byte such as 0xC3 would be negative and pass the
    // comparison without the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isSettingsPrefix(const std::string& prefix)
{
    // Matches the start of the prefix, so a longer prefix beginning with settingsPrefix counts
    // too. The namespace lookup below catches a source that binds the same namespace to a
    // different prefix.
    if (prefix.rfind(settingsPrefix, 0) == 0)
        return true;
    try {
        // Exiv2 registers namespaces it meets with a "/" added; compare without.
        std::string ns = Exiv2::XmpProperties::ns(prefix);
        while (!ns.empty() && ns.back() == '/')
            ns.pop_back();
        return ns == settingsNamespace;
    } catch (const std::exception&) {
        // Exiv2 throws for a prefix it has no namespace for, and such a prefix cannot be bound to
        // the settings namespace.
        return false;
    }
}

// Removes from the source's XMP what must not reach the export: earlier settings, which would
// stand beside the ones buildPacket writes, embedded thumbnails of the source picture, and the
// location unless it is to be kept.
void filterSourceXmp(Exiv2::XmpData& data, bool keepLocation)
{
    for (auto it = data.begin(); it != data.end();) {
        const std::string prefix = it->groupName();
        const std::string name = it->tagName();
        // XMP can hold a second copy of the GPS data, so leaving out the GPSInfo group alone would
        // still give the location away. Names are compared by their beginning, which covers the
        // nested parts of a thumbnail list as well.
        const bool drop = (!keepLocation && prefix == "exif" && name.rfind("GPS", 0) == 0) ||
                          (prefix == "xmp" && name.rfind("Thumbnails", 0) == 0) || isSettingsPrefix(prefix);
        // erase invalidates the iterator and returns the next one, so the loop header must not
        // advance it again.
        it = drop ? data.erase(it) : std::next(it);
    }
}

// Text as XML character data: markup characters escaped, and anything XML
// cannot hold (control characters, ill-formed UTF-8) replaced by U+FFFD.
std::string xmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedCodePoint point = decodeUtf8(text, offset);
        const char32_t c = point.value;
        // A genuine U+FFFD takes three bytes in UTF-8; the same value with length 1 marks a byte
        // that did not decode. The gap between 0xD7FF and 0xE000 leaves out surrogates. For
        // example, "a<b" followed by byte 0x01 becomes "a&lt;b" and U+FFFD.
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD && !(c == 0xFFFD && point.length == 1)) ||
                             (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            out += "\xEF\xBF\xBD";
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.append(text.substr(offset, point.length));
        // Moves on by the bytes consumed, not by one, so a multi-byte character is copied whole
        // and not decoded again from its middle.
        offset += point.length;
    }
    return out;
}

// The rdf:Description elements of an XMP serialisation (empty for none).
std::string descriptions(const std::string& serialised)
{
    // Takes the first opening tag and the last closing tag, so the body spans everything between
    // them.
    const std::size_t open = serialised.find("<rdf:RDF");
    const std::size_t close = serialised.rfind("</rdf:RDF>");
    if (open == std::string::npos || close == std::string::npos)
        return {};
    // The opening tag carries attributes, so the body starts after its '>' and not at a fixed
    // distance from `open`.
    const std::size_t begin = serialised.find('>', open);
    if (begin == std::string::npos || begin > close)
        return {};
    std::string body = serialised.substr(begin + 1, close - begin - 1);
    // buildPacket supplies the line break before what follows, so trailing space is cut here.
    while (!body.empty() && (body.back() == ' ' || body.back() == '\n'))
        body.pop_back();
    return body;
}

// Builds a complete packet from the source's properties, the export's own and the settings
// description. The two flags let xmpPacket ask for smaller versions.
std::string buildPacket(const ExportMetadata& metadata, bool withSource, bool withSettings)
{
    Exiv2::XmpData data;
    // Works on a copy, since xmpPacket may call again with the same metadata.
    if (withSource)
        data = metadata.sourceXmp;
    // Set after the source is copied in, so these replace its values; the orientation agrees with
    // the one in ownExif.
    data["Xmp.tiff.Orientation"] = "1";
    data["Xmp.exif.PixelXDimension"] = std::to_string(metadata.width);
    data["Xmp.exif.PixelYDimension"] = std::to_string(metadata.height);
    if (metadata.software)
        data["Xmp.xmp.CreatorTool"] = *metadata.software;
    std::string serialised;
    // The wrapper is left out because this function writes its own around the merged descriptions.
    // If encoding fails, the cleared text yields no descriptions and the packet still carries the
    // settings.
    if (Exiv2::XmpParser::encode(
            serialised, data, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat) != 0)
        serialised.clear();

    std::string packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
    packet += descriptions(serialised);
    // Exiv2 would declare the namespace with a "/" appended, so this
    // description is written here, declaring it exactly.
    if (metadata.version) {
        packet += "\n  <rdf:Description rdf:about=\"\" xmlns:";
        packet += settingsPrefix;
        packet += "=\"";
        packet += settingsNamespace;
        packet += "\">\n";
        // Values are escaped because they may hold markup: a recipe text "A&B" is written as
        // "A&amp;B". The names are fixed literals and need no escaping.
        const auto property = [&](const char* name, const std::string& value) {
            packet += std::string("   <") + settingsPrefix + ":" + name + ">" + xmlText(value) + "</" +
                      settingsPrefix + ":" + name + ">\n";
        };
        property("Version", *metadata.version);
        // Written even when the recipe names no profile, as an empty element.
        property("FilmProfile", metadata.filmProfile.value_or(""));
        if (withSettings && metadata.settingsJson)
            property("Settings", *metadata.settingsJson);
        packet += "  </rdf:Description>";
    }
    packet += "\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return packet;
}

std::vector<std::uint8_t> encodeExif(const Exiv2::ExifData& entries)
{
    // TiffParser writes every entry as given; ExifParser would silently drop
    // large ones once the block passes 64 KB.
    Exiv2::MemIo io;
    Exiv2::IptcData noIptc;
    Exiv2::XmpData noXmp;
    // With no existing data passed in, Exiv2 builds a new little-endian TIFF structure. The empty
    // IPTC and XMP arguments keep those blocks out of it, as they are encoded separately.
    Exiv2::TiffParser::encode(io, nullptr, 0, Exiv2::littleEndian, entries, noIptc, noXmp);
    const auto size = static_cast<std::size_t>(io.size());
    if (size == 0)
        return {};
    const Exiv2::byte* bytes = io.mmap();
    // The mapped bytes belong to `io`, so they are copied before munmap and before `io` goes out
    // of scope.
    std::vector<std::uint8_t> out(bytes, bytes + size);
    io.munmap();
    return out;
}

} // namespace

ExportMetadata exportMetadata(const ImageProperties& properties, const std::optional<std::string>& xmpPacket,
                              const EditRecipe& recipe, const ExportSettings& settings, std::int64_t width,
                              std::int64_t height)
{
    // Comes before the first use of Exiv2 in this function; exifBlock and xmpPacket do the same,
    // so they do not rely on this call.
    initialiseExiv2();
    ExportMetadata out;
    out.width = width;
    out.height = height;
    // Location needs both switches: preserveLocation alone has no effect when preserveMetadata is
    // off.
    const bool keepLocation = settings.preserveMetadata && settings.preserveLocation;

    if (settings.preserveMetadata) {
        addGroup(out.sourceExif, properties.tiff, "Image", storageTags());
        addGroup(out.sourceExif, properties.exif, "Photo", ownPhotoTags());
        if (keepLocation)
            addGroup(out.sourceExif, properties.gps, "GPSInfo", {});
        addIptc(out.iptc, properties.iptc);
        // Exiv2 returns 0 on success. After a failure the XMP may be partly filled, so it is
        // cleared instead of being exported half read.
        if (xmpPacket && Exiv2::XmpParser::decode(out.sourceXmp, *xmpPacket) == 0)
            filterSourceXmp(out.sourceXmp, keepLocation);
        else
            out.sourceXmp.clear();
    }

    // The casts choose the stored type: 16 bits make an Exif short and 32 bits a long.
    out.ownExif["Exif.Image.Orientation"] = std::uint16_t(1);
    out.ownExif["Exif.Photo.PixelXDimension"] = std::uint32_t(width);
    out.ownExif["Exif.Photo.PixelYDimension"] = std::uint32_t(height);
    // 1 declares sRGB; the other colour spaces share 65535, so the tag alone does not tell them
    // apart.
    out.ownExif["Exif.Photo.ColorSpace"] =
        std::uint16_t(settings.colorSpace == ExportColorSpace::sRGB ? 1 : 65535);
    // A version from the source is kept. Without preserveMetadata sourceExif is empty, so the
    // version is added here.
    if (out.sourceExif.findKey(Exiv2::ExifKey("Exif.Photo.ExifVersion")) == out.sourceExif.end()) {
        Exiv2::DataValue exifVersion(Exiv2::undefined);
        // read takes decimal byte values separated by spaces, here the codes of four ASCII digits.
        exifVersion.read("48 50 51 50"); // "0232"
        out.ownExif.add(Exiv2::ExifKey("Exif.Photo.ExifVersion"), &exifVersion);
    }

    if (settings.processingInfo) {
        out.software = AppIdentity::software();
        // buildPacket writes the settings description only when the version is set, so
        // processingInfo being off leaves that description out entirely.
        out.version = AppIdentity::version();
        out.filmProfile = recipe.option(ToolID::film, "profileID");
        out.ownExif["Exif.Image.Software"] = *out.software;
        try {
            out.settingsJson = nlohmann::json(recipe).dump();
        } catch (const std::exception&) {
            // A recipe that does not encode (a non-finite value, text that is
            // not UTF-8) is simply not recorded.
        }
        if (out.settingsJson) {
            const std::string comment = AppIdentity::displayName() + " settings: " + *out.settingsJson;
            // Exiv2 reads the "charset=" prefix as the comment's encoding and not as part of its
            // text. One non-ASCII character anywhere, such as an accented letter in the recipe,
            // switches the whole comment to Unicode.
            out.userComment = std::string(isAscii(comment) ? "charset=Ascii " : "charset=Unicode ") + comment;
        }
    }
    return out;
}

Exiv2::ExifData exifEntries(const ExportMetadata& metadata)
{
    Exiv2::ExifData out;
    // ExifData::add appends without replacing, so a source entry with the same key must be skipped
    // or the tag would appear twice. If both sides have Software, only the export's is written.
    for (const Exiv2::Exifdatum& datum : metadata.sourceExif)
        if (metadata.ownExif.findKey(Exiv2::ExifKey(datum.key())) == metadata.ownExif.end())
            out.add(datum);
    for (const Exiv2::Exifdatum& datum : metadata.ownExif)
        out.add(datum);
    if (metadata.userComment)
        out["Exif.Photo.UserComment"] = *metadata.userComment;
    return out;
}

// Encodes the merged entries and, while the block is over the limit, drops entries and encodes
// again. The size is measured on the encoded block because the space an entry takes there is not
// just its data.
std::vector<std::uint8_t> exifBlock(const ExportMetadata& metadata, std::size_t limit)
{
    initialiseExiv2();
    Exiv2::ExifData entries = exifEntries(metadata);
    std::vector<std::uint8_t> block = encodeExif(entries);
    if (block.size() <= limit)
        return block;

    // The recipe is also in the XMP, so its Exif copy is the first to go.
    const auto drop = [&](const std::string& key) {
        // The key may already be gone, for instance a source UserComment whose place the recipe's
        // copy took and which was dropped first.
        const auto found = entries.findKey(Exiv2::ExifKey(key));
        if (found != entries.end())
            entries.erase(found);
        block = encodeExif(entries);
    };
    if (metadata.userComment)
        drop("Exif.Photo.UserComment");
    std::vector<std::pair<long, std::string>> bySize;
    // Only source entries that made it into the merge are candidates; orientation, dimensions and
    // the export's other own tags are never dropped here.
    for (const Exiv2::Exifdatum& datum : metadata.sourceExif)
        if (metadata.ownExif.findKey(Exiv2::ExifKey(datum.key())) == metadata.ownExif.end())
            bySize.emplace_back(datum.size(), datum.key());
    // Largest first, so that few entries are lost: sizes 10, 900 and 40 are tried as 900, 40, 10.
    // Equal sizes keep the source's order.
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [size, key] : bySize) {
        // Tested before each drop, so removal stops as soon as the block fits.
        if (block.size() <= limit)
            break;
        drop(key);
    }
    return block;
}

std::string xmpPacket(const ExportMetadata& metadata, std::size_t limit)
{
    initialiseExiv2();
    // The pairs are (withSource, withSettings), richest first: the source's XMP is given up before
    // the settings, and the settings only as the last step.
    constexpr std::pair<bool, bool> attempts[] = {{true, true}, {false, true}, {false, false}};
    for (const auto& [withSource, withSettings] : attempts) {
        std::string packet = buildPacket(metadata, withSource, withSettings);
        if (packet.size() <= limit)
            return packet;
    }
    // Even the smallest packet is over the limit; the empty string tells the caller there is none
    // to write.
    return {};
}

std::vector<std::uint8_t> iptcResourceBlock(const Exiv2::IptcData& iptc)
{
    if (iptc.empty())
        return {};
    // With no existing resources passed in, the result holds just a new Photoshop resource with
    // the IPTC data.
    const Exiv2::DataBuf block = Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc);
    if (block.size_ <= 0)
        return {};
    // The buffer frees its memory when it goes out of scope, so the bytes are copied out.
    return std::vector<std::uint8_t>(block.pData_, block.pData_ + block.size_);
}

} // namespace orvel
