#pragma once

// Uniform records of the engine's GPU primitives, byte for byte as the kernels
// in resources/kernels declare them (same field names, same order).

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/hostmaths/RecursiveGaussian.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvel::render {

// Pixels per work-item of the passes of "coreConvolveLine" and
// "orvelOpticalLine" along an axis (CORE_LINE_RUN in CoreKernels.cl): a run
// along the row, so that a vertical tap reads a row segment.
inline constexpr std::size_t lineRun = 8;

// The grid of such a pass over width x height pixels, and its group: four
// execution widths wide, so that a group still spans whole vectors of runs.
inline gpu::GridSize lineRunGrid(std::size_t width, std::size_t height)
{
    return {(width + lineRun - 1) / lineRun, height, 1};
}
inline gpu::GroupSize lineRunGroup(const gpu::Kernel& kernel)
{
    return {4 * kernel.threadExecutionWidth(), 4};
}

// Runs per work-item of the vertical passes of "coreConvolveLine" and
// "orvelOpticalLine", one below the other (CORE_LINE_ROWS in
// CoreKernels.cl), and the grid of such a pass; its group is lineRunGroup's.
inline constexpr std::size_t lineRows = 8;

inline gpu::GridSize columnRunGrid(std::size_t width, std::size_t height)
{
    return {(width + lineRun - 1) / lineRun, (height + lineRows - 1) / lineRows, 1};
}

// Pixels per work-item of the passes that take a run along a row, the lanes
// of a float8 (CORE_PIXEL_RUN in CoreKernels.cl): "coreGaussianExtract",
// "coreGaussianConvolve", "coreGaussianMergeChannel", "coreMorphDilate",
// "coreMorphErode", "coreNormalBlend", "coreDerivativeEdges" and those of
// pixelRunKernels below. Their groups are those of the line passes
// (lineRunGroup).
inline constexpr std::size_t pixelRun = 8;

inline gpu::GridSize pixelRunGrid(std::size_t width, std::size_t height)
{
    return {(width + pixelRun - 1) / pixelRun, height, 1};
}

// The kernels taking such runs, besides the blur and morphology passes above,
// that the engine dispatches itself.
inline constexpr std::array<std::string_view, 26> pixelRunKernels = {
    "orvelPortableFilm",    "extraPrintApply",      "coreHalationCombine", "coreBloomCombine",
    "coreAdditiveMixer",    "extraSourceDeveloper", "extraSaturation",     "extraWhiteBalance",
    "extraVignette",        "extraExpand",          "extraColorHead",      "coreFilmCompression",
    "coreHalationMask",     "coreHalationContrast", "coreBloomThreshold",  "coreBloomReversedEdges",
    "coreBloomBrightness",  "coreBloomInverseMask", "coreBloomEdgeMask",   "coreResampleBilinear",
    "desktopBloomResample", "extraLightMix",        "extraFinishBaked",    "extraBloomLayers",
    "extraPictureBytes",    "extraErodeBlend"};

// True for the kernels above that RenderEngine::encode dispatches.
inline bool takesPixelRuns(std::string_view kernel)
{
    return kernel == "coreMorphDilate" || kernel == "coreMorphErode" || kernel == "coreNormalBlend" ||
           kernel == "coreDerivativeEdges" ||
           std::find(pixelRunKernels.begin(), pixelRunKernels.end(), kernel) != pixelRunKernels.end();
}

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

// "extraRecursiveGaussian" (CoreKernels.cl): buffer 0; buffer 1 is the
// causal scratch (one float4 a texel of the output, read with images only).
// A work-item takes a row (direction 0) or a run of recursiveColumns columns
// (direction 1).
struct RecursiveGaussianUniforms {
    RecursiveGaussian::Coefficients gauss;
    std::int32_t direction;
    std::int32_t reserved; // 0
};
static_assert(sizeof(RecursiveGaussianUniforms) == 72);

// CORE_RECURSIVE_COLUMNS in CoreKernels.cl.
inline constexpr std::size_t recursiveColumns = 8;

// The fast blur takes the recursive filter for tables of more tap pairs than
// this (a radius above 2.5 working pixels); fewer taps cost less read
// directly.
inline constexpr std::size_t recursiveBlurMinimumPairs = 3;

// The fast path's channel pairs (GaussianChannels.cl): their working size,
// slopes, which of red and green the merge replaces, and how many working
// rows a work-item of "extraChannelPairRows" takes.
struct ChannelPairUniforms {
    std::uint32_t width; // working size
    std::uint32_t height;
    float slopeRed;
    float slopeGreen;
    std::uint32_t replaceRed;
    std::uint32_t replaceGreen;
    std::uint32_t band;
    std::uint32_t reserved; // 0
};
static_assert(sizeof(ChannelPairUniforms) == 32);

// "extraChannelPairColumns" and "extraChannelPairRows" (the last buffer):
// the recursive Gaussian of each channel and the pair's working size.
struct ChannelPairBlurUniforms {
    RecursiveGaussian::Coefficients red;
    RecursiveGaussian::Coefficients green;
    ChannelPairUniforms pair;
};
static_assert(sizeof(ChannelPairBlurUniforms) == 160);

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
