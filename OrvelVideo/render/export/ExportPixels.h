#pragma once

#include "OrvelCore/export/ExportSettings.h"
#include "OrvelCore/imaging/FloatImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvel {

// The pixels of an exported photograph as the encoders take them: opaque RGB,
// rows from top to bottom without padding, 8 or 16 bits per sample (16-bit
// samples in the machine's byte order).
struct ExportRaster {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int depth = 8;
    std::vector<std::uint8_t> samples8;
    std::vector<std::uint16_t> samples16;

    const void* row(std::int64_t y) const;
    std::size_t rowBytes() const { return std::size_t(width) * 3 * (depth == 16 ? 2 : 1); }
};

// How resizing scales a width x height picture: absent when it keeps its size
// (resizing off, a scale within 0.00001 of 1, or an enlargement that is not
// allowed). The new size is the scaled size rounded down, at least 1; the
// longer side lands exactly on longEdge even where the division is inexact.
struct ExportScaling {
    double scale;
    std::int64_t width;
    std::int64_t height;
};
std::optional<ExportScaling> exportScaling(std::int64_t width, std::int64_t height,
                                           const ExportSettings& settings);

// How linear light with sRGB primaries becomes values of an output profile:
// a 3 x 3 matrix (rows of output red, green, blue) into the profile's linear
// space and, per channel, the inverse of the profile's tone curve. Both come
// from the profile as stored (its colorants and curve parameters as the file
// holds them), so readers of the file recover exactly what was meant.
struct OutputConversion {
    std::array<float, 9> matrix;
    // Per channel: the parameters of the curve Y = (aX + b)^g for X >= d,
    // Y = cX below (a pure power law has a = 1, b = c = d = 0).
    std::array<std::array<double, 5>, 3> curves;
};

// Throws RenderError "Cannot prepare export pixels" for a profile that is not
// an RGB matrix-shaper profile with parametric curves.
OutputConversion outputConversion(const std::vector<std::uint8_t>& icc);

// Steps after the render: resizing with Lanczos-3 and luminance sharpening
// (both in linear light), conversion from the engine's encoding (sRGB,
// extended range) into the space of `icc`, the profile the file will carry
// (none needed for sRGB, which the engine's values already are), then
// clipping to the space's gamut and quantising to 8 bits (JPEG, or an 8-bit
// depth) or 16. Alpha is dropped: exported files are opaque.
ExportRaster prepareExportRaster(const FloatImage& rendered, const ExportSettings& settings,
                                 const std::vector<std::uint8_t>& icc);

} // namespace orvel
