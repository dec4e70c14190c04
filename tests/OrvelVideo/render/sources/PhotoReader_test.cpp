/*
 * Writes small pictures from pattern functions into a temporary directory, opens them again
 * through openPhotograph and compares pixels and properties with what the same functions predict.
 * Lossless formats are held to rounding error or to equality, lossy ones to a wider tolerance.
 * Files to be refused are mostly good fixtures that are cut short or have their size fields
 * overwritten, so the rest of their content stays real. Each test that writes files makes its own
 * TempDir, so the tests do not depend on their order. The last one checks the size limits
 * directly, without a file.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/color/ColorSpaces.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/PhotoReader.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <tiffio.h>
#include <zlib.h>

using namespace orvel;
using orvel::test::FixtureOptions;
using orvel::test::TempDir;

namespace {

// The sides differ on purpose of the orientation test: a quarter turn makes 24 x 16 into 16 x 24,
// which a square would hide.
constexpr int width = 24;
constexpr int height = 16;

// Returns the largest absolute error over all four channels. For a gray picture the three colour
// channels are all expected to equal the pattern's channel 1, while alpha is still compared with
// channel 3. An image without pixels gives 0, so the size has to be asserted before this result
// means anything.
float worstDifference(const FloatImage& image, const test::Pattern& pattern, bool gray)
{
    float worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 4; ++c) {
                const float expected = gray && c < 3 ? pattern(x, y, 1) : pattern(x, y, c);
                worst = std::max(worst, std::fabs(image.pixel(x, y)[c] - expected));
            }
    return worst;
}

// UnsupportedPhotoError ends up here too, being a kind of RenderError. The text alone therefore
// cannot tell an unsupported picture from a damaged one, and the refusal test checks the type
// separately.
std::string openMessage(const std::filesystem::path& path)
{
    try {
        openPhotograph(path);
    } catch (const RenderError& error) {
        return error.message();
    }
    return "opened";
}

// The temporary that owns the profile lives until the end of the full expression, so the pointer
// from get() is valid while profileBytes runs. The returned vector holds its own bytes.
std::vector<std::uint8_t> iccOf(const RgbColorSpace& space)
{
    return profileBytes(createProfile(space).get());
}

} // namespace

TEST(PhotoReader, EveryFormatDecodesWithItsSampleFormat)
{
    // The writer is a plain function pointer, so each fixture writer used in the table must have
    // exactly this signature. The fields from depth on are the properties the reader has to
    // report.
    struct Case {
        const char* name;
        void (*write)(const std::filesystem::path&, int, int, const test::Pattern&, const FixtureOptions&);
        FixtureOptions options;
        float tolerance;
        int depth;
        bool isFloat, hasAlpha;
        const char* colorModel;
    };
    // Half a sample step is the most that rounding to the nearest value can lose: 0.5 / 255 is
    // about 0.002 for 8 bits. Float samples must come back exactly, hence 0. The JPEG and HEIC
    // rows get wider margins because their compression is lossy. The palette file has one stored
    // channel but must report RGB, since its indexes stand for colours.
    const Case cases[] = {
        {"rgb.jpg", test::writeJpeg, {}, 0.03f, 8, false, false, "RGB"},
        {"grey.jpg", test::writeJpeg, {.channels = 1}, 0.03f, 8, false, false, "Gray"},
        {"rgb8.png", test::writePng, {}, 0.5f / 255, 8, false, false, "RGB"},
        {"rgba16.png", test::writePng, {.channels = 4, .bits = 16}, 0.5f / 65535, 16, false, true, "RGB"},
        {"greyalpha.png", test::writePng, {.channels = 2}, 0.5f / 255, 8, false, true, "Gray"},
        {"rgb8.tif", test::writeTiff, {}, 0.5f / 255, 8, false, false, "RGB"},
        {"rgb16tiled.tif",
         test::writeTiff,
         {.bits = 16, .tiled = true},
         0.5f / 65535,
         16,
         false,
         false,
         "RGB"},
        {"grey16.tif", test::writeTiff, {.channels = 1, .bits = 16}, 0.5f / 65535, 16, false, false, "Gray"},
        {"palette.tif",
         test::writeTiff,
         {.channels = 1, .palette = true},
         0.5f / 255,
         8,
         false,
         false,
         "RGB"},
        {"ycbcr-jpeg.tif", test::writeTiff, {.jpegCompressed = true}, 0.03f, 8, false, false, "RGB"},
        {"rgbafloat.tif", test::writeTiff, {.channels = 4, .bits = 32}, 0.0f, 32, true, true, "RGB"},
        {"rgb.heic", test::writeHeic, {}, 0.06f, 8, false, false, "RGB"},
    };
    TempDir dir;
    const test::Pattern pattern = test::gradientPattern(width, height);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(dir / c.name, width, height, pattern, c.options);
        const OpenedPhoto photo = openPhotograph(dir / c.name);
        ASSERT_EQ(photo.pixels.width(), width);
        ASSERT_EQ(photo.pixels.height(), height);
        // One or two channels mean gray, without or with alpha. The palette case falls under this
        // as well, although its colour model is RGB.
        EXPECT_LE(worstDifference(photo.pixels, pattern, c.options.channels <= 2), c.tolerance);
        EXPECT_EQ(photo.properties.depth, c.depth);
        EXPECT_EQ(photo.properties.isFloat, c.isFloat);
        EXPECT_EQ(photo.properties.hasAlpha, c.hasAlpha);
        EXPECT_EQ(photo.properties.colorModel, c.colorModel);
        EXPECT_EQ(photo.properties.pixelWidth, width);
        // No row passes an ICC profile, so no profile name may be reported.
        EXPECT_FALSE(photo.properties.profileName);
    }
}

TEST(PhotoReader, FloatSamplesOutsideTheUnitRangeSurvive)
{
    TempDir dir;
    // The ramp runs from (0 - 4) * 0.75 = -3 to (7 - 4) * 0.75 = 2.25, with alpha fixed at 1.
    // Clamping anywhere on the way would turn these ends into 0 and 1.
    const test::Pattern pattern = [](int x, int, int c) { return c == 3 ? 1.0f : (x - 4) * 0.75f; };
    test::writeTiff(dir / "hdr.tif", 8, 2, pattern, {.bits = 32});
    const OpenedPhoto photo = openPhotograph(dir / "hdr.tif");
    EXPECT_FLOAT_EQ(photo.pixels.pixel(0, 0)[0], -3.0f);
    EXPECT_FLOAT_EQ(photo.pixels.pixel(7, 1)[2], 2.25f);
}

TEST(PhotoReader, EachOrientationTurnsThePictureUpright)
{
    TempDir dir;
    const test::Pattern pattern = test::gradientPattern(width, height);
    test::writePng(dir / "stored.png", width, height, pattern, {.bits = 16});
    // The reference is the decoded file rather than the pattern. Both sides of the later
    // comparisons then carry the same 16-bit rounding, which is what allows them to demand
    // equality.
    const FloatImage stored = openPhotograph(dir / "stored.png").pixels;
    // These are the eight Exif orientation values. 1 leaves the picture as stored, and 5 to 8 swap
    // width and height.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const FloatImage expected = orientedImage(stored, orientation);
        // PNG and JPEG state it in Exif, TIFF in its own tag.
        const auto png = dir / ("o" + std::to_string(orientation) + ".png");
        test::writePng(png, width, height, pattern, {.bits = 16, .orientation = orientation});
        const OpenedPhoto fromPng = openPhotograph(png);
        // The property keeps the value stated in the file although the pixels are already upright.
        // Code that turned the pixels by it again would turn them twice.
        EXPECT_EQ(fromPng.properties.orientation, orientation);
        EXPECT_EQ(fromPng.pixels, expected);

        const auto tif = dir / ("o" + std::to_string(orientation) + ".tif");
        test::writeTiff(tif, width, height, pattern, {.bits = 16, .orientation = orientation});
        EXPECT_EQ(openPhotograph(tif).pixels, expected);

        const auto jpg = dir / ("o" + std::to_string(orientation) + ".jpg");
        test::writeJpeg(jpg, width, height, pattern, {.orientation = orientation});
        const OpenedPhoto fromJpeg = openPhotograph(jpg);
        // The width must agree before the last column is used as an index below. JPEG is lossy, so
        // two corner samples are compared within a margin instead of the whole image for equality.
        ASSERT_EQ(fromJpeg.pixels.width(), expected.width());
        EXPECT_NEAR(fromJpeg.pixels.pixel(0, 0)[0], expected.pixel(0, 0)[0], 0.03f);
        EXPECT_NEAR(fromJpeg.pixels.pixel(expected.width() - 1, 0)[1],
                    expected.pixel(expected.width() - 1, 0)[1], 0.03f);
    }
}

TEST(PhotoReader, WideGamutColoursLeaveTheUnitRangeInsteadOfClipping)
{
    // Display P3 primaries in linear sRGB by the published D65 matrices:
    // sRGB-from-XYZ times XYZ-from-P3.
    const double fromXyz[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                  {-0.9692660, 1.8760108, 0.0415560},
                                  {0.0556434, -0.2040259, 1.0572252}};
    const double p3ToXyz[3][3] = {{0.4865709, 0.2656677, 0.1982173},
                                  {0.2289746, 0.6917385, 0.0792869},
                                  {0.0000000, 0.0451134, 1.0439444}};
    // Computes one element of the matrix product. A pure primary is a unit vector, so its linear
    // sRGB colour is simply the column of that primary. For red in the red channel: 3.2405 *
    // 0.4866 - 1.5371 * 0.2290 + 0, about 1.225, already above 1.
    auto expectedLinear = [&](int primary, int channel) {
        double sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += fromXyz[channel][k] * p3ToXyz[k][primary];
        return sum;
    };
    // Undoes the sRGB curve, since the matrices work on linear light. The curve is applied to the
    // magnitude and the sign is put back afterwards, because pow of a negative number with
    // exponent 2.4 is not a number.
    auto decode = [](float v) {
        return std::copysign(std::fabs(v) <= 0.04045f ? std::fabs(v) / 12.92f
                                                      : std::pow((std::fabs(v) + 0.055f) / 1.055f, 2.4f),
                             v);
    };

    TempDir dir;
    // Three columns: pure P3 red, green and blue.
    const test::Pattern primaries = [](int x, int, int c) { return c == 3 || c == x ? 1.0f : 0.0f; };
    // With 16 bits per sample the rounding stays far below the 2e-3 allowed in the comparison.
    test::writePng(dir / "p3.png", 3, 1, primaries, {.bits = 16, .icc = iccOf(displayP3ColorSpace)});
    const OpenedPhoto photo = openPhotograph(dir / "p3.png");
    EXPECT_EQ(photo.properties.profileName, "Display P3");
    for (int primary = 0; primary < 3; ++primary)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(decode(photo.pixels.pixel(primary, 0)[channel]), expectedLinear(primary, channel),
                        2e-3)
                << "primary " << primary << " channel " << channel;
    // These bounds are on encoded values. Linear red of P3 green is about -0.225, which encodes to
    // about -0.51, and the 1.225 of P3 red encodes to about 1.09, so clipping to 0 and 1 would
    // fail both.
    EXPECT_LT(photo.pixels.pixel(1, 0)[0], -0.1f); // P3 green has negative sRGB red
    EXPECT_GT(photo.pixels.pixel(0, 0)[0], 1.0f);  // and P3 red is redder than sRGB's
}

TEST(PhotoReader, UnsupportedDamagedAndOversizedFilesAreRefused)
{
    TempDir dir;
    const test::Pattern pattern = test::gradientPattern(64, 48);
    test::writeJpeg(dir / "cmyk.jpg", 64, 48, pattern, {.cmyk = true});
    test::writeTiff(dir / "cmyk.tif", 64, 48, pattern, {.cmyk = true});
    test::writeJpeg(dir / "whole.jpg", 64, 48, pattern);
    test::writePng(dir / "whole.png", 64, 48, pattern);
    test::writeTiff(dir / "whole.tif", 64, 48, pattern);
    test::writeHeic(dir / "whole.heic", 64, 48, pattern);
    // Each copy keeps the first two thirds of its file, so the signature is still there and the
    // damage only shows further in.
    for (const char* name : {"whole.jpg", "whole.png", "whole.tif", "whole.heic"}) {
        const std::string bytes = test::readFile(dir / name);
        test::writeFile(dir / (std::string("cut-") + name), bytes.substr(0, bytes.size() * 2 / 3));
    }
    test::writeFile(dir / "text.jpg", "not a picture at all, only words");
    test::writeFile(dir / "empty.png", "");

    // Headers that declare sizes beyond the limits, over real pixel data.
    std::string jpeg = test::readFile(dir / "whole.jpg");
    // FF C0 starts the baseline frame header. After the marker come two length bytes and one
    // precision byte, so the height is at +5 and +6 and the width at +7 and +8. The assertion
    // matters because npos + 5 would wrap round to a small valid index.
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = jpeg[sof + 6] = jpeg[sof + 7] = jpeg[sof + 8] = '\x7F'; // 32639 x 32639
    test::writeFile(dir / "huge.jpg", jpeg);
    std::string png = test::readFile(dir / "whole.png");
    // Overwrites four bytes in place, most significant first: 16000 is 00 00 3E 80. It does not
    // check the range, so the caller must make sure that at + 4 lies within the string.
    auto setBigEndian = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (24 - 8 * i));
    };
    // A PNG has 8 signature bytes, then the length and type of IHDR at 4 bytes each, which puts
    // the width at 16 and the height at 20.
    setBigEndian(png, 16, 16384); // within the side limit, but
    setBigEndian(png, 20, 16000); // 16384 x 16000 is beyond the pixel ceiling
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
    // stored right behind them at 29. Left stale, it could get the file refused for a bad checksum
    // before its size was ever judged.
    setBigEndian(png, 29, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    test::writeFile(dir / "huge.png", png);
    // A TIFF whose ImageWidth and ImageLength say 60000.
    std::string tiff = test::readFile(dir / "whole.tif");
    // 60000 is beyond the side limit of 16384, so unlike the PNG this file already breaks the rule
    // for a single side.
    test::setTiffEntry(tiff, TIFFTAG_IMAGEWIDTH, 60000);
    test::setTiffEntry(tiff, TIFFTAG_IMAGELENGTH, 60000);
    test::writeFile(dir / "huge.tif", tiff);
    // A HEIF whose image extents (every ispe box) claim 16000 x 16000: each
    // side is within the limit libheif is given, so only the pixel ceiling
    // stops it.
    std::string heif = test::readFile(dir / "whole.heic");
    std::size_t extents = 0;
    for (std::size_t at = heif.find("ispe"); at != std::string::npos;
         at = heif.find("ispe", at + 4), ++extents) {
        // After the four letters of the name come four bytes of version and flags, then width at
        // +8 and height at +12, so the last byte patched is at +15.
        ASSERT_LE(at + 16, heif.size());
        setBigEndian(heif, at + 8, 16000);
        setBigEndian(heif, at + 12, 16000);
    }
    // Without a patched box the file would still be the valid original, and its refusal would be
    // expected for no reason.
    ASSERT_GT(extents, 0u);
    test::writeFile(dir / "huge.heic", heif);

    // missing.tif is never written: a file that does not exist has to give the same message as a
    // damaged one.
    const char* refused[] = {"cmyk.tif",       "cut-whole.jpg", "cut-whole.png", "cut-whole.tif",
                             "cut-whole.heic", "text.jpg",      "empty.png",     "huge.jpg",
                             "huge.png",       "huge.tif",      "huge.heic",     "missing.tif"};
    for (const char* name : refused)
        EXPECT_EQ(openMessage(dir / name), cannotOpenPhotographMessage) << name;
    // A kind of picture we do not read is told from a damaged one.
    EXPECT_THROW(openPhotograph(dir / "cmyk.tif"), UnsupportedPhotoError);
    // The handler for UnsupportedPhotoError must come first, as the one for RenderError would
    // catch it too. Reaching the empty handler is the passing result.
    for (const char* name : {"cut-whole.jpg", "cut-whole.tif", "text.jpg"}) {
        try {
            openPhotograph(dir / name);
            ADD_FAILURE() << name << " opened";
        } catch (const UnsupportedPhotoError&) {
            ADD_FAILURE() << name << " called unsupported";
        } catch (const RenderError&) {
        }
    }
}

// CMYK and YCCK JPEGs turn into RGB: through their embedded profile, or by the
// plain formula without one; Adobe's inverted samples and plain ones alike.
TEST(PhotoReader, CmykAndYcckJpegsTurnIntoRgb)
{
    TempDir dir;
    constexpr int w = 48, h = 32;
    // Gives ink amounts from 0 for none to 1 for full, with black as channel 3. Sampling at pixel
    // centres makes u run from 0.5 / 48 to 47.5 / 48, so no channel reaches full ink.
    const test::Pattern ink = [](int x, int y, int c) {
        const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
        const float amounts[] = {0.8f * u, 0.8f * v, 0.3f + 0.3f * u, 0.25f * v};
        return amounts[c];
    };
    // Each colour is what its ink and the black let through: cyan 0.5 with black 0.2 gives red 0.5
    // * 0.8 = 0.4.
    auto plain = [](const std::array<float, 4>& k) {
        return std::array<float, 3>{(1 - k[0]) * (1 - k[3]), (1 - k[1]) * (1 - k[3]), (1 - k[2]) * (1 - k[3])};
    };
    // A press whose cyan ink prints blue, magenta red and yellow green: only
    // its tables give these colours.
    auto press = [](const std::array<float, 4>& k) {
        return std::array<float, 3>{(1 - k[1]) * (1 - k[3]), (1 - k[2]) * (1 - k[3]), (1 - k[0]) * (1 - k[3])};
    };
    // The profile is built from the same function that later gives the expected colours. A reader
    // that ignored it and used the plain formula would put the channels in the wrong places and
    // miss the tolerance by far.
    const std::vector<std::uint8_t> profile = test::cmykProfile(press);
    test::writeCmykJpeg(dir / "adobe.jpg", w, h, ink);
    test::writeCmykJpeg(dir / "plain.jpg", w, h, ink, {.adobe = false});
    test::writeCmykJpeg(dir / "ycck.jpg", w, h, ink, {.ycck = true});
    test::writeCmykJpeg(dir / "profiled.jpg", w, h, ink, {.icc = profile});
    test::writeCmykJpeg(dir / "profiled-ycck.jpg", w, h, ink, {.ycck = true, .icc = profile});

    // The colorSpace column is compared with profileName: a file without a profile reports plain
    // "CMYK", one with a profile reports the name embedded in it.
    struct Case {
        const char* name;
        test::InkToRgb expected;
        const char* colorSpace;
        float tolerance;
    } cases[] = {
        {"adobe.jpg", plain, "CMYK", 0.02f},
        {"plain.jpg", plain, "CMYK", 0.02f},
        {"ycck.jpg", plain, "CMYK", 0.03f},
        {"profiled.jpg", press, "Test Press CMYK", 0.03f},
        {"profiled-ycck.jpg", press, "Test Press CMYK", 0.04f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenedPhoto photo = openPhotograph(dir / c.name);
        ASSERT_EQ(photo.pixels.width(), w);
        ASSERT_EQ(photo.pixels.height(), h);
        // The colour model describes the file, so it stays CMYK although the pixels are already
        // RGB.
        EXPECT_EQ(photo.properties.colorModel, "CMYK");
        EXPECT_EQ(photo.properties.profileName, c.colorSpace);
        float worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::array<float, 3> rgb = c.expected({ink(x, y, 0), ink(x, y, 1), ink(x, y, 2), ink(x, y, 3)});
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::fabs(photo.pixels.pixel(x, y)[k] - rgb[k]));
                // Alpha must be exactly 1. A black channel left in the fourth place would show up
                // here.
                EXPECT_EQ(photo.pixels.pixel(x, y)[3], 1.0f);
            }
        EXPECT_LT(worst, c.tolerance);
    }
    // Decoded reduced, as thumbnails are.
    const OpenedPhoto reduced = openPhotograph(dir / "profiled.jpg", 12);
    EXPECT_EQ(reduced.pixels.width(), 12);
    EXPECT_EQ(reduced.properties.pixelWidth, w);
}

TEST(PhotoReader, DeclaredSizeLimits)
{
    // Both limits are inclusive. This size has the longest side allowed and exactly 16384 * 8192 =
    // 134217728 pixels.
    EXPECT_NO_THROW(checkDeclaredSize(16384, 8192));
    EXPECT_NO_THROW(checkDeclaredSize(1, 1));
    // Each pair breaks one rule: a side one too long in either direction, a zero side, a negative
    // side, and finally sides that are allowed but one row of 16384 pixels too many. The signed
    // 64-bit type lets the negative value through to the check unchanged.
    for (auto [w, h] :
         {std::pair<std::int64_t, std::int64_t>{16385, 1}, {1, 16385}, {0, 10}, {10, -1}, {16384, 8193}})
        EXPECT_THROW(checkDeclaredSize(w, h), RenderError) << w << " x " << h;
}
