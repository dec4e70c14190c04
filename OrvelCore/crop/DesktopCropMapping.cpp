/*
 * Computes warp matrices and pixel rectangles from plain numbers, keeping no state between calls.
 * Both warps are inverse maps: for an output pixel they give the input position to read, so no
 * output pixel is left unset by the mapping itself. The rotation builds its matrix directly from
 * sine and cosine, while the perspective takes four corners, normally from quadrilateral, and
 * solves a linear system for its matrix. Editor coordinates become a normalized rectangle in
 * editorRect, and pixelRect later turns such a rectangle into whole pixels. Unusable input gives
 * an empty optional or a fallback value, not an exception.
 */
#include "OrvelCore/crop/DesktopCropMapping.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <numbers>

namespace orvel::DesktopCropMapping {

namespace {

// Rounds a float size to a whole pixel count (ties to even), at least 1 and
// within int range.
int pixelCount(float value)
{
    const float rounded = std::nearbyint(value);
    // Written as a negation so that NaN, which fails every comparison, also gives 1.
    if (!(rounded >= 1.0f))
        return 1;
    // INT_MAX has no exact float and becomes 2147483648 here, one above the int range. The test
    // must therefore include equality; the next float below, 2147483520, converts without
    // overflow.
    if (rounded >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(rounded);
}

} // namespace

std::optional<WarpUniforms> WarpUniforms::fromRows(std::span<const std::vector<double>> rows)
{
    // Surplus rows and numbers are ignored; only the top left 3 × 3 block is read.
    if (rows.size() < 3)
        return std::nullopt;
    std::array<std::array<double, 3>, 3> matrix{};
    for (size_t r = 0; r < 3; ++r) {
        if (rows[r].size() < 3)
            return std::nullopt;
        std::copy_n(rows[r].begin(), 3, matrix[r].begin());
    }
    return fromRows(matrix);
}

WarpUniforms WarpUniforms::fromRows(const std::array<std::array<double, 3>, 3>& rows)
{
    // The fourth float stays zero and only pads the row to 16 bytes.
    const auto row = [](const std::array<double, 3>& r) {
        return std::array<float, 4>{static_cast<float>(r[0]), static_cast<float>(r[1]),
                                    static_cast<float>(r[2]), 0.0f};
    };
    return {row(rows[0]), row(rows[1]), row(rows[2])};
}

std::array<std::array<double, 3>, 3> WarpUniforms::matrix() const
{
    const auto row = [](const std::array<float, 4>& r) { return std::array<double, 3>{r[0], r[1], r[2]}; };
    return {row(row0), row(row1), row(row2)};
}

PointD WarpUniforms::apply(PointD point) const
{
    const auto m = matrix();
    const double u = m[0][0] * point.x + m[0][1] * point.y + m[0][2];
    const double v = m[1][0] * point.x + m[1][1] * point.y + m[1][2];
    // For a rotation this is exactly 1 and the division changes nothing. For a matrix from
    // perspectiveInverse it is positive over the picture; points outside the picture have no such
    // guarantee.
    const double w = m[2][0] * point.x + m[2][1] * point.y + m[2][2];
    return {u / w, v / w};
}

std::array<std::byte, 48> WarpUniforms::bytes() const
{
    std::array<std::byte, 48> out{};
    size_t at = 0;
    for (const auto* row : {&row0, &row1, &row2}) {
        for (const float value : *row) {
            const auto bits = std::bit_cast<std::uint32_t>(value);
            // Shifting the integer value, rather than copying memory, gives the lowest byte first
            // on any host.
            for (int shift = 0; shift < 32; shift += 8)
                out[at++] = static_cast<std::byte>((bits >> shift) & 0xffu);
        }
    }
    return out;
}

double normalizedDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    // fmod keeps the sign of its input and stays strictly within ±360, so a single correction
    // below is enough: 630 gives 270, then -90. Both 180 and -180 are left as they are, so a half
    // turn has two representations.
    double r = std::fmod(degrees, 360.0);
    if (r > 180.0)
        r -= 360.0;
    if (r < -180.0)
        r += 360.0;
    return r;
}

double rotate90Clockwise(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    // Positive angles turn counter-clockwise, hence the subtraction. From -180 it reaches -270,
    // which folds to 90.
    return normalizedDegrees(degrees - 90.0);
}

Rotation rotation(Size size, double degrees, bool expandCanvas)
{
    const double e = normalizedDegrees(degrees);
    const double radians = e * std::numbers::pi / 180.0;
    // The warp runs in single precision on the GPU, so the canvas and offsets
    // are worked out in single precision too.
    const float s = static_cast<float>(std::sin(radians));
    const float c = static_cast<float>(std::cos(radians));
    const float width = static_cast<float>(size.width);
    const float height = static_cast<float>(size.height);
    const float hx = width / 2.0f;
    const float hy = height / 2.0f;
    // (ox, oy) is where the input's origin lands in the output, chosen so that the centre (hx, hy)
    // maps to itself.
    float ox = (1.0f - c) * hx - s * hy;
    float oy = s * hx + (1.0f - c) * hy;

    Size destination = size;
    // Below a millionth of a degree the canvas keeps its exact size, so rounding noise cannot
    // change it.
    if (expandCanvas && std::fabs(e) >= 1e-6) {
        // The bounding box of the turned picture. For 400 × 200 at 90 degrees it is 200 × 400, and
        // the shift below moves (ox, oy) from (100, 300) to (0, 400): the input's top left corner
        // ends at the bottom left.
        const float u = std::fabs(c);
        const float v = std::fabs(s);
        const float turnedWidth = u * width + v * height;
        const float turnedHeight = v * width + u * height;
        destination = {pixelCount(turnedWidth), pixelCount(turnedHeight)};
        ox += turnedWidth / 2.0f - hx;
        oy += turnedHeight / 2.0f - hy;
    }

    // The rotation's inverse applied after subtracting (ox, oy), multiplied out. It must follow
    // the canvas shift above, or the picture would sit off centre in a grown canvas.
    const std::array<float, 4> row0{c, -s, s * oy - c * ox, 0.0f};
    const std::array<float, 4> row1{s, c, -s * ox - c * oy, 0.0f};
    const std::array<float, 4> row2{0.0f, 0.0f, 1.0f, 0.0f};
    return {destination, WarpUniforms{row0, row1, row2}, e};
}

std::array<PointD, 4> quadrilateral(double horizontal, double vertical)
{
    std::array<PointD, 4> quad{PointD{0.0, 0.0}, PointD{1.0, 0.0}, PointD{1.0, 1.0}, PointD{0.0, 1.0}};
    auto& topLeft = quad[0];
    auto& topRight = quad[1];
    auto& bottomRight = quad[2];
    auto& bottomLeft = quad[3];
    // An amount of 50 becomes 0.05, so the top edge then runs from 0.05 to 0.95. Horizontal
    // changes only x and vertical only y, so the two combine without depending on their order.
    const double ch =
        std::clamp(horizontal, perspectiveRange.lowerBound, perspectiveRange.upperBound) / 1000.0;
    const double cv = std::clamp(vertical, perspectiveRange.lowerBound, perspectiveRange.upperBound) / 1000.0;
    if (ch > 0.0) {
        topLeft.x = ch;
        topRight.x = 1.0 - ch;
    } else if (ch < 0.0) {
        bottomRight.x = 1.0 - std::fabs(ch);
        bottomLeft.x = std::fabs(ch);
    }
    if (cv > 0.0) {
        topLeft.y = cv;
        bottomLeft.y = 1.0 - cv;
    } else if (cv < 0.0) {
        topRight.y = std::fabs(cv);
        bottomRight.y = 1.0 - std::fabs(cv);
    }
    return quad;
}

std::optional<WarpUniforms> perspectiveInverse(Size size, std::span<const PointD> quad)
{
    if (size.width <= 1 || size.height <= 1 || quad.size() != 4)
        return std::nullopt;
    // Corners are pixel indices, so the last one is size minus 1. A side of one pixel would make
    // two corners coincide, which is why it is turned away above.
    const double maxX = static_cast<double>(size.width) - 1.0;
    const double maxY = static_cast<double>(size.height) - 1.0;
    const std::array<PointD, 4> destination{PointD{0.0, 0.0}, PointD{maxX, 0.0}, PointD{maxX, maxY},
                                            PointD{0.0, maxY}};

    // Eight equations in the eight unknowns h0…h7 (h8 = 1), two per corner,
    // each row followed by its right-hand side.
    std::array<std::array<double, 9>, 8> a{};
    for (size_t i = 0; i < 4; ++i) {
        const double x = destination[i].x;
        const double y = destination[i].y;
        const double u = static_cast<float>(quad[i].x * maxX);
        const double v = static_cast<float>(quad[i].y * maxY);
        // From u = (h0·x + h1·y + h2) ÷ (h6·x + h7·y + 1), multiplied out so that it is linear in
        // the unknowns; the next row does the same for v.
        a[2 * i] = {x, y, 1.0, 0.0, 0.0, 0.0, -u * x, -u * y, u};
        a[2 * i + 1] = {0.0, 0.0, 0.0, x, y, 1.0, -v * x, -v * y, v};
    }

    // Gauss–Jordan elimination with partial pivoting.
    for (size_t col = 0; col < 8; ++col) {
        // The row search is required, not just more accurate: the first equation belongs to corner
        // (0, 0), so its first coefficient is zero and could not be divided by.
        size_t pivotRow = col;
        for (size_t r = col + 1; r < 8; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivotRow][col]))
                pivotRow = r;
        }
        const double pivot = a[pivotRow][col];
        if (!(std::fabs(pivot) > 1e-15))
            return std::nullopt;
        std::swap(a[col], a[pivotRow]);
        for (auto& value : a[col])
            value /= pivot;
        for (size_t r = 0; r < 8; ++r) {
            if (r == col)
                continue;
            const double factor = a[r][col];
            if (factor == 0.0)
                continue;
            // Columns left of col are already zero in the pivot row, so starting at col loses
            // nothing.
            for (size_t k = col; k < 9; ++k)
                a[r][k] -= factor * a[col][k];
        }
    }
    std::array<double, 8> h{};
    for (size_t i = 0; i < 8; ++i) {
        // The left side is now the identity, so the last column holds the solution.
        h[i] = a[i][8];
        if (!std::isfinite(h[i]))
            return std::nullopt;
    }

    // The homogeneous coordinate is affine over the picture, so it stays
    // positive everywhere exactly when it is positive at the four corners.
    // A quadrilateral that folds over or bends inwards makes it change sign
    // inside the picture, where the warp would read from infinity.
    for (const auto& corner : destination) {
        if (!(h[6] * corner.x + h[7] * corner.y + 1.0 > 0.0))
            return std::nullopt;
    }

    return WarpUniforms::fromRows(std::array<std::array<double, 3>, 3>{
        std::array<double, 3>{h[0], h[1], h[2]},
        std::array<double, 3>{h[3], h[4], h[5]},
        std::array<double, 3>{h[6], h[7], 1.0},
    });
}

bool hasPerspective(std::span<const PointD> quad)
{
    if (quad.size() != 4)
        return false;
    const auto square = quadrilateral(0.0, 0.0);
    for (size_t i = 0; i < 4; ++i) {
        // Amounts are divided by 1000 in quadrilateral, so an amount must exceed about 0.001 to
        // count. Points must come in that function's corner order.
        if (std::fabs(quad[i].x - square[i].x) > 1e-6 || std::fabs(quad[i].y - square[i].y) > 1e-6)
            return true;
    }
    return false;
}

std::optional<Rect> pixelRect(const NormalizedRect& rect, Size size)
{
    const double l = rect.left;
    const double t = rect.top;
    const double w = rect.width;
    const double h = rect.height;
    if (size.width <= 0 || size.height <= 0)
        return std::nullopt;
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    // The small excess over 1 admits sums that overshoot only through floating-point rounding.
    if (l < 0.0 || l > 1.0 || t < 0.0 || t > 1.0 || w <= 0.0 || w > 1.0 || h <= 0.0 || h > 1.0 ||
        l + w > 1.000001 || t + h > 1.000001)
        return std::nullopt;

    const double W = size.width;
    const double H = size.height;
    // Stopping at W - 1 leaves room for one pixel. With W = 100, left 0.999 and width 0.001, x
    // rounds to 100 and becomes 99, and the width rounds to 0 and becomes 1.
    const double x = std::clamp(std::round(l * W), 0.0, W - 1.0);
    const double y = std::clamp(std::round(t * H), 0.0, H - 1.0);
    // Position and size are rounded separately, so the size is also cut to the room left. With W =
    // 5, left 0.5 and width 0.5 both round to 3, and the width becomes 2.
    const double width = std::max(std::min(W - x, std::round(w * W)), 1.0);
    const double height = std::max(std::min(H - y, std::round(h * H)), 1.0);
    return Rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)};
}

NormalizedRect editorRect(PointD origin, SizeD extent, PointD displayOrigin, double viewScale,
                          Size transformedSize)
{
    const double W = transformedSize.width;
    const double H = transformedSize.height;
    // fmin and fmax pass over a NaN, so a zero scale or size lands on the
    // bounds instead of spreading NaN into the recipe.
    const auto unit = [](double value) { return std::fmin(std::fmax(value, 0.0), 1.0); };
    // View distance to picture pixels, then to a fraction: origin 150, display origin 50, scale
    // 0.5 and W = 1000 give 0.2.
    const double ox = unit((origin.x - displayOrigin.x) / viewScale / W);
    const double oy = unit((origin.y - displayOrigin.y) / viewScale / H);
    // The 0.01 floor is applied last and so wins over the room left: at ox 0.995 the result is
    // 0.01, not 0.005. A negative extent also ends at 0.01, and a NaN one takes the remaining
    // room.
    const double ex = std::fmax(std::fmin(extent.width / viewScale / W, 1.0 - ox), 0.01);
    const double ey = std::fmax(std::fmin(extent.height / viewScale / H, 1.0 - oy), 0.01);
    return {ox, oy, ex, ey};
}

} // namespace orvel::DesktopCropMapping
