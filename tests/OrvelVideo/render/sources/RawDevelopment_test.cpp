#include "OrvelCore/imaging/SrgbTransfer.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/RawColorMath.h"
#include "OrvelVideo/render/sources/RawDecoder.h"
#include "OrvelVideo/render/sources/RawDevelopment.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

#include <tiffio.h>

using namespace orvel;
using namespace orvel::rawmath;
using orvel::test::TempDir;

namespace {

constexpr int width = 64;
constexpr int height = 48;

// A camera whose response is not sRGB: the published XYZ-to-camera matrix
// (D65) of a common full-frame sensor.
const Matrix3 sensor = {{{0.4716, 0.0603, -0.0830}, {-0.7798, 1.5474, 0.2480}, {-0.1496, 0.1937, 0.6651}}};

EditRecipe rawRecipe(bool enabled, ToolValues values = {}, std::string whiteBalance = "Camera")
{
    EditRecipe recipe;
    recipe.tools["raw"] = ToolState(enabled, std::move(values), {{"whiteBalance", whiteBalance}});
    return recipe;
}

// Largest difference over the picture's interior (demosaicing is rough at
// the borders).
float interiorDifference(const FloatImage& a, const FloatImage& b)
{
    float worst = 0;
    for (std::int64_t y = 3; y < a.height() - 3; ++y)
        for (std::int64_t x = 3; x < a.width() - 3; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return worst;
}

FloatImage patternImage(const test::Pattern& pattern, int w, int h)
{
    FloatImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                image.pixel(x, y)[c] = pattern(x, y, c);
    return image;
}

} // namespace

TEST(RawColorMath, TemperatureAndTintRoundTripThroughMultipliers)
{
    // Strongly green light below 3000 K lies outside what any camera can see
    // as a white (its neutral has a negative blue), so the grid stops short
    // of it there.
    for (double temperature : {2000.0, 2856.0, 4000.0, 5000.0, 6504.0, 8000.0, 10000.0})
        for (double tint : {-150.0, -20.0, 0.0, 20.0, 150.0}) {
            if (temperature < 3000 && tint > 100)
                continue;
            SCOPED_TRACE(testing::Message() << temperature << " K, tint " << tint);
            const Chromaticity white = whiteOf({temperature, tint});
            const WhiteBalance direct = balanceOf(white);
            EXPECT_NEAR(direct.temperature, temperature, temperature * 1e-6);
            EXPECT_NEAR(direct.tint, tint, 1e-4);
            const Vector3 multipliers = multipliersFor(sensor, white);
            EXPECT_EQ(multipliers[1], 1.0);
            Chromaticity back;
            ASSERT_TRUE(whiteFor(sensor, multipliers, back));
            const WhiteBalance again = balanceOf(back);
            EXPECT_NEAR(again.temperature, temperature, temperature * 1e-6);
            EXPECT_NEAR(again.tint, tint, 1e-4);
        }
}

TEST(RawColorMath, StandardIlluminantsLandWhereTheyAre)
{
    // Illuminant A is a 2856 K black body; D65 sits at about 6504 K, 0.0032
    // above the locus on the green side.
    const WhiteBalance a = balanceOf({0.44757, 0.40745});
    EXPECT_NEAR(a.temperature, 2856, 5);
    EXPECT_NEAR(a.tint, 0, 0.5);
    const WhiteBalance d65 = balanceOf({0.31271, 0.32902});
    EXPECT_NEAR(d65.temperature, 6504, 15);
    EXPECT_NEAR(d65.tint, 0.0032 * 3000, 1.0);
    // Warmer light needs more blue gain from a camera that sees sRGB.
    EXPECT_GT(multipliersFor(srgbFromXyz, whiteOf({3000, 0}))[2],
              multipliersFor(srgbFromXyz, whiteOf({6500, 0}))[2]);

    Chromaticity unused;
    EXPECT_FALSE(whiteFor(srgbFromXyz, {0, 1, 1}, unused));
    EXPECT_FALSE(whiteFor(Matrix3{}, {1, 1, 1}, unused));
}

TEST(RawColorMath, ToneControls)
{
    for (float y : {-0.5f, 0.0f, 0.1f, 0.37f, 0.5f, 0.8f, 1.0f, 2.5f}) {
        EXPECT_FLOAT_EQ(boosted(y, 0.0f), y);
        EXPECT_FLOAT_EQ(shadowBiased(y, 0.0f), y);
    }
    // The full boost is an S-curve through 0, 1/2 and 1: darker below the
    // middle, brighter above, rising everywhere and continuous at the ends.
    EXPECT_FLOAT_EQ(boosted(0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(boosted(0.5f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(boosted(1.0f, 1.0f), 1.0f);
    EXPECT_LT(boosted(0.25f, 1.0f), 0.25f);
    EXPECT_GT(boosted(0.75f, 1.0f), 0.75f);
    float previous = boosted(-0.2f, 1.0f);
    for (float y = -0.19f; y < 1.2f; y += 0.01f) {
        EXPECT_GT(boosted(y, 1.0f), previous) << y;
        previous = boosted(y, 1.0f);
    }
    EXPECT_NEAR(boosted(1.0001f, 1.0f), 1.0f, 1e-4f);
    // Positive bias darkens the shadows, negative lifts them; white stays.
    EXPECT_LT(shadowBiased(0.05f, 1.0f), 0.05f);
    EXPECT_GT(shadowBiased(0.0f, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(shadowBiased(1.0f, 0.7f), 1.0f);
}

TEST(RawDevelopment, RecognisesRawFilesByNameOrContent)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(width, height);
    test::writeDng(dir / "camera.dng", width, height, pattern);
    std::filesystem::copy_file(dir / "camera.dng", dir / "renamed.bin");
    test::writeJpeg(dir / "photo.CR3", 8, 8, pattern);
    test::writeJpeg(dir / "photo.jpg", 8, 8, pattern);
    test::writeTiff(dir / "photo.tif", 8, 8, pattern);
    test::writeFile(dir / "notes.txt", "plain words");
    struct Case {
        const char* name;
        bool raw;
    };
    for (const Case& c : {Case{"camera.dng", true},
                          {"renamed.bin", true},
                          {"photo.CR3", true},
                          {"photo.jpg", false},
                          {"photo.tif", false},
                          {"notes.txt", false}})
        EXPECT_EQ(RawDevelopment::isRaw(dir / c.name), c.raw) << c.name;
}

TEST(RawDevelopment, CameraDefaultsComeFromTheRecordedWhiteBalance)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(width, height);
    test::DngOptions options;
    options.asShotNeutral = {0.7, 1.0, 0.45};
    test::writeDng(dir / "camera.dng", width, height, pattern, options);
    test::writeJpeg(dir / "photo.jpg", 8, 8, pattern);

    Chromaticity white;
    ASSERT_TRUE(whiteFor(srgbFromXyz, {1 / 0.7, 1, 1 / 0.45}, white));
    const WhiteBalance expected = balanceOf(white);
    const RawMetadata raw = RawDevelopment::metadata(dir / "camera.dng");
    // The file keeps the neutral in single precision.
    EXPECT_NEAR(raw.defaults.at("temperature"), expected.temperature, expected.temperature * 1e-5);
    EXPECT_NEAR(raw.defaults.at("tint"), expected.tint, 1e-3);
    EXPECT_EQ(raw.defaults.at("boost"), 1.0);
    EXPECT_EQ(raw.defaults.at("localToneMap"), 1.0);
    EXPECT_EQ(raw.capabilities,
              (std::set<std::string>{"boost", "exposure", "shadowBias", "sharpness", "temperature", "tint"}));
    EXPECT_EQ(raw.defaults.at("sharpness"), 0.0);

    // A very blue recorded light lies beyond the slider and is clamped to it.
    options.asShotNeutral = {0.3, 1.0, 2.5};
    test::writeDng(dir / "blue.dng", width, height, pattern, options);
    EXPECT_EQ(RawDevelopment::metadata(dir / "blue.dng").defaults.at("temperature"), 10000.0);

    const RawMetadata jpeg = RawDevelopment::metadata(dir / "photo.jpg");
    EXPECT_TRUE(jpeg.capabilities.empty());
    EXPECT_EQ(jpeg.defaults.size(), 8u);
    EXPECT_EQ(jpeg.defaults.at("temperature"), 5000.0);
}

TEST(RawDevelopment, DevelopsWithTheToolsValues)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(width, height);
    test::writeDng(dir / "camera.dng", width, height, pattern);
    const auto path = dir / "camera.dng";
    const FloatImage expected = patternImage(pattern, width, height);

    // Flat development with the camera's balance gives back the scene.
    const auto flat = RawDevelopment::image(path, rawRecipe(true, {{"boost", 0}}), std::nullopt, false);
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->width(), width);
    EXPECT_LT(interiorDifference(*flat, expected), 0.01f);

    // The camera's balance as custom temperature and tint gives the same picture.
    const RawMetadata metadata = RawDevelopment::metadata(path);
    const auto custom = RawDevelopment::image(path,
                                              rawRecipe(true,
                                                        {{"boost", 0},
                                                         {"temperature", metadata.defaults.at("temperature")},
                                                         {"tint", metadata.defaults.at("tint")}},
                                                        "Custom"),
                                              std::nullopt, false);
    EXPECT_LT(interiorDifference(*custom, *flat), 2e-3f);

    // One stop more doubles linear light and keeps values above white.
    const auto brighter =
        RawDevelopment::image(path, rawRecipe(true, {{"boost", 0}, {"exposure", 1}}), std::nullopt, false);
    const float base = srgbDecode(flat->pixel(40, 30)[0]);
    EXPECT_NEAR(srgbDecode(brighter->pixel(40, 30)[0]), 2 * base, 2 * base * 0.01f);
    EXPECT_GT(brighter->pixel(60, 30)[0], 1.0f);
    // Two and a half stops less: LibRaw darkens by two, the rest is ours.
    const auto darker =
        RawDevelopment::image(path, rawRecipe(true, {{"boost", 0}, {"exposure", -2.5}}), std::nullopt, false);
    EXPECT_NEAR(srgbDecode(darker->pixel(40, 30)[0]), base * std::exp2(-2.5f), base * 0.02f);

    // Disabled: none, unless the camera's own development is asked for.
    EXPECT_FALSE(RawDevelopment::image(path, rawRecipe(false), std::nullopt, false));
    const auto baseline = RawDevelopment::image(path, rawRecipe(false, {{"exposure", 3}}), 16, true);
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->width(), 16);
    EXPECT_EQ(baseline->height(), 12);
    // A bound beyond the native size keeps the native size.
    EXPECT_EQ(RawDevelopment::image(path, rawRecipe(true), 4000, false)->width(), width);
}

TEST(RawDevelopment, SharpnessSteepensEdgesAndLeavesFlatAreas)
{
    TempDir dir;
    // A vertical edge between two flat greys.
    const test::Pattern edge = [](int x, int, int c) { return c == 3 ? 1.0f : x < width / 2 ? 0.3f : 0.7f; };
    test::writeDng(dir / "edge.dng", width, height, edge);
    const auto path = dir / "edge.dng";
    auto develop = [&](double sharpness, std::optional<std::int64_t> bound) {
        return *RawDevelopment::image(path, rawRecipe(true, {{"boost", 0}, {"sharpness", sharpness}}), bound,
                                      false);
    };
    const FloatImage plain = develop(0, std::nullopt);
    const FloatImage sharp = develop(1, std::nullopt);
    const int y = height / 2;
    EXPECT_LT(sharp.pixel(width / 2 - 1, y)[1], plain.pixel(width / 2 - 1, y)[1] - 0.02f);
    EXPECT_GT(sharp.pixel(width / 2, y)[1], plain.pixel(width / 2, y)[1] + 0.02f);
    EXPECT_NEAR(sharp.pixel(8, y)[1], plain.pixel(8, y)[1], 1e-4f);
    EXPECT_NEAR(sharp.pixel(width - 8, y)[0], plain.pixel(width - 8, y)[0], 1e-4f);
    // At an eighth of the size the one-pixel radius is too fine to show.
    EXPECT_EQ(develop(1, 8), develop(0, 8));
}

TEST(RawDevelopment, RefusesWhatItCannotDevelop)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(width, height);
    test::writeDng(dir / "camera.dng", width, height, pattern);
    test::writeJpeg(dir / "photo.cr2", 8, 8, pattern);
    test::writeJpeg(dir / "photo.jpg", 8, 8, pattern);
    const auto dng = dir / "camera.dng";
    test::writeDng(dir / "short.dng", width, height, pattern, {.stripPastEnd = true});
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* message;
    };
    const Case cases[] = {
        {"dimension 0", [&] { RawDevelopment::image(dng, rawRecipe(true), 0, false); },
         "Invalid RAW preview dimension"},
        {"exposure 5",
         [&] {
             RawDevelopment::image(dng, rawRecipe(true, {{"exposure", 5}}), 64, false);
         },
         "RAW Exposure is outside its supported range."},
        {"tint not a number",
         [&] {
             RawDevelopment::image(dng, rawRecipe(true, {{"tint", nan}}, "Custom"), 64, false);
         },
         "RAW Tint is outside its supported range."},
        {"tint unused with the camera's balance",
         [&] {
             RawDevelopment::image(dng, rawRecipe(true, {{"tint", nan}}), 16, false);
         },
         "no error"},
        {"temperature 12000",
         [&] {
             RawDevelopment::image(dng, rawRecipe(true, {{"temperature", 12000}}, "Custom"), 16, false);
         },
         "RAW Temperature, K is outside its supported range."},
        {"sharpness 2",
         [&] {
             RawDevelopment::image(dng, rawRecipe(true, {{"sharpness", 2}}), 16, false);
         },
         "RAW Sharpness is outside its supported range."},
        {"JPEG named as RAW", [&] { RawDevelopment::image(dir / "photo.cr2", rawRecipe(true), 16, false); },
         "This RAW photograph cannot be decoded."},
        {"sensor data cut short",
         [&] { RawDevelopment::image(dir / "short.dng", rawRecipe(true), 16, false); },
         "The RAW decoder could not produce a valid image from this file."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::failureMessage(c.run), c.message) << c.name;
    EXPECT_FALSE(RawDevelopment::image(dir / "photo.jpg", rawRecipe(true), 16, true));
}

TEST(RawDevelopment, HeadersBeyondTheSizeLimitsAreRefusedBeforeDeveloping)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(width, height);
    // Sizes are written over the real, small sensor data: the developed
    // picture is the sensor's size, or the active area's where one is given.
    test::writeDng(dir / "whole.dng", width, height, pattern);
    test::DngOptions framed;
    framed.activeArea = {0, 0, std::uint32_t(height), std::uint32_t(width)};
    test::writeDng(dir / "framed.dng", width, height, pattern, framed);
    struct Case {
        const char* base;
        std::uint32_t sensorWidth, sensorHeight;
        bool refused;
    };
    const Case cases[] = {
        {"whole.dng", 16385, 48, true},     // picture side
        {"whole.dng", 64, 16385, true},     // picture side
        {"whole.dng", 16384, 8193, true},   // picture pixels
        {"whole.dng", 16384, 48, false},    // the side limit itself
        {"framed.dng", 32769, 48, true},    // sensor side, beyond twice the limit
        {"framed.dng", 20000, 20000, true}, // sensor pixels
        {"framed.dng", 16385, 16384, true}, // sensor pixels, just beyond twice the ceiling
        {"framed.dng", 32768, 48, false},   // twice the side limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " " << c.sensorWidth << " x " << c.sensorHeight);
        std::string bytes = test::readFile(dir / c.base);
        test::setTiffEntry(bytes, TIFFTAG_IMAGEWIDTH, c.sensorWidth);
        test::setTiffEntry(bytes, TIFFTAG_IMAGELENGTH, c.sensorHeight);
        const auto path = dir / "crafted.dng";
        test::writeFile(path, bytes);
        // Still a RAW file, only one out of reach.
        EXPECT_TRUE(RawDevelopment::isRaw(path));
        if (c.refused) {
            EXPECT_EQ(test::failureMessage([&] { RenderSource::open(path); }), cannotOpenPhotographMessage);
            continue;
        }
        // Accepted from the header; the data is far too short to develop.
        const RenderSource source = RenderSource::open(path);
        const bool wholeSensor = std::string(c.base) == "whole.dng";
        EXPECT_EQ(source.width, wholeSensor ? c.sensorWidth : width);
        EXPECT_EQ(source.height, wholeSensor ? c.sensorHeight : height);
        EXPECT_EQ(test::failureMessage([&] { source.image->pixels(); }), rawNoImageMessage);
    }
}

TEST(RawDevelopment, RawSourceOpensFromItsHeaderAndDevelopsOnFirstUse)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(width, height);
    test::DngOptions options;
    options.orientation = 6;
    options.defaultCropOrigin = {4, 2};
    options.defaultCropSize = {48, 40};
    test::writeDng(dir / "turned.dng", width, height, pattern, options);

    const RenderSource source = RenderSource::open(dir / "turned.dng");
    EXPECT_TRUE(source.isRaw);
    EXPECT_EQ(source.width, height);
    EXPECT_EQ(source.height, width);
    EXPECT_EQ(source.colorSpaceName, "Color managed RGB");
    EXPECT_EQ(source.metadata.orientation, 6);
    EXPECT_EQ(source.metadata.pixelWidth, width);
    EXPECT_EQ(source.rawCapabilities.size(), 6u);
    EXPECT_EQ(source.metadata.tiff.at("Model").text, "Test Camera");
    // The camera's framing, sensor (4, 2, 48, 40) of 64 x 48 turned a quarter
    // to the right.
    EXPECT_EQ(source.cameraCrop.evidence, "DNG DefaultCropOrigin/DefaultCropSize");
    EXPECT_NEAR(source.cameraCrop.frame.x, 1 - (2.0 + 40) / 48, 1e-9);
    EXPECT_NEAR(source.cameraCrop.frame.y, 4.0 / 64, 1e-9);
    EXPECT_NEAR(source.cameraCrop.frame.width, 40.0 / 48, 1e-9);

    const FloatImage& pixels = source.image->pixels();
    ASSERT_EQ(pixels.width(), height);
    ASSERT_EQ(pixels.height(), width);
    const auto developed = RawDevelopment::image(source.url, rawRecipe(false), std::nullopt, true);
    EXPECT_EQ(pixels, *developed);
}
