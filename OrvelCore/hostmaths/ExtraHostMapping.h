#pragma once

// Builders of the colour and tone kernels' parameter records from recipe
// slider values, in 32-bit floats.

#include "OrvelCore/hostmaths/ExtraUniforms.h"

#include <cstdint>

namespace orvel::ExtraHostMapping {

struct SourceInput {
    float exposure;
    float contrastBoost;
    float gammaCorrection;
    float colorSeparation;
    float colorBoost;
    bool developerEnabled;
};

struct ExpandInput {
    float blackPoint;
    float whitePoint;
    std::uint32_t mode;
    float impact;
};

struct ColorHeadInput {
    float yellow;
    float magenta;
    float cyan;
    float preserveExposure;
    float impact;
    float shadowsTone;
    float midtonesTone;
    float highlightsTone;
    bool splitToningEnabled;
    bool colorOnly;
};

// A point in normalised image coordinates.
struct Point {
    float x;
    float y;
};

struct VignetteInput {
    float exposure;
    float size;
    float feather;
    float aspectRatio;
    float positionX; // -1 ... 1 across the frame
    float positionY;
    float impact;
    Point roiMin;
    Point roiMax;
};

struct PrintInput {
    float exposure;
    float tonalContrast;
    float colorDensity;
    bool analogueLimiter;
    std::uint32_t model;
    float density;
};

SourceUniforms source(const SourceInput& input);
WBUniforms whiteBalance(float temp, float tint);
ExpandUniforms expand(const ExpandInput& input);
SaturationUniforms saturation(float value);
ColorHeadUniforms colorHead(const ColorHeadInput& input);
// The gate fields are left at 0; the overscan path fills them.
VignetteUniforms vignette(const VignetteInput& input);
PrintUniforms printSettings(const PrintInput& input);
// How strongly the print transform applies: full with the analogue limiter,
// else rising from 0 with the size of the settings, at most 1.
PrintApplyUniforms printOpacity(const PrintUniforms& settings);

} // namespace orvel::ExtraHostMapping
