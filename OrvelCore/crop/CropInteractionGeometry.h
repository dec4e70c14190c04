#pragma once

#include "OrvelCore/support/Geometry.h"

#include <array>
#include <optional>
#include <string_view>

// The maths behind the crop tool's handles: keeping a crop valid while the
// user moves it, drags a corner (freely or at a fixed ratio) or turns the
// picture around its centre, and the largest crop of a ratio that stays inside
// a turned and perspective-corrected picture. Rectangles are normalized to the
// picture (0…1, origin top left); the picture's pixel size comes alongside as
// the plane size; angles are in degrees. Nothing here fails: bad input falls
// back to the full rectangle or to the input unchanged.
namespace orvel::CropInteractionGeometry {

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<Corner, 4> allCorners{Corner::topLeft, Corner::topRight, Corner::bottomLeft,
                                                  Corner::bottomRight};

// The corner's stable id ("topLeft", …) and its title ("Top left", …).
std::string_view id(Corner corner);
std::string_view title(Corner corner);
// The corner with the given id; none for any other text.
std::optional<Corner> cornerWithId(std::string_view id);
// -1 for left corners, +1 for right ones; -1 for top corners, +1 for bottom ones.
int horizontalSign(Corner corner);
int verticalSign(Corner corner);
// The corner of the rectangle: its maximum x for right corners, minimum for
// left ones; its maximum y for bottom corners, minimum for top ones.
PointD point(Corner corner, const RectD& rect);

// The normalized size of one pixel; (1, 1) for a plane under one pixel.
SizeD minimumSize(SizeD planeSize);

// The rectangle made valid: at least one pixel and at most the whole picture
// in size, inside the picture. A rectangle that is not finite becomes the
// whole picture.
RectD clamped(const RectD& rect, SizeD planeSize);

// The clamped rectangle placed in a display rectangle.
RectD displayed(const RectD& rect, const RectD& display, SizeD planeSize);

// A drag translation in points as a fraction of the displayed size; (0, 0)
// when either is not usable.
PointD normalizedTranslation(PointD translation, SizeD displayedSize);

// The rectangle moved by a normalized translation; moving against an edge
// stops there and keeps the size.
RectD moved(const RectD& rect, PointD translation, SizeD planeSize);

// The rectangle with one corner dragged by a normalized translation while the
// opposite corner stays put. With an aspect ratio (width ÷ height in pixels)
// the drag is projected onto that ratio; a ratio whose one-pixel-high crop
// would not fit the picture leaves the rectangle as it was.
RectD resized(const RectD& rect, Corner corner, PointD translation, SizeD planeSize,
              std::optional<double> aspectRatio);

// The ratio (width ÷ height in pixels) a ratio menu title stands for; none for
// free titles, unreadable ones and an empty picture.
std::optional<double> aspectRatio(std::string_view title, SizeD planeSize);

// The picture's angle after dragging from start to current around centre,
// starting at initial: with y downwards a clockwise drag lowers the angle.
// Points that are not finite leave the angle as it was; an angle that is not
// finite gives 0.
double rotation(PointD start, PointD current, PointD centre, double initial);

// The largest crop of the aspect ratio (width ÷ height in pixels) that stays
// inside the picture once turned by degrees and corrected by the two
// perspective amounts, kept a little inside the picture's edges, placed as
// near the preferred centre (normalized) as it can be. Normalized to the
// turned canvas; the whole canvas when the size or ratio is unusable.
RectD inscribedFrame(SizeD sourceSize, double degrees, double perspectiveH, double perspectiveV,
                     double aspectRatio, std::optional<PointD> preferredCentre);

} // namespace orvel::CropInteractionGeometry
