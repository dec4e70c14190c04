/*
 * Works out the document size and the image rectangle once, in the constructor, and derives scroll
 * positions from those stored values. Unusable sizes are replaced before any division, so the
 * results need no further checks.
 */
#include "OrvelVideo/photoui/CanvasZoomLayout.h"

#include <algorithm>
#include <cmath>

namespace orvel {
namespace {

double usable(double value)
{
    return std::isfinite(value) && value > 0 ? value : 1.0;
}

} // namespace

CanvasZoomLayout::CanvasZoomLayout(SizeD pixelSize, SizeD viewportSize, double displayScale, bool actualSize)
{
    const double pixelWidth = usable(pixelSize.width);
    const double pixelHeight = usable(pixelSize.height);
    viewport = {usable(viewportSize.width), usable(viewportSize.height)};
    const double scale = usable(displayScale);
    // 20 and 24 are both margins of an axis together. A 2000 by 1000 image in a 1024 by 620
    // viewport gives min(600 / 1000, 1000 / 2000) = 0.5, so it is drawn 1000 by 500 at (12, 60).
    const double fit = std::min(std::max(viewport.height - 20, 1.0) / pixelHeight,
                                std::max(viewport.width - 24, 1.0) / pixelWidth);
    const SizeD image = actualSize ? SizeD{pixelWidth / scale, pixelHeight / scale}
                                   : SizeD{pixelWidth * fit, pixelHeight * fit};
    documentSize = {std::max(viewport.width, image.width + 24), std::max(viewport.height, image.height + 20)};
    imageRect = {(documentSize.width - image.width) / 2, (documentSize.height - image.height) / 2,
                 image.width, image.height};
}

PointD CanvasZoomLayout::scrollOrigin(PointD anchor) const
{
    const auto fraction = [](double value) {
        return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
    };
    const double x = imageRect.minX() + fraction(anchor.x) * imageRect.width - viewport.width / 2;
    const double y = imageRect.minY() + fraction(anchor.y) * imageRect.height - viewport.height / 2;
    // A document no larger than the viewport leaves the range 0 to 0, so that axis does not
    // scroll.
    return {std::clamp(x, 0.0, std::max(documentSize.width - viewport.width, 0.0)),
            std::clamp(y, 0.0, std::max(documentSize.height - viewport.height, 0.0))};
}

} // namespace orvel
