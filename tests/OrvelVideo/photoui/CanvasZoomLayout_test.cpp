/*
 * Checks the arithmetic of CanvasZoomLayout with tables of numbers: first the document size and
 * image rectangle, then the scroll origin derived from them. The expected values imply margins of
 * 12 left and right and 10 above and below the image.
 */
#include "OrvelVideo/photoui/CanvasZoomLayout.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CanvasZoomLayoutTest, FitsOrShowsActualSizeInsideTheMargins)
{
    struct Case {
        const char* name;
        SizeD pixels;
        SizeD viewport;
        double scale;
        bool actual;
        SizeD document;
        RectD image;
    };
    // Fitted, 824 x 620 less the margins leaves 800 x 600, which 4000 x 3000 fills exactly; at
    // actual size 4000 / 2 + 24 gives the document width 2024. A smaller image is centred: (824 -
    // 100) / 2 = 362.
    const Case cases[] = {
        {"fitted 4000x3000", {4000, 3000}, {824, 620}, 2, false, {824, 620}, {12, 10, 800, 600}},
        {"actual 4000x3000 at 2", {4000, 3000}, {824, 620}, 2, true, {2024, 1520}, {12, 10, 2000, 1500}},
        {"small image enlarged", {100, 50}, {824, 620}, 1, false, {824, 620}, {12, 110, 800, 400}},
        {"small image at actual size is centred",
         {100, 50},
         {824, 620},
         1,
         true,
         {824, 620},
         {362, 285, 100, 50}},
        {"the initial layout", {1, 1}, {1, 1}, 1, false, {25, 21}, {12, 10, 1, 1}},
        {"bad sizes count as 1", {nan, -3}, {0, inf}, 0, false, {25, 21}, {12, 10, 1, 1}},
        {"bad scale counts as 1", {200, 100}, {100, 100}, nan, true, {224, 120}, {12, 10, 200, 100}},
    };
    for (const Case& c : cases) {
        const CanvasZoomLayout layout(c.pixels, c.viewport, c.scale, c.actual);
        EXPECT_EQ(layout.documentSize, c.document) << c.name;
        EXPECT_EQ(layout.imageRect, c.image) << c.name;
    }
    EXPECT_EQ(CanvasZoomLayout(), CanvasZoomLayout({1, 1}, {1, 1}, 1, false));
}

TEST(CanvasZoomLayoutTest, ScrollOriginCentresTheAnchorWithinTheDocument)
{
    const CanvasZoomLayout actual({4000, 3000}, {824, 620}, 2, true);
    struct Case {
        PointD anchor;
        PointD origin;
    };
    // An origin is margin + anchor x image size - half the viewport, held between 0 and document
    // minus viewport: 12 + 0.25 x 2000 - 412 = 100. Anchors are clamped to 0..1, and a non-finite
    // one counts as 0.5.
    const Case cases[] = {
        {{0.5, 0.5}, {600, 450}}, {{0, 0}, {0, 0}},         {{1, 1}, {1200, 900}},
        {{-4, 7}, {0, 900}},      {{nan, inf}, {600, 450}}, {{0.25, 0.75}, {100, 825}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(actual.scrollOrigin(c.anchor), c.origin) << c.anchor.x << "," << c.anchor.y;
    // A document no larger than the viewport never scrolls.
    EXPECT_EQ(CanvasZoomLayout({4000, 3000}, {824, 620}, 2, false).scrollOrigin({1, 1}), (PointD{0, 0}));
}

} // namespace
} // namespace orvel
