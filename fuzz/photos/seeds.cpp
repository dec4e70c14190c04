// Writes the seed corpus of the photograph and metadata fuzz targets: small
// pictures of each kind made with the codec libraries, a few with Exif, ICC
// profiles and embedded previews.

#include "OrvelVideo/render/color/ColorSpaces.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using namespace orvel;

namespace {

// Copies one fixture into each target's folder under its own file name. Without
// overwrite_existing, copy_file would throw when the program runs again over an existing corpus.
void copyInto(const fs::path& root, std::initializer_list<const char*> targets, const fs::path& file)
{
    for (const char* target : targets) {
        fs::create_directories(root / target);
        fs::copy_file(file, root / target / file.filename(), fs::copy_options::overwrite_existing);
    }
}

// Creates no folder, unlike copyInto: the caller must have made it, since the stream would
// otherwise fail without throwing.
void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_photos_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    test::TempDir scratch;
    const auto pattern = test::gradientPattern(16, 12);
    // These profile bytes are embedded in the JPEG, PNG and TIFF fixtures below and also written
    // out as a seed of their own.
    const auto icc = profileBytes(createProfile(adobeRgbColorSpace).get());
    const auto& s = scratch;

    test::writeJpeg(s / "rgb.jpg", 16, 12, pattern, {.icc = icc, .orientation = 6});
    test::writeJpeg(s / "gray.jpg", 16, 12, pattern, {.channels = 1});
    // Adds the tags to the JPEG already on disk, so it has to come after writeJpeg and before the
    // copies are taken. The pixel dimensions match the 16 × 12 picture.
    test::setExif(s / "rgb.jpg", {{"Exif.Image.Make", "Orvel"},
                                  {"Exif.Photo.PixelXDimension", "16"},
                                  {"Exif.Photo.PixelYDimension", "12"}});
    copyInto(root,
             {"fuzz_photo_jpeg", "fuzz_photo_sniff", "fuzz_photo_metadata", "fuzz_embedded_preview",
              "fuzz_source_probe"},
             s / "rgb.jpg");
    copyInto(root, {"fuzz_photo_jpeg"}, s / "gray.jpg");

    test::writePng(s / "rgba16.png", 16, 12, pattern, {.channels = 4, .bits = 16, .icc = icc});
    test::writePng(s / "gray.png", 16, 12, pattern, {.channels = 1});
    copyInto(root, {"fuzz_photo_png", "fuzz_photo_sniff", "fuzz_source_probe"}, s / "rgba16.png");
    copyInto(root, {"fuzz_photo_png", "fuzz_photo_metadata"}, s / "gray.png");

    // The four TIFFs differ in how samples are stored: 32-bit with four channels, 16-bit tiles
    // with a profile, palette indices, and JPEG compression.
    test::writeTiff(s / "float.tif", 16, 12, pattern, {.channels = 4, .bits = 32});
    test::writeTiff(s / "tiled.tif", 16, 12, pattern, {.bits = 16, .icc = icc, .tiled = true});
    test::writeTiff(s / "palette.tif", 16, 12, pattern, {.channels = 1, .palette = true});
    test::writeTiff(s / "ycbcr.tif", 16, 12, pattern, {.jpegCompressed = true});
    copyInto(root, {"fuzz_photo_tiff", "fuzz_photo_sniff"}, s / "tiled.tif");
    copyInto(root, {"fuzz_photo_tiff"}, s / "float.tif");
    copyInto(root, {"fuzz_photo_tiff"}, s / "palette.tif");
    copyInto(root, {"fuzz_photo_tiff", "fuzz_photo_metadata"}, s / "ycbcr.tif");

    test::writeHeic(s / "picture.heic", 16, 12, pattern, {});
    copyInto(root, {"fuzz_photo_heif", "fuzz_photo_sniff", "fuzz_source_probe"}, s / "picture.heic");

    test::DngOptions cropped;
    // The crop leaves a border of 2 pixels on every side: 2 + 12 = 14 of 16 across and 2 + 8 = 10
    // of 12 down.
    cropped.defaultCropOrigin = {2, 2};
    cropped.defaultCropSize = {12, 8};
    test::writeDng(s / "cropped.dng", 16, 12, pattern, cropped);
    // The preview is half the picture's size, and its pattern is generated at 8 × 6 to match the
    // declared preview dimensions.
    test::DngOptions preview;
    preview.previewWidth = 8;
    preview.previewHeight = 6;
    preview.previewPattern = test::gradientPattern(8, 6);
    preview.orientation = 8;
    test::writeDng(s / "preview.dng", 16, 12, pattern, preview);
    copyInto(root, {"fuzz_photo_raw", "fuzz_camera_crop", "fuzz_photo_metadata"}, s / "cropped.dng");
    copyInto(root, {"fuzz_photo_raw", "fuzz_embedded_preview", "fuzz_camera_crop"}, s / "preview.dng");
    // LibRaw takes no sensor below 22 pixels a side: these it reads and
    // develops, so mutations of them reach its decoders and ours.
    const auto sensor = test::gradientPattern(64, 48);
    // The crop keeps a border of 4 on every side: 4 + 56 = 60 of 64 and 4 + 40 = 44 of 48.
    test::writeDng(s / "sensor.dng", 64, 48, sensor, {.defaultCropOrigin = {4, 4}, .defaultCropSize = {56, 40}});
    // A DNG active area is given as top, left, bottom, right, so {2, 2, 46, 62} trims 2 pixels
    // from each edge of the 64 × 48 sensor.
    test::writeDng(s / "sensor-turned.dng", 64, 48, sensor,
                   {.asShotNeutral = {0.4, 1.0, 0.9}, .orientation = 6, .activeArea = {2, 2, 46, 62}});
    // The preview is 4:3 while the sensor is 3:2, so the two cannot be mistaken for scaled copies
    // of one another.
    test::writeDng(s / "sensor-preview.dng", 48, 32, test::gradientPattern(48, 32),
                   {.previewWidth = 32, .previewHeight = 24, .previewPattern = test::gradientPattern(32, 24)});
    // The probe target names its file by the lowest bit of the first byte. A DNG starts with the
    // TIFF mark I (0x49) or M (0x4D), both odd, so this seed is probed as input.dng.
    copyInto(root, {"fuzz_photo_raw", "fuzz_camera_crop", "fuzz_photo_metadata", "fuzz_source_probe"},
             s / "sensor.dng");
    copyInto(root, {"fuzz_photo_raw", "fuzz_camera_crop"}, s / "sensor-turned.dng");
    copyInto(root, {"fuzz_photo_raw", "fuzz_embedded_preview"}, s / "sensor-preview.dng");

    // Needed before the writeBytes calls below, which do not create it.
    fs::create_directories(root / "fuzz_icc_profile");
    writeBytes(root / "fuzz_icc_profile" / "adobe-rgb.icc", icc);
    writeBytes(root / "fuzz_icc_profile" / "display-p3.icc",
               profileBytes(createProfile(displayP3ColorSpace).get()));
    // A copy of sRGB in which the curve alone is replaced, so the profile differs from sRGB in
    // nothing else.
    RgbColorSpace linear = srgbColorSpace;
    linear.curve = {1.0};
    writeBytes(root / "fuzz_icc_profile" / "linear.icc", profileBytes(createProfile(linear).get()));
    return 0;
}
