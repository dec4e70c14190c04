#pragma once

#include "OrvelVideo/media/VideoInputSettings.h"

#include <array>
#include <cstdint>

// The colour arithmetic of the camera input conversion, once: the kernels of
// CameraInput.cl repeat the per-pixel curves, these functions are their
// reference (tests) and the source of everything the host hands them (the
// matrices of the uniform record), and the technical table generator builds
// its lattice with them.
//
// Conventions: linear light is scene-referred with 1.0 the diffuse white the
// camera maker's curve names; matrices act on column vectors and are stored
// row by row; every white is D65 unless named.
namespace orvel::camerainput {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;

// A set of primaries and its white, CIE 1931 xy.
struct Primaries {
    double rx, ry, gx, gy, bx, by, wx, wy;
};

inline constexpr Primaries rec709Primaries{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
inline constexpr Primaries bt2020Primaries{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
// The camera makers' published gamuts.
inline constexpr Primaries sGamut3CinePrimaries{0.766, 0.275, 0.225, 0.800, 0.089, -0.087, 0.3127, 0.3290};
inline constexpr Primaries sGamut3Primaries{0.730, 0.280, 0.140, 0.855, 0.100, -0.050, 0.3127, 0.3290};
inline constexpr Primaries vGamutPrimaries{0.730, 0.280, 0.165, 0.840, 0.100, -0.030, 0.3127, 0.3290};
inline constexpr Primaries appleWideGamutPrimaries{0.725, 0.301, 0.221, 0.814, 0.068, -0.076, 0.3127, 0.3290};
// ACES2065-1 (AP0), white at the ACES white point.
inline constexpr Primaries acesAp0Primaries{0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.0770, 0.32168, 0.33767};

Mat3 multiply(const Mat3& a, const Mat3& b);
Vec3 transformed(const Mat3& m, const Vec3& v);
Mat3 inverse(const Mat3& m);
inline constexpr Mat3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// RGB to XYZ (Y of the white = 1), from the primaries and white.
Mat3 rgbToXyz(const Primaries& p);
// XYZ of the chromaticity (x, y) with Y = 1.
Vec3 xyToXyz(double x, double y);
// A Bradford adaptation in XYZ from one white to another.
Mat3 bradfordAdaptation(const Vec3& sourceWhite, const Vec3& destinationWhite);
// Linear RGB in `from` to linear RGB in `to`, the whites reconciled by Bradford.
Mat3 rgbToRgb(const Primaries& from, const Primaries& to);

// ---------------------------------------------------------------- curves

// The BT.709 camera curve and its inverse, mirrored through zero.
double bt709Encode(double linear);
double bt709Decode(double code);
// The sRGB curve (the engine's encoding) and its inverse, mirrored through zero.
double srgbEncode(double linear);
double srgbDecode(double code);
// S-Log3 code value (0 ... 1 of the full 10-bit range) to linear reflectance.
double slog3Decode(double code);
double slog3Encode(double linear);
// The Apple Log curve (Apple Log and Apple Log 2 footage).
double appleLogDecode(double code);
double appleLogEncode(double linear);
// V-Log.
double vlogDecode(double code);
double vlogEncode(double linear);

// The log curve a kernel decodes with: 0 BT.709, 1 S-Log3, 2 Apple Log, 3 V-Log.
enum class Curve : std::uint32_t { bt709 = 0, slog3 = 1, appleLog = 2, vlog = 3 };
Curve curveOf(VideoInput profile);
double decode(Curve curve, double code);
const Primaries& gamutOf(VideoInput profile);

// ---------------------------------------------------------------- adjustments

// The white balance as a matrix on linear Rec.709: a Bradford adaptation to
// D65 from a white moved away from D65 along and across the daylight locus.
//
// Temperature t (-100 ... 100) moves the assumed white along the CIE
// daylight locus by -0.75 t mired from D65's 153.75 (t = 100: about 12,700 K,
// t = -100: about 4,370 K); adapting from a bluer white to D65 warms the
// picture, so positive values warm it. Tint (-100 ... 100) moves the white
// across the locus, in the CIE 1960 uv plane, by tint / 100 x 0.02 towards
// green; removing green leaves magenta, so positive values turn the picture
// magenta. Both zero give the identity exactly.
Mat3 whiteBalance(double temperature, double tint);
// 2^exposure x white balance x the profile's gamut to Rec.709: linear camera
// RGB to adjusted linear Rec.709. The defaults on Rec.709 give the identity
// exactly.
Mat3 inputMatrix(VideoInput profile, const VideoInputSettings& settings);
// For the table path: linear Apple Wide Gamut to adjusted linear Apple Wide
// Gamut, the adjustments applied in linear Rec.709 between.
Mat3 appleLog2PrepareMatrix(const VideoInputSettings& settings);

// The roll-off shoulder. Below the knee nothing changes; above it the
// largest channel magnitude m is brought to knee + d / (1 + d / headroom),
// d = m - knee, and the colour is scaled with it (hue kept). The knee sits at
// 1 - rolloff / 2 and the headroom is rolloff⁻¹ / 2, so full roll-off
// compresses everything into 0.5 ... 1 and 0 changes nothing.
struct Shoulder {
    float knee;     // no roll-off above this; a huge value when rolloff is 0
    float headroom; // the compressed values stay below knee + headroom
};
Shoulder shoulderOf(double rolloff);
Vec3 rollOff(const Vec3& linear, const Shoulder& shoulder);
// Rec.709 luma kept, chroma scaled by `saturation` (1 changes nothing).
Vec3 saturate(const Vec3& linear, double saturation);
inline constexpr Vec3 rec709Luma{0.2126, 0.7152, 0.0722};

// ---------------------------------------------------------------- the kernels' reference

// "cameraInput": R'G'B' code values as decoded to the engine's encoding
// (sRGB-encoded Rec.709, extended range).
Vec3 convert(const Vec3& code, const VideoInputSettings& settings);
// "prepareAppleLog2": Apple Log 2 code values to the technical table's input,
// Apple Log code values on Apple Wide Gamut after exposure and white balance,
// clamped to 0 ... 1.
Vec3 prepareAppleLog2(const Vec3& code, const VideoInputSettings& settings);
// "finishAppleLog2": the table's Rec.709 code values to the engine's encoding,
// through the BT.709 linearisation, roll-off and saturation.
Vec3 finishAppleLog2(const Vec3& tableCode, double rolloff, double saturation);

// The uniform record of the three kernels, byte for byte as CameraInput.cl
// declares it.
struct CameraInputUniforms {
    float matrix[12];    // rows of four (the fourth unused): camera linear to the target linear
    std::uint32_t curve; // Curve
    float knee;          // Shoulder
    float headroom;
    float saturation;
};
static_assert(sizeof(CameraInputUniforms) == 64);

// In the record of "prepareAppleLog2": no adjustment, so the code values
// only need their clamp (decoding and encoding again would give them back).
inline constexpr std::uint32_t preparePassThrough = 0xFFFFFFFFu;

CameraInputUniforms cameraInputUniforms(const VideoInputSettings& settings);
CameraInputUniforms prepareAppleLog2Uniforms(const VideoInputSettings& settings);
CameraInputUniforms finishAppleLog2Uniforms(double rolloff, double saturation);

} // namespace orvel::camerainput
