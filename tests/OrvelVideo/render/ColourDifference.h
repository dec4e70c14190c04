/*
 * Converts sRGB-encoded pixels to CIE L*a*b* and measures how far apart two such colours are with
 * the CIEDE2000 formula. The triples labOf returns hold L*, a* and b* in that order, which is the
 * order ciede2000 indexes. Both functions depend on nothing but their arguments.
 */
#pragma once

// Colour differences of rendered pictures, for the tests that compare them.

#include "OrvelCore/imaging/SrgbTransfer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orvel::test {

using Lab = std::array<double, 3>;

// CIE L*a*b* (D65) of an sRGB-encoded pixel, its channels clamped to 0 ... 1
// as a display shows them.
inline Lab labOf(const float* encoded)
{
    double linear[3];
    for (int c = 0; c < 3; ++c)
        linear[c] = srgbDecode(std::clamp(encoded[c], 0.0f, 1.0f));
    const double x = 0.4124564 * linear[0] + 0.3575761 * linear[1] + 0.1804375 * linear[2];
    const double y = 0.2126729 * linear[0] + 0.7151522 * linear[1] + 0.0721750 * linear[2];
    const double z = 0.0193339 * linear[0] + 0.1191920 * linear[1] + 0.9503041 * linear[2];
    const auto f = [](double t) {
        // The two branches meet at the threshold: the cube root of 216/24389 is 6/29, and the
        // straight line gives (8 + 16) / 116, the same value. Black takes the line, f(0) = 16/116,
        // so its L* is exactly 0 rather than negative.
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    // The divisors are the row sums of the matrix, so white (1, 1, 1) gives 1 for each ratio and
    // comes out as L* 100 with a* and b* practically 0.
    const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// CIEDE2000 (kL = kC = kH = 1), as Sharma, Wu and Dalal write it out.
inline double ciede2000(const Lab& one, const Lab& two)
{
    constexpr double pi = std::numbers::pi;
    const auto degrees = [](double radians) { return radians * 180.0 / pi; };
    const auto radians = [](double deg) { return deg * pi / 180.0; };
    const double c1 = std::hypot(one[1], one[2]), c2 = std::hypot(two[1], two[2]);
    const double cMean = (c1 + c2) / 2.0;
    const double c7 = std::pow(cMean, 7.0);
    // Near grey g approaches 0.5 and stretches a* by up to half; at high chroma it falls towards
    // 0. At cMean = 25 it is about 0.146.
    const double g = 0.5 * (1.0 - std::sqrt(c7 / (c7 + std::pow(25.0, 7.0))));
    const double a1 = (1.0 + g) * one[1], a2 = (1.0 + g) * two[1];
    const double cp1 = std::hypot(a1, one[2]), cp2 = std::hypot(a2, two[2]);
    const auto hue = [&](double a, double b) {
        // A colour without chroma has no hue; 0 is a neutral entry that keeps the hue sum below
        // correct.
        if (a == 0.0 && b == 0.0)
            return 0.0;
        const double h = degrees(std::atan2(b, a));
        // atan2 answers in -180 ... 180, while the mean hue below needs 0 ... 360: -90 becomes
        // 270.
        return h < 0.0 ? h + 360.0 : h;
    };
    const double h1 = hue(a1, one[2]), h2 = hue(a2, two[2]);
    const double dL = two[0] - one[0], dC = cp2 - cp1;
    double dh = 0.0;
    if (cp1 * cp2 != 0.0) {
        dh = h2 - h1;
        // Takes the shorter way round the circle: from 350 to 10 the raw difference is -340, which
        // becomes +20.
        if (dh > 180.0)
            dh -= 360.0;
        else if (dh < -180.0)
            dh += 360.0;
    }
    const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2.0));
    const double lMean = (one[0] + two[0]) / 2.0, cpMean = (cp1 + cp2) / 2.0;
    // With one colour grey its hue is 0, so the plain sum is already the other colour's hue and
    // must not be halved.
    double hMean = h1 + h2;
    if (cp1 * cp2 != 0.0) {
        // Hues more than 180 apart average across 0: 350 and 20 sum to 370 and give 5, not 185.
        if (std::fabs(h1 - h2) <= 180.0)
            hMean = (h1 + h2) / 2.0;
        else
            hMean = h1 + h2 < 360.0 ? (h1 + h2 + 360.0) / 2.0 : (h1 + h2 - 360.0) / 2.0;
    }
    const double t = 1.0 - 0.17 * std::cos(radians(hMean - 30.0)) + 0.24 * std::cos(radians(2.0 * hMean)) +
                     0.32 * std::cos(radians(3.0 * hMean + 6.0)) -
                     0.20 * std::cos(radians(4.0 * hMean - 63.0));
    const double dTheta = 30.0 * std::exp(-std::pow((hMean - 275.0) / 25.0, 2.0));
    const double cp7 = std::pow(cpMean, 7.0);
    const double rc = 2.0 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7.0)));
    const double l50 = (lMean - 50.0) * (lMean - 50.0);
    const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sc = 1.0 + 0.045 * cpMean;
    const double sh = 1.0 + 0.015 * cpMean * t;
    // The rotation term matters only around hue 275, in the blues, where dTheta peaks at 30. It
    // couples chroma and hue differences, so its product below can lower the sum as well as raise
    // it.
    const double rt = -std::sin(radians(2.0 * dTheta)) * rc;
    return std::sqrt((dL / sl) * (dL / sl) + (dC / sc) * (dC / sc) + (dH / sh) * (dH / sh) +
                     rt * (dC / sc) * (dH / sh));
}

} // namespace orvel::test
