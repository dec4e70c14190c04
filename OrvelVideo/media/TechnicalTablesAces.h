#pragma once

#include "OrvelVideo/media/CameraInputColor.h"

#include <array>
#include <vector>

namespace orvel::aces2 {

using camerainput::Mat3;
using camerainput::Vec3;

// The ACES 2.0 Output Transform for an SDR Rec.709 display of 100 nits
// (limiting and encoding primaries Rec.709, D65, dim surround, BT.1886
// encoding with gamma 2.4), ported from the Academy's reference CTL
// (ampas/aces-core, lib/Lib.Academy.OutputTransform.ctl, Tonescale.ctl,
// Utilities.ctl and DisplayEncoding.ctl of the 2.0 release), in double
// precision. The function names follow the CTL's steps so the two can be
// read side by side. Building it computes the transform's tables (hue
// sampling, gamut cusps, reach, upper hull gammas), about a second's work.
class OutputTransform {
public:
    OutputTransform();

    // ACES2065-1 (AP0, linear) to display-linear Rec.709 (1 = 100 nits),
    // before the display's clamp.
    Vec3 displayLinear(const Vec3& aces) const;
    // ACES2065-1 to Rec.709 code values: clamped to 0 ... 1 and BT.1886
    // inverse EOTF (gamma 2.4, black 0, white 1).
    Vec3 rec709Code(const Vec3& aces) const;

    // Exposed for tests of the port's pieces.
    struct JMhParams {
        Mat3 rgbToCam16c, cam16cToRgb, coneToAab, aabToCone;
        double flN = 0, cz = 0, invCz = 0, awJ = 0, invAwJ = 0;
    };
    static JMhParams jmhParams(const camerainput::Primaries& primaries);
    static Vec3 rgbToJMh(const Vec3& rgb, const JMhParams& p);
    static Vec3 jmhToRgb(const Vec3& jmh, const JMhParams& p);
    static double yToJ(double y, const JMhParams& p);
    static double jToY(double j, const JMhParams& p);
    // The tone scale alone: scene-linear to display luminance in nits.
    double tonescale(double x) const;

    static constexpr int tableSize = 360;
    static constexpr int totalTableSize = tableSize + 2;

private:
    struct HueParams {
        double cuspJ, cuspM, gammaBottomInv, gammaTopInv, focusJ, analyticalThreshold;
    };
    Vec3 tonemapAndCompress(const Vec3& jmh) const;
    Vec3 chromaCompress(const Vec3& jmh, double tonemappedJ) const;
    Vec3 gamutCompress(const Vec3& jmh) const;
    HueParams hueParams(double hue) const;
    std::array<double, 2> cuspFromTable(double hue) const;
    double reachMFromTable(double hue) const;
    int lookupHueInterval(double hue) const;

    void makeReachMTable();
    void makeUniformHueGamutTable();
    void makeUpperHullGammaTable();
    void determineHueLinearitySearchRange();

    JMhParams input_, reach_, limit_;
    // Tone scale parameters.
    double n_ = 100, nR_ = 100, g_ = 1.15, t1_ = 0.04, cT_ = 0, s2_ = 0, u2_ = 0, m2_ = 0, forwardLimit_ = 0,
           logPeak_ = 0;
    double limitJMax_ = 0, modelGammaInv_ = 0, sat_ = 0, satThr_ = 0, compr_ = 0, chromaCompressScale_ = 0;
    double midJ_ = 0, focusDist_ = 0, lowerHullGammaInv_ = 0;
    std::array<double, totalTableSize> reachM_{};
    std::array<double, totalTableSize> hues_{};
    std::array<std::array<double, 3>, totalTableSize> gamutCusps_{};
    std::array<double, totalTableSize> upperHullGamma_{};
    std::array<int, 2> hueSearchRange_{0, 1};
    Mat3 ap0ToAp1_{}, ap1ToAp0_{};
};

} // namespace orvel::aces2
