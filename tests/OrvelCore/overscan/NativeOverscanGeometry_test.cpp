/*
 * Checks decoding of the overscan geometry catalog and the plan computed from a family, a canvas,
 * an optional viewport, a gate size and user settings. The lower tests cover the rules the plan is
 * built from, namely bounds, maximum rescale, piece sizes and rotation; the plan tests then follow
 * those rules through scale, zoom, offsets, flip and horizontal frames. Most inputs are chosen so
 * that results are exact in single precision, which is why many floats are compared for equality.
 */
#include "OrvelCore/overscan/NativeOverscanGeometry.h"
#include "OrvelCore/support/JsonFields.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <ostream>

namespace orvel::NativeOverscanAssemblyPlan {
// gtest finds these printers by argument-dependent lookup, so each has to sit in the namespace of
// the type it prints. They make a failed comparison show the values instead of raw bytes.
void PrintTo(const Crop& c, std::ostream* out)
{
    *out << "(" << c.x << ", " << c.y << ", " << c.width << ", " << c.height << ")";
}
void PrintTo(const Size& s, std::ostream* out)
{
    *out << s.width << " x " << s.height;
}
} // namespace orvel::NativeOverscanAssemblyPlan

namespace orvel::NativeOverscanGeometry {
void PrintTo(const FloatPair& p, std::ostream* out)
{
    *out << "(" << p.x << ", " << p.y << ")";
}
} // namespace orvel::NativeOverscanGeometry

namespace {

namespace geometry = orvel::NativeOverscanGeometry;
namespace assembly = orvel::NativeOverscanAssemblyPlan;
using assembly::Crop;
using assembly::Size;
using nlohmann::json;

// The Super 8 reference frame: scan 4096 x 2254, inner frame (780, 50)...(3640, 2204).
geometry::Family super8()
{
    geometry::Family family;
    family.id = "film_gates_super_8mm_133";
    // The order is outer size, then the corners upper left, lower left, lower right and upper
    // right, going round the frame. A swapped pair would change the inner size without a compile
    // error.
    family.frameBounds = {{4096, 2254}, {780, 50}, {780, 2204}, {3640, 2204}, {3640, 50}};
    family.negativeLeft = true;
    family.positiveRight = true;
    family.exposureBias = 0.25f;
    family.referenceWidth = 4096;
    return family;
}

// A family whose inner frame is centred in the scan.
geometry::Family centred()
{
    // Only the bounds are replaced; the strips, exposure bias and reference width stay those of
    // super8(). The inner frame is 200 x 100 with its centre at (0.5, 0.5), so the centring factor
    // is 1 and expected values come out whole.
    geometry::Family family = super8();
    family.frameBounds = {{400, 200}, {100, 50}, {100, 150}, {300, 150}, {300, 50}};
    return family;
}

json familyJson()
{
    // A complete, valid family. The fault tests each spoil one thing in a fresh copy, and the
    // unknown key "extra" shows that surplus keys do not stop decoding.
    return {{"id", "film_gates_super_8mm_133"},
            {"assetStem", "8mm_133"},
            {"frameBounds",
             {{"outer", {4096, 2254}},
              {"upperLeft", {780, 50}},
              {"lowerLeft", {780, 2204}},
              {"lowerRight", {3640, 2204}},
              {"upperRight", {3640, 50}}}},
            {"negativeLeft", true},
            {"negativeRight", false},
            {"positiveLeft", false},
            {"positiveRight", true},
            {"exposureBias", -0.5},
            {"referenceWidth", 4096},
            {"shapeOpacity", 1},
            {"extra", "ignored"}};
}

TEST(OverscanGeometryCatalog, DecodesEveryKey)
{
    auto catalog =
        geometry::decodeCatalog(json{{"sourceSHA256", "00ff"}, {"families", {familyJson()}}}.dump());
    EXPECT_EQ(catalog.sourceSHA256, "00ff");
    ASSERT_EQ(catalog.families.size(), 1u);
    const auto& family = catalog.families[0];
    EXPECT_EQ(family.id, "film_gates_super_8mm_133");
    EXPECT_EQ(family.assetStem, "8mm_133");
    EXPECT_EQ(family.frameBounds.upperLeft, (std::vector<float>{780, 50}));
    EXPECT_EQ(family.frameBounds.lowerRight, (std::vector<float>{3640, 2204}));
    EXPECT_TRUE(family.negativeLeft && !family.negativeRight && !family.positiveLeft && family.positiveRight);
    EXPECT_EQ(family.exposureBias, -0.5f);
    EXPECT_EQ(family.referenceWidth, 4096);
    EXPECT_EQ(family.shapeOpacity, 1.0f);
}

TEST(OverscanGeometryCatalog, RefusesIncompleteOrUnusableFamilies)
{
    // Each entry breaks the family in one way. In "empty inner frame" the upper right x equals the
    // upper left x, 780, so the inner width is 0, which could not serve as a divisor.
    std::vector<std::pair<std::string, std::function<void(json&)>>> faults = {
        {"missing key", [](json& f) { f.erase("positiveLeft"); }},
        {"wrong type", [](json& f) { f["negativeLeft"] = 1; }},
        {"fractional width", [](json& f) { f["referenceWidth"] = 4096.5; }},
        {"short upperLeft", [](json& f) { f["frameBounds"]["upperLeft"] = {780}; }},
        {"empty upperRight", [](json& f) { f["frameBounds"]["upperRight"] = json::array(); }},
        {"string in bounds",
         [](json& f) {
             // The string stays a string: numeric text is not converted to a number.
             f["frameBounds"]["outer"] = {"4096", 2254};
         }},
        {"empty inner frame", [](json& f) { f["frameBounds"]["upperRight"] = {780}; }},
        {"zero reference width", [](json& f) { f["referenceWidth"] = 0; }},
    };
    for (const auto& [what, fault] : faults) {
        // A fresh copy for each fault, so that one fault cannot hide behind an earlier one.
        json family = familyJson();
        fault(family);
        EXPECT_THROW(geometry::decodeCatalog(json{{"sourceSHA256", ""}, {"families", {family}}}.dump()),
                     orvel::JsonDecodeError)
            << what;
    }
    EXPECT_THROW(geometry::decodeCatalog(R"({"families": []})"), orvel::JsonDecodeError);
    // Malformed JSON surfaces as the same exception type as a faulty family, so callers need a
    // single handler.
    EXPECT_THROW(geometry::decodeCatalog("{"), orvel::JsonDecodeError);
    json shortLowerRight = familyJson(); // lowerRight is never read, so any length does
    shortLowerRight["frameBounds"]["lowerRight"] = json::array();
    EXPECT_NO_THROW(
        geometry::decodeCatalog(json{{"sourceSHA256", ""}, {"families", {shortLowerRight}}}.dump()));
}

TEST(OverscanGeometry, BoundsAndMaximumRescale)
{
    auto bounds = super8().frameBounds;
    // 3640 - 780 = 2860 wide and 2204 - 50 = 2154 high. The centre is (780 + 1430) / 4096 in x and
    // (50 + 1077) / 2254 = 0.5 in y.
    EXPECT_EQ(bounds.inner(), (geometry::FloatPair{2860, 2154}));
    EXPECT_NEAR(bounds.center().x, 0.53955f, 1e-5);
    EXPECT_EQ(bounds.center().y, 0.5f);
    // a = 1, b = 0.7469, c = 1 + sqrt(0.03955): R = 1.1989.
    EXPECT_NEAR(bounds.maximumRescale({1920, 1080}, 2860), 1.1989f, 1e-4);

    // A centred frame has c = 1; a centre of (0.75, 0.5) gives c = 1.5.
    EXPECT_EQ(centred().frameBounds.maximumRescale({400, 200}, 400), 2.0f);
    // The inner frame spans 50 to 100 of a 100-wide scan, so its centre is 0.25 off and c = 1 +
    // sqrt(0.25) = 1.5. The empty lower right corner again shows that it is not read.
    geometry::Bounds offCentre{{100, 100}, {50, 0}, {50, 100}, {}, {100, 0}};
    EXPECT_EQ(offCentre.center(), (geometry::FloatPair{0.75f, 0.5f}));
    EXPECT_EQ(offCentre.maximumRescale({100, 100}, 50), 1.5f);
}

TEST(OverscanAssemblyPlan, SizeRules)
{
    auto pieces = assembly::fourPieces({100, 40});
    // Alpha is the rounded-down three-quarter position over the width, 75 / 100, and beta is the
    // rest. The side pieces take the full height, while top and bottom fill the columns between
    // them.
    EXPECT_EQ(pieces.alpha, 0.75f);
    EXPECT_EQ(pieces.beta, 0.25f);
    EXPECT_EQ(pieces.left, (Crop{0, 0, 25, 40}));
    EXPECT_EQ(pieces.right, (Crop{75, 0, 25, 40}));
    EXPECT_EQ(pieces.top, (Crop{25, 0, 50, 10}));
    EXPECT_EQ(pieces.bottom, (Crop{25, 30, 50, 10}));
    // Odd sizes: alpha = floor(75.75) / 101; in single precision
    // (1 - alpha) * 101 is just below 26, so the middle pieces start at 25.
    auto odd = assembly::fourPieces({101, 41});
    // Pieces round outwards: left covers columns 0 to 25, the middle 25 to 75 and right 75 to 100,
    // so neighbours share one column and no gap opens between them.
    EXPECT_EQ(odd.left, (Crop{0, 0, 26, 41}));
    EXPECT_EQ(odd.right, (Crop{75, 0, 26, 41}));
    EXPECT_EQ(odd.top, (Crop{25, 0, 51, 11}));
    EXPECT_EQ(odd.bottom, (Crop{25, 30, 51, 11}));

    // The second fraction trims the right and the fourth the bottom: 100 - 10 - 20 = 70 wide and
    // 50 - 5 - 15 = 30 high.
    EXPECT_EQ(assembly::crop({100, 50}, 0.1f, 0.2f, 0.1f, 0.3f), (Crop{10, 5, 70, 30}));

    // A gate already as high as the canvas keeps its stored size, and the factor 2 has no effect.
    EXPECT_EQ(assembly::gateResampleSize({640, 360}, {4096, 360}, false, 2), (Size{4096, 360}));
    // With the flag set the height is fitted to the canvas, again without the factor: 4096 * 360 /
    // 2254 = 654.2, cut to 654.
    EXPECT_EQ(assembly::gateResampleSize({640, 360}, {4096, 2254}, true, 2), (Size{654, 360}));
    // Otherwise the canvas width times the factor sets the width, 640 * 1.5 = 960, and the height
    // follows the gate's aspect ratio, 960 * 2048 / 4096 = 480.
    EXPECT_EQ(assembly::gateResampleSize({640, 360}, {4096, 2048}, false, 1.5f), (Size{960, 480}));

    // The radius is divided by the larger of the two ratios, 4096 / 2048 = 2 and 4096 / 1024 = 4,
    // so exchanging the sides gives the same result.
    EXPECT_EQ(assembly::gateDefocusRadius(25, 4096, {2048, 1024}), 6.25f);
    EXPECT_EQ(assembly::gateDefocusRadius(25, 4096, {1024, 2048}), 6.25f);
}

TEST(OverscanGeometry, PlanAtScaleZeroUsesTheCanvasWidth)
{
    auto plan = geometry::make(super8(), {1920, 1080}, std::nullopt, {4096, 2254}, {});
    EXPECT_EQ(plan.fullCanvas, (Size{1920, 1080}));
    EXPECT_EQ(plan.internalPhotoCanvas, (Size{1920, 1080}));
    EXPECT_EQ(plan.gateDynamicScale, 1.0f);
    EXPECT_EQ(plan.photoDynamicScale, 1.0f);
    // 1920 / 4096 * 2254 = 1056.56: the gate is lower than the canvas and kept whole.
    EXPECT_EQ(plan.resampledGate, (Size{1920, 1056}));
    EXPECT_EQ(plan.assembledFrameCrop, (Crop{0, 0, 1920, 1056}));
    EXPECT_EQ(plan.croppedFrame, (Size{1920, 1056}));
    // The 24 rows the gate lacks are split evenly above and below, (1080 - 1056) / 2 = 12.
    EXPECT_EQ(plan.overlayOffset, (geometry::FloatPair{0, 12}));
    EXPECT_EQ(plan.overlayIntegerOffset, (geometry::IntPair{0, 12}));
    EXPECT_EQ(plan.fourPieces, assembly::fourPieces({1920, 1056}));
    EXPECT_NEAR(plan.photoMaximumRescale, 1.1989f, 1e-4);
    EXPECT_EQ(plan.photoLensZoom, 1.0f); // lensZoom 100
    // Centring factor 1: the translation undoes the frame's off-centre x.
    EXPECT_NEAR(plan.photoTranslation.x, -0.03955f, 1e-5);
    EXPECT_EQ(plan.photoTranslation.y, 0.0f);
    EXPECT_EQ(plan.fixedPerforationBlurRadius, 1.3f);
    EXPECT_EQ(plan.defocusRadius, 0.0f);
    EXPECT_EQ(plan.assemblerExposure, 0.25f);
    EXPECT_EQ(plan.preRotationMode, 0);
    EXPECT_EQ(plan.postRotationMode, 0);
    EXPECT_FALSE(plan.finalViewportCrop);
    EXPECT_FALSE(plan.requiresViewportOutputResample);
    EXPECT_EQ(plan.viewportOriginPixels, (geometry::FloatPair{0, 0}));
    EXPECT_EQ(plan.originalViewportInput, (Size{1920, 1080}));
}

TEST(OverscanGeometry, GateOfCanvasHeightKeepsItsStoredSize)
{
    // Wider than the canvas: only the width is trimmed, symmetrically.
    auto wide = geometry::make(centred(), {400, 200}, std::nullopt, {600, 200}, {});
    EXPECT_EQ(wide.resampledGate, (Size{600, 200}));
    // The surplus of 200 columns is halved, so the crop starts at 100.
    EXPECT_EQ(wide.assembledFrameCrop, (Crop{100, 0, 400, 200}));
    EXPECT_EQ(wide.overlayOffset, (geometry::FloatPair{0, 0}));
    // Not wider: nothing is trimmed and the frame is centred on the canvas.
    auto narrow = geometry::make(centred(), {400, 200}, std::nullopt, {300, 200}, {});
    EXPECT_EQ(narrow.assembledFrameCrop, (Crop{0, 0, 300, 200}));
    // (400 - 300) / 2 = 50 columns stay free on each side.
    EXPECT_EQ(narrow.overlayOffset, (geometry::FloatPair{50, 0}));
}

TEST(OverscanGeometry, ScaleZoomAndOffsets)
{
    // Centred 2:1 frame on a square canvas: R = 2 (b = 2, c = 1); against the
    // 400-wide gate G = 4.
    geometry::Settings full;
    full.scale = 100;
    full.lensZoom = 0;
    full.offsetX = 100;
    full.offsetY = -100;
    full.gateDefocus = 100;
    auto plan = geometry::make(centred(), {400, 400}, std::nullopt, {400, 200}, full);
    EXPECT_EQ(plan.photoMaximumRescale, 2.0f);
    EXPECT_EQ(plan.photoDynamicScale, 2.0f);
    EXPECT_EQ(plan.photoLensZoom, 0.5f); // w = 1 / R
    // User offsets are divided by 200, so the full range of -100 to 100 becomes -0.5 to 0.5. The
    // photo translation then takes the opposite sign.
    EXPECT_EQ(plan.normalizedInternalOffset, (geometry::FloatPair{0.5f, -0.5f}));
    EXPECT_EQ(plan.photoTranslation, (geometry::FloatPair{-0.5f, 0.5f}));
    // The photo is measured by the inner frame width of 200, the gate by its own width of 400, so
    // the same height rule gives 200 / 100 = 2 for one and 400 / 100 = 4 for the other.
    EXPECT_EQ(plan.gateMaximumRescale, 4.0f);
    EXPECT_EQ(plan.gateDynamicScale, 4.0f);
    EXPECT_EQ(plan.resampledGate, (Size{1600, 800}));
    // The enlarged gate is trimmed around its middle: (1600 - 400) / 2 = 600 and (800 - 400) / 2 =
    // 200. It then fills the canvas, leaving no overlay offset.
    EXPECT_EQ(plan.assembledFrameCrop, (Crop{600, 200, 400, 400}));
    EXPECT_EQ(plan.overlayOffset, (geometry::FloatPair{0, 0}));
    EXPECT_FLOAT_EQ(plan.defocusRadius, 25.0f / 5.12f); // 25 / max(4096 / 1600, 4096 / 800)

    // Scale 100 removes the frame's off-centre x from the translation; only the
    // user offset stays.
    geometry::Settings scaled;
    scaled.scale = 100;
    auto offCentre = geometry::make(super8(), {1920, 1080}, std::nullopt, {4096, 2254}, scaled);
    // Negative zero compares equal to zero, so the sign is not tested here.
    EXPECT_EQ(offCentre.photoTranslation.x, -0.0f);
    geometry::Settings flipped;
    flipped.flip = true;
    auto mirrored = geometry::make(super8(), {1920, 1080}, std::nullopt, {4096, 2254}, flipped);
    // Flipping mirrors the off-centre correction, giving the opposite sign of the unflipped plan.
    EXPECT_NEAR(mirrored.photoTranslation.x, 0.03955f, 1e-5);
}

TEST(OverscanGeometry, HorizontalFramesTurnTheCanvasAndOffsets)
{
    geometry::Settings s;
    s.horizontal = true;
    s.offsetX = 100;
    auto plan = geometry::make(centred(), {200, 400}, std::nullopt, {400, 200}, s);
    EXPECT_EQ(plan.fullCanvas, (Size{200, 400}));
    // The photo is worked on in the turned canvas, with width and height exchanged, while the full
    // canvas keeps the size asked for. Rotation modes 1 and 2 are opposite quarter turns, so the
    // second undoes the first.
    EXPECT_EQ(plan.internalPhotoCanvas, (Size{400, 200}));
    EXPECT_EQ(plan.preRotationMode, 1);
    EXPECT_EQ(plan.postRotationMode, 2);
    // The horizontal user offset lands on the y axis, because the axes are exchanged in the turned
    // canvas.
    EXPECT_EQ(plan.normalizedInternalOffset, (geometry::FloatPair{0, 0.5f}));
    EXPECT_EQ(plan.photoTranslation, (geometry::FloatPair{-0.0f, -0.5f}));
}

TEST(OverscanGeometry, PerforationSides)
{
    // super8(): negative strip on the left, positive strip on the right.
    struct Case {
        // The kind of strip selects the side, flip exchanges the sides, and switching perforations
        // off clears both whatever the other two say.
        bool positive, flip, off;
        float left, right;
    } cases[] = {
        {false, false, false, 1, 0}, {true, false, false, 0, 1}, {false, true, false, 0, 1},
        {true, true, false, 1, 0},   {false, false, true, 0, 0}, {true, true, true, 0, 0},
    };
    for (const auto& c : cases) {
        geometry::Settings s;
        s.positivePerforations = c.positive;
        s.flip = c.flip;
        s.perforationsOff = c.off;
        auto plan = geometry::make(super8(), {64, 36}, std::nullopt, {4096, 2254}, s);
        EXPECT_EQ(plan.leftPerforationOpacity, c.left) << c.positive << c.flip << c.off;
        EXPECT_EQ(plan.rightPerforationOpacity, c.right) << c.positive << c.flip << c.off;
    }
}

TEST(OverscanGeometry, ViewportCropsTheFullCanvas)
{
    geometry::Viewport viewport{{0.25f, 0.125f}, {0.5f, 0.5f}};
    auto plan = geometry::make(centred(), {100, 50}, viewport, {400, 200}, {});
    // The viewport shows half of each axis, so the full canvas is 100 / 0.5 = 200 by 50 / 0.5 =
    // 100.
    EXPECT_EQ(plan.exactFullCanvasFloat, (geometry::FloatPair{200, 100}));
    EXPECT_EQ(plan.fullCanvas, (Size{200, 100}));
    ASSERT_TRUE(plan.finalViewportCrop);
    // x = 50, right 50, y = 12, bottom floor(37.5) = 37.
    EXPECT_EQ(*plan.finalViewportCrop, (Crop{50, 12, 100, 51}));
    EXPECT_TRUE(plan.requiresViewportOutputResample);
    EXPECT_EQ(plan.viewportOriginPixels, (geometry::FloatPair{50, 12.5f}));
    // An uneven viewport truncates the full canvas.
    auto uneven =
        geometry::make(centred(), {100, 50}, geometry::Viewport{{0, 0}, {0.3f, 0.7f}}, {400, 200}, {});
    // 100 / 0.3 = 333.3 and 50 / 0.7 = 71.4, both cut rather than rounded up.
    EXPECT_EQ(uneven.fullCanvas, (Size{333, 71}));
}

TEST(OverscanGeometry, NormalizedAndRotatedCoordinates)
{
    // The value is placed within the first range and mapped onto the second; the flag reverses the
    // direction, turning 0.25 into 0.75. In the last case 0 is halfway between -2 and 2, which
    // gives 10 + 0.5 * 10 = 15.
    EXPECT_EQ(geometry::normalized(25, 0, 100, 0, 1, false), 0.25f);
    EXPECT_EQ(geometry::normalized(25, 0, 100, 0, 1, true), 0.75f);
    EXPECT_EQ(geometry::normalized(0, -2, 2, 10, 20, false), 15.0f);

    // The size is that of the output, 4 x 3, and the result is the source pixel to read, in a 3 x
    // 4 picture for the quarter turns. Mode 1 reads (2 - y, x) and mode 2 reads (y, 3 - x); modes
    // 0 and 7 read the same pixel. Opposite corners are tested because an error of one in either
    // formula would step outside the source.
    struct Case {
        int mode;
        geometry::IntPair pixel, read;
    } cases[] = {
        {1, {0, 0}, {2, 0}}, {2, {0, 0}, {0, 3}}, {1, {3, 2}, {0, 3}},
        {2, {3, 2}, {2, 0}}, {0, {3, 2}, {3, 2}}, {7, {1, 1}, {1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(geometry::rotateReadCoordinate(c.mode, {4, 3}, c.pixel), c.read) << c.mode;
}

} // namespace
