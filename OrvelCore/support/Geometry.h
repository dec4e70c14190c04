#pragma once

#include <algorithm>
#include <cmath>

namespace orvel {

// Plain double-precision plane geometry shared by the crop, overscan and view
// code. Coordinates grow right and down; a rectangle is its origin (top left
// when its size is positive) and its size, which may be negative until it is
// standardized.

struct PointD {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const PointD&, const PointD&) = default;
};

struct SizeD {
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const SizeD&, const SizeD&) = default;
};

struct RectD {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const RectD&, const RectD&) = default;

    double minX() const { return std::min(x, x + width); }
    double minY() const { return std::min(y, y + height); }
    double maxX() const { return std::max(x, x + width); }
    double maxY() const { return std::max(y, y + height); }

    // The same rectangle with its origin at the minimum corner and a
    // non-negative size.
    RectD standardized() const { return {minX(), minY(), std::fabs(width), std::fabs(height)}; }

    bool isFinite() const
    {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
    }
};

} // namespace orvel
