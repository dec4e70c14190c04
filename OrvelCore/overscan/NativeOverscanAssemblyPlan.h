#pragma once

#include <cstdint>

// Size rules of the overscan assembly: the gate image is resampled, cut into
// four pieces and cropped by these functions. All float arithmetic is single
// precision, as the stage's kernels expect the same values.
namespace orvel::NativeOverscanAssemblyPlan {

struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Size&) const = default;
};

// Top-left corner and size of a rectangle, in pixels.
struct Crop {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Crop&) const = default;
};

struct FourPieces {
    Crop left;
    Crop right;
    Crop top;
    Crop bottom;
    float alpha = 0;
    float beta = 0;
    bool operator==(const FourPieces&) const = default;
};

// The outer quarters of the full height (left, right) and the upper and lower
// quarters of the middle half (top, bottom) of a gate of that size.
FourPieces fourPieces(Size resampledFlippedGate);

// A rectangle inset by fractions of the size on each side.
Crop crop(Size size, float left, float right, float top, float bottom);

// The size a decoded gate is resampled to for a requested canvas. All four
// sizes must be positive.
Size gateResampleSize(Size request, Size decoded, bool fitToRequestedHeight, float normalizedDynamicScale);

// The gate blur radius in resampled pixels for a defocus given at the
// reference scan's width.
float gateDefocusRadius(float normalizedDefocus, std::int64_t referenceWidth, Size resampledSize);

} // namespace orvel::NativeOverscanAssemblyPlan
