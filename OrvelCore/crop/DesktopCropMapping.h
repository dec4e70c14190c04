#pragma once

#include "OrvelCore/support/Geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

// The crop tool's settings (rotation angle, two perspective amounts, the crop
// rectangle in percent) turned into what the render passes need: the turned
// canvas and the inverse mapping of the rotation pass, the inverse homography
// of the perspective pass, and the integer pixel rectangle of the final crop.
// The render engine applies them in that order; the photo editor uses the same
// functions to show and edit the crop. Pure functions; nothing here fails.
namespace orvel::DesktopCropMapping {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct NormalizedRect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const NormalizedRect&, const NormalizedRect&) = default;
};

// A 3 × 3 matrix by rows, as the warp kernels read it: each row three floats
// and a zero, 48 bytes in all with no padding. It maps an output pixel
// (x, y, 1) to a homogeneous input position; the input pixel is
// (first ÷ third, second ÷ third).
struct WarpUniforms {
    std::array<float, 4> row0{};
    std::array<float, 4> row1{};
    std::array<float, 4> row2{};
    friend bool operator==(const WarpUniforms&, const WarpUniforms&) = default;

    // The first three numbers of each of the first three rows, in single
    // precision; none when there are fewer rows or numbers.
    static std::optional<WarpUniforms> fromRows(std::span<const std::vector<double>> rows);
    static WarpUniforms fromRows(const std::array<std::array<double, 3>, 3>& rows);

    // The nine entries widened back to double, by rows.
    std::array<std::array<double, 3>, 3> matrix() const;

    // The input position that output pixel (x, y) reads; the third coordinate
    // is divided out.
    PointD apply(PointD point) const;

    // The bytes the kernels receive: the twelve floats in order, each
    // little-endian.
    std::array<std::byte, 48> bytes() const;
};
static_assert(sizeof(WarpUniforms) == 48);
static_assert(offsetof(WarpUniforms, row1) == 16 && offsetof(WarpUniforms, row2) == 32);
static_assert(std::is_standard_layout_v<WarpUniforms> && std::is_trivially_copyable_v<WarpUniforms>);

struct Rotation {
    Size destinationSize;
    WarpUniforms inverse;
    double degrees = 0.0;
    friend bool operator==(const Rotation&, const Rotation&) = default;
};

struct Range {
    double lowerBound = 0.0;
    double upperBound = 0.0;
};

// Perspective amounts run from -100 to 100; 0 leaves the picture as it is.
inline constexpr Range perspectiveRange{-100.0, 100.0};
inline constexpr double perspectiveDefault = 0.0;

// Titles of the crop ratio menu, in menu order.
inline constexpr std::array<std::string_view, 11> ratioTitles{
    "Freeform", "Original", "Custom", "Square", "3:2", "4:3", "5:4", "6:4.5", "7:6", "16:9", "2.35:1"};

// Folds any angle into -180…180; a value that is not finite becomes 0.
double normalizedDegrees(double degrees);

// The angle a quarter turn clockwise from the given one, folded.
double rotate90Clockwise(double degrees);

// The canvas and inverse mapping that turn a picture of the given size about
// its centre; a positive angle turns it counter-clockwise on screen. With
// expandCanvas the canvas grows to hold the whole turned picture, centred.
Rotation rotation(Size size, double degrees, bool expandCanvas);

// Where the corners of the unit square (top left, top right, bottom right,
// bottom left) go for the two perspective amounts: positive horizontal narrows
// the top edge, negative the bottom; positive vertical shortens the left edge,
// negative the right; at most by a tenth of the image.
std::array<PointD, 4> quadrilateral(double horizontal, double vertical);

// The homography that maps each output pixel of a picture of the given size to
// the point it reads inside the quadrilateral (unit-square coordinates). None
// for a size of one pixel or less in either direction, for other than four
// points, for corners that do not span a plane, and for a quadrilateral that
// folds over or bends inwards, which no homography of the picture can reach
// without passing through infinity.
std::optional<WarpUniforms> perspectiveInverse(Size size, std::span<const PointD> quad);

// Whether the four points differ from the unit square's corners.
bool hasPerspective(std::span<const PointD> quad);

// The integer pixel rectangle of a normalized crop; none for an empty image or
// a rectangle that is not finite, not inside the image or empty.
std::optional<Rect> pixelRect(const NormalizedRect& rect, Size size);

// The normalized crop, in the transformed image, of a rectangle drawn on the
// editor's view: each size at least 0.01, never NaN.
NormalizedRect editorRect(PointD origin, SizeD extent, PointD displayOrigin, double viewScale,
                          Size transformedSize);

} // namespace orvel::DesktopCropMapping
