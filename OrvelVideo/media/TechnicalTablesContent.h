#pragma once

#include "OrvelVideo/media/TechnicalTablesAces.h"
#include "OrvelVideo/media/VideoInputSettings.h"

#include <vector>

// What the two technical tables hold. Their input is what the
// "prepareAppleLog2" kernel makes: Apple Log code values on Apple Wide Gamut,
// 0 ... 1; their output Rec.709 code values for a BT.1886 display.
namespace orvel::technicaltables {

using camerainput::Vec3;

// The lattice side of the tables that ship.
inline constexpr int shippedDimension = 65;

// "Rec.709 · ACES 2.0": Apple Log 2 -> linear Apple Wide Gamut ->
// ACES2065-1 (Bradford from D65 to the ACES white) -> the ACES 2.0 Output
// Transform, SDR Rec.709 100 nits -> Rec.709 code values.
Vec3 neutralRendering(const Vec3& appleLog2Code, const aces2::OutputTransform& transform);

// "ARRI Daylight · Vrex": our own daylight rendering on the neutral one (the
// look the label names is not public). In ACEScg (AP1, linear), before the
// same Output Transform:
//   1. a little more contrast about 18 % grey: 0.18 (v / 0.18)^1.08 per
//      channel, mirrored through zero;
//   2. a warm daylight balance: red x 1.03, blue x 0.96 (green kept), so
//      midday light reads as warm sun rather than cool sky;
//   3. saturation 0.9 about ACEScg luminance, a printed film's restraint.
// Black and 18 % grey stay neutral; greys stay grey apart from the warmth.
Vec3 daylightRendering(const Vec3& appleLog2Code, const aces2::OutputTransform& transform);

// N^3 entries of (r, g, b, 1), red fastest, of the conversion's rendering
// sampled at i / (N - 1).
std::vector<float> tableEntries(VideoLog2Conversion conversion, int dimension,
                                const aces2::OutputTransform& transform);

} // namespace orvel::technicaltables
