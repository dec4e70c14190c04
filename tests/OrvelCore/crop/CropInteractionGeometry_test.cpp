/*
 * Checks the arithmetic behind moving, resizing, turning and fitting a crop rectangle. Rectangles
 * are fractions of a picture whose pixel size is passed along, because neither a pixel ratio nor
 * the one-pixel minimum can be had from fractions alone. Tables pin down single results, including
 * those for NaN, infinite and empty input, while other tests check properties, such as a drag and
 * its reverse cancelling out. DesktopCropMapping serves as the counterpart: it undoes the placing
 * on screen and leads the corners of an inscribed crop back to the source picture.
 */
#include "OrvelCore/crop/CropInteractionGeometry.h"
#include "OrvelCore/crop/DesktopCropMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

namespace geometry = orvel::CropInteractionGeometry;
namespace mapping = orvel::DesktopCropMapping;
using geometry::Corner;
using orvel::PointD;
using orvel::RectD;
using orvel::SizeD;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The whole picture, which is also the expected answer when a rectangle or a picture size cannot
// be used.
const RectD kFull{0, 0, 1, 1};

std::string text(const RectD& r)
{
    std::ostringstream out;
    // 17 significant digits tell any two doubles apart, so a difference in the last place is
    // visible in the message.
    out.precision(17);
    out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
    return out.str();
}

void expectRect(const RectD& actual, const RectD& expected, double tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << ": " << text(actual);
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << ": " << text(actual);
    EXPECT_NEAR(actual.width, expected.width, tolerance) << what << ": " << text(actual);
    EXPECT_NEAR(actual.height, expected.height, tolerance) << what << ": " << text(actual);
}

// The far edges get 1e-9 of play because x + width is a rounded sum, while the near edges get
// none. A rectangle without area fails too.
bool isFiniteUnitRect(const RectD& r)
{
    return r.isFinite() && r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= 1 + 1e-9 &&
           r.y + r.height <= 1 + 1e-9;
}

} // namespace

TEST(CropInteractionGeometry, CornersKnowTheirIdsTitlesAndSides)
{
    struct Case {
        Corner corner;
        const char* id;
        const char* title;
        // The signs are -1 for left and top and 1 for right and bottom, with y growing downwards,
        // so the top is the smaller y.
        int horizontal;
        int vertical;
        PointD point; // of the rectangle (0.1, 0.2, 0.5, 0.6)
    };
    const Case cases[] = {
        {Corner::topLeft, "topLeft", "Top left", -1, -1, {0.1, 0.2}},
        {Corner::topRight, "topRight", "Top right", 1, -1, {0.6, 0.2}},
        {Corner::bottomLeft, "bottomLeft", "Bottom left", -1, 1, {0.1, 0.8}},
        {Corner::bottomRight, "bottomRight", "Bottom right", 1, 1, {0.6, 0.8}},
    };
    // The table stands in the order of allCorners, so the running index checks that order as well.
    size_t index = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(geometry::allCorners[index++], c.corner);
        EXPECT_EQ(geometry::id(c.corner), c.id);
        EXPECT_EQ(geometry::title(c.corner), c.title);
        EXPECT_EQ(geometry::cornerWithId(c.id), c.corner);
        EXPECT_EQ(geometry::horizontalSign(c.corner), c.horizontal) << c.id;
        EXPECT_EQ(geometry::verticalSign(c.corner), c.vertical) << c.id;
        const PointD p = geometry::point(c.corner, {0.1, 0.2, 0.5, 0.6});
        EXPECT_NEAR(p.x, c.point.x, 1e-15) << c.id;
        EXPECT_NEAR(p.y, c.point.y, 1e-15) << c.id;
        // A rectangle drawn backwards has the same corners.
        const PointD q = geometry::point(c.corner, {0.6, 0.8, -0.5, -0.6});
        // Going back 0.5 from 0.6 and 0.6 from 0.8 spans the same 0.1…0.6 and 0.2…0.8 as before.
        EXPECT_NEAR(q.x, c.point.x, 1e-15) << c.id;
        EXPECT_NEAR(q.y, c.point.y, 1e-15) << c.id;
    }
    // An unknown id gives an empty result, and upper and lower case count.
    EXPECT_FALSE(geometry::cornerWithId("TopLeft"));
    EXPECT_FALSE(geometry::cornerWithId(""));
    EXPECT_FALSE(geometry::cornerWithId("centre"));
}

TEST(CropInteractionGeometry, MinimumSizeIsOnePixel)
{
    struct Case {
        SizeD plane;
        SizeD minimum;
    };
    // One pixel of 200 is 0.005 and one of 100 is 0.01. A single side that is below one pixel or
    // not finite sets both minimums to 1, so a plane of 0.5 × 100 does not give 0.01 for its
    // height.
    const Case cases[] = {
        {{200, 100}, {0.005, 0.01}}, {{1, 1}, {1, 1}},      {{0, 0}, {1, 1}},      {{0.5, 100}, {1, 1}},
        {{100, -3}, {1, 1}},         {{kInf, 100}, {1, 1}}, {{100, kNaN}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(geometry::minimumSize(c.plane), c.minimum) << c.plane.width << "×" << c.plane.height;
    }
}

TEST(CropInteractionGeometry, ClampedKeepsTheRectangleInsideAndAtLeastOnePixel)
{
    struct Case {
        RectD rect;
        SizeD plane;
        RectD expected;
    };
    // The size is brought between one pixel and 1, and the position then shifted until the far
    // edge fits: 0.9 + 0.5 is too far, so x becomes 1 − 0.5. Shifting keeps the size, where
    // cutting at the edge would leave a width of 0.1. One number that is not finite makes the
    // whole rectangle unusable.
    const Case cases[] = {
        {{0.9, 0.9, 0.5, 0.5}, {100, 100}, {0.5, 0.5, 0.5, 0.5}},
        {{0.2, 0.3, 0.4, 0.5}, {100, 100}, {0.2, 0.3, 0.4, 0.5}},
        {{-0.2, -1.0, 0.4, 0.5}, {100, 100}, {0.0, 0.0, 0.4, 0.5}},
        {{0.5, 0.5, 2.0, 3.0}, {100, 100}, {0.0, 0.0, 1.0, 1.0}},
        {{0.5, 0.5, 0.001, 0.0}, {100, 200}, {0.5, 0.5, 0.01, 0.005}},
        // Drawn backwards: taken from its minimum corner.
        {{0.6, 0.6, -0.4, -0.4}, {100, 100}, {0.2, 0.2, 0.4, 0.4}},
        // On an empty plane one "pixel" is the whole picture.
        {{0.2, 0.2, 0.5, 0.5}, {0, 0}, kFull},
        {{kNaN, 0.2, 0.5, 0.5}, {100, 100}, kFull},
        {{0.2, 0.2, kInf, 0.5}, {100, 100}, kFull},
        {{0.2, -kInf, 0.5, 0.5}, {100, 100}, kFull},
    };
    for (const auto& c : cases)
        expectRect(geometry::clamped(c.rect, c.plane), c.expected, 1e-15, text(c.rect));
}

TEST(CropInteractionGeometry, DisplayedAndEditorRectAreInverses)
{
    const SizeD plane{1000, 500};
    const RectD display{20, 10, 400, 200}; // the picture drawn at scale 0.4
    // Across 0.25 × 400 + 20 = 120, and down 0.5 × 200 + 10 = 110.
    expectRect(geometry::displayed({0.25, 0.5, 0.5, 0.25}, display, plane), {120, 110, 200, 50}, 1e-12,
               "placed");
    // Clamped first: an overhanging crop is drawn inside the picture.
    expectRect(geometry::displayed({0.75, 0.0, 0.5, 0.25}, display, plane), {220, 10, 200, 50}, 1e-12,
               "clamped");

    // All of these lie inside the picture, so clamping leaves them as they are; one that stuck out
    // would not come back the same. The last one ends exactly at both far edges.
    for (const RectD r : {RectD{0.25, 0.5, 0.5, 0.25}, RectD{0, 0, 1, 1}, RectD{0.123, 0.456, 0.321, 0.2},
                          RectD{0.98, 0.97, 0.02, 0.03}}) {
        const RectD shown = geometry::displayed(r, display, plane);
        // editorRect is told the placement as an origin and a scale, not as a rectangle, so two
        // separate formulas check each other.
        const auto back =
            mapping::editorRect({shown.x, shown.y}, {shown.width, shown.height}, {20, 10}, 0.4, {1000, 500});
        expectRect({back.left, back.top, back.width, back.height}, r, 1e-12, text(r));
    }
}

TEST(CropInteractionGeometry, TranslationsAndMoves)
{
    struct TranslationCase {
        PointD translation;
        SizeD displayed;
        PointD expected;
    };
    // The pointer's way is divided by the displayed size: 10 ÷ 200 = 0.05. Bad input on one axis
    // sets both parts to 0, so the crop does not slide along the other axis alone.
    const TranslationCase translations[] = {
        {{10, -20}, {200, 100}, {0.05, -0.2}}, {{10, 10}, {0, 100}, {0, 0}},    {{10, 10}, {100, -1}, {0, 0}},
        {{kNaN, 10}, {100, 100}, {0, 0}},      {{10, 10}, {kInf, 100}, {0, 0}},
    };
    for (const auto& c : translations)
        EXPECT_EQ(geometry::normalizedTranslation(c.translation, c.displayed), c.expected) << c.translation.x;

    struct MoveCase {
        RectD rect;
        PointD translation;
        RectD expected;
    };
    // A move keeps the size and stops at the edge: from 0.2 by 0.4 the crop would end at 1.1, so x
    // becomes 0.5. A translation that is not finite moves nothing, but the rectangle is still
    // clamped, which is how 0.9 becomes 0.5.
    const MoveCase moves[] = {
        {{0.2, 0.2, 0.5, 0.5}, {0.4, 0.0}, {0.5, 0.2, 0.5, 0.5}},
        {{0.2, 0.2, 0.5, 0.5}, {0.1, -0.05}, {0.3, 0.15, 0.5, 0.5}},
        {{0.2, 0.2, 0.5, 0.5}, {-1.0, -1.0}, {0.0, 0.0, 0.5, 0.5}},
        {{0.2, 0.2, 0.5, 0.5}, {kNaN, 0.1}, {0.2, 0.2, 0.5, 0.5}},
        {{0.9, 0.2, 0.5, 0.5}, {kInf, 0.0}, {0.5, 0.2, 0.5, 0.5}},
        {{kNaN, 0.2, 0.5, 0.5}, {0.1, 0.1}, kFull},
    };
    for (const auto& c : moves)
        expectRect(geometry::moved(c.rect, c.translation, {100, 100}), c.expected, 1e-15, text(c.rect));
}

TEST(CropInteractionGeometry, ResizedHoldsTheOppositeCorner)
{
    struct Case {
        const char* what;
        RectD rect;
        Corner corner;
        // With a ratio set even a zero drag changes the rectangle, because the ratio is imposed on
        // the present shape: "square on wide" goes from 0.5 × 0.5 to 0.35 × 0.7.
        PointD translation;
        SizeD plane;
        // Width ÷ height in pixels, not in fractions. Both an empty value and 0 leave the two
        // sides free.
        std::optional<double> ratio;
        RectD expected;
    };
    // Its edges lie at 0.2 and 0.7 on both axes, so the anchor is at one of these two values in
    // each case that uses it.
    const RectD start{0.2, 0.2, 0.5, 0.5};
    // A free drag past the anchor does not turn the rectangle over but stops one pixel short of
    // it: 0.7 − 0.01 = 0.69. With a ratio, the drag measured from the anchor in pixels is
    // projected onto the crop's diagonal, height = (ratio × dx + dy) ÷ (ratio² + 1), and the
    // height is then held within its limits. In "ratio just fits" that is (100 × 50 + 50) ÷ 10001,
    // about half a pixel, which is raised to one.
    const Case cases[] = {
        {"free bottom right", start, Corner::bottomRight, {0.1, 0.2}, {100, 100}, {}, {0.2, 0.2, 0.6, 0.7}},
        {"free top left", start, Corner::topLeft, {0.1, 0.1}, {100, 100}, {}, {0.3, 0.3, 0.4, 0.4}},
        {"free top right", start, Corner::topRight, {-0.1, -0.3}, {100, 100}, {}, {0.2, 0.0, 0.4, 0.7}},
        {"free bottom left", start, Corner::bottomLeft, {-0.1, -0.3}, {100, 100}, {}, {0.1, 0.2, 0.6, 0.2}},
        {"past the edges", start, Corner::bottomRight, {0.5, 0.5}, {100, 100}, {}, {0.2, 0.2, 0.8, 0.8}},
        {"past the opposite corner",
         start,
         Corner::topLeft,
         {0.7, 0.0},
         {100, 100},
         {},
         {0.69, 0.2, 0.01, 0.5}},
        {"not finite", start, Corner::topLeft, {kNaN, 0.0}, {100, 100}, 1.5, start},
        {"unusable ratio is free",
         start,
         Corner::bottomRight,
         {0.1, 0.2},
         {100, 100},
         0.0,
         {0.2, 0.2, 0.6, 0.7}},
        {"ratio on empty plane is free", start, Corner::bottomRight, {0.1, 0.2}, {0, 0}, 1.0, kFull},
        // Ratio 1 on 2000 × 1000: k = 0.5, the drag (0.5, 0.5) projects to a
        // height of 0.75, cut to the 0.7 above the anchor.
        {"square on wide", start, Corner::topLeft, {0.0, 0.0}, {2000, 1000}, 1.0, {0.35, 0.0, 0.35, 0.7}},
        // Ratio 2 on 100 × 100: (0.5, 0.3) projects to height (100 + 30) ÷ 5 ÷ 100.
        {"projected", {0, 0, 0.2, 0.2}, Corner::bottomRight, {0.3, 0.1}, {100, 100}, 2.0, {0, 0, 0.52, 0.26}},
        // A crop one pixel high would be 200 pixels wide: no change.
        {"ratio too wide", start, Corner::bottomRight, {0.1, 0.1}, {100, 100}, 200.0, start},
        // At ratio 100 the one-pixel crop just fits, so the anchor moves left.
        {"ratio just fits", start, Corner::bottomRight, {0.0, 0.0}, {100, 100}, 100.0, {0.0, 0.2, 1.0, 0.01}},
    };
    for (const auto& c : cases)
        expectRect(geometry::resized(c.rect, c.corner, c.translation, c.plane, c.ratio), c.expected, 1e-12,
                   c.what);
}

TEST(CropInteractionGeometry, ResizedKeepsThePixelRatioForEveryCorner)
{
    const SizeD plane{2000, 1000};
    const RectD start{0.3, 0.3, 0.3, 0.3};
    for (const Corner corner : geometry::allCorners) {
        for (const double ratio : {1.0, 1.5, 16.0 / 9.0, 0.5}) {
            // Some of these drags run far past the picture or past the opposite corner, where
            // limiting one side without the other would break the ratio.
            for (const PointD drag :
                 {PointD{0.05, 0.1}, PointD{-0.2, 0.3}, PointD{0.9, -0.9}, PointD{-2, -2}}) {
                const RectD r = geometry::resized(start, corner, drag, plane, ratio);
                EXPECT_TRUE(isFiniteUnitRect(r)) << text(r);
                // Converted to pixels first, since equal fractions of 2000 × 1000 are not equal
                // lengths.
                EXPECT_NEAR(r.width * plane.width / (r.height * plane.height), ratio, 1e-9)
                    << geometry::id(corner) << " " << ratio << " " << text(r);
            }
        }
    }
    // Ratio 1 on 2000 × 1000 keeps width ÷ height at 0.5 in normalized units.
    const RectD square = geometry::resized(start, Corner::topLeft, {0.1, -0.05}, plane, 1.0);
    EXPECT_NEAR(square.width / square.height, 0.5, 1e-12);
}

TEST(CropInteractionGeometry, AspectRatioOfTitles)
{
    const SizeD plane{3000, 2000};
    // Every menu title, in menu order.
    const std::optional<double> menu[] = {std::nullopt, 1.5,       std::nullopt, 1.0,        1.5, 4.0 / 3.0,
                                          1.25,         6.0 / 4.5, 7.0 / 6.0,    16.0 / 9.0, 2.35};
    // Ends the test before the loop, which would otherwise read past the end of `menu` once a
    // title is added.
    ASSERT_EQ(std::size(menu), mapping::ratioTitles.size());
    for (size_t i = 0; i < mapping::ratioTitles.size(); ++i) {
        EXPECT_EQ(geometry::aspectRatio(mapping::ratioTitles[i], plane), menu[i]) << mapping::ratioTitles[i];
    }

    struct Case {
        const char* title;
        std::optional<double> ratio;
    };
    // The title is split at the colons, and parts that are empty or no number are dropped, so
    // "a:3:2" is left with 3 and 2. Exactly two numbers have to remain: "1:2:3" has too many and "
    // 3:2" too few, as the leading space spoils the first. Both have to be positive and finite,
    // which rules out "0:1" and the overflowing "1e999:1".
    const Case cases[] = {
        {"6:4.5", 4.0 / 3.0},    {"::3::2::", 1.5},       {"a:3:2", 1.5},
        {"1e1:4", 2.5},          {"+3:2", 1.5},           {"0:1", std::nullopt},
        {"-1:2", std::nullopt},  {"1:2:3", std::nullopt}, {"inf:1", std::nullopt},
        {"nan:1", std::nullopt}, {" 3:2", std::nullopt},  {"3,5:1", std::nullopt},
        {"3", std::nullopt},     {"", std::nullopt},      {"1e999:1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(geometry::aspectRatio(c.title, plane), c.ratio) << '"' << c.title << '"';

    // On an empty plane even "3:2" has no ratio, although its numbers do not depend on the plane.
    for (const SizeD empty : {SizeD{0, 100}, SizeD{100, 0}, SizeD{-1, 100}, SizeD{kNaN, 100}}) {
        for (const char* title : {"Original", "Square", "3:2"})
            EXPECT_FALSE(geometry::aspectRatio(title, empty)) << title;
    }
}

TEST(CropInteractionGeometry, RotationDragFollowsThePointer)
{
    const double r170 = 170.0 * std::numbers::pi / 180.0;
    struct Case {
        PointD start;
        PointD current;
        PointD centre;
        double initial;
        double expected;
    };
    // The angle falls by as much as the pointer turns about the centre: a turn from 0 to 90
    // degrees takes 10 to −80. From 170 to −170 the pointer has turned by 20 and not by −340.
    // Folding comes last: 170 + 90 = 260 becomes −100, and 540 ends at 180, not at −180.
    const Case cases[] = {
        {{1, 0}, {0, 1}, {0, 0}, 10.0, -80.0},
        {{11, 5}, {10, 6}, {10, 5}, 10.0, -80.0},
        // Crossing the ±180 line counts the short way round.
        {{std::cos(r170), std::sin(r170)}, {std::cos(-r170), std::sin(-r170)}, {0, 0}, 0.0, -20.0},
        {{std::cos(-r170), std::sin(-r170)}, {std::cos(r170), std::sin(r170)}, {0, 0}, 0.0, 20.0},
        // The result folds into −180…180.
        {{0, 1}, {1, 0}, {0, 0}, 170.0, -100.0},
        {{1, 0}, {1, 0}, {0, 0}, 540.0, 180.0},
        // Unusable points keep the angle as it was; an unusable angle is 0,
        // never NaN, so the recipe stays writable.
        {{kNaN, 0}, {0, 1}, {0, 0}, 12.5, 12.5},
        {{1, 0}, {0, kInf}, {0, 0}, 12.5, 12.5},
        {{1, 0}, {0, 1}, {kNaN, 0}, 12.5, 12.5},
        {{1, 0}, {0, 1}, {0, 0}, kNaN, 0.0},
        {{1, 0}, {0, 1}, {0, 0}, -kInf, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(geometry::rotation(c.start, c.current, c.centre, c.initial), c.expected, 1e-9)
            << c.initial;

    // Dragging back to where the drag began restores the angle.
    for (const double initial : {0.0, 33.3, -179.5}) {
        const PointD centre{400, 300}, from{700, 250}, to{380, 10};
        const double turned = geometry::rotation(from, to, centre, initial);
        EXPECT_NEAR(geometry::rotation(to, from, centre, turned), initial, 1e-9);
    }
}

TEST(CropInteractionGeometry, InscribedFrameAtQuarterTurns)
{
    struct Case {
        SizeD size;
        double degrees;
        double ratio;
        // Where the middle of the crop should lie, in fractions of the canvas; empty means the
        // canvas centre. A wish of 0.9 would put x at 0.9 − 0.375 = 0.525, which is held at 1 −
        // 0.75 = 0.25.
        std::optional<PointD> centre;
        RectD expected;
    };
    // A quarter turn makes the canvas 3000 × 4000, where the largest square is 3000 wide: the full
    // width and 0.75 of the height, with (1 − 0.75) ÷ 2 = 0.125 above it. 450 degrees count as 90.
    // At 180 degrees a 4:3 crop fills the whole canvas, so no margin is kept at these angles,
    // unlike in the tests that follow.
    const Case cases[] = {
        {{4000, 3000}, 90.0, 1.0, {}, {0.0, 0.125, 1.0, 0.75}},
        {{4000, 3000}, -90.0, 1.0, {}, {0.0, 0.125, 1.0, 0.75}},
        {{4000, 3000}, 450.0, 1.0, {}, {0.0, 0.125, 1.0, 0.75}},
        {{4000, 3000}, 0.0, 1.0, {}, {0.125, 0.0, 0.75, 1.0}},
        {{4000, 3000}, 180.0, 4.0 / 3.0, {}, kFull},
        {{4000, 3000}, 0.0, 2.0, {}, {0.0, 1.0 / 6.0, 1.0, 2.0 / 3.0}},
        // The preferred centre moves the crop until it meets an edge.
        {{4000, 3000}, 0.0, 1.0, PointD{0.9, 0.5}, {0.25, 0.0, 0.75, 1.0}},
        {{4000, 3000}, 0.0, 1.0, PointD{0.3, 0.5}, {0.0, 0.0, 0.75, 1.0}},
        {{4000, 3000}, 0.0, 2.0, PointD{0.5, 0.3}, {0.0, 0.0, 1.0, 2.0 / 3.0}},
        // A centre that is not a point is no preference.
        {{4000, 3000}, 0.0, 1.0, PointD{kNaN, 0.1}, {0.125, 0.0, 0.75, 1.0}},
    };
    for (const auto& c : cases) {
        expectRect(geometry::inscribedFrame(c.size, c.degrees, 0.0, 0.0, c.ratio, c.centre), c.expected,
                   1e-12, std::to_string(c.degrees) + " ratio " + std::to_string(c.ratio));
    }
}

// Expected values from the closed form for a turned rectangle: the crop's
// half-height is limited by the tighter of the two source directions,
// s* = (H − 1 − 2e) ÷ (2 (m·|sin| + |cos|)); its centre is the point nearest
// the preferred one on the line where the source row is (H − 1) ÷ 2.
TEST(CropInteractionGeometry, InscribedFrameInATurnedPicture)
{
    struct Case {
        double degrees;
        double ratio;
        std::optional<PointD> centre;
        RectD expected;
    };
    // In the formula H is the 3000 source rows, m the ratio and e the margin of 1.5 pixels. For 10
    // degrees and 4:3 this gives 2996 ÷ (2 × 1.21634) = 1231.6, so a height of 2463.1 on a canvas
    // of about 3649 rows, or 0.675. The second case has the same size in another place, because a
    // preferred centre moves the crop without shrinking it.
    const Case cases[] = {
        {10.0,
         4.0 / 3.0,
         {},
         {0.13180058899203881, 0.16236378759734385, 0.73636168950038183, 0.67501503189333445}},
        {10.0,
         4.0 / 3.0,
         PointD{0.0, 0.5},
         {0.094833549909397047, 0.17033078078089633, 0.73636168950038183, 0.67501503189333445}},
        {-25.0,
         1.0,
         {},
         {0.26965402021848434, 0.24426563007633745, 0.46075044855331365, 0.51132954066032288}},
    };
    for (const auto& c : cases) {
        const RectD r = geometry::inscribedFrame({4000, 3000}, c.degrees, 0.0, 0.0, c.ratio, c.centre);
        expectRect(r, c.expected, 1e-9, std::to_string(c.degrees));
    }
}

// For turned and perspective-corrected pictures: the crop has the ratio, all
// its corners read from at least the margin inside the source picture, and a
// crop the slightest bit larger would not fit anywhere.
TEST(CropInteractionGeometry, InscribedFrameStaysInsideAndIsLargest)
{
    struct Case {
        SizeD size;
        double degrees;
        double perspectiveH;
        double perspectiveV;
        double ratio;
        std::optional<PointD> centre;
    };
    const Case cases[] = {
        {{4000, 3000}, 10.0, 0.0, 0.0, 4.0 / 3.0, {}},
        {{4000, 3000}, 0.0, 80.0, 0.0, 1.5, {}},
        {{3000, 2000}, 7.0, 60.0, -30.0, 1.5, {}},
        {{1920, 1080}, -33.0, -100.0, 100.0, 16.0 / 9.0, PointD{0.2, 0.7}},
        {{600, 900}, 135.0, 0.0, 45.0, 0.8, PointD{1.0, 0.0}},
        {{3, 2}, 30.0, 0.0, 0.0, 1.0, {}},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.degrees) + " " + std::to_string(c.perspectiveH) + " " +
                                 std::to_string(c.perspectiveV);
        const RectD r =
            geometry::inscribedFrame(c.size, c.degrees, c.perspectiveH, c.perspectiveV, c.ratio, c.centre);
        // The checks below divide by the crop's height and mean something only for a valid
        // rectangle, so a bad one ends the test.
        ASSERT_TRUE(isFiniteUnitRect(r)) << what << " " << text(r);

        const mapping::Size source{static_cast<int>(c.size.width), static_cast<int>(c.size.height)};
        // The way from the finished picture back to the source is rebuilt with the mapping
        // functions. The turn comes first because it yields the canvas size on which the
        // perspective is then worked out.
        const auto turn = mapping::rotation(source, c.degrees, true);
        const auto warp = mapping::perspectiveInverse(turn.destinationSize,
                                                      mapping::quadrilateral(c.perspectiveH, c.perspectiveV));
        const double X = turn.destinationSize.width;
        const double Y = turn.destinationSize.height;
        EXPECT_NEAR(r.width * X / (r.height * Y), c.ratio, 1e-9) << what;

        // Normally 1.5 pixels, but at most a quarter of the shorter side's span. For 3 × 2 that is
        // (2 − 1) × 0.25 = 0.25, since 1.5 from both sides would leave no room at all.
        const double margin = std::min((std::min(c.size.width, c.size.height) - 1.0) * 0.25, 1.5);
        // Takes the centre and half sizes in pixels. Each corner has to lie on the canvas and
        // also, once led back, inside the margin of the source. Corners are enough where straight
        // edges stay straight, because the permitted area is itself a rectangle.
        const auto fits = [&](double cx, double cy, double halfWidth, double halfHeight, double slack) {
            for (const double sx : {-1.0, 1.0}) {
                for (const double sy : {-1.0, 1.0}) {
                    const PointD corner{cx + sx * halfWidth, cy + sy * halfHeight};
                    if (corner.x < -slack || corner.y < -slack || corner.x > X - 1 + slack ||
                        corner.y > Y - 1 + slack)
                        return false;
                    // Output to source runs through the perspective first and the turn second.
                    // Without a warp the corner already is a point of the turned canvas.
                    const PointD canvas = warp ? warp->apply(corner) : corner;
                    const PointD read = turn.inverse.apply(canvas);
                    if (read.x < margin - slack || read.y < margin - slack ||
                        read.x > c.size.width - 1 - margin + slack ||
                        read.y > c.size.height - 1 - margin + slack)
                        return false;
                }
            }
            return true;
        };
        const double cx = (r.x + r.width / 2) * X;
        const double cy = (r.y + r.height / 2) * Y;
        // Here 1e-3 of a pixel is allowed for rounding. The check after it allows nothing and
        // enlarges the crop by a thousandth about the same centre, so it passes only if a corner
        // was already close to a limit.
        EXPECT_TRUE(fits(cx, cy, r.width * X / 2, r.height * Y / 2, 1e-3)) << what << " " << text(r);
        EXPECT_FALSE(fits(cx, cy, r.width * X / 2 * 1.001, r.height * Y / 2 * 1.001, 0.0))
            << what << " " << text(r);
    }
}

TEST(CropInteractionGeometry, InscribedFrameFallsBackToTheWholeCanvas)
{
    struct Case {
        SizeD size;
        double ratio;
    };
    // The sizes are empty, not finite, under two pixels on a side or, like 1e12, beyond a 32-bit
    // int; the ratios are not positive or not finite. A turn of 10 degrees would shrink a normal
    // crop, so the whole canvas can only come from the fallback.
    const Case cases[] = {
        {{1, 3000}, 1.0},     {{4000, 1.5}, 1.0},   {{0, 0}, 1.0},       {{kNaN, 3000}, 1.0},
        {{4000, kInf}, 1.0},  {{1e12, 3000}, 1.0},  {{4000, 3000}, 0.0}, {{4000, 3000}, -1.0},
        {{4000, 3000}, kNaN}, {{4000, 3000}, kInf},
    };
    for (const auto& c : cases) {
        const RectD r = geometry::inscribedFrame(c.size, 10.0, 20.0, 0.0, c.ratio, std::nullopt);
        EXPECT_EQ(r, kFull) << c.size.width << "×" << c.size.height << " ratio " << c.ratio;
    }
    // Unusable angles and amounts still give a valid crop.
    for (const auto& [degrees, h, v] : {std::tuple{kNaN, 0.0, 0.0}, std::tuple{kInf, kNaN, 0.0},
                                        std::tuple{30.0, kInf, -kInf}, std::tuple{-1e300, 1e300, kNaN}}) {
        // No exact numbers are laid down here, only that the crop is finite, has an area and stays
        // inside the picture. The preferred centre is unusable too, as one of its coordinates is
        // infinite.
        const RectD r = geometry::inscribedFrame({4000, 3000}, degrees, h, v, 1.5, PointD{kInf, 0.5});
        EXPECT_TRUE(isFiniteUnitRect(r)) << text(r);
    }
}
