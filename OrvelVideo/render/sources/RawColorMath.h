#pragma once

#include <array>

namespace orvel::rawmath {

using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<Vector3, 3>;

// CIE 1931 chromaticity.
struct Chromaticity {
    double x = 0;
    double y = 0;
};

// Colour temperature in kelvin and tint. The tint moves the white across the
// Planckian locus in CIE 1960 (u, v): +1 is 1/3000 towards green, so that a
// positive tint neutralises a greener light and leaves the picture more
// magenta; ±150 spans the range of common light sources.
struct WhiteBalance {
    double temperature = 5000;
    double tint = 0;
};

// CIE 1960 (u, v) of a black body at the temperature (Krystek's rational
// approximation, within 1e-4 of the locus from 1000 K to 15000 K).
std::array<double, 2> planckianUv(double kelvin);

Chromaticity whiteOf(WhiteBalance balance);
// The temperature whose locus point is nearest the white (searched between
// 1000 K and 25000 K) and the signed distance from it as tint.
WhiteBalance balanceOf(Chromaticity white);

// White balance multipliers (red, green, blue; green = 1) that make a white
// of this chromaticity neutral, for a camera whose raw response to CIE XYZ
// is cameraFromXyz · XYZ.
Vector3 multipliersFor(const Matrix3& cameraFromXyz, Chromaticity white);
// The chromaticity that multipliers neutralise. False when the camera matrix
// cannot be inverted or the multipliers are not positive.
bool whiteFor(const Matrix3& cameraFromXyz, const Vector3& multipliers, Chromaticity& white);

Matrix3 inverse(const Matrix3& m, bool* invertible = nullptr);
Matrix3 multiply(const Matrix3& a, const Matrix3& b);
Vector3 multiply(const Matrix3& m, const Vector3& v);

// Linear sRGB (D65) from CIE XYZ, IEC 61966-2-1.
extern const Matrix3 srgbFromXyz;

// The tone controls applied to developed linear sRGB values:
// shadow bias moves the black point by bias x 2 % of white (positive darkens
// the shadows, negative lifts them), in linear light;
float shadowBiased(float linear, float bias);
// boost blends from the flat development (0) to a contrast curve (1) on the
// sRGB-encoded value: y + 0.4 boost (3y^2 - 2y^3 - y), an S-curve through 0,
// 1/2 and 1 that stays monotonic, continued by straight lines outside 0...1.
float boosted(float encoded, float boost);

} // namespace orvel::rawmath
