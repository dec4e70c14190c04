#pragma once

#include <array>
#include <cstdint>

// Size rules of the overscan assembly: the gate image is resampled, cut into
// four pieces and cropped by these functions. All float arithmetic is single
// precision, as the stage's kernels expect the same values.
namespace orvel {
class NativeDamageMT64;
}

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

// The assembler's perforation placement, strip opacities and exposure.
struct AssemblerUniforms {
    float perfRightOffsetX = 0; // where the right strip starts, as a fraction of the frame's width
    float perfLeftOpacity = 0;
    float perfRightOpacity = 0;
    float exposure = 0; // stops

    // The assembler kernel's uniform block of 18 floats (72 bytes).
    std::array<float, 18> float32Values() const;
    bool operator==(const AssemblerUniforms&) const = default;
};

// Uniforms for a frame of `destination` pixels with a right strip of
// `rightPerforation` pixels. The family's sides exchange when flipped; no
// strip shows with perforationsOff.
AssemblerUniforms uniforms(Size destination, Size rightPerforation, bool bundleLeftEnabled,
                           bool bundleRightEnabled, bool flip, bool perforationsOff, float exposureUI,
                           float bundleExposureBias);

// Which of several stored variants a gate or perforation uses: a fresh draw
// that never repeats the previous choice (when there is more than one).
// Counts must lie in 1...2^31 - 1.
struct VariantState {
    std::int64_t previousGate = -1;
    std::int64_t previousPerforation = -1;

    // With staticGate, the first choice is kept (the generator still advances).
    std::int64_t nextGate(std::int64_t count, bool staticGate, NativeDamageMT64& rng);
    std::int64_t nextPerforation(std::int64_t count, NativeDamageMT64& rng);
    struct Pair {
        std::int64_t left = 0;
        std::int64_t right = 0;
    };
    // Left, then right: the right never equals the left when count > 1.
    Pair nextPair(std::int64_t count, NativeDamageMT64& rng);
};

} // namespace orvel::NativeOverscanAssemblyPlan
