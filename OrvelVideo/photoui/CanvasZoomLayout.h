#pragma once

#include "OrvelCore/support/Geometry.h"

namespace orvel {

// The geometry of the zoom canvas, in points: the image fitted into the
// viewport (small images enlarged too) or at actual size (one image pixel per
// device pixel at the display scale), inside a document that keeps at least
// 12 points of margin left and right and 10 above and below. Sizes that are
// not finite and positive count as 1.
struct CanvasZoomLayout {
    SizeD viewport{1, 1};
    SizeD documentSize{25, 21};
    RectD imageRect{12, 10, 1, 1};

    CanvasZoomLayout() = default;
    CanvasZoomLayout(SizeD pixelSize, SizeD viewport, double displayScale, bool actualSize);

    // The scroll origin that puts the image point `anchor` (fractions of the
    // image's width and height, clamped to 0…1, 0.5 when not finite) at the
    // centre of the viewport, as far as the document allows.
    PointD scrollOrigin(PointD anchor) const;

    friend bool operator==(const CanvasZoomLayout&, const CanvasZoomLayout&) = default;
};

} // namespace orvel
