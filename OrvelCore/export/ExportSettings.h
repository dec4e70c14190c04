#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// The file type of exported photographs.
enum class ExportFormat { jpeg, tiff, png };

// The colour space exported pixels are written in; the file carries its ICC
// profile.
enum class ExportColorSpace { sRGB, displayP3, adobeRGB };

inline constexpr std::array<ExportFormat, 3> allExportFormats{ExportFormat::jpeg, ExportFormat::tiff,
                                                              ExportFormat::png};
inline constexpr std::array<ExportColorSpace, 3> allExportColorSpaces{
    ExportColorSpace::sRGB, ExportColorSpace::displayP3, ExportColorSpace::adobeRGB};

// The stored and listed names: "JPEG", "TIFF", "PNG"; "sRGB", "Display P3",
// "Adobe RGB (1998)". They double as the choices' identifiers.
std::string_view rawValue(ExportFormat format);
std::string_view rawValue(ExportColorSpace space);
std::optional<ExportFormat> exportFormatFromRawValue(std::string_view text);
std::optional<ExportColorSpace> exportColorSpaceFromRawValue(std::string_view text);

// The extension of exported and temporary files: "jpg", "tiff", "png".
std::string_view fileExtension(ExportFormat format);

// The file of the space's ICC profile in the "ICC" resource folder.
std::string_view iccProfileFileName(ExportColorSpace space);

// How photographs are exported: edited in the export panel, kept between
// runs and applied to every photograph of a batch.
struct ExportSettings {
    ExportFormat format = ExportFormat::tiff;
    // 8 or 16 bits per channel; JPEG files always get 8.
    std::int64_t bitDepth = 16;
    // Percent, 1...100; JPEG only.
    double jpegQuality = 100.0;
    ExportColorSpace colorSpace = ExportColorSpace::sRGB;
    // Scale so the longer side becomes longEdge pixels.
    bool resize = false;
    std::int64_t longEdge = 3000;
    // With resize on, also enlarge photographs smaller than longEdge.
    bool allowUpscale = false;
    // Luminance sharpening after resizing, 0...2; 0 is off.
    double sharpen = 0.0;
    // Carry the source's metadata (Exif, IPTC, XMP) into the file.
    bool preserveMetadata = true;
    // Keep the GPS location; only together with preserveMetadata.
    bool preserveLocation = true;
    // Write the software name, the recipe and the film profile into each
    // file, and the batch report at the end of a run.
    bool processingInfo = true;
    // Appended to the source's base name to name the output file.
    std::string suffix;

    bool operator==(const ExportSettings&) const = default;

    // Throws RenderError "Invalid export settings" unless jpegQuality and
    // sharpen are finite, bitDepth is 8 or 16, jpegQuality lies in 1...100,
    // sharpen in 0...2, longEdge in 64...16384, and the suffix holds no "/"
    // nor ":" and at most 80 user-perceived characters. Every rule holds
    // whatever the format and whether resizing is on. A suffix that is not
    // UTF-8 or holds a control character is refused too: it would become part
    // of a file name (NUL would cut it short).
    void validate() const;
};

// The JSON form (keys equal to the field names). Reading needs all twelve
// keys with values of the right type and known format and colour-space
// names; it does not validate. Other keys are ignored. Writing refuses a
// non-finite number (JsonEncodeError).
void to_json(nlohmann::json& json, const ExportSettings& settings);
void from_json(const nlohmann::json& json, ExportSettings& settings);

} // namespace orvel
