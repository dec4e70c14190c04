/*
 * Checks how the camera's own framing is found in a RAW file's properties and carried into an edit
 * recipe. read() takes properties, put together here by Raw, and yields a frame in fractions of
 * the upright picture along with a text naming its evidence. applying() writes that frame into the
 * recipe's crop tool as percentages, and sourceFrameMode() works the mode out again from the
 * recipe. Most tests run a table through one of these functions, and the last one chains all
 * three.
 */
#include "OrvelCore/crop/CameraCropMetadata.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using orvel::CameraCropMetadata;
using orvel::EditRecipe;
using orvel::ImageProperties;
using orvel::PropertyValue;
using orvel::RectD;
using orvel::SizeD;
using orvel::ToolID;
using orvel::ToolState;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string dngEvidence = "DNG DefaultCropOrigin/DefaultCropSize";
// Expected when nothing usable was found, and also when the crop that was found covers the whole
// sensor.
const std::string noFraming = "No embedded camera framing";

// Fills both forms of a property, the text and the parsed numbers. text() below leaves the numbers
// empty, so there the string itself has to be parsed.
PropertyValue pair(double a, double b)
{
    return {"Long", std::to_string(a) + " " + std::to_string(b), {a, b}};
}
PropertyValue number(double a)
{
    return {"Long", std::to_string(a), {a}};
}
PropertyValue text(const char* t)
{
    return {"Ascii", t, {}};
}

// A RAW file's properties: a 6000 × 4000 sensor unless told otherwise,
// its orientation, a DNG default crop and EXIF pixel dimensions.
struct Raw {
    ImageProperties p;
    Raw()
    {
        p.pixelWidth = 6000;
        p.pixelHeight = 4000;
    }
    // The setters return a reference so that calls can be chained. A chain that starts at a
    // temporary Raw() has to be copied before its full expression ends, as Case::raw and the local
    // `raw` variables do.
    Raw& sensor(std::optional<std::int64_t> width, std::optional<std::int64_t> height)
    {
        p.pixelWidth = width;
        p.pixelHeight = height;
        return *this;
    }
    Raw& turned(int orientation)
    {
        p.orientation = orientation;
        return *this;
    }
    // Leaves DefaultCropOrigin unset, which read() takes as an origin of 0, 0.
    Raw& crop(PropertyValue size)
    {
        p.dng["DefaultCropSize"] = std::move(size);
        return *this;
    }
    Raw& crop(PropertyValue origin, PropertyValue size)
    {
        p.dng["DefaultCropOrigin"] = std::move(origin);
        return crop(std::move(size));
    }
    // With y as nullopt the PixelYDimension key is not created at all, which gives a pair with one
    // half missing.
    Raw& exif(PropertyValue x, std::optional<PropertyValue> y)
    {
        p.exif["PixelXDimension"] = std::move(x);
        if (y)
            p.exif["PixelYDimension"] = std::move(*y);
        return *this;
    }
};

void expectFrame(const CameraCropMetadata& actual, const RectD& frame, const std::string& evidence,
                 const std::string& what)
{
    // The frames are quotients such as 8.0 / 4016, so they are compared within rounding error,
    // while the evidence has to match exactly.
    EXPECT_NEAR(actual.frame.x, frame.x, 1e-12) << what;
    EXPECT_NEAR(actual.frame.y, frame.y, 1e-12) << what;
    EXPECT_NEAR(actual.frame.width, frame.width, 1e-12) << what;
    EXPECT_NEAR(actual.frame.height, frame.height, 1e-12) << what;
    EXPECT_EQ(actual.evidence, evidence) << what;
}

EditRecipe recipeWithCrop(ToolState crop)
{
    EditRecipe recipe;
    recipe.tools["crop"] = std::move(crop);
    // An unrelated tool rides along, so a test can see that a change to the crop leaves the other
    // tools as they were.
    recipe.tools["grain"] = ToolState(true, {{"amount", 0.4}});
    return recipe;
}

} // namespace

TEST(CameraCropMetadata, FullHasNoCrop)
{
    const auto full = CameraCropMetadata::full();
    EXPECT_EQ(full.frame, (RectD{0, 0, 1, 1}));
    EXPECT_EQ(full.evidence, noFraming);
    EXPECT_FALSE(full.hasCrop());
    // An edge has to be off by more than a small tolerance to count as a crop: 1e-7 passes for
    // rounding, 2e-6 does not.
    EXPECT_FALSE((CameraCropMetadata{{1e-7, -1e-7, 1 + 1e-7, 1}, "x"}.hasCrop()));
    EXPECT_TRUE((CameraCropMetadata{{2e-6, 0, 1, 1}, "x"}.hasCrop()));
    EXPECT_TRUE((CameraCropMetadata{{0, 0, 1, 0.99}, "x"}.hasCrop()));
}

TEST(CameraCropMetadata, ReadsTheCameraFraming)
{
    // The bytes C3 97 are "×" in UTF-8. The literal is split because a \x escape takes in every
    // hex digit that follows, so the digits of 3375 would otherwise become part of it.
    const std::string band = "EXIF shooting dimensions 6000\xC3\x97"
                             "3375";
    // For the band below, the sensor's width is kept and the height follows from the EXIF shape:
    // 6048 × 3375 ÷ 6000 = 3402 rows. That leaves 622 rows, of which half, 311, lie above the
    // frame.
    const RectD fullFrame{0, 0, 1, 1};
    // 6000 × 3375 on a 6048 × 4024 sensor: full width, 3402 of the 4024 rows.
    const RectD bandFrame{0, 622.0 / 4024.0 / 2.0, 1, 3402.0 / 4024.0};
    struct Case {
        const char* what;
        Raw raw;
        // Size of the upright picture, so for a quarter-turned file its sides are swapped against
        // those of the sensor.
        SizeD oriented;
        // False makes read() pass over the crop data even when it is complete, as in the first
        // case.
        bool isRaw;
        // Not cut to 0…1: with an origin of 25 the crop ends at 6025 ÷ 6024, one pixel over, and
        // is expected exactly so.
        RectD frame;
        // The EXIF text shows whole numbers: 2999.9 appears as 2999, although the frame is worked
        // out from 2999.9.
        std::string evidence;
    };
    // The DNG crop comes first, and EXIF is used when that crop is unusable. One pixel past the
    // sensor is tolerated, two are not: 25 + 6000 on 6024 passes, 50 + 6000 on 6048 does not. A
    // DNG crop of the whole sensor still settles the matter, so the 16:9 EXIF shape beside it has
    // no effect. EXIF gives a shape but no place, so its frame is centred and as large as fits:
    // 3000 × 4000 on a 6000 × 4000 sensor takes half the width, starting at 0.25.
    const Case cases[] = {
        {"not a RAW file",
         Raw().crop(pair(12, 8), pair(3000, 2000)),
         {6000, 4000},
         false,
         fullFrame,
         noFraming},
        {"no oriented size", Raw().crop(pair(3000, 2000)), {0, 4000}, true, fullFrame, noFraming},
        {"no oriented size (NaN)", Raw().crop(pair(3000, 2000)), {6000, kNaN}, true, fullFrame, noFraming},
        {"DNG crop",
         Raw().sensor(6024, 4016).crop(pair(12, 8), pair(6000, 4000)),
         {6024, 4016},
         true,
         {12.0 / 6024, 8.0 / 4016, 6000.0 / 6024, 4000.0 / 4016},
         dngEvidence},
        {"DNG crop without origin",
         Raw().crop(pair(3000, 2000)),
         {6000, 4000},
         true,
         {0, 0, 0.5, 0.5},
         dngEvidence},
        {"DNG crop of the whole sensor within a pixel wins over EXIF",
         Raw().crop(pair(6001, 3999)).exif(number(6000), number(3375)),
         {6000, 4000},
         true,
         fullFrame,
         noFraming},
        {"DNG crop past the edge falls to EXIF",
         Raw().sensor(6048, 4024).crop(pair(50, 0), pair(6000, 4000)).exif(number(6000), number(3375)),
         {6048, 4024},
         true,
         bandFrame,
         band},
        {"DNG crop just one pixel past the edge is kept",
         Raw().sensor(6024, 4016).crop(pair(25, 17), pair(6000, 4000)),
         {6024, 4016},
         true,
         {25.0 / 6024, 17.0 / 4016, 6000.0 / 6024, 4000.0 / 4016},
         dngEvidence},
        {"DNG crop with a negative origin falls to EXIF",
         Raw().sensor(6048, 4024).crop(pair(-1, 0), pair(3000, 2000)).exif(number(6000), number(3375)),
         {6048, 4024},
         true,
         bandFrame,
         band},
        {"DNG crop larger than the sensor falls to EXIF",
         Raw().sensor(6048, 4024).crop(pair(7000, 2000)).exif(number(6000), number(3375)),
         {6048, 4024},
         true,
         bandFrame,
         band},
        {"DNG crop that is not finite falls to EXIF",
         Raw()
             .sensor(6048, 4024)
             .crop({"Rational", "1/0 2000", {kInf, 2000}})
             .exif(number(6000), number(3375)),
         {6048, 4024},
         true,
         bandFrame,
         band},
        {"DNG crop past the edge without EXIF",
         Raw().crop(pair(3002, 0), pair(3000, 2000)),
         {6000, 4000},
         true,
         fullFrame,
         noFraming},
        {"EXIF shape within 0.1 % of the sensor",
         Raw().sensor(6008, 4008).exif(number(6000), number(4000)),
         {6008, 4008},
         true,
         fullFrame,
         noFraming},
        {"EXIF 16:9 band",
         Raw().sensor(6048, 4024).exif(number(6000), number(3375)),
         {6048, 4024},
         true,
         bandFrame,
         band},
        {"EXIF dimensions as text",
         Raw().sensor(6048, 4024).exif(text("6000"), text("3375")),
         {6048, 4024},
         true,
         bandFrame,
         band},
        {"EXIF upright shape on a wide sensor",
         Raw().exif(number(3000), number(4000)),
         {6000, 4000},
         true,
         {0.25, 0, 0.5, 1},
         "EXIF shooting dimensions 3000\xC3\x97"
         "4000"},
        {"EXIF dimensions written with a fraction",
         Raw().exif(number(2999.9), number(4000)),
         {6000, 4000},
         true,
         {(6000 - 4000 * (2999.9 / 4000)) / 6000 / 2, 0, 4000 * (2999.9 / 4000) / 6000, 1},
         "EXIF shooting dimensions 2999\xC3\x97"
         "4000"},
        {"EXIF dimension not a number",
         Raw().exif(text("6000 px"), number(3375)),
         {6000, 4000},
         true,
         fullFrame,
         noFraming},
        {"EXIF dimension missing",
         Raw().exif(number(6000), std::nullopt),
         {6000, 4000},
         true,
         fullFrame,
         noFraming},
        {"EXIF dimension past the sensor",
         Raw().exif(number(6002), number(3375)),
         {6000, 4000},
         true,
         fullFrame,
         noFraming},
        {"EXIF dimension zero",
         Raw().exif(number(0), number(3375)),
         {6000, 4000},
         true,
         fullFrame,
         noFraming},
        {"sensor size zero",
         Raw().sensor(0, 4000).crop(pair(3000, 2000)),
         {6000, 4000},
         true,
         fullFrame,
         noFraming},
        {"sensor size from the oriented size",
         Raw().sensor(std::nullopt, std::nullopt).crop(pair(3000, 2000)),
         {6000, 4000},
         true,
         {0, 0, 0.5, 0.5},
         dngEvidence},
        {"sensor size from the oriented size, quarter-turned",
         Raw().sensor(std::nullopt, std::nullopt).turned(6).crop(pair(3000, 2000)),
         {4000, 6000},
         true,
         {0.5, 0, 0.5, 0.5},
         dngEvidence},
        // A band at the top of the sensor ends at the right edge once the
        // picture is turned upright.
        {"orientation 6 turns the top to the right",
         Raw().turned(6).crop(pair(6000, 2000)),
         {4000, 6000},
         true,
         {0.5, 0, 0.5, 1},
         dngEvidence},
    };
    // A sensor width of 0 ends in the full frame, while an absent one is replaced by the oriented
    // size. For orientation 6 the sides are swapped back first: 4000 × 6000 upright means a sensor
    // of 6000 × 4000.
    for (const auto& c : cases)
        expectFrame(CameraCropMetadata::read(c.raw.p, c.oriented, c.isRaw), c.frame, c.evidence, c.what);
}

TEST(CameraCropMetadata, OrientationMapsTheSensorRectangle)
{
    // The sensor rectangle x 0.1…0.4, y 0.2…0.6 of a square sensor.
    struct Case {
        // Values outside 1…8 are treated like 1, and -6 must not pass for 6.
        int orientation;
        RectD frame;
    };
    // The rectangle is off centre and not square, so the eight orientations give eight different
    // results and none can be mistaken for another. For 6 the sensor's top becomes the right side:
    // x = 1 − 0.2 − 0.4 = 0.4, y = 0.1, and width and height change places.
    const Case cases[] = {
        {1, {0.1, 0.2, 0.3, 0.4}}, {2, {0.6, 0.2, 0.3, 0.4}},  {3, {0.6, 0.4, 0.3, 0.4}},
        {4, {0.1, 0.4, 0.3, 0.4}}, {5, {0.2, 0.1, 0.4, 0.3}},  {6, {0.4, 0.1, 0.4, 0.3}},
        {7, {0.4, 0.6, 0.4, 0.3}}, {8, {0.2, 0.6, 0.4, 0.3}},  {0, {0.1, 0.2, 0.3, 0.4}},
        {9, {0.1, 0.2, 0.3, 0.4}}, {-6, {0.1, 0.2, 0.3, 0.4}},
    };
    for (const auto& c : cases) {
        // The sensor is square so that swapping the axes does not change the scale as well: 100
        // pixels are 0.1 on either side.
        const Raw raw = Raw().sensor(1000, 1000).turned(c.orientation).crop(pair(100, 200), pair(300, 400));
        expectFrame(CameraCropMetadata::read(raw.p, {1000, 1000}, true), c.frame, dngEvidence,
                    "orientation " + std::to_string(c.orientation));
    }
}

TEST(CameraCropMetadata, SourceFrameModeOfARecipe)
{
    const CameraCropMetadata band{{0, 0.0773, 1, 0.8454},
                                  "EXIF shooting dimensions 6000\xC3\x97"
                                  "3375"};
    const auto full = CameraCropMetadata::full();
    // The band in the crop tool's unit, percent: 0.0773 becomes 7.73.
    const orvel::ToolValues asShotValues{{"left", 0}, {"top", 7.73}, {"width", 100}, {"height", 84.54}};
    struct Case {
        const char* what;
        // With nullopt the recipe gets no crop tool at all, which is not the same as a disabled
        // one.
        std::optional<ToolState> crop;
        CameraCropMetadata metadata;
        const char* mode;
    };
    // On an enabled crop the options As Shot and Full are taken at their word, whatever the values
    // say. A disabled crop is Full even with the option Custom. Otherwise rotation or perspective
    // makes it Custom, judged by size and not by sign: 5e-7 is still ignored, -1e-6 is not. What
    // remains is decided by comparing the rectangle with the camera's and with the whole picture,
    // where 0.00005 percent off still matches and 0.0002 does not. Absent values stand for the
    // whole picture, so a bare ToolState(true) is Full.
    const Case cases[] = {
        {"no crop tool", std::nullopt, band, "Full"},
        {"option As Shot wins over a rotation",
         ToolState(true, {{"rotation", 0.5}}, {{"sourceFrame", "As Shot"}}), band, "As Shot"},
        {"option Full wins over a custom rectangle",
         ToolState(true, {{"left", 30}}, {{"sourceFrame", "Full"}}), band, "Full"},
        {"disabled", ToolState(false, {{"left", 30}}, {{"sourceFrame", "Custom"}}), band, "Full"},
        {"rotated", ToolState(true, {{"rotation", 0.5}}), band, "Custom"},
        {"perspective", ToolState(true, {{"perspectiveV", -1e-6}}), full, "Custom"},
        {"rotation below the threshold", ToolState(true, {{"rotation", 5e-7}}), full, "Full"},
        {"the camera framing", ToolState(true, asShotValues), band, "As Shot"},
        {"the camera framing within tolerance",
         ToolState(true, {{"left", 0.00005}, {"top", 7.73}, {"width", 100}, {"height", 84.54}}), band,
         "As Shot"},
        {"the camera framing, but the file has none", ToolState(true, asShotValues), full, "Custom"},
        {"default rectangle", ToolState(true), band, "Full"},
        {"whole rectangle", ToolState(true, {{"left", 0}, {"top", 0}, {"width", 100}, {"height", 100}}), full,
         "Full"},
        {"other rectangle", ToolState(true, {{"left", 10}, {"width", 80}}), band, "Custom"},
        {"just outside tolerance", ToolState(true, {{"left", 0.0002}, {"width", 99.9998}}), full, "Custom"},
    };
    for (const auto& c : cases) {
        EditRecipe recipe;
        if (c.crop)
            recipe.tools["crop"] = *c.crop;
        EXPECT_EQ(CameraCropMetadata::sourceFrameMode(recipe, c.metadata), c.mode) << c.what;
    }
}

TEST(CameraCropMetadata, OriginalAspectRatioTurnsWithTheCrop)
{
    const CameraCropMetadata band{{0, 0.1, 1, 0.8}, "x"};
    struct Case {
        SizeD size;
        const char* mode;
        double degrees;
        double ratio;
    };
    // As Shot takes 0.8 of the 2000 rows, hence 3000 ÷ 1600, and Custom counts like Full. The
    // angle is rounded to quarter turns, and an odd number swaps the sides: 270 ÷ 90 = 3 does, 180
    // ÷ 90 = 2 does not. NaN degrees count as no turn. A side of 0 or NaN enters as 1e-6, so the
    // quotient stays finite and above zero: 0 × 0 gives 1.
    const Case cases[] = {
        {{3000, 2000}, "Full", 0.0, 1.5},
        {{3000, 2000}, "Full", 90.0, 2000.0 / 3000.0},
        {{3000, 2000}, "Full", 45.0, 2000.0 / 3000.0}, // half a quarter turn rounds away from zero
        {{3000, 2000}, "Full", -45.0, 2000.0 / 3000.0},
        {{3000, 2000}, "Full", 44.9, 1.5},
        {{3000, 2000}, "Full", 180.0, 1.5},
        {{3000, 2000}, "Full", 270.0, 2000.0 / 3000.0},
        {{3000, 2000}, "Full", kNaN, 1.5},
        {{3000, 2000}, "As Shot", 0.0, 3000.0 / 1600.0},
        {{3000, 2000}, "As Shot", -90.0, 1600.0 / 3000.0},
        {{3000, 2000}, "Custom", 0.0, 1.5},
        {{0, 0}, "Full", 0.0, 1.0},
        {{kNaN, 2000}, "Full", 0.0, 1e-6 / 2000.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(band.originalAspectRatio(c.size, c.mode, c.degrees), c.ratio)
            << c.mode << " " << c.degrees;
    }
}

TEST(CameraCropMetadata, ApplyingWritesTheSourceFrameIntoTheCrop)
{
    const CameraCropMetadata band{{0, 0.0773, 1, 0.8454},
                                  "EXIF shooting dimensions 6000\xC3\x97"
                                  "3375"};
    // The rectangle, the angles, the ratio and sourceFrame differ from every result expected
    // below, so none of them can pass by being left alone. toolProfile is the one option that has
    // to survive.
    const ToolState edited(false,
                           {{"left", 12},
                            {"top", 3},
                            {"width", 50},
                            {"height", 40},
                            {"rotation", 7},
                            {"perspectiveH", 20},
                            {"perspectiveV", -5}},
                           {{"ratio", "16:9"}, {"sourceFrame", "Custom"}, {"toolProfile", "Custom"}});
    struct Case {
        // A mode that is not known, such as "Anything", is handled as As Shot.
        const char* mode;
        CameraCropMetadata metadata;
        // Follows from the frame and not from the mode: As Shot on a file without framing covers
        // the whole picture, so the crop is switched off while sourceFrame still says As Shot.
        bool enabled;
        const char* sourceFrame;
        RectD percent;
    };
    const Case cases[] = {
        {"As Shot", band, true, "As Shot", {0, 7.73, 100, 84.54}},
        {"Full", band, false, "Full", {0, 0, 100, 100}},
        {"Anything", band, true, "As Shot", {0, 7.73, 100, 84.54}},
        {"As Shot", CameraCropMetadata::full(), false, "As Shot", {0, 0, 100, 100}},
    };
    for (const auto& c : cases) {
        const EditRecipe before = recipeWithCrop(edited);
        const EditRecipe after = CameraCropMetadata::applying(c.mode, before, c.metadata);
        const ToolState* crop = after.state(ToolID::crop);
        // The checks below read through this pointer, so a null has to end the test here.
        ASSERT_NE(crop, nullptr);
        EXPECT_EQ(crop->enabled, c.enabled) << c.mode;
        EXPECT_EQ(crop->options.at("sourceFrame"), c.sourceFrame) << c.mode;
        EXPECT_EQ(crop->options.at("ratio"), "Original") << c.mode;
        EXPECT_EQ(crop->options.at("toolProfile"), "Custom") << c.mode;
        EXPECT_NEAR(crop->values.at("left"), c.percent.x, 1e-12) << c.mode;
        EXPECT_NEAR(crop->values.at("top"), c.percent.y, 1e-12) << c.mode;
        EXPECT_NEAR(crop->values.at("width"), c.percent.width, 1e-12) << c.mode;
        EXPECT_NEAR(crop->values.at("height"), c.percent.height, 1e-12) << c.mode;
        // These have to go back to exactly 0, because any noticeable rest would make the rectangle
        // count as Custom once the option is gone.
        for (const char* key : {"rotation", "perspectiveH", "perspectiveV"})
            EXPECT_EQ(crop->values.at(key), 0.0) << c.mode << " " << key;
        EXPECT_EQ(after.tools.at("grain"), before.tools.at("grain"));
        EXPECT_EQ(after.tools.size(), before.tools.size());
    }

    // With no crop tool in the recipe there is nothing to write into, and applying() returns the
    // recipe unchanged instead of adding one.
    EditRecipe noCrop;
    noCrop.tools["grain"] = ToolState(true, {{"amount", 0.4}});
    EXPECT_EQ(CameraCropMetadata::applying("As Shot", noCrop, band), noCrop);
}

// What applying writes reads back as the same source frame, also once the
// option naming it is gone.
TEST(CameraCropMetadata, AppliedFrameReadsBackAsItsMode)
{
    const Raw raw = Raw().sensor(6048, 4024).exif(number(6000), number(3375));
    const auto metadata = CameraCropMetadata::read(raw.p, {6048, 4024}, true);
    // Without a framing both modes would write the same whole rectangle, and nothing could tell
    // them apart afterwards.
    ASSERT_TRUE(metadata.hasCrop());
    for (const char* mode : {"As Shot", "Full"}) {
        EditRecipe recipe = CameraCropMetadata::applying(mode, recipeWithCrop(ToolState(true)), metadata);
        EXPECT_EQ(CameraCropMetadata::sourceFrameMode(recipe, metadata), mode);
        // Now the mode has to be recognised from the rectangle alone. The crop is switched on for
        // that, since Full turns it off and a disabled crop reads as Full whatever its values are.
        recipe.state(ToolID::crop)->options.erase("sourceFrame");
        recipe.state(ToolID::crop)->enabled = true;
        EXPECT_EQ(CameraCropMetadata::sourceFrameMode(recipe, metadata), mode);
    }
}
