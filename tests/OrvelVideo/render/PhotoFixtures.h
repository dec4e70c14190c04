#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvel::test {

// Small photographs written with the codec libraries at test time.

// Sample value of channel c (0 red, 1 green, 2 blue, 3 alpha) at (x, y), 0...1.
using Pattern = std::function<float(int x, int y, int c)>;

// A picture whose every pixel is distinct: red rises along x, green along y,
// blue is their mix, alpha is opaque.
Pattern gradientPattern(int width, int height);

struct FixtureOptions {
    int channels = 3;                // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (or CMYK for JPEG)
    int bits = 8;                    // 8, 16, or 32 (float, TIFF only)
    std::vector<std::uint8_t> icc{}; // embedded profile
    int orientation = 0;             // EXIF orientation to state (0: none)
    bool tiled = false;              // TIFF only
    bool palette = false;            // TIFF only: 8-bit indices into a grey ramp
    bool jpegCompressed = false;     // TIFF only: JPEG-compressed YCbCr
    bool cmyk = false;               // JPEG and TIFF: write four ink channels
};

void writeJpeg(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
               const FixtureOptions& options = {});
void writePng(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
              const FixtureOptions& options = {});
void writeTiff(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
               const FixtureOptions& options = {});
void writeHeic(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
               const FixtureOptions& options = {});

// A CMYK JPEG whose pattern gives ink amounts, 0 none to 1 full (channels 0
// to 3: cyan, magenta, yellow, black). Stored inverted under Adobe's marker
// as Adobe's applications write them, or as plain ink amounts without the
// marker; coded as YCCK on request (always under the marker).
struct CmykJpegOptions {
    bool adobe = true;
    bool ycck = false;
    std::vector<std::uint8_t> icc{};
};
void writeCmykJpeg(const std::filesystem::path& path, int width, int height, const Pattern& ink,
                   const CmykJpegOptions& options = {});

// A CMYK printer profile (version 2, Lab tables sampled on a 9-point grid)
// that turns ink amounts into the sRGB-encoded colour `toRgb` gives.
using InkToRgb = std::function<std::array<float, 3>(const std::array<float, 4>& ink)>;
std::vector<std::uint8_t> cmykProfile(const InkToRgb& toRgb);

// Adds Exif entries with Exiv2 (key = value text, e.g. "Exif.Image.Orientation" = "6").
void setExif(const std::filesystem::path& path,
             const std::vector<std::pair<std::string, std::string>>& entries);

// A minimal DNG: one RGGB Bayer plane of 16-bit samples that would develop
// into `pattern` under daylight, with a colour matrix, as-shot neutral and
// default crop.
struct DngOptions {
    std::array<double, 3> asShotNeutral{0.5, 1.0, 0.7};
    std::array<std::uint32_t, 2> defaultCropOrigin{2, 2};
    std::array<std::uint32_t, 2> defaultCropSize{0, 0}; // 0: the full size less the origin twice
    int orientation = 1;
    // The sensor area holding picture: top, left, bottom, right (all 0: the
    // whole sensor).
    std::array<std::uint32_t, 4> activeArea{0, 0, 0, 0};
    // An embedded preview of this size (none when 0), 8-bit RGB, stored in a
    // second directory.
    int previewWidth = 0;
    int previewHeight = 0;
    Pattern previewPattern{};
    // The header states the sensor data to start so late that it runs past
    // the end of the file.
    bool stripPastEnd = false;
};
void writeDng(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
              const DngOptions& options = {});

// Rewrites the entry for `tag` in a little-endian TIFF's first directory in
// place as one LONG of `value` (ImageWidth, StripOffsets...), leaving the
// rest of the file as it is.
void setTiffEntry(std::string& bytes, std::uint16_t tag, std::uint32_t value);

// The message of what the action throws, or "no error".
std::string failureMessage(const std::function<void()>& action);

// Six colour patches of the synthetic scenes (skin, sky, foliage, flower),
// as sRGB-encoded values.
inline constexpr std::array<std::array<float, 3>, 6> colourPatches = {{{0.45f, 0.32f, 0.26f},
                                                                       {0.76f, 0.59f, 0.50f},
                                                                       {0.36f, 0.48f, 0.61f},
                                                                       {0.35f, 0.42f, 0.25f},
                                                                       {0.51f, 0.50f, 0.69f},
                                                                       {0.39f, 0.74f, 0.67f}}};

} // namespace orvel::test
