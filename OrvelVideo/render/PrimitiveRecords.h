#pragma once

// Uniform records of the engine's GPU primitives, byte for byte as the kernels
// in resources/kernels declare them (same field names, same order).

#include <cstdint>

namespace orvel::render {

// "coreResampleBilinear": a single 32-bit 0.
using ResampleUniforms = std::uint32_t;

// "coreConvolveLine" (CoreKernels.cl).
struct ConvolveLineUniforms {
    std::int32_t tapCount;
    std::uint32_t reserved;
    float directionX;
    float directionY;
};
static_assert(sizeof(ConvolveLineUniforms) == 16);

// "orvelOpticalLine" (buffer 0; its 2K + 1 weights are buffer 1) and
// "extraDefringeAverage": one pass along a line of 2K + 1 pixels.
struct LineFilterUniforms {
    std::int32_t halfWidth; // K
    std::int32_t reserved;  // 0
    std::int32_t stepX;     // (1, 0) or (0, 1)
    std::int32_t stepY;
};
static_assert(sizeof(LineFilterUniforms) == 16);

// "coreMorphDilate", "coreMorphErode" (Morphology.cl).
struct MorphologyUniforms {
    std::int32_t size;
    std::uint32_t reserved;
    std::int32_t stepX;
    std::int32_t stepY;
};
static_assert(sizeof(MorphologyUniforms) == 16);

// "coreGaussianExtract", "coreGaussianMergeChannel" (GaussianChannels.cl).
struct GaussianChannelUniforms {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t channel;
    std::uint32_t reserved; // 1
    float slope;
    float gain; // 1.0
};
static_assert(sizeof(GaussianChannelUniforms) == 24);

// "coreGaussianConvolve" (GaussianChannels.cl).
struct GaussianConvolveUniforms {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t tapCount;
    std::uint32_t direction; // 0 horizontal, 1 vertical
};
static_assert(sizeof(GaussianConvolveUniforms) == 16);

} // namespace orvel::render
