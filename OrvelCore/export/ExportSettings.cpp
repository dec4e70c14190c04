/*
 * Converts export settings to and from JSON, checks their ranges, and maps formats and colour
 * spaces to names, extensions and profile files. Two constant tables hold those strings: enum
 * values index them directly, while stored names are found by a scan. Reading checks value types
 * and known names but not ranges, so settings that come from JSON still need validate() before
 * their numbers and suffix can be relied on.
 */
#include "OrvelCore/export/ExportSettings.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Graphemes.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/support/Utf8.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace orvel {

namespace {

namespace jf = jsonfields;
using nlohmann::json;

struct FormatName {
    ExportFormat format;
    std::string_view raw;
    std::string_view extension;
};
// Rows must stand in the enum's order, because entry() uses the enum value as the index:
// ExportFormat::tiff is 1 and picks the "TIFF" row. A new format needs its row at the same
// position.
constexpr FormatName formatNames[] = {
    {ExportFormat::jpeg, "JPEG", "jpg"},
    {ExportFormat::tiff, "TIFF", "tiff"},
    {ExportFormat::png, "PNG", "png"},
};

struct SpaceName {
    ExportColorSpace space;
    std::string_view raw;
    std::string_view profileFile;
};
// Indexed by enum value like formatNames, so the same ordering rule applies: adobeRGB is 2 and
// picks the third row.
constexpr SpaceName spaceNames[] = {
    {ExportColorSpace::sRGB, "sRGB", "sRGB Profile.icc"},
    {ExportColorSpace::displayP3, "Display P3", "Display P3.icc"},
    {ExportColorSpace::adobeRGB, "Adobe RGB (1998)", "AdobeRGB1998.icc"},
};

const FormatName& entry(ExportFormat format)
{
    return formatNames[static_cast<int>(format)];
}

const SpaceName& entry(ExportColorSpace space)
{
    return spaceNames[static_cast<int>(space)];
}

constexpr const char* invalidSettings = "Invalid export settings";

// C0 controls, DEL and the C1 controls.
bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The UTF-8 check comes first so that the decoding loop and the character count work on
// well-formed text only. An empty suffix passes.
void validateSuffix(std::string_view suffix)
{
    if (!isValidUtf8(suffix))
        throw RenderError(std::string(invalidSettings) + ": the file name suffix is not valid text");
    for (std::size_t offset = 0; offset < suffix.size();) {
        // Whole code points are tested, not bytes: U+0085 is stored as C2 85 and counts as a
        // control, while the 85 byte inside another character does not.
        const DecodedCodePoint point = decodeUtf8(suffix, offset);
        if (isControl(point.value))
            throw RenderError(std::string(invalidSettings) +
                              ": the file name suffix cannot contain control characters");
        offset += point.length;
    }
    if (suffix.find_first_of("/:") != std::string_view::npos || graphemeCount(suffix) > 80)
        throw RenderError(invalidSettings);
}

} // namespace

std::string_view rawValue(ExportFormat format)
{
    return entry(format).raw;
}

std::string_view rawValue(ExportColorSpace space)
{
    return entry(space).raw;
}

// The match is exact and case-sensitive: "JPEG" is found, "jpeg" and "jpg" give nullopt.
std::optional<ExportFormat> exportFormatFromRawValue(std::string_view text)
{
    for (const FormatName& name : formatNames)
        if (name.raw == text)
            return name.format;
    return std::nullopt;
}

std::optional<ExportColorSpace> exportColorSpaceFromRawValue(std::string_view text)
{
    for (const SpaceName& name : spaceNames)
        if (name.raw == text)
            return name.space;
    return std::nullopt;
}

std::string_view fileExtension(ExportFormat format)
{
    return entry(format).extension;
}

std::string_view iccProfileFileName(ExportColorSpace space)
{
    return entry(space).profileFile;
}

void ExportSettings::validate() const
{
    // Both ends of a range are allowed: longEdge 64 and 16384 pass, 63 fails. The numbers are
    // checked before the suffix, so a bad number hides a bad suffix in the error.
    const bool valid = std::isfinite(jpegQuality) && std::isfinite(sharpen) &&
                       (bitDepth == 8 || bitDepth == 16) && jpegQuality >= 1 && jpegQuality <= 100 &&
                       sharpen >= 0 && sharpen <= 2 && longEdge >= 64 && longEdge <= 16384;
    if (!valid)
        throw RenderError(invalidSettings);
    validateSuffix(suffix);
}

void to_json(json& out, const ExportSettings& settings)
{
    // The object is built in full before it is assigned, so a refused non-finite number leaves out
    // as it was.
    out = json{
        {"format", rawValue(settings.format)},
        {"bitDepth", settings.bitDepth},
        {"jpegQuality", jf::finiteNumber(settings.jpegQuality, "jpegQuality")},
        {"colorSpace", rawValue(settings.colorSpace)},
        {"resize", settings.resize},
        {"longEdge", settings.longEdge},
        {"allowUpscale", settings.allowUpscale},
        {"sharpen", jf::finiteNumber(settings.sharpen, "sharpen")},
        {"preserveMetadata", settings.preserveMetadata},
        {"preserveLocation", settings.preserveLocation},
        {"processingInfo", settings.processingInfo},
        {"suffix", settings.suffix},
    };
}

void from_json(const json& in, ExportSettings& settings)
{
    const auto field = [&](std::string_view key) -> const json& { return jf::member(in, key, ""); };
    // Filled apart from the caller's object and moved over at the very end; a missing key or bad
    // value throws midway and leaves settings untouched.
    ExportSettings read;

    const std::string format = jf::string(field("format"), "format");
    const auto knownFormat = exportFormatFromRawValue(format);
    if (!knownFormat)
        throw JsonDecodeError("\"" + format + "\" is not an export format");
    read.format = *knownFormat;
    read.bitDepth = jf::integer(field("bitDepth"), "bitDepth");
    read.jpegQuality = jf::number(field("jpegQuality"), "jpegQuality");
    const std::string space = jf::string(field("colorSpace"), "colorSpace");
    const auto knownSpace = exportColorSpaceFromRawValue(space);
    if (!knownSpace)
        throw JsonDecodeError("\"" + space + "\" is not an export colour space");
    read.colorSpace = *knownSpace;
    read.resize = jf::boolean(field("resize"), "resize");
    read.longEdge = jf::integer(field("longEdge"), "longEdge");
    read.allowUpscale = jf::boolean(field("allowUpscale"), "allowUpscale");
    read.sharpen = jf::number(field("sharpen"), "sharpen");
    read.preserveMetadata = jf::boolean(field("preserveMetadata"), "preserveMetadata");
    read.preserveLocation = jf::boolean(field("preserveLocation"), "preserveLocation");
    read.processingInfo = jf::boolean(field("processingInfo"), "processingInfo");
    read.suffix = jf::string(field("suffix"), "suffix");
    settings = std::move(read);
}

} // namespace orvel
