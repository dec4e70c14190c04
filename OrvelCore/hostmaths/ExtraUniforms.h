#pragma once

// Parameter records of the colour and tone kernels, copied byte for byte into
// the kernels' argument buffers. Each kernel declares the same struct in OpenCL
// C: the same fields in the same order, every field a 4-byte scalar (float,
// uint or int; never a vector type, whose alignment would add padding), so the
// two layouts agree without any packing attribute. Pairs are spelled out as two
// scalars for the same reason.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace orvel::ExtraHostMapping {

static_assert(std::endian::native == std::endian::little, "kernel records are copied as little-endian bytes");

// "extraSourceDeveloper"
struct SourceUniforms {
    float exposure;
    float gain;
    float baseline;
    float gainColor;
    float colorBoost;
    std::uint32_t developerEnabled; // 0 or 1
};

// "extraWhiteBalance"
struct WBUniforms {
    float temperature;
    float tint;
};

// "extraExpand"
struct ExpandUniforms {
    float blackPoint;
    float whitePoint;
    float impact;
    std::uint32_t mode; // 1 for luma, 0 for colour
};

// "extraSaturation"
struct SaturationUniforms {
    float level;
    float saturation;
};

// "extraColorHead"
struct ColorHeadUniforms {
    float yellow;
    float magenta;
    float cyan;
    float compensation;
    float preserveExposure;
    float shadowsTone;
    float midtonesTone;
    float highlightsTone;
    float opacity;
    std::uint32_t blending; // 2 for colour only, else 0
};

// "extraVignette"
struct VignetteUniforms {
    float centerX;
    float centerY;
    float start;
    float end;
    float exposure;
    float ratio;
    float opacity;
    std::int32_t gateHeight;
    std::int32_t gateOffsetY;
    std::int32_t gateBorderY;
    float roiMinX;
    float roiMinY;
    float roiMaxX;
    float roiMaxY;
};

// "extraGeneratePrintLUT"
struct PrintUniforms {
    float exposure;
    float contrast;
    float density;
    float colorDensity;
    std::uint32_t analogueLimiter; // 0 or 1
    std::uint32_t model;
};

// "extraPrintApply"
struct PrintApplyUniforms {
    float opacity;
};

template <typename Record>
constexpr bool isKernelRecord = std::is_standard_layout_v<Record>&& std::is_trivially_copyable_v<Record>;

static_assert(isKernelRecord<SourceUniforms> && sizeof(SourceUniforms) == 24);
static_assert(offsetof(SourceUniforms, developerEnabled) == 20);
static_assert(isKernelRecord<WBUniforms> && sizeof(WBUniforms) == 8);
static_assert(isKernelRecord<ExpandUniforms> && sizeof(ExpandUniforms) == 16);
static_assert(offsetof(ExpandUniforms, mode) == 12);
static_assert(isKernelRecord<SaturationUniforms> && sizeof(SaturationUniforms) == 8);
static_assert(isKernelRecord<ColorHeadUniforms> && sizeof(ColorHeadUniforms) == 40);
static_assert(offsetof(ColorHeadUniforms, opacity) == 32 && offsetof(ColorHeadUniforms, blending) == 36);
static_assert(isKernelRecord<VignetteUniforms> && sizeof(VignetteUniforms) == 56);
static_assert(offsetof(VignetteUniforms, opacity) == 24 && offsetof(VignetteUniforms, gateHeight) == 28 &&
              offsetof(VignetteUniforms, gateBorderY) == 36 && offsetof(VignetteUniforms, roiMinX) == 40 &&
              offsetof(VignetteUniforms, roiMaxY) == 52);
static_assert(isKernelRecord<PrintUniforms> && sizeof(PrintUniforms) == 24);
static_assert(offsetof(PrintUniforms, analogueLimiter) == 16 && offsetof(PrintUniforms, model) == 20);
static_assert(isKernelRecord<PrintApplyUniforms> && sizeof(PrintApplyUniforms) == 4);

} // namespace orvel::ExtraHostMapping
