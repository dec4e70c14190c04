/*
 * Converts between three descriptions of a white: temperature with tint, chromaticity, and camera
 * multipliers. whiteOf and balanceOf link the first two through the Planckian locus, sharing one
 * local frame so that tint has the same sign in both directions. multipliersFor and whiteFor link
 * the last two through the camera matrix. The matrix helpers and two per-value tone curves
 * complete the set, and no function keeps state between calls.
 */
#include "OrvelVideo/render/sources/RawColorMath.h"

#include <cmath>

namespace orvel::rawmath {
namespace {

constexpr double tintScale = 3000.0;

// Exact inverse of xyOf: x = y = 1/3 gives d = 6.333 and (u, v) = (0.2105, 0.3158), which xyOf
// turns back into 1/3, 1/3.
std::array<double, 2> uvOf(Chromaticity c)
{
    const double d = -2 * c.x + 12 * c.y + 3;
    return {4 * c.x / d, 6 * c.y / d};
}

Chromaticity xyOf(std::array<double, 2> uv)
{
    const double d = 2 * uv[0] - 8 * uv[1] + 4;
    return {3 * uv[0] / d, 2 * uv[1] / d};
}

// Unit tangent of the locus in the direction of rising temperature, and the
// unit normal turned from it towards green (higher v).
void frame(double kelvin, std::array<double, 2>& tangent, std::array<double, 2>& normal)
{
    // The tangent is a central difference whose step grows with the temperature, 0.5 K to either
    // side at 5000 K.
    const double h = kelvin * 1e-4;
    const auto a = planckianUv(kelvin - h);
    const auto b = planckianUv(kelvin + h);
    const double du = b[0] - a[0];
    const double dv = b[1] - a[1];
    const double length = std::hypot(du, dv);
    tangent = {du / length, dv / length};
    normal = {tangent[1], -tangent[0]};
    // A perpendicular has two possible directions. Fixing the one with rising v keeps positive
    // tint on the green side at every temperature.
    if (normal[1] < 0)
        normal = {-normal[0], -normal[1]};
}

} // namespace

const Matrix3 srgbFromXyz = {{{3.2404542, -1.5371385, -0.4985314},
                              {-0.9692660, 1.8760108, 0.0415560},
                              {0.0556434, -0.2040259, 1.0572252}}};

std::array<double, 2> planckianUv(double t)
{
    const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) /
                     (1 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
    const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) /
                     (1 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
    return {u, v};
}

Chromaticity whiteOf(WhiteBalance balance)
{
    std::array<double, 2> tangent, normal;
    frame(balance.temperature, tangent, normal);
    const auto locus = planckianUv(balance.temperature);
    // A tint of 30 moves the white 0.01 along the normal in (u, v).
    const double offset = balance.tint / tintScale;
    return xyOf({locus[0] + offset * normal[0], locus[1] + offset * normal[1]});
}

WhiteBalance balanceOf(Chromaticity white)
{
    const auto uv = uvOf(white);
    // Along the locus, the foot of the perpendicular from the white is where
    // the offset stops having a component along the tangent. Searched in
    // mireds, where the locus is close to evenly spaced.
    auto along = [&](double mired) {
        std::array<double, 2> tangent, normal;
        frame(1e6 / mired, tangent, normal);
        const auto locus = planckianUv(1e6 / mired);
        return (uv[0] - locus[0]) * tangent[0] + (uv[1] - locus[1]) * tangent[1];
    };
    // In mireds the order is reversed: 25000 K is 40 and 1000 K is 1000, so low is the hot end.
    double low = 1e6 / 25000.0; // hottest
    double high = 1e6 / 1000.0; // coolest
    double fLow = along(low);
    const double fHigh = along(high);
    double mired;
    // Equal signs at both ends mean there is no crossing to bisect, so the result is the end with
    // the smaller residual.
    if ((fLow > 0) == (fHigh > 0)) {
        mired = std::fabs(fLow) < std::fabs(fHigh) ? low : high;
    } else {
        // Halving the 960 mired interval reaches 1e-9 after about 40 rounds; the limit of 100 only
        // bounds the loop.
        for (int i = 0; i < 100 && high - low > 1e-9; ++i) {
            const double middle = 0.5 * (low + high);
            const double f = along(middle);
            if ((f > 0) == (fLow > 0)) {
                low = middle;
                fLow = f;
            } else {
                high = middle;
            }
        }
        mired = 0.5 * (low + high);
    }
    const double kelvin = 1e6 / mired;
    std::array<double, 2> tangent, normal;
    frame(kelvin, tangent, normal);
    const auto locus = planckianUv(kelvin);
    // Only the part along the normal becomes tint. If the search stopped at an end of the range,
    // the remainder along the tangent is dropped and whiteOf will not return the same white.
    const double offset = (uv[0] - locus[0]) * normal[0] + (uv[1] - locus[1]) * normal[1];
    return {kelvin, offset * tintScale};
}

Vector3 multipliersFor(const Matrix3& cameraFromXyz, Chromaticity white)
{
    // XYZ of the white scaled to Y = 1, so white.y must not be zero.
    const Vector3 xyz = {white.x / white.y, 1.0, (1 - white.x - white.y) / white.y};
    const Vector3 neutral = multiply(cameraFromXyz, xyz);
    // A camera response of (0.5, 1, 0.8) gives (2, 1, 1.25). A zero or negative response yields
    // unusable factors, which RawDevelopment::image tests for before using them.
    return {neutral[1] / neutral[0], 1.0, neutral[1] / neutral[2]};
}

bool whiteFor(const Matrix3& cameraFromXyz, const Vector3& multipliers, Chromaticity& white)
{
    // Written as a negated conjunction so that NaN is rejected along with zero and negative
    // values.
    if (!(multipliers[0] > 0 && multipliers[1] > 0 && multipliers[2] > 0))
        return false;
    bool invertible = false;
    const Matrix3 xyzFromCamera = inverse(cameraFromXyz, &invertible);
    if (!invertible)
        return false;
    // The reciprocals are the camera response that the multipliers level out. Its overall scale
    // does not matter, because dividing by the sum below cancels it.
    const Vector3 neutral = {1 / multipliers[0], 1 / multipliers[1], 1 / multipliers[2]};
    const Vector3 xyz = multiply(xyzFromCamera, neutral);
    const double sum = xyz[0] + xyz[1] + xyz[2];
    if (!(std::fabs(sum) > 1e-12) || !std::isfinite(sum))
        return false;
    // The output is written before the final test, so callers may use it only when the result is
    // true.
    white = {xyz[0] / sum, xyz[1] / sum};
    return std::isfinite(white.x) && std::isfinite(white.y) && white.y > 0;
}

Matrix3 inverse(const Matrix3& m, bool* invertible)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    const bool ok = std::isfinite(det) && std::fabs(det) > 1e-15;
    if (invertible)
        *invertible = ok;
    // A singular matrix yields all zeros. A caller that passes no flag, as cameraMatrix does,
    // receives those zeros without notice.
    if (!ok)
        return {};
    Matrix3 r;
    // Cofactors, transposed, over the determinant; the index order already includes the
    // transposition and the signs.
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

Vector3 multiply(const Matrix3& m, const Vector3& v)
{
    Vector3 r{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            r[i] += m[i][k] * v[k];
    return r;
}

float shadowBiased(float linear, float bias)
{
    // With bias 1, 0.02 maps to 0 and 1 stays 1. With bias -1, 0 rises to about 0.0196. Inputs
    // below the black point turn negative and are not clamped.
    const float black = 0.02f * bias;
    return (linear - black) / (1.0f - black);
}

float boosted(float encoded, float boost)
{
    // The curve's slope at both 0 and 1 is 1 - k, the same as the lines outside, so there is no
    // kink at the joins.
    const float k = 0.4f * boost;
    if (encoded < 0.0f)
        return encoded * (1.0f - k);
    if (encoded > 1.0f)
        return 1.0f + (encoded - 1.0f) * (1.0f - k);
    const float y = encoded;
    // At full boost 0.25 becomes 0.2125 and 0.75 becomes 0.7875, while 0.5 stays put.
    return y + k * (3.0f * y * y - 2.0f * y * y * y - y);
}

} // namespace orvel::rawmath
