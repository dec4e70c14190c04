/*
 * Checks the crop arithmetic against tables of inputs and worked answers: folded angles, the
 * turned canvas, perspective warps, uniform packing and two rectangle conversions. Rotation and
 * perspective both produce inverse rows, which take a point on the output and give the place in
 * the source to read; apply() performs that step. quadrilateral() turns two amounts into four
 * corners in image fractions, and those corners feed hasPerspective() and perspectiveInverse().
 * The tests share no mutable state, so they can run in any order. Warps, uniforms and pixel
 * rectangles that cannot be built come back as an empty result.
 */
#include "OrvelCore/crop/DesktopCropMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace crop = orvel::DesktopCropMapping;
using orvel::PointD;
using orvel::SizeD;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Serves both as bad input and as the starting value of the minimum and maximum searches further
// down.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares exactly, with no tolerance, so the expected literals must be the very floats the code
// arrives at. A change in the order of the single precision steps can fail here even when the
// geometry is still right.
void expectRow(const std::array<float, 4>& row, float a, float b, float c)
{
    EXPECT_EQ(row[0], a);
    EXPECT_EQ(row[1], b);
    EXPECT_EQ(row[2], c);
    // The fourth float is filler that brings a row to 16 bytes, and it has to be zero whatever the
    // input row held there.
    EXPECT_EQ(row[3], 0.0f);
}

} // namespace

TEST(DesktopCropMapping, AnglesFoldIntoHalfTurns)
{
    // The last column is the angle less 90, folded again: 190 gives 100, and -190 folds to 170 and
    // gives 80.
    struct Case {
        double degrees;
        double folded;
        double quarterClockwise;
    };
    // A half turn keeps the sign it came with: 540 folds to 180 but -540 to -180, so both ends of
    // the range are valid results. Angles that are not finite give 0 from both functions, not -90
    // from the quarter turn.
    const Case cases[] = {
        {0.0, 0.0, -90.0},    {370.0, 10.0, -80.0},    {190.0, -170.0, 100.0}, {-190.0, 170.0, 80.0},
        {180.0, 180.0, 90.0}, {-180.0, -180.0, 90.0},  {540.0, 180.0, 90.0},   {-540.0, -180.0, 90.0},
        {720.0, 0.0, -90.0},  {-170.0, -170.0, 100.0}, {-90.0, -90.0, -180.0}, {0.5, 0.5, -89.5},
        {kNaN, 0.0, 0.0},     {kInf, 0.0, 0.0},        {-kInf, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(crop::normalizedDegrees(c.degrees), c.folded) << c.degrees;
        EXPECT_DOUBLE_EQ(crop::rotate90Clockwise(c.degrees), c.quarterClockwise) << c.degrees;
    }
}

TEST(DesktopCropMapping, RotationCanvasGrowsToHoldTheTurnedPicture)
{
    // An expanded canvas measures |cos|·w + |sin|·h by |sin|·w + |cos|·h, rounded. For 4000 × 3000
    // at 10 degrees that is 3939.23 + 520.94 = 4460.17 and 694.59 + 2954.42 = 3649.02, hence 4460
    // × 3649. Without expansion the source size is kept at any angle. The reported angle is the
    // folded one, so 190 comes back as -170.
    struct Case {
        crop::Size size;
        double degrees;
        bool expand;
        crop::Size canvas;
        double reported;
    };
    const Case cases[] = {
        {{4000, 3000}, 90.0, true, {3000, 4000}, 90.0},
        {{4000, 3000}, 0.0, true, {4000, 3000}, 0.0},
        {{4000, 3000}, 90.0, false, {4000, 3000}, 90.0},
        {{4000, 3000}, 1e-7, true, {4000, 3000}, 1e-7},
        {{4000, 3000}, 10.0, true, {4460, 3649}, 10.0},
        {{4000, 3000}, 370.0, true, {4460, 3649}, 10.0},
        {{4000, 3000}, 190.0, true, {4460, 3649}, -170.0},
        {{100, 100}, 45.0, true, {141, 141}, 45.0},
        // The canvas never collapses below one pixel.
        {{0, 0}, 30.0, true, {1, 1}, 30.0},
    };
    for (const auto& c : cases) {
        const auto turn = crop::rotation(c.size, c.degrees, c.expand);
        EXPECT_EQ(turn.destinationSize, c.canvas) << c.degrees;
        EXPECT_DOUBLE_EQ(turn.degrees, c.reported) << c.degrees;
    }
}

// Expected rows worked out separately in single precision (sine and cosine
// rounded to float, every product and sum rounded to float).
TEST(DesktopCropMapping, RotationInverseRowsInSinglePrecision)
{
    // The offsets are taken about the centre of the unrounded canvas. Here 2000 − (0.98481 ·
    // 2230.088 − 0.17365 · 1824.508) gives 120.615, while the rounded 4460 × 3649 would give about
    // 120.70 and fail.
    const auto ten = crop::rotation({4000, 3000}, 10.0, true);
    expectRow(ten.inverse.row0, 0.98480773f, -0.173648179f, 120.614838f);
    expectRow(ten.inverse.row1, 0.173648179f, 0.98480773f, -684.040283f);
    expectRow(ten.inverse.row2, 0.0f, 0.0f, 1.0f);

    // The cosine of 90 degrees is not exactly zero in floating point, and the tiny remainder is
    // expected to survive. Snapping quarter turns to whole numbers would break these rows. Row 0
    // amounts to x = 4000 − y, so the top of the canvas reads the right edge of the source.
    const auto quarter = crop::rotation({4000, 3000}, 90.0, true);
    expectRow(quarter.inverse.row0, 6.12323426e-17f, -1.0f, 4000.0f);
    expectRow(quarter.inverse.row1, 1.0f, 6.12323426e-17f, -2.44929375e-13f);

    // With no expansion, source and canvas share the centre (2000, 1500). The x offset is 2000 −
    // (0.866 · 2000 + 0.5 · 1500) = -482.05.
    const auto inPlace = crop::rotation({4000, 3000}, -30.0, false);
    expectRow(inPlace.inverse.row0, 0.866025388f, 0.5f, -482.050842f);
    expectRow(inPlace.inverse.row1, -0.5f, 0.866025388f, 1200.96191f);

    // The canvas side before rounding is 141.42, so its centre is 70.71 on both axes. The two
    // products cancel in row 0, leaving 50, and add up to 100 in row 1, leaving 50 − 100 = -50.
    const auto diagonal = crop::rotation({100, 100}, 45.0, true);
    expectRow(diagonal.inverse.row0, 0.707106769f, -0.707106769f, 50.0f);
    expectRow(diagonal.inverse.row1, 0.707106769f, 0.707106769f, -50.0f);
}

// Turning a source point forward (counter-clockwise on screen about the
// centre, then into the middle of the canvas) and reading it back through the
// inverse rows lands on the same source point.
TEST(DesktopCropMapping, RotationInverseUndoesTheTurn)
{
    const crop::Size size{4000, 3000};
    for (const double degrees : {10.0, -37.5, 90.0, 135.0, -179.0}) {
        for (const bool expand : {true, false}) {
            const auto turn = crop::rotation(size, degrees, expand);
            const double r = degrees * std::numbers::pi / 180.0;
            const double c = std::cos(r);
            const double s = std::sin(r);
            // Lengths need absolute values: at 135 degrees the cosine is negative and would shrink
            // the canvas instead of widening it.
            const double u = std::fabs(c);
            const double v = std::fabs(s);
            // Kept unrounded to match the centre used by the inverse rows. The rounded size would
            // shift the points by up to a quarter of a pixel, far beyond the 2e-3 tolerance below.
            const double canvasW = expand ? u * 4000.0 + v * 3000.0 : 4000.0;
            const double canvasH = expand ? v * 4000.0 + u * 3000.0 : 3000.0;
            double minX = kInf, maxX = -kInf, minY = kInf, maxY = -kInf;
            for (const PointD p : {PointD{0, 0}, PointD{4000, 0}, PointD{4000, 3000}, PointD{0, 3000},
                                   PointD{1234.5, 987.25}}) {
                const double dx = p.x - 2000.0;
                const double dy = p.y - 1500.0;
                // The forward turn, written out independently of the code under test. Screen y
                // points down, which is why the minus sign sits on the sine in the y term for a
                // counter-clockwise turn.
                const PointD onCanvas{c * dx + s * dy + canvasW / 2.0, -s * dx + c * dy + canvasH / 2.0};
                const PointD back = turn.inverse.apply(onCanvas);
                // The rows are single precision, and floats just under 4000 lie about 0.00024
                // apart, so the round trip cannot be exact. The tolerance leaves room for a few
                // such steps.
                EXPECT_NEAR(back.x, p.x, 2e-3) << degrees << " " << expand;
                EXPECT_NEAR(back.y, p.y, 2e-3) << degrees << " " << expand;
                // The interior point checks the round trip alone; the extent is measured from the
                // four corners. 1234.5 has an exact binary form, so comparing with == is reliable.
                if (p.x == 1234.5)
                    continue;
                minX = std::min(minX, onCanvas.x);
                maxX = std::max(maxX, onCanvas.x);
                minY = std::min(minY, onCanvas.y);
                maxY = std::max(maxY, onCanvas.y);
            }
            if (expand) {
                // The whole turned picture fits the canvas, touching each side.
                EXPECT_NEAR(minX, 0.0, 1e-6);
                EXPECT_NEAR(minY, 0.0, 1e-6);
                // The reported size is a whole number while the corners reach the unrounded edge,
                // so the two may differ by up to half a pixel, as 4460 and 4460.17 do.
                EXPECT_NEAR(maxX, turn.destinationSize.width, 0.5);
                EXPECT_NEAR(maxY, turn.destinationSize.height, 0.5);
            }
        }
    }
    // A positive angle turns counter-clockwise on screen: the canvas pixel
    // just above the centre reads from the right of the source centre.
    const auto quarter = crop::rotation({100, 100}, 90.0, false);
    // The point lies 10 above the centre, so dx = 0 and dy = -10. The source x is 50 − dy = 60 and
    // the source y is 50 + dx = 50.
    const PointD read = quarter.inverse.apply({50.0, 40.0});
    EXPECT_NEAR(read.x, 60.0, 1e-4);
    EXPECT_NEAR(read.y, 50.0, 1e-4);
}

TEST(DesktopCropMapping, QuadrilateralInsetsOneEdgePerDirection)
{
    // An amount of 100 moves two corners by 0.1, so the inset is the amount ÷ 1000. Positive
    // horizontal narrows the top edge and negative the bottom; positive vertical shortens the left
    // edge and negative the right.
    struct Case {
        double horizontal;
        double vertical;
        std::array<PointD, 4> corners; // top left, top right, bottom right, bottom left
    };
    // Amounts are limited to ±100 before use, so 250 gives the same corners as 100, and infinity
    // counts as 100. NaN counts as 0 and leaves its direction unmoved. When both amounts are set,
    // the insets add up at a shared corner: the bottom right becomes (0.9, 0.9).
    const Case cases[] = {
        {0.0, 0.0, {PointD{0, 0}, PointD{1, 0}, PointD{1, 1}, PointD{0, 1}}},
        {100.0, 0.0, {PointD{0.1, 0}, PointD{0.9, 0}, PointD{1, 1}, PointD{0, 1}}},
        {250.0, 0.0, {PointD{0.1, 0}, PointD{0.9, 0}, PointD{1, 1}, PointD{0, 1}}},
        {-50.0, 0.0, {PointD{0, 0}, PointD{1, 0}, PointD{0.95, 1}, PointD{0.05, 1}}},
        {0.0, 30.0, {PointD{0, 0.03}, PointD{1, 0}, PointD{1, 1}, PointD{0, 0.97}}},
        {0.0, -30.0, {PointD{0, 0}, PointD{1, 0.03}, PointD{1, 0.97}, PointD{0, 1}}},
        {-250.0, -1e9, {PointD{0, 0}, PointD{1, 0.1}, PointD{0.9, 0.9}, PointD{0.1, 1}}},
        {kNaN, kInf, {PointD{0, 0.1}, PointD{1, 0}, PointD{1, 1}, PointD{0, 0.9}}},
    };
    for (const auto& c : cases) {
        const auto quad = crop::quadrilateral(c.horizontal, c.vertical);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i].x, c.corners[i].x, 1e-15)
                << c.horizontal << " " << c.vertical << " corner " << i;
            EXPECT_NEAR(quad[i].y, c.corners[i].y, 1e-15)
                << c.horizontal << " " << c.vertical << " corner " << i;
        }
    }
}

TEST(DesktopCropMapping, HasPerspectiveOnlyForFourMovedPoints)
{
    EXPECT_FALSE(crop::hasPerspective(crop::quadrilateral(0.0, 0.0)));
    // An amount of 0.01 moves a corner by 1e-5, which must count, while the 1e-7 shifts below must
    // not. The threshold has to stay between those two.
    EXPECT_TRUE(crop::hasPerspective(crop::quadrilateral(0.01, 0.0)));
    EXPECT_TRUE(crop::hasPerspective(crop::quadrilateral(0.0, -0.01)));
    const std::array<PointD, 4> nearlySquare{PointD{1e-7, 0}, PointD{1, -1e-7}, PointD{1, 1}, PointD{0, 1}};
    EXPECT_FALSE(crop::hasPerspective(nearlySquare));
    // These corners are plainly moved, so it is the count alone that makes the answer false. The
    // same holds for the five points below.
    const std::vector<PointD> three{{0.1, 0}, {0.9, 0}, {1, 1}};
    EXPECT_FALSE(crop::hasPerspective(three));
    const std::vector<PointD> five{{0.1, 0}, {0.9, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_FALSE(crop::hasPerspective(five));
}

TEST(DesktopCropMapping, PerspectiveInverseOfKnownQuadrilaterals)
{
    const auto square = crop::quadrilateral(0.0, 0.0);
    const auto identity = crop::perspectiveInverse({1920, 1080}, square);
    ASSERT_TRUE(identity);
    const auto m = identity->matrix();
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(m[r][c], r == c ? 1.0 : 0.0, 1e-9) << r << c;

    // Top edge narrowed by a tenth on each side of a 1001 × 801 picture: the
    // output row y reads a row scaled by 1 − y ÷ 4000 about x = 500.
    const auto trapezoid = crop::perspectiveInverse({1001, 801}, crop::quadrilateral(100.0, 0.0));
    ASSERT_TRUE(trapezoid);
    EXPECT_FLOAT_EQ(trapezoid->row0[0], 0.8f);
    EXPECT_FLOAT_EQ(trapezoid->row0[1], -0.125f);
    EXPECT_FLOAT_EQ(trapezoid->row0[2], 100.0f);
    // Entries that should be zero get an absolute tolerance, since EXPECT_FLOAT_EQ allows a few
    // float steps and those become vanishingly small around zero.
    EXPECT_NEAR(trapezoid->row1[0], 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(trapezoid->row1[1], 0.8f);
    EXPECT_NEAR(trapezoid->row1[2], 0.0f, 1e-5f);
    EXPECT_NEAR(trapezoid->row2[0], 0.0f, 1e-10f);
    EXPECT_FLOAT_EQ(trapezoid->row2[1], -0.00025f);
    EXPECT_EQ(trapezoid->row2[2], 1.0f);

    // Both amounts at once; expected from an exact rational solution of the
    // corner equations, rounded to float.
    const auto mixed = crop::perspectiveInverse({1920, 1080}, crop::quadrilateral(-40.0, 70.0));
    ASSERT_TRUE(mixed);
    EXPECT_FLOAT_EQ(mixed->row0[0], 0.854356289f);
    EXPECT_FLOAT_EQ(mixed->row0[1], 0.0768755451f);
    EXPECT_NEAR(mixed->row0[2], 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(mixed->row1[0], -0.0393590406f);
    EXPECT_FLOAT_EQ(mixed->row1[1], 0.934980452f);
    EXPECT_FLOAT_EQ(mixed->row1[2], 75.5299988f);
    EXPECT_FLOAT_EQ(mixed->row2[0], -7.58956376e-05f);
    EXPECT_FLOAT_EQ(mixed->row2[1], 7.4721218e-05f);
}

// Each output corner reads the matching corner of the quadrilateral, and the
// output centre reads where the quadrilateral's diagonals cross (a
// homography keeps lines and their crossings).
TEST(DesktopCropMapping, PerspectiveInverseMapsCornersAndDiagonals)
{
    struct Case {
        crop::Size size;
        double horizontal;
        double vertical;
    };
    const Case cases[] = {{{1920, 1080}, 100.0, 0.0},
                          {{1920, 1080}, -100.0, -100.0},
                          {{640, 2000}, 35.0, -80.0},
                          {{3, 2}, 100.0, 100.0}};
    for (const auto& c : cases) {
        const auto quad = crop::quadrilateral(c.horizontal, c.vertical);
        const auto warp = crop::perspectiveInverse(c.size, quad);
        ASSERT_TRUE(warp) << c.horizontal << " " << c.vertical;
        // Corners sit on the first and last pixel positions, so the span is the size less one. The
        // 3 × 2 case spans just 2 by 1.
        const double mx = c.size.width - 1.0;
        const double my = c.size.height - 1.0;
        const std::array<PointD, 4> outputCorners{PointD{0, 0}, PointD{mx, 0}, PointD{mx, my}, PointD{0, my}};
        for (size_t i = 0; i < 4; ++i) {
            const PointD read = warp->apply(outputCorners[i]);
            EXPECT_NEAR(read.x, quad[i].x * mx, 1e-3 * mx) << i;
            EXPECT_NEAR(read.y, quad[i].y * my, 1e-3 * my) << i;
        }
        // Crossing of the diagonals TL–BR and TR–BL of the quadrilateral.
        const PointD a = quad[0], b = quad[2], p = quad[1], q = quad[3];
        const double denominator = (b.x - a.x) * (q.y - p.y) - (b.y - a.y) * (q.x - p.x);
        // t is how far along TL–BR the crossing lies. For amounts 100 and 0 it is 0.8 ÷ 1.8 =
        // 0.444, giving the crossing (0.5, 0.444). Blending the four corners evenly would give
        // (0.5, 0.5), so this check tells a true perspective warp from a bilinear one.
        const double t = ((p.x - a.x) * (q.y - p.y) - (p.y - a.y) * (q.x - p.x)) / denominator;
        const PointD crossing{(a.x + t * (b.x - a.x)) * mx, (a.y + t * (b.y - a.y)) * my};
        const PointD centre = warp->apply({mx / 2.0, my / 2.0});
        EXPECT_NEAR(centre.x, crossing.x, 1e-3 * mx);
        EXPECT_NEAR(centre.y, crossing.y, 1e-3 * my);
    }
}

TEST(DesktopCropMapping, PerspectiveInverseRefusesDegenerateInput)
{
    // The quadrilateral itself is good, so each refusal comes from the size or the corner count. A
    // side of one pixel has a span of zero, which puts opposite corners on the same spot.
    const auto trapezoid = crop::quadrilateral(50.0, 0.0);
    EXPECT_FALSE(crop::perspectiveInverse({1, 100}, trapezoid));
    EXPECT_FALSE(crop::perspectiveInverse({100, 1}, trapezoid));
    EXPECT_FALSE(crop::perspectiveInverse({0, 0}, trapezoid));
    EXPECT_FALSE(crop::perspectiveInverse({-5, 100}, trapezoid));
    EXPECT_FALSE(crop::perspectiveInverse({100, 100}, std::span(trapezoid).first(3)));

    struct Case {
        const char* what;
        std::array<PointD, 4> quad;
    };
    // Four corners are accepted when they form a convex outline with some area. In the bent case
    // (0.3, 0.3) falls inside the triangle of the other three corners, so the outline turns the
    // other way there.
    const Case refused[] = {
        {"one point", {PointD{0.5, 0.5}, PointD{0.5, 0.5}, PointD{0.5, 0.5}, PointD{0.5, 0.5}}},
        {"all on a line", {PointD{0, 0}, PointD{0.3, 0.3}, PointD{0.6, 0.6}, PointD{1, 1}}},
        {"two corners swapped (folds over)", {PointD{0, 0}, PointD{1, 1}, PointD{1, 0}, PointD{0, 1}}},
        {"bottom edge crossed (folds over)", {PointD{0, 0}, PointD{1, 0}, PointD{0, 1}, PointD{1, 1}}},
        {"one corner pushed inside (bends inwards)",
         {PointD{0, 0}, PointD{1, 0}, PointD{0.3, 0.3}, PointD{0, 1}}},
        {"not finite", {PointD{0, 0}, PointD{kNaN, 0}, PointD{1, 1}, PointD{0, 1}}},
        {"infinite", {PointD{0, 0}, PointD{1, 0}, PointD{kInf, 1}, PointD{0, 1}}},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(crop::perspectiveInverse({100, 100}, c.quad)) << c.what;

    // A mirror image is a plain reflection and stays allowed.
    const std::array<PointD, 4> mirrored{PointD{1, 0}, PointD{0, 0}, PointD{0, 1}, PointD{1, 1}};
    const auto reflection = crop::perspectiveInverse({101, 101}, mirrored);
    ASSERT_TRUE(reflection);
    const PointD read = reflection->apply({0.0, 0.0});
    EXPECT_NEAR(read.x, 100.0, 1e-4);
    EXPECT_NEAR(read.y, 0.0, 1e-4);
}

TEST(DesktopCropMapping, WarpUniformsAreFortyEightLittleEndianBytes)
{
    // The 99.0 in the first row must be dropped: three values are taken from a row and the fourth
    // float is set to zero.
    const std::vector<std::vector<double>> rows{{1.0, -2.0, 0.1, 99.0}, {0.5, 3.0, -0.25}, {0.0, 0.0, 1.0}};
    const auto warp = crop::WarpUniforms::fromRows(rows);
    ASSERT_TRUE(warp);
    expectRow(warp->row0, 1.0f, -2.0f, 0.1f);
    expectRow(warp->row1, 0.5f, 3.0f, -0.25f);
    expectRow(warp->row2, 0.0f, 0.0f, 1.0f);

    const auto bytes = warp->bytes();
    // Three rows of four floats, lowest byte first. 0.1 narrows to the float 0x3dcccccd, stored as
    // cd cc cc 3d.
    const unsigned char expected[48] = {
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0, 0xcd, 0xcc, 0xcc, 0x3d, 0, 0, 0, 0, //
        0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0xbe, 0, 0, 0, 0, //
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0, 0, 0, 0, //
    };
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);
    // The record copied as it is carries the same bytes on this host.
    EXPECT_EQ(std::memcmp(&*warp, expected, sizeof expected), 0);

    // Too few rows, or a row with fewer than three values, gives an empty result. Surplus rows are
    // ignored, as the accepted four-row input shows.
    EXPECT_FALSE(crop::WarpUniforms::fromRows(std::vector<std::vector<double>>{{1, 0, 0}, {0, 1, 0}}));
    EXPECT_FALSE(
        crop::WarpUniforms::fromRows(std::vector<std::vector<double>>{{1, 0, 0}, {0, 1}, {0, 0, 1}}));
    EXPECT_TRUE(crop::WarpUniforms::fromRows(
        std::vector<std::vector<double>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {7, 7, 7}}));
}

TEST(DesktopCropMapping, PixelRectRoundsHalvesAwayAndStaysInside)
{
    struct Case {
        crop::NormalizedRect rect;
        crop::Size size;
        std::optional<crop::Rect> pixels;
    };
    // Rounding comes first and fitting after. For 101 pixels, 50.5 rounds to 51 for both left and
    // width, and the width is then cut to 101 − 51 = 50. A left of 1.0 is pulled back to pixel 99,
    // and a width of 0.1 pixel grows to 1. The right edge may pass 1 by a rounding error:
    // 1.0000005 is accepted and 1.000002 refused. Empty, negative or non-finite rectangles and
    // empty images give no result.
    const Case cases[] = {
        {{0.5, 0.5, 0.5, 0.5}, {101, 101}, crop::Rect{51, 51, 50, 50}},
        {{0.125, 0.375, 0.5, 0.5}, {4, 4}, crop::Rect{1, 2, 2, 2}},
        {{0.3, 0.0, 0.7000005, 1.0}, {1000, 1000}, crop::Rect{300, 0, 700, 1000}},
        {{0.0, 0.0, 1.0, 1.0}, {4000, 3000}, crop::Rect{0, 0, 4000, 3000}},
        {{1.0, 0.0, 1e-6, 1.0}, {100, 100}, crop::Rect{99, 0, 1, 100}},
        {{0.0, 0.0, 0.001, 0.001}, {100, 100}, crop::Rect{0, 0, 1, 1}},
        {{0.3, 0.0, 0.700002, 1.0}, {1000, 1000}, std::nullopt},
        {{0.0, 0.0, 0.0, 1.0}, {100, 100}, std::nullopt},
        {{0.0, 0.0, 1.0, -0.5}, {100, 100}, std::nullopt},
        {{-0.01, 0.0, 0.5, 0.5}, {100, 100}, std::nullopt},
        {{0.0, 1.2, 0.5, 0.5}, {100, 100}, std::nullopt},
        {{0.0, 0.0, 1.5, 0.5}, {100, 100}, std::nullopt},
        {{kNaN, 0.0, 0.5, 0.5}, {100, 100}, std::nullopt},
        {{0.0, 0.0, kInf, 0.5}, {100, 100}, std::nullopt},
        {{0.0, 0.0, 0.5, 0.5}, {0, 100}, std::nullopt},
        {{0.0, 0.0, 0.5, 0.5}, {100, -1}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crop::pixelRect(c.rect, c.size), c.pixels)
            << c.rect.left << " " << c.rect.top << " " << c.rect.width << " " << c.rect.height;
    }
}

TEST(DesktopCropMapping, EditorRectIsTheViewRectangleInImageFractions)
{
    // Positions become fractions by (origin − displayOrigin) ÷ (scale · size). In the first case
    // that is (120 − 20) ÷ 500 = 0.2 across and (60 − 10) ÷ 250 = 0.2 down.
    struct Case {
        PointD origin;
        SizeD extent;
        PointD displayOrigin;
        double scale;
        crop::Size size;
        crop::NormalizedRect expected;
    };
    // The width is cut to what remains right of the left edge, then raised to the 0.01 floor. The
    // floor wins, so at the far corner left plus width comes to 1.01. Dividing by a zero scale
    // gives infinity, which clamps to the upper bound, or NaN for 0 ÷ 0, which becomes 0 for a
    // position and 1 for an extent.
    const Case cases[] = {
        // A 1000 × 500 image drawn at half size from (20, 10).
        {{120, 60}, {250, 125}, {20, 10}, 0.5, {1000, 500}, {0.2, 0.2, 0.5, 0.5}},
        // Running past the right edge is cut to what is left.
        {{270, 10}, {400, 50}, {20, 10}, 0.5, {1000, 500}, {0.5, 0.0, 0.5, 0.2}},
        // Left of the image clamps to 0; a sliver grows to the 0.01 floor.
        {{0, 10}, {0.1, 0}, {20, 10}, 0.5, {1000, 500}, {0.0, 0.0, 0.01, 0.01}},
        // At the far corner the floor still holds.
        {{900, 900}, {10, 10}, {0, 0}, 1.0, {100, 100}, {1.0, 1.0, 0.01, 0.01}},
        // No scale or no image: bounds, never NaN.
        {{10, 10}, {50, 50}, {0, 0}, 0.0, {100, 100}, {1.0, 1.0, 0.01, 0.01}},
        {{0, 0}, {0, 0}, {0, 0}, 0.0, {100, 100}, {0.0, 0.0, 1.0, 1.0}},
        {{10, 10}, {50, 50}, {0, 0}, 1.0, {0, 0}, {1.0, 1.0, 0.01, 0.01}},
        {{kNaN, 10}, {kNaN, 50}, {0, 0}, 1.0, {100, 100}, {0.0, 0.1, 1.0, 0.5}},
    };
    for (const auto& c : cases) {
        const auto r = crop::editorRect(c.origin, c.extent, c.displayOrigin, c.scale, c.size);
        EXPECT_NEAR(r.left, c.expected.left, 1e-12) << c.origin.x << "," << c.origin.y;
        EXPECT_NEAR(r.top, c.expected.top, 1e-12) << c.origin.x << "," << c.origin.y;
        EXPECT_NEAR(r.width, c.expected.width, 1e-12) << c.origin.x << "," << c.origin.y;
        EXPECT_NEAR(r.height, c.expected.height, 1e-12) << c.origin.x << "," << c.origin.y;
    }
}

TEST(DesktopCropMapping, RatioTitlesInMenuOrder)
{
    // The whole list is compared in order, so adding, renaming or moving a title has to be matched
    // here.
    const std::vector<std::string_view> titles(crop::ratioTitles.begin(), crop::ratioTitles.end());
    EXPECT_EQ(titles, (std::vector<std::string_view>{"Freeform", "Original", "Custom", "Square", "3:2", "4:3",
                                                     "5:4", "6:4.5", "7:6", "16:9", "2.35:1"}));
    // These bounds agree with the ±100 limit that quadrilateral() applies, and the default of 0
    // gives the unmoved square.
    EXPECT_EQ(crop::perspectiveRange.lowerBound, -100.0);
    EXPECT_EQ(crop::perspectiveRange.upperBound, 100.0);
    EXPECT_EQ(crop::perspectiveDefault, 0.0);
}
