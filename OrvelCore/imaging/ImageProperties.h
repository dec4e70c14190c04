#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

// One metadata entry as the file stores it. The type and text are enough for
// a metadata writer to restore the entry exactly; the numbers are what readers
// of the value use.
struct PropertyValue {
    // Storage type as the TIFF/Exif vocabulary names it: "Byte", "Ascii",
    // "Short", "Long", "Rational", "SByte", "Undefined", "SShort", "SLong",
    // "SRational", "Float", "Double"; "String" for IPTC text.
    std::string type;
    // The value written as text: components separated by single spaces,
    // rationals as "numerator/denominator", text values as they are.
    std::string text;
    // The numeric components in order (rationals divided out, so 1/0 is
    // infinite); empty for text values.
    std::vector<double> numbers;

    // The value as one number: its first numeric component, or else its whole
    // text read as a decimal number. Absent for anything else.
    std::optional<double> number() const;
    // The first two numeric components, when there are two and both are finite.
    std::optional<std::array<double, 2>> pair() const;

    bool operator==(const PropertyValue&) const = default;
};

// Entries of one metadata group, keyed by tag name as the Exif and DNG
// standards spell it ("PixelXDimension", "DefaultCropSize", "Orientation").
using PropertyGroup = std::map<std::string, PropertyValue>;

// What a photograph file says about itself: its sample format, colour profile
// and orientation, and its metadata groups. Every field is optional because a
// file may state nothing; a default-constructed value is "no properties".
struct ImageProperties {
    // The stored picture's size in pixels, before the orientation is applied
    // (for a RAW file the developed sensor area).
    std::optional<std::int64_t> pixelWidth;
    std::optional<std::int64_t> pixelHeight;
    // Bits per sample of the stored pixels (8, 16, 32, ...).
    std::optional<int> depth;
    // Samples are floating point (float TIFF, and every decoded video frame).
    bool isFloat = false;
    bool hasAlpha = false;
    // "RGB", "Gray", "CMYK" or "Lab" when the file says.
    std::optional<std::string> colorModel;
    // The description of the embedded ICC profile.
    std::optional<std::string> profileName;
    // EXIF orientation 1...8, when the file states one.
    std::optional<int> orientation;

    // The groups: TIFF = the main image's IFD tags (Make, Model, Software, ...),
    // exif = the Exif sub-IFD, gps = the GPS IFD, dng = the DNG tags,
    // including DefaultCropOrigin and DefaultCropSize of the main raw image
    // where present.
    PropertyGroup tiff;
    PropertyGroup exif;
    PropertyGroup gps;
    PropertyGroup dng;
    // IPTC datasets keyed by name; a repeatable dataset (Keywords) appears
    // once per value, in file order.
    std::multimap<std::string, PropertyValue> iptc;

    bool operator==(const ImageProperties&) const = default;
};

} // namespace orvel
