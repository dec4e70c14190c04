#include "OrvelVideo/media/CameraInputColor.h"

#include <algorithm>
#include <cmath>

namespace orvel::camerainput {

Mat3 multiply(const Mat3& a, const Mat3& b)
{
    Mat3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return out;
}

Vec3 transformed(const Mat3& m, const Vec3& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Mat3 inverse(const Mat3& m)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    return {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
            B / det, (a * i - c * g) / det,  -(a * f - c * d) / det,
            C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
}

Vec3 xyToXyz(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

Mat3 rgbToXyz(const Primaries& p)
{
    const Mat3 columns{p.rx / p.ry,
                       p.gx / p.gy,
                       p.bx / p.by,
                       1.0,
                       1.0,
                       1.0,
                       (1 - p.rx - p.ry) / p.ry,
                       (1 - p.gx - p.gy) / p.gy,
                       (1 - p.bx - p.by) / p.by};
    const Vec3 scale = transformed(inverse(columns), xyToXyz(p.wx, p.wy));
    Mat3 out = columns;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] *= scale[c];
    return out;
}

namespace {

constexpr Mat3 bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};

bool sameWhite(const Primaries& a, const Primaries& b)
{
    return a.wx == b.wx && a.wy == b.wy;
}

bool samePrimaries(const Primaries& a, const Primaries& b)
{
    return sameWhite(a, b) && a.rx == b.rx && a.ry == b.ry && a.gx == b.gx && a.gy == b.gy && a.bx == b.bx &&
           a.by == b.by;
}

} // namespace

Mat3 bradfordAdaptation(const Vec3& sourceWhite, const Vec3& destinationWhite)
{
    const Vec3 source = transformed(bradford, sourceWhite);
    const Vec3 destination = transformed(bradford, destinationWhite);
    const Mat3 gains{destination[0] / source[0], 0, 0, 0, destination[1] / source[1], 0, 0, 0,
                     destination[2] / source[2]};
    return multiply(inverse(bradford), multiply(gains, bradford));
}

Mat3 rgbToRgb(const Primaries& from, const Primaries& to)
{
    if (samePrimaries(from, to))
        return identity;
    Mat3 toXyz = rgbToXyz(from);
    if (!sameWhite(from, to))
        toXyz = multiply(bradfordAdaptation(xyToXyz(from.wx, from.wy), xyToXyz(to.wx, to.wy)), toXyz);
    return multiply(inverse(rgbToXyz(to)), toXyz);
}

// ---------------------------------------------------------------- curves

double bt709Encode(double linear)
{
    const double m = std::fabs(linear);
    const double encoded = m < 0.018 ? 4.5 * m : 1.099 * std::pow(m, 0.45) - 0.099;
    return std::copysign(encoded, linear);
}

double bt709Decode(double code)
{
    const double m = std::fabs(code);
    const double linear = m < 0.081 ? m / 4.5 : std::pow((m + 0.099) / 1.099, 1.0 / 0.45);
    return std::copysign(linear, code);
}

double srgbEncode(double linear)
{
    const double m = std::fabs(linear);
    const double encoded = m <= 0.0031308 ? m * 12.92 : 1.055 * std::pow(m, 1.0 / 2.4) - 0.055;
    return std::copysign(encoded, linear);
}

double srgbDecode(double code)
{
    const double m = std::fabs(code);
    const double linear = m <= 0.04045 ? m / 12.92 : std::pow((m + 0.055) / 1.055, 2.4);
    return std::copysign(linear, code);
}

// S-Log3, from the maker's technical summary (code values of 10 bits, full range).
namespace slog3 {
constexpr double breakCode = 171.2102946929;
constexpr double breakLinear = 0.01125;
} // namespace slog3

double slog3Decode(double code)
{
    const double cv = code * 1023.0;
    if (cv >= slog3::breakCode)
        return std::pow(10.0, (cv - 420.0) / 261.5) * (0.18 + 0.01) - 0.01;
    return (cv - 95.0) * slog3::breakLinear / (slog3::breakCode - 95.0);
}

double slog3Encode(double linear)
{
    if (linear >= slog3::breakLinear)
        return (420.0 + std::log10((linear + 0.01) / (0.18 + 0.01)) * 261.5) / 1023.0;
    return (linear * (slog3::breakCode - 95.0) / slog3::breakLinear + 95.0) / 1023.0;
}

// Apple Log, from the maker's Apple Log profile paper.
namespace applelog {
constexpr double r0 = -0.05641088;
constexpr double rt = 0.01;
constexpr double c = 47.28711236;
constexpr double beta = 0.00964052;
constexpr double gamma = 0.08550479;
constexpr double delta = 0.69336945;
const double pt = c * (rt - r0) * (rt - r0);
} // namespace applelog

double appleLogDecode(double code)
{
    using namespace applelog;
    if (code >= pt)
        return std::exp2((code - delta) / gamma) - beta;
    if (code >= 0.0)
        return std::sqrt(code / c) + r0;
    return r0;
}

double appleLogEncode(double linear)
{
    using namespace applelog;
    if (linear >= rt)
        return gamma * std::log2(linear + beta) + delta;
    if (linear >= r0)
        return c * (linear - r0) * (linear - r0);
    return 0.0;
}

// V-Log, from the maker's V-Log/V-Gamut reference manual.
namespace vlog {
constexpr double cut1 = 0.01;
constexpr double cut2 = 0.181;
constexpr double b = 0.00873;
constexpr double c = 0.241514;
constexpr double d = 0.598206;
} // namespace vlog

double vlogDecode(double code)
{
    using namespace vlog;
    if (code < cut2)
        return (code - 0.125) / 5.6;
    return std::pow(10.0, (code - d) / c) - b;
}

double vlogEncode(double linear)
{
    using namespace vlog;
    if (linear < cut1)
        return 5.6 * linear + 0.125;
    return c * std::log10(linear + b) + d;
}

Curve curveOf(VideoInput profile)
{
    switch (profile) {
    case VideoInput::rec709:
        return Curve::bt709;
    case VideoInput::slog3Cine:
    case VideoInput::slog3:
        return Curve::slog3;
    case VideoInput::appleLog:
    case VideoInput::appleLog2:
        return Curve::appleLog;
    case VideoInput::vlog:
        return Curve::vlog;
    }
    return Curve::bt709;
}

double decode(Curve curve, double code)
{
    switch (curve) {
    case Curve::bt709:
        return bt709Decode(code);
    case Curve::slog3:
        return slog3Decode(code);
    case Curve::appleLog:
        return appleLogDecode(code);
    case Curve::vlog:
        return vlogDecode(code);
    }
    return code;
}

const Primaries& gamutOf(VideoInput profile)
{
    switch (profile) {
    case VideoInput::rec709:
        return rec709Primaries;
    case VideoInput::slog3Cine:
        return sGamut3CinePrimaries;
    case VideoInput::slog3:
        return sGamut3Primaries;
    case VideoInput::appleLog:
        return bt2020Primaries;
    case VideoInput::vlog:
        return vGamutPrimaries;
    case VideoInput::appleLog2:
        return appleWideGamutPrimaries;
    }
    return rec709Primaries;
}

// ---------------------------------------------------------------- adjustments

namespace {

constexpr double d65Mired = 1e6 / 6504.0;

// The CIE daylight locus, xy of a correlated colour temperature in kelvin
// (4,000 ... 25,000 K; the mapping above stays inside).
std::array<double, 2> daylightXy(double kelvin)
{
    const double t = kelvin, t2 = t * t, t3 = t2 * t;
    const double x = t <= 7000.0 ? -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063
                                 : -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.237040;
    return {x, -3.0 * x * x + 2.870 * x - 0.275};
}

std::array<double, 2> xyToUv(std::array<double, 2> xy)
{
    const double d = -2.0 * xy[0] + 12.0 * xy[1] + 3.0;
    return {4.0 * xy[0] / d, 6.0 * xy[1] / d};
}

std::array<double, 2> uvToXy(std::array<double, 2> uv)
{
    const double d = 2.0 * uv[0] - 8.0 * uv[1] + 4.0;
    return {3.0 * uv[0] / d, 2.0 * uv[1] / d};
}

std::array<double, 2> locusUv(double mired)
{
    return xyToUv(daylightXy(1e6 / mired));
}

} // namespace

Mat3 whiteBalance(double temperature, double tint)
{
    if (temperature == 0.0 && tint == 0.0)
        return identity;
    const double mired = d65Mired - 0.75 * temperature;
    const auto reference = locusUv(d65Mired);
    const auto moved = locusUv(mired);
    // The locus normal at the moved white, pointing to green (larger v).
    const auto ahead = locusUv(mired + 1.0), behind = locusUv(mired - 1.0);
    double nu = -(ahead[1] - behind[1]), nv = ahead[0] - behind[0];
    const double length = std::hypot(nu, nv);
    nu /= length;
    nv /= length;
    if (nv < 0) {
        nu = -nu;
        nv = -nv;
    }
    const auto d65 = xyToUv({rec709Primaries.wx, rec709Primaries.wy});
    const double shift = tint / 100.0 * 0.02;
    const auto source = uvToXy(
        {d65[0] + moved[0] - reference[0] + shift * nu, d65[1] + moved[1] - reference[1] + shift * nv});
    const Mat3 toXyz = rgbToXyz(rec709Primaries);
    const Mat3 adaptation =
        bradfordAdaptation(xyToXyz(source[0], source[1]), xyToXyz(rec709Primaries.wx, rec709Primaries.wy));
    return multiply(inverse(toXyz), multiply(adaptation, toXyz));
}

namespace {

Mat3 scaled(const Mat3& m, double factor)
{
    Mat3 out = m;
    for (double& value : out)
        value *= factor;
    return out;
}

Mat3 adjustments(const VideoInputSettings& settings)
{
    return scaled(whiteBalance(settings.temperature, settings.tint), std::exp2(settings.exposure));
}

} // namespace

Mat3 inputMatrix(VideoInput profile, const VideoInputSettings& settings)
{
    return multiply(adjustments(settings), rgbToRgb(gamutOf(profile), rec709Primaries));
}

Mat3 appleLog2PrepareMatrix(const VideoInputSettings& settings)
{
    if (settings.exposure == 0.0 && settings.temperature == 0.0 && settings.tint == 0.0)
        return identity;
    const Mat3 toRec709 = rgbToRgb(appleWideGamutPrimaries, rec709Primaries);
    return multiply(inverse(toRec709), multiply(adjustments(settings), toRec709));
}

Shoulder shoulderOf(double rolloff)
{
    if (!(rolloff > 0.0))
        return {3.0e38f, 1.0f};
    return {static_cast<float>(1.0 - 0.5 * rolloff), static_cast<float>(0.5 / rolloff)};
}

Vec3 rollOff(const Vec3& linear, const Shoulder& shoulder)
{
    const double m = std::max({std::fabs(linear[0]), std::fabs(linear[1]), std::fabs(linear[2])});
    const double knee = shoulder.knee;
    if (!(m > knee))
        return linear;
    const double d = m - knee;
    const double scale = (knee + d / (1.0 + d / shoulder.headroom)) / m;
    return {linear[0] * scale, linear[1] * scale, linear[2] * scale};
}

Vec3 saturate(const Vec3& linear, double saturation)
{
    const double luma = rec709Luma[0] * linear[0] + rec709Luma[1] * linear[1] + rec709Luma[2] * linear[2];
    const double keep = 1.0 - saturation;
    return {linear[0] * saturation + luma * keep, linear[1] * saturation + luma * keep,
            linear[2] * saturation + luma * keep};
}

// ---------------------------------------------------------------- the kernels' reference

namespace {

Vec3 decoded(Curve curve, const Vec3& code)
{
    return {decode(curve, code[0]), decode(curve, code[1]), decode(curve, code[2])};
}

Vec3 encodedForEngine(const Vec3& linear)
{
    return {srgbEncode(linear[0]), srgbEncode(linear[1]), srgbEncode(linear[2])};
}

} // namespace

Vec3 convert(const Vec3& code, const VideoInputSettings& settings)
{
    const Vec3 linear =
        transformed(inputMatrix(settings.profile, settings), decoded(curveOf(settings.profile), code));
    return encodedForEngine(saturate(rollOff(linear, shoulderOf(settings.rolloff)), settings.saturation));
}

Vec3 prepareAppleLog2(const Vec3& code, const VideoInputSettings& settings)
{
    const Mat3 m = appleLog2PrepareMatrix(settings);
    Vec3 out{};
    if (m == identity) {
        // Decoding and encoding again give the code values back (below 0: 0).
        for (int c = 0; c < 3; ++c)
            out[c] = std::clamp(code[c], 0.0, 1.0);
        return out;
    }
    const Vec3 linear = transformed(m, decoded(Curve::appleLog, code));
    for (int c = 0; c < 3; ++c)
        out[c] = std::clamp(appleLogEncode(linear[c]), 0.0, 1.0);
    return out;
}

Vec3 finishAppleLog2(const Vec3& tableCode, double rolloff, double saturation)
{
    const Vec3 linear = decoded(Curve::bt709, tableCode);
    return encodedForEngine(saturate(rollOff(linear, shoulderOf(rolloff)), saturation));
}

namespace {

CameraInputUniforms uniformsOf(const Mat3& m, Curve curve, double rolloff, double saturation)
{
    CameraInputUniforms u{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            u.matrix[r * 4 + c] = static_cast<float>(m[r * 3 + c]);
    u.curve = static_cast<std::uint32_t>(curve);
    const Shoulder shoulder = shoulderOf(rolloff);
    u.knee = shoulder.knee;
    u.headroom = shoulder.headroom;
    u.saturation = static_cast<float>(saturation);
    return u;
}

} // namespace

CameraInputUniforms cameraInputUniforms(const VideoInputSettings& settings)
{
    return uniformsOf(inputMatrix(settings.profile, settings), curveOf(settings.profile), settings.rolloff,
                      settings.saturation);
}

CameraInputUniforms prepareAppleLog2Uniforms(const VideoInputSettings& settings)
{
    const Mat3 m = appleLog2PrepareMatrix(settings);
    CameraInputUniforms u = uniformsOf(m, Curve::appleLog, 0.0, 1.0);
    if (m == identity)
        u.curve = preparePassThrough;
    return u;
}

CameraInputUniforms finishAppleLog2Uniforms(double rolloff, double saturation)
{
    return uniformsOf(identity, Curve::bt709, rolloff, saturation);
}

} // namespace orvel::camerainput
