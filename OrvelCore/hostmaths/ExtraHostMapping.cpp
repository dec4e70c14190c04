/*
 * Scales user-facing slider values into the uniform records of the colour stages, mostly by
 * turning percentages into fractions. The functions keep no state and depend only on their
 * arguments. They are independent of each other except that printOpacity works on the record
 * printSettings returns, not on raw sliders.
 */
#include "OrvelCore/hostmaths/ExtraHostMapping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace orvel::ExtraHostMapping {

namespace {

std::uint32_t flag(bool value)
{
    return value ? 1u : 0u;
}

} // namespace

SourceUniforms source(const SourceInput& in)
{
    return {
        .exposure = in.exposure,
        .gain = in.contrastBoost * 0.01f,
        .baseline = in.gammaCorrection * 0.01f,
        .gainColor = in.colorSeparation * 0.01f,
        .colorBoost = in.colorBoost * 0.01f,
        .developerEnabled = flag(in.developerEnabled),
    };
}

WBUniforms whiteBalance(float temp, float tint)
{
    return {.temperature = temp * 0.008f, .tint = tint * 0.008f};
}

ExpandUniforms expand(const ExpandInput& in)
{
    return {
        .blackPoint = in.blackPoint * 0.01f,
        .whitePoint = in.whitePoint * 0.01f,
        .impact = in.impact,
        .mode = in.mode,
    };
}

SaturationUniforms saturation(float value)
{
    return {.level = 0.0f, .saturation = value * 0.01f};
}

ColorHeadUniforms colorHead(const ColorHeadInput& in)
{
    // As a factor of 0 or 1 this clears the three tones when split toning is off, while yellow,
    // magenta and cyan still apply.
    const float split = in.splitToningEnabled ? 1.0f : 0.0f;
    return {
        .yellow = in.yellow * 0.02f,
        .magenta = in.magenta * 0.02f,
        .cyan = in.cyan * 0.02f,
        .compensation = 1.0f,
        .preserveExposure = in.preserveExposure * 0.01f,
        .shadowsTone = in.shadowsTone * 0.008f * split,
        .midtonesTone = in.midtonesTone * 0.0065f * split,
        .highlightsTone = in.highlightsTone * 0.008f * split,
        .opacity = in.impact * 0.01f,
        .blending = in.colorOnly ? 2u : 0u,
    };
}

VignetteUniforms vignette(const VignetteInput& in)
{
    VignetteUniforms v{};
    // Maps a position from -1 ... 1 to 0 ... 1, so 0 lands on the centre, 0.5.
    v.centerX = (in.positionX + 1.0f) * 0.5f;
    v.centerY = (in.positionY + 1.0f) * 0.5f;
    const float s = in.size * 0.01f;
    const float f = in.feather * 0.01f;
    // The feather widens the band equally to both sides: size 50 with feather 20 runs from 0.3 to
    // 0.7.
    if (std::abs(f) > FLT_EPSILON) {
        v.start = s - f;
        v.end = s + f;
    } else {
        // Without feather the band keeps a sliver of width, more of it
        // outside the edge than inside.
        v.start = s - 0.0001f;
        v.end = s + 0.001f;
    }
    v.exposure = in.exposure;
    v.ratio = in.aspectRatio * 0.01f;
    v.opacity = in.impact * 0.01f;
    v.roiMinX = in.roiMin.x;
    v.roiMinY = in.roiMin.y;
    v.roiMaxX = in.roiMax.x;
    v.roiMaxY = in.roiMax.y;
    return v;
}

PrintUniforms printSettings(const PrintInput& in)
{
    return {
        .exposure = in.exposure,
        .contrast = in.tonalContrast * 0.01f,
        .density = in.density,
        .colorDensity = in.colorDensity * 0.01f,
        .analogueLimiter = flag(in.analogueLimiter),
        .model = in.model,
    };
}

// Expects contrast and colorDensity already scaled to fractions. With the limiter on, the opacity
// is full whatever the other settings.
PrintApplyUniforms printOpacity(const PrintUniforms& settings)
{
    if (settings.analogueLimiter != 0)
        return {1.0f};
    // Absolute values keep opposite settings from cancelling out. All three at zero give log(1) =
    // 0, so the print has no opacity; the logarithm then climbs steeply and reaches the cap of 1
    // at an amount near 0.0034, so a tonal contrast of 1 (0.01 here) is already fully opaque.
    const float amount =
        std::abs(settings.exposure / 3.0f) + std::abs(settings.contrast) + std::abs(settings.colorDensity);
    return {std::min(std::log(amount * 500.0f + 1.0f), 1.0f)};
}

} // namespace orvel::ExtraHostMapping
