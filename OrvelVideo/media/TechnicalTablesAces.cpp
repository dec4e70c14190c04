/*
 * Turns linear ACES AP0 colour into Rec.709 display values through a lightness, colourfulness and
 * hue model (JMh). The constructor does the slow work once: it derives the model constants for
 * three sets of primaries, then the tone curve, then hue-indexed tables found by bisection, each
 * step reading results of earlier ones. After that, a colour passes through a clamp in AP1, tone
 * mapping of J, compression of M, and a gamut step that slides J and M along a line towards the
 * grey axis while hue stays fixed. The per-colour methods are const and only read what the
 * constructor stored.
 */
#include "OrvelVideo/media/TechnicalTablesAces.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvel::aces2 {

using camerainput::inverse;
using camerainput::multiply;
using camerainput::Primaries;
using camerainput::transformed;

namespace {

// CAM parameters (the reference's dim surround and viewing conditions).
constexpr double refLuminance = 100.0;
constexpr double adaptingLuminance = 100.0;  // L_A
constexpr double backgroundLuminance = 20.0; // Y_b
constexpr double surroundC = 0.59;
constexpr double surroundNc = 0.9;
constexpr double jScale = 100.0;
constexpr double camNlOffset = 0.2713 * 100.0;
constexpr double camNlScale = 4.0 * 100.0;

// Chroma compression.
constexpr double chromaCompressBase = 2.4;
constexpr double chromaCompressFact = 3.3;
constexpr double chromaExpand = 1.3;
constexpr double chromaExpandFact = 0.69;
constexpr double chromaExpandThr = 0.5;

// Gamut compression.
constexpr double smoothCusps = 0.12;
// Used with smoothCusps to widen the stored cusp M by 1 + 0.27 x 0.12 = 1.0324.
constexpr double smoothM = 0.27;
constexpr double cuspMidBlend = 1.3;
constexpr double focusGainBlend = 0.3;
constexpr double focusDistance = 1.35;
constexpr double focusDistanceScaling = 1.75;
constexpr double compressionThreshold = 0.75;

// Table generation.
constexpr int tableSize = OutputTransform::tableSize;
constexpr int totalTableSize = OutputTransform::totalTableSize;
// Real entries start at slot 1. Slot 0 repeats the last hue and slot baseIndex + tableSize repeats
// the first, so interpolation between neighbours needs no wrap-around case.
constexpr int baseIndex = 1;
constexpr double hueLimit = 360.0;
constexpr int cuspCornerCount = 6;
constexpr int totalCornerCount = cuspCornerCount + 2;
// Six corners from each of two gamuts, twelve when no hue is shared.
constexpr int maxSortedCorners = 2 * cuspCornerCount;
constexpr double reachCuspTolerance = 1e-3;
constexpr double displayCuspTolerance = 1e-7;
constexpr double gammaMinimum = 0.0;
constexpr double gammaMaximum = 5.0;
constexpr double gammaSearchStep = 0.4;
constexpr double gammaAccuracy = 1e-5;

// x, y pairs for red, green, blue and white.
constexpr Primaries ap1Primaries{0.713, 0.293, 0.165, 0.830, 0.128, 0.044, 0.32168, 0.33767};
// Not a display: the cone axes written as if they were primaries, so that rgbToXyz can build the
// cone matrix too.
constexpr Primaries cam16Primaries{0.8336, 0.1735, 2.3854, -1.4659, 0.087, -0.125, 0.333, 0.333};

// 0.59 x (1.48 + sqrt(0.2)) is about 1.137. It is the exponent from achromatic response to J, and
// its inverse reappears in the chroma and reach formulas.
const double modelGamma = surroundC * (1.48 + std::sqrt(backgroundLuminance / refLuminance));

double lerp(double a, double b, double t)
{
    return a + t * (b - a);
}

double wrapTo360(double hue)
{
    // fmod keeps the sign of its input, so -30 stays -30 here and needs the added turn to become
    // 330.
    double y = std::fmod(hue, 360.0);
    if (y < 0.0)
        y += 360.0;
    return y;
}

int huePositionInUniformTable(double hue, int size)
{
    // The cast truncates, giving the entry at or below the hue: with 360 entries, 27.6 gives 27.
    // Callers add baseIndex themselves.
    return static_cast<int>(wrapTo360(hue) / hueLimit * size);
}

double baseHueForPosition(int i, int size)
{
    return i * hueLimit / size;
}

// The reference's round(): half away from zero.
int roundHalfAway(double x)
{
    // The cast drops the fraction towards zero, so the half must carry the sign of x: 2.5 becomes
    // 3 and -2.5 becomes -3.
    return static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5);
}

double compressionFwd(double rc)
{
    // Needs rc >= 0, since a negative base with exponent 0.42 gives NaN. The result runs from 0
    // towards 1 without reaching it; the factor 400 is carried by the cone matrix instead.
    const double f = std::pow(rc, 0.42);
    return f / (camNlOffset + f);
}

double compressionInv(double ra)
{
    // The forward curve approaches 1 only at infinity, so its inverse blows up there. The cap
    // keeps the divisor at 0.01 or more.
    const double lim = std::min(ra, 0.99);
    const double f = camNlOffset * lim / (1.0 - lim);
    return std::pow(f, 1.0 / 0.42);
}

double signedCompressionFwd(double v)
{
    // Saturated colours can give negative cone responses. Mirroring the curve around zero keeps
    // pow away from negative bases and keeps the function invertible.
    return std::copysign(compressionFwd(std::fabs(v)), v);
}

double signedCompressionInv(double v)
{
    return std::copysign(compressionInv(std::fabs(v)), v);
}

Vec3 rgbToAab(const Vec3& rgb, const OutputTransform::JMhParams& p)
{
    // The matrix already holds the 100 nit scale and the white adaptation, so RGB (1, 1, 1)
    // arrives as three equal responses and leaves with A = 1 and a = b = 0.
    const Vec3 m = transformed(p.rgbToCam16c, rgb);
    return transformed(p.coneToAab,
                       {signedCompressionFwd(m[0]), signedCompressionFwd(m[1]), signedCompressionFwd(m[2])});
}

Vec3 aabToJMh(const Vec3& aab, const OutputTransform::JMhParams& p)
{
    // Zero or negative A has no usable J, and pow could return NaN. Such colours become black with
    // M = 0, which chromaCompress relies on to skip its division by J.
    if (aab[0] <= 0.0)
        return {0.0, 0.0, 0.0};
    const double j = jScale * std::pow(aab[0], p.cz);
    const double m = std::sqrt(aab[1] * aab[1] + aab[2] * aab[2]);
    const double h = wrapTo360(std::atan2(aab[2], aab[1]) * 180.0 / std::numbers::pi);
    return {j, m, h};
}

double jToAchromatic(double j, double invCz)
{
    return std::pow(j * (1.0 / jScale), invCz);
}

double toe(double x, double limit, double k1In, double k2In, bool invert)
{
    // Values above the limit pass unchanged; those below are pulled down. k3 is chosen so that 0
    // maps to 0 and the limit maps to itself, which makes the join continuous. With k1In = 0, k1
    // equals k2, k3 is 1 and the curve is the identity.
    if (x > limit)
        return x;
    // The floor keeps limit + k2 from being zero when both inputs are zero.
    const double k2 = std::max(k2In, 0.001);
    const double k1 = std::sqrt(k1In * k1In + k2 * k2);
    const double k3 = (limit + k1) / (limit + k2);
    if (invert)
        return (x * x + k1 * x) / (k3 * (x + k2));
    // The forward direction is the positive root of the quadratic obtained by solving the inverse
    // formula above for its argument, so the two formulas must change together.
    const double minusB = k3 * x - k1;
    const double minusC = k2 * k3 * x;
    return 0.5 * (minusB + std::sqrt(minusB * minusB + 4.0 * minusC));
}

double chromaCompressNorm(double h, double scale)
{
    // A hue-dependent divisor built from the first three harmonics. Double and triple angles come
    // from identities, so one sin and one cos suffice. At h = 0 the sum is 11.34072 + 16.46899 +
    // 7.88380 + 77.12896 = 112.82247 before scaling.
    const double hr = h * std::numbers::pi / 180.0;
    const double a = std::cos(hr), b = std::sin(hr);
    const double cos2 = a * a - b * b, sin2 = 2.0 * a * b;
    const double cos3 = 4.0 * a * a * a - 3.0 * a, sin3 = 3.0 * b - 4.0 * b * b * b;
    const double m = 11.34072 * a + 16.46899 * cos2 + 7.88380 * cos3 + 14.66441 * b + -6.37224 * sin2 +
                     9.19364 * sin3 + 77.12896;
    return m * scale;
}

double solveJIntersect(double j, double m, double focusJ, double maxJ, double slopeGain)
{
    // Finds the J where the compression line through (j, m) meets the grey axis. The slope itself
    // depends on that J, as in compressionVectorSlope, so inserting it into j = J + slope x m
    // gives a quadratic, with one form on each side of focusJ.
    const double mScaled = m / slopeGain;
    const double a = mScaled / focusJ;
    if (j < focusJ) {
        const double b = 1.0 - mScaled;
        const double c = -j;
        const double root = std::sqrt(b * b - 4.0 * a * c);
        // Dividing by b + root, not by 2a, keeps the result finite when m = 0: then a = 0, b = 1
        // and the answer is j itself.
        return -2.0 * c / (b + root);
    }
    const double b = -(1.0 + mScaled + maxJ * a);
    const double c = maxJ * mScaled + j;
    const double root = std::sqrt(b * b - 4.0 * a * c);
    return -2.0 * c / (b - root);
}

double compressionVectorSlope(double intersectJ, double focusJ, double limitJMax, double slopeGain)
{
    // The slope is zero at focusJ and at both ends of the J range, negative below focusJ and
    // positive above, so reducing M moves J towards focusJ. With limit 100, focusJ 50 and gain
    // 135, an intersect of 25 gives 25 x -25 / 6750, about -0.093.
    const double direction = intersectJ < focusJ ? intersectJ : limitJMax - intersectJ;
    return direction * (intersectJ - focusJ) / (focusJ * slopeGain);
}

double sminScaled(double a, double b, double scaleReference)
{
    // A smooth minimum: the plain minimum once a and b differ by s or more, and s / 6 lower when
    // they are equal. With scaleReference 50, s is 6 and two values of 40 give 39. scaleReference
    // must not be zero, as s is a divisor.
    const double s = smoothCusps * scaleReference;
    const double h = std::max(s - std::fabs(a - b), 0.0) / s;
    return std::min(a, b) - h * h * h * s * (1.0 / 6.0);
}

double lineBoundaryIntersectionM(double jAxisIntersect, double slope, double invGamma, double jMax,
                                 double mMax, double jReference)
{
    // The curved boundary is replaced by a straight edge from the origin to (jMax, mMax), after
    // bending the axis intersect with the power curve. At jAxisIntersect = jReference the bend
    // changes nothing, so a line through the cusp returns exactly mMax.
    const double normalised = jAxisIntersect / jReference;
    const double shifted = jReference * std::pow(normalised, invGamma);
    return shifted * mMax / (jMax - slope * mMax);
}

double gamutBoundaryIntersection(double cuspJ, double cuspM, double jMax, double gammaTopInv,
                                 double gammaBottomInv, double jIntersectSource, double slope,
                                 double jIntersectCusp)
{
    // The part above the cusp is the same problem upside down: J is measured down from jMax and
    // the slope changes sign. The smooth minimum then rounds the corner where the two hulls meet.
    const double lower =
        lineBoundaryIntersectionM(jIntersectSource, slope, gammaBottomInv, cuspJ, cuspM, jIntersectCusp);
    const double upper = lineBoundaryIntersectionM(jMax - jIntersectSource, -slope, gammaTopInv, jMax - cuspJ,
                                                   cuspM, jMax - jIntersectCusp);
    return sminScaled(lower, upper, cuspM);
}

double focusGain(double j, double analyticalThreshold, double limitJMax, double focusDist)
{
    // A larger gain flattens the compression lines. It is constant up to the threshold and grows
    // smoothly beyond it: with limit 100 and threshold 65, j = 96.5 gives log10(35 / 3.5) = 1 and
    // doubles the gain. The 0.0001 floor covers j at the limit.
    double gain = limitJMax * focusDist;
    if (j > analyticalThreshold) {
        double adjustment = std::log10((limitJMax - analyticalThreshold) / std::max(0.0001, limitJMax - j));
        adjustment = adjustment * adjustment + 1.0;
        gain *= adjustment;
    }
    return gain;
}

double remapM(double m, double gamutBoundaryM, double reachBoundaryM)
{
    // M below the threshold is untouched; above it, reachBoundaryM lands on gamutBoundaryM. For a
    // gamut boundary of 40 and a reach of 50, the threshold is 0.8 x 40 = 32, the scale is 14.4,
    // and m = 50 gives 32 + 14.4 x 1.25 / 2.25 = 40.
    const double proportion = std::max(gamutBoundaryM / reachBoundaryM, compressionThreshold);
    const double threshold = proportion * gamutBoundaryM;
    // A reach no larger than the gamut needs no compression, and leaving here also avoids a zero
    // divisor in scale.
    if (m <= threshold || proportion >= 1.0)
        return m;
    const double mOffset = m - threshold;
    const double gamutOffset = gamutBoundaryM - threshold;
    const double reachOffset = reachBoundaryM - threshold;
    const double scale = reachOffset / ((reachOffset / gamutOffset) - 1.0);
    const double nd = mOffset / scale;
    return threshold + scale * nd / (1.0 + nd);
}

double computeFocusJ(double cuspJ, double midJ, double limitJMax)
{
    // Cusps at or below 0.3 of limitJMax get midJ as focus; brighter cusps keep more of their own
    // J. At 0.9 of the limit the weight of midJ is 0.4.
    return lerp(cuspJ, midJ, std::min(1.0, cuspMidBlend - cuspJ / limitJMax));
}

Vec3 unitCubeCuspCorner(int corner)
{
    // Red, yellow, green, cyan, blue, magenta: hues rotate in order.
    return {((corner + 1) % cuspCornerCount) < 3 ? 1.0 : 0.0,
            ((corner + 5) % cuspCornerCount) < 3 ? 1.0 : 0.0,
            ((corner + 3) % cuspCornerCount) < 3 ? 1.0 : 0.0};
}

Vec3 scaled(double s, const Vec3& v)
{
    return {s * v[0], s * v[1], s * v[2]};
}

} // namespace

// ---------------------------------------------------------------- JMh

OutputTransform::JMhParams OutputTransform::jmhParams(const Primaries& primaries)
{
    // XYZ to cone responses, obtained by inverting the cone axes' own RGB to XYZ matrix.
    const Mat3 m16 = inverse(camerainput::rgbToXyz(cam16Primaries));
    const Mat3 rgbToXyz = camerainput::rgbToXyz(primaries);
    const Vec3 xyzW = transformed(rgbToXyz, {refLuminance, refLuminance, refLuminance});
    const double yW = xyzW[1];
    const Vec3 rgbW = transformed(m16, xyzW);

    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double fL = 0.2 * k4 * (5.0 * adaptingLuminance) +
                      0.1 * std::pow(1.0 - k4, 2.0) * std::pow(5.0 * adaptingLuminance, 1.0 / 3.0);
    const double flN = fL / refLuminance;
    // One gain per cone, chosen so that white gives flN x yW in all three. Equal responses are
    // what make neutrals of these primaries come out with a = b = 0.
    const Vec3 dRgb{flN * yW / rgbW[0], flN * yW / rgbW[1], flN * yW / rgbW[2]};
    const Vec3 rgbAw{signedCompressionFwd(dRgb[0] * rgbW[0]), signedCompressionFwd(dRgb[1] * rgbW[1]),
                     signedCompressionFwd(dRgb[2] * rgbW[2])};

    // Cone responses to A, a, b (rows), scaled by the non-linearity's 400.
    const Mat3 base{2.0, 1.0, 1.0 / 20.0, 1.0, -12.0 / 11.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 9.0, -2.0 / 9.0};
    Mat3 cone = base;
    for (double& v : cone)
        v *= camNlScale;
    // White's achromatic response. Dividing the first row by it below makes RGB (1, 1, 1) give A =
    // 1, hence J = 100.
    const double aW = cone[0] * rgbAw[0] + cone[1] * rgbAw[1] + cone[2] * rgbAw[2];

    JMhParams p;
    const Mat3 dMatrix{dRgb[0], 0, 0, 0, dRgb[1], 0, 0, 0, dRgb[2]};
    Mat3 toCam = multiply(m16, rgbToXyz);
    for (double& v : toCam)
        v *= refLuminance;
    p.rgbToCam16c = multiply(dMatrix, toCam);
    p.cam16cToRgb = inverse(p.rgbToCam16c);
    p.coneToAab = cone;
    for (int c = 0; c < 3; ++c) {
        p.coneToAab[c] /= aW;
        p.coneToAab[3 + c] *= 43.0 * surroundNc;
        p.coneToAab[6 + c] *= 43.0 * surroundNc;
    }
    // Must follow the row scaling, as it has to undo the scaled matrix and not the base one.
    p.aabToCone = inverse(p.coneToAab);
    p.flN = flN;
    p.cz = modelGamma;
    p.invCz = 1.0 / modelGamma;
    p.awJ = compressionFwd(fL);
    p.invAwJ = 1.0 / p.awJ;
    return p;
}

Vec3 OutputTransform::rgbToJMh(const Vec3& rgb, const JMhParams& p)
{
    return aabToJMh(rgbToAab(rgb, p), p);
}

Vec3 OutputTransform::jmhToRgb(const Vec3& jmh, const JMhParams& p)
{
    // Undoes rgbToJMh step by step; J must not be negative because of the fractional power.
    // Colours outside the target primaries come back with negative components, and makeReachMTable
    // uses exactly that as its test.
    const double hr = jmh[2] * std::numbers::pi / 180.0;
    const Vec3 aab{jToAchromatic(jmh[0], p.invCz), jmh[1] * std::cos(hr), jmh[1] * std::sin(hr)};
    const Vec3 a = transformed(p.aabToCone, aab);
    return transformed(p.cam16cToRgb,
                       {signedCompressionInv(a[0]), signedCompressionInv(a[1]), signedCompressionInv(a[2])});
}

double OutputTransform::jToY(double j, const JMhParams& p)
{
    // Holds for neutrals only: it needs no matrix because all three cones respond alike. The sign
    // of j is dropped here, whereas yToJ carries the sign of y. A luminance of 100 corresponds to
    // J = 100.
    return compressionInv(p.awJ * jToAchromatic(std::fabs(j), p.invCz)) / p.flN;
}

double OutputTransform::yToJ(double y, const JMhParams& p)
{
    const double ra = compressionFwd(std::fabs(y) * p.flN);
    return std::copysign(jScale * std::pow(ra * p.invAwJ, p.cz), y);
}

// ---------------------------------------------------------------- set-up

OutputTransform::OutputTransform()
{
    // The three models come first, since yToJ and the table builders below read them.
    input_ = jmhParams(camerainput::acesAp0Primaries);
    reach_ = jmhParams(ap1Primaries);
    limit_ = jmhParams(camerainput::rec709Primaries);

    // Tone scale (peak 100 nits).
    const double c = 0.18, cD = 10.013, wG = 0.14, rHitMin = 128.0, rHitMax = 896.0;
    // Grows with the logarithm of the peak. When n_ equals nR_ the logarithm is 0, so rHit stays
    // at 128 and forwardLimit_ becomes 1024.
    const double rHit = rHitMin + (rHitMax - rHitMin) * (std::log(n_ / nR_) / std::log(10000.0 / 100.0));
    const double m0 = n_ / nR_;
    const double m1 = 0.5 * (m0 + std::sqrt(m0 * (m0 + 4.0 * t1_)));
    const double u = std::pow((rHit / m1) / ((rHit / m1) + 1.0), g_);
    const double m = m1 / u;
    const double wI = std::log(n_ / 100.0) / std::log(2.0);
    cT_ = cD / nR_ * (1.0 + wI * wG);
    const double gIp = 0.5 * (cT_ + std::sqrt(cT_ * (cT_ + 4.0 * t1_)));
    const double gIpp2 = -(m1 * std::pow(gIp / m, 1.0 / g_)) / (std::pow(gIp / m, 1.0 / g_) - 1.0);
    const double w2 = c / gIpp2;
    s2_ = w2 * m1;
    u2_ = std::pow((rHit / m1) / ((rHit / m1) + w2), g_);
    m2_ = m1 / u2_;
    // Serves twice: as the AP1 ceiling in displayLinear and as the upper end of the reach corner
    // search, so it must be set before the gamut table is built.
    forwardLimit_ = 8.0 * rHit;
    logPeak_ = std::log10(n_ / nR_);

    // Every table below is built against this J, so it has to precede makeReachMTable.
    limitJMax_ = yToJ(n_, input_);
    modelGammaInv_ = 1.0 / modelGamma;
    makeReachMTable();

    // The terms with logPeak_ vanish when n_ equals nR_, leaving the base constants: 1.3 here, 2.4
    // for compr_ and 1.35 for focusDist_.
    sat_ = std::max(0.2, chromaExpand - chromaExpand * chromaExpandFact * logPeak_);
    satThr_ = chromaExpandThr / n_;
    compr_ = chromaCompressBase + chromaCompressBase * chromaCompressFact * logPeak_;
    chromaCompressScale_ = std::pow(0.03379 * n_, 0.30596) - 0.45135;

    midJ_ = yToJ(cT_ * refLuminance, input_);
    focusDist_ = focusDistance + focusDistance * focusDistanceScaling * logPeak_;
    lowerHullGammaInv_ = 1.0 / (1.14 + 0.07 * logPeak_);
    // The order matters from here: the gamma fit reads the cusps, midJ_, focusDist_ and
    // lowerHullGammaInv_, and the search range reads hues_.
    makeUniformHueGamutTable();
    for (int i = 0; i < totalTableSize; ++i)
        hues_[i] = gamutCusps_[i][2];
    makeUpperHullGammaTable();
    determineHueLinearitySearchRange();

    const Mat3 ap0ToXyz = camerainput::rgbToXyz(camerainput::acesAp0Primaries);
    const Mat3 ap1ToXyz = camerainput::rgbToXyz(ap1Primaries);
    ap0ToAp1_ = multiply(inverse(ap1ToXyz), ap0ToXyz);
    ap1ToAp0_ = multiply(inverse(ap0ToXyz), ap1ToXyz);
}

void OutputTransform::makeReachMTable()
{
    // For each hue, finds the M at which a colour of the limiting J leaves AP1. Steps of 50
    // bracket the boundary, then bisection narrows it to 0.01: a boundary at 130 is bracketed as
    // 100 to 150 after three tests.
    for (int i = 0; i < tableSize; ++i) {
        const double hue = baseHueForPosition(i, tableSize);
        const double searchRange = 50.0, searchMaximum = 1300.0;
        double low = 0.0, high = low + searchRange;
        const auto outside = [&](double m) {
            const Vec3 rgb = jmhToRgb({limitJMax_, m, hue}, reach_);
            return rgb[0] < 0.0 || rgb[1] < 0.0 || rgb[2] < 0.0;
        };
        bool isOutside = false;
        // If no step leaves the gamut, the loop ends with high at 1300 untested, and the bisection
        // works on the last interval.
        while (!isOutside && high < searchMaximum) {
            isOutside = outside(high);
            if (!isOutside) {
                low = high;
                high += searchRange;
            }
        }
        while (high - low > 1e-2) {
            const double sample = (high + low) / 2.0;
            if (outside(sample))
                high = sample;
            else
                low = sample;
        }
        reachM_[i + baseIndex] = high;
    }
    // Wrapped copies let reachMFromTable read lo + 1 even for the last hue.
    reachM_[0] = reachM_[tableSize];
    reachM_[baseIndex + tableSize] = reachM_[baseIndex];
}

void OutputTransform::makeUniformHueGamutTable()
{
    using Corners = std::array<Vec3, totalCornerCount>;
    // Rotates the six corners so that the smallest hue sits in slot 1, then adds a copy at each
    // end shifted by a full turn. Hues then ascend through all eight slots, so each hue of the
    // circle lies between two neighbours. The RGB copies are rotated the same way to stay paired.
    const auto cycle = [](const std::array<Vec3, cuspCornerCount>& jmh, int minIndex, Corners& out,
                          const std::array<Vec3, cuspCornerCount>* rgb, Corners* rgbOut) {
        for (int i = 0; i < cuspCornerCount; ++i) {
            out[i + 1] = jmh[(i + minIndex) % cuspCornerCount];
            if (rgb)
                (*rgbOut)[i + 1] = (*rgb)[(i + minIndex) % cuspCornerCount];
        }
        out[0] = out[cuspCornerCount];
        out[cuspCornerCount + 1] = out[1];
        if (rgb) {
            (*rgbOut)[0] = (*rgbOut)[cuspCornerCount];
            (*rgbOut)[cuspCornerCount + 1] = (*rgbOut)[1];
        }
        out[0][2] -= hueLimit;
        out[cuspCornerCount + 1][2] += hueLimit;
    };

    // The reach gamut's corners at the limiting J.
    Corners reachCorners{};
    {
        std::array<Vec3, cuspCornerCount> jmh{};
        // Reach corners are compared at equal lightness, so each corner direction is scaled by
        // bisection until its A matches that of limitJMax_.
        const double limitA = jToAchromatic(limitJMax_, reach_.invCz);
        int minIndex = 0;
        for (int i = 0; i < cuspCornerCount; ++i) {
            const Vec3 direction = unitCubeCuspCorner(i);
            double lower = 0.0, upper = forwardLimit_;
            while (upper - lower > reachCuspTolerance) {
                const double test = (lower + upper) / 2.0;
                if (rgbToAab(scaled(test, direction), reach_)[0] < limitA)
                    lower = test;
                else
                    upper = test;
            }
            jmh[i] = rgbToJMh(scaled(upper, direction), reach_);
            if (jmh[i][2] < jmh[minIndex][2])
                minIndex = i;
        }
        cycle(jmh, minIndex, reachCorners, nullptr, nullptr);
    }

    // The limiting gamut's corners at peak.
    Corners limitRgb{}, limitJMh{};
    {
        std::array<Vec3, cuspCornerCount> rgb{}, jmh{};
        int minIndex = 0;
        for (int i = 0; i < cuspCornerCount; ++i) {
            rgb[i] = scaled(n_ / refLuminance, unitCubeCuspCorner(i));
            jmh[i] = rgbToJMh(rgb[i], limit_);
            if (jmh[i][2] < jmh[minIndex][2])
                minIndex = i;
        }
        cycle(jmh, minIndex, limitJMh, &rgb, &limitRgb);
    }

    // Both corner hue lists merged, unique.
    std::array<double, maxSortedCorners> sortedHues{};
    {
        // Starts at 1 to skip the wrapped front copy. When one list runs out, its index points at
        // the rear copy, whose hue is a full turn higher, so the other list wins the remaining
        // comparisons.
        int idx = 0, reachIdx = 1, limitIdx = 1;
        while ((reachIdx < cuspCornerCount + 1 || limitIdx < cuspCornerCount + 1) && idx < maxSortedCorners) {
            const double reachHue = reachCorners[reachIdx][2];
            const double limitHue = limitJMh[limitIdx][2];
            if (reachHue == limitHue) {
                sortedHues[idx] = reachHue;
                ++reachIdx;
                ++limitIdx;
            } else if (reachHue < limitHue) {
                sortedHues[idx] = reachHue;
                ++reachIdx;
            } else {
                sortedHues[idx] = limitHue;
                ++limitIdx;
            }
            ++idx;
        }
    }

    // Hues as uniform as possible, each corner hue sampled exactly.
    std::array<double, totalTableSize> hueTable{};
    {
        const double idealSpacing = tableSize / hueLimit;
        // Holds running positions, not separate counts: entry k is the number of samples placed
        // before corner hue k. The differences between neighbours give the samples for each
        // interval.
        std::array<int, 2 * cuspCornerCount + 2> samplesCount{};
        int lastIdx = 0;
        int minIndex = sortedHues[0] == 0.0 ? 0 : 1;
        for (int hueIdx = 0; hueIdx < maxSortedCorners; ++hueIdx) {
            int nominalIdx =
                std::min(std::max(roundHalfAway(sortedHues[hueIdx] * idealSpacing), minIndex), tableSize - 1);
            if (lastIdx == nominalIdx) {
                // Two hues on one index: move the previous one down if it can, else this one up.
                if (hueIdx > 1 && samplesCount[hueIdx - 2] != samplesCount[hueIdx - 1] - 1)
                    samplesCount[hueIdx - 1] -= 1;
                else
                    nominalIdx += 1;
            }
            samplesCount[hueIdx] = std::min(nominalIdx, tableSize - 1);
            minIndex = nominalIdx;
            lastIdx = minIndex;
        }
        // Writes the lower end but not the upper, which becomes the first sample of the next
        // interval. This is how each corner hue is hit exactly. Zero samples write nothing.
        const auto interval = [&](int samples, double lower, double upper, int base) {
            const double delta = (upper - lower) / samples;
            for (int i = 0; i < samples; ++i)
                hueTable[base + i] = lower + i * delta;
        };
        int total = 0;
        interval(samplesCount[0], 0.0, sortedHues[0], total + 1);
        total += samplesCount[0];
        int i = 1;
        for (; i < maxSortedCorners; ++i) {
            const int samples = samplesCount[i] - samplesCount[i - 1];
            interval(samples, sortedHues[i - 1], sortedHues[i], total + 1);
            total += samples;
        }
        // The loop leaves i one past the last corner, so this fills the stretch from that corner
        // up to 360.
        interval(tableSize - total, sortedHues[i - 1], hueLimit, total + 1);
        hueTable[0] = hueTable[baseIndex + tableSize - 1] - hueLimit;
        hueTable[baseIndex + tableSize] = hueTable[baseIndex] + hueLimit;
    }

    // The limiting gamut's cusp at each hue: a search along the edge of the
    // cube between the two corners around it.
    const auto displayCusp = [&](double hue) -> std::array<double, 2> {
        int upperCorner = 1;
        for (int i = 1; i < totalCornerCount; ++i) {
            if (limitJMh[i][2] > hue) {
                upperCorner = i;
                break;
            }
        }
        const int lowerCorner = upperCorner - 1;
        // An exact corner needs no search, and corner hues occur in the table by construction.
        if (limitJMh[lowerCorner][2] == hue)
            return {limitJMh[lowerCorner][0], limitJMh[lowerCorner][1]};
        const Vec3& from = limitRgb[lowerCorner];
        const Vec3& to = limitRgb[upperCorner];
        const auto along = [&](double t) {
            return Vec3{lerp(from[0], to[0], t), lerp(from[1], to[1], t), lerp(from[2], to[2], t)};
        };
        double lowerT = 0.0, upperT = 1.0;
        while (upperT - lowerT > displayCuspTolerance) {
            const double t = (lowerT + upperT) / 2.0;
            const Vec3 jmh = rgbToJMh(along(t), limit_);
            // Model hues wrap at 360 while the end corners do not. Between corners at 350 and 380,
            // a sample reading 5 is really 365, so a hue below the lower corner means too far
            // along. Near the other end, a reading at or above the upper corner means not far
            // enough.
            if (jmh[2] < limitJMh[lowerCorner][2])
                upperT = t;
            else if (jmh[2] >= limitJMh[upperCorner][2])
                lowerT = t;
            else if (jmh[2] > hue)
                upperT = t;
            else
                lowerT = t;
        }
        const Vec3 jmh = rgbToJMh(along((lowerT + upperT) / 2.0), limit_);
        return {jmh[0], jmh[1]};
    };
    for (int i = baseIndex; i < baseIndex + tableSize; ++i) {
        const auto jm = displayCusp(hueTable[i]);
        // The smooth minimum takes up to 0.12 / 6 = 2% of the cusp M off the boundary; the
        // widening by 3.24% makes up for it. Readers of the table get the widened value.
        gamutCusps_[i] = {jm[0], jm[1] * (1.0 + smoothM * smoothCusps), hueTable[i]};
    }
    gamutCusps_[0] = {gamutCusps_[tableSize][0], gamutCusps_[tableSize][1], hueTable[0]};
    gamutCusps_[baseIndex + tableSize] = {gamutCusps_[baseIndex][0], gamutCusps_[baseIndex][1],
                                          hueTable[baseIndex + tableSize]};
}

void OutputTransform::makeUpperHullGammaTable()
{
    constexpr std::array<double, 5> testPositions{0.01, 0.1, 0.5, 0.8, 0.99};
    for (int i = baseIndex; i < baseIndex + tableSize; ++i) {
        const double hue = gamutCusps_[i][2];
        const double cuspJ = gamutCusps_[i][0], cuspM = gamutCusps_[i][1];
        const double analyticalThreshold = lerp(cuspJ, limitJMax_, focusGainBlend);
        const double focusJ = computeFocusJ(cuspJ, midJ_, limitJMax_);
        std::array<double, 5> intersectSource{}, slopes{}, intersectCusp{};
        // Intersects and slopes do not depend on the gamma being sought, so they are worked out
        // once per hue and reused by each trial.
        for (std::size_t t = 0; t < testPositions.size(); ++t) {
            const double testJ = lerp(cuspJ, limitJMax_, testPositions[t]);
            const double slopeGain = focusGain(testJ, analyticalThreshold, limitJMax_, focusDist_);
            intersectSource[t] = solveJIntersect(testJ, cuspM, focusJ, limitJMax_, slopeGain);
            slopes[t] = compressionVectorSlope(intersectSource[t], focusJ, limitJMax_, slopeGain);
            intersectCusp[t] = solveJIntersect(cuspJ, cuspM, focusJ, limitJMax_, slopeGain);
        }
        const double luminanceLimit = n_ / refLuminance;
        // A gamma is accepted when the approximated hull lies beyond the display's peak in at
        // least one channel at all five heights. The negated comparison makes NaN count as a
        // failure.
        const auto fits = [&](double topGammaInv) {
            for (std::size_t t = 0; t < testPositions.size(); ++t) {
                const double m =
                    gamutBoundaryIntersection(cuspJ, cuspM, limitJMax_, topGammaInv, lowerHullGammaInv_,
                                              intersectSource[t], slopes[t], intersectCusp[t]);
                const double j = intersectSource[t] + slopes[t] * m;
                const Vec3 rgb = jmhToRgb({j, m, hue}, limit_);
                if (!(rgb[0] > luminanceLimit || rgb[1] > luminanceLimit || rgb[2] > luminanceLimit))
                    return false;
            }
            return true;
        };
        // low starts at 0, but only high and the midpoint are inverted, so nothing divides by
        // zero. The search keeps the accepted end, high, as its result.
        double low = gammaMinimum, high = low + gammaSearchStep;
        bool outside = false;
        while (!outside && high < gammaMaximum) {
            if (fits(1.0 / high)) {
                outside = true;
            } else {
                low = high;
                high += gammaSearchStep;
            }
        }
        while (high - low > gammaAccuracy) {
            const double test = (high + low) / 2.0;
            if (fits(1.0 / test))
                high = test;
            else
                low = test;
        }
        // Stores the inverse gamma, despite the name; hueParams hands it on as gammaTopInv without
        // another inversion.
        upperHullGamma_[i] = 1.0 / high;
    }
    upperHullGamma_[0] = upperHullGamma_[tableSize];
    upperHullGamma_[tableSize + baseIndex] = upperHullGamma_[baseIndex];
}

void OutputTransform::determineHueLinearitySearchRange()
{
    // Records how far the unevenly spaced hues stray from the uniform guess, so that
    // lookupHueInterval can bisect a narrow window. It must use the same totalTableSize scaling as
    // that lookup.
    hueSearchRange_ = {0, 1};
    for (int i = baseIndex; i < baseIndex + tableSize; ++i) {
        const int delta = i - huePositionInUniformTable(hues_[i], totalTableSize);
        hueSearchRange_[0] = std::min(hueSearchRange_[0], delta);
        hueSearchRange_[1] = std::max(hueSearchRange_[1], delta + 1);
    }
}

// ---------------------------------------------------------------- per colour

double OutputTransform::tonescale(double x) const
{
    // Takes linear light with 1.0 as 100 nits and returns nits. The second step behaves like f x f
    // / t1_ near black, which deepens shadows, and approaches f for larger values.
    const double f = m2_ * std::pow(std::max(0.0, x) / (x + s2_), g_);
    const double h = std::max(0.0, f * f / (f + t1_));
    return h * nR_;
}

double OutputTransform::reachMFromTable(double hue) const
{
    // The remainder serves directly as interpolation weight, which relies on one table entry per
    // degree. With 360 entries, hue 359.5 blends the last entry with its wrapped neighbour.
    const int base = huePositionInUniformTable(hue, tableSize);
    const double t = hue - base;
    const int lo = base + baseIndex;
    return lerp(reachM_[lo], reachM_[lo + 1], t);
}

std::array<double, 2> OutputTransform::cuspFromTable(double hue) const
{
    // Cusp hues are unevenly spaced, so the uniform guess is only the first probe of a bisection
    // that ends on two neighbouring slots.
    int lowI = 0, highI = baseIndex + tableSize;
    int i = huePositionInUniformTable(hue, tableSize) + baseIndex;
    while (lowI + 1 < highI) {
        if (hue > gamutCusps_[i][2])
            lowI = i;
        else
            highI = i;
        i = (lowI + highI) / 2;
    }
    const auto& lo = gamutCusps_[highI - 1];
    const auto& hi = gamutCusps_[highI];
    // Divides by the real gap between the two hues, as the spacing varies from interval to
    // interval.
    const double t = (hue - lo[2]) / (hi[2] - lo[2]);
    return {lerp(lo[0], hi[0], t), lerp(lo[1], hi[1], t)};
}

int OutputTransform::lookupHueInterval(double hue) const
{
    int i = baseIndex + huePositionInUniformTable(hue, totalTableSize);
    int lo = std::max(baseIndex, i + hueSearchRange_[0]);
    int hi = std::min(baseIndex + tableSize, i + hueSearchRange_[1]);
    // The uniform guess can land one past the last entry; start inside.
    i = std::clamp(i, lo, hi);
    while (lo + 1 < hi) {
        if (hue > hues_[i])
            lo = i;
        else
            hi = i;
        i = (lo + hi) / 2;
    }
    // Returns the upper end of the interval. It is at least 1, so callers may read the entry
    // before it.
    return std::max(1, hi);
}

OutputTransform::HueParams OutputTransform::hueParams(double hue) const
{
    HueParams hp{};
    hp.gammaBottomInv = lowerHullGammaInv_;
    const int hiIndex = lookupHueInterval(hue);
    const double t = hue - hues_[hiIndex - 1];
    const auto cusp = cuspFromTable(hue);
    hp.cuspJ = cusp[0];
    hp.cuspM = cusp[1];
    hp.gammaTopInv = lerp(upperHullGamma_[hiIndex - 1], upperHullGamma_[hiIndex], t);
    // Focus and threshold repeat the formulas of makeUpperHullGammaTable. The stored gammas were
    // fitted with them, so a change in one place must be made in both.
    hp.focusJ = computeFocusJ(hp.cuspJ, midJ_, limitJMax_);
    hp.analyticalThreshold = lerp(hp.cuspJ, limitJMax_, focusGainBlend);
    return hp;
}

Vec3 OutputTransform::chromaCompress(const Vec3& jmh, double tonemappedJ) const
{
    const double j = jmh[0], h = jmh[2];
    double m = jmh[1];
    // Neutrals need no work, and black arrives with both J and M at 0, where the ratio tonemappedJ
    // / j would be undefined.
    if (m != 0.0) {
        const double nJ = tonemappedJ / limitJMax_;
        const double snJ = std::max(0.0, 1.0 - nJ);
        const double mNorm = chromaCompressNorm(h, chromaCompressScale_);
        // The reach boundary at the tone-mapped J, in the same hue-normalised units that m is
        // brought to below.
        const double limit = std::pow(nJ, modelGammaInv_) * reachMFromTable(h) / mNorm;
        m = m * std::pow(tonemappedJ / j, modelGammaInv_);
        m /= mNorm;
        // Applied to the distance from the limit, so shrinking that distance raises m: this step
        // expands chroma. It fades to nothing as J nears its maximum, where snJ is 0, and leaves m
        // = limit in place.
        m = limit - toe(limit - m, limit - 0.001, snJ * sat_, std::sqrt(nJ * nJ + satThr_), false);
        // Now the toe acts on m itself and lowers it, more strongly as J rises; m at or above the
        // limit is unchanged.
        m = toe(m, limit, nJ * compr_, snJ, false);
        m *= mNorm;
    }
    return {tonemappedJ, m, h};
}

Vec3 OutputTransform::tonemapAndCompress(const Vec3& jmh) const
{
    // Only lightness goes through the tone curve, as the luminance of a neutral with the same J.
    // The original jmh is passed on as well, because M is rescaled by the ratio of new to old J.
    const double linear = jToY(jmh[0], input_) / refLuminance;
    const double tonemappedY = tonescale(linear);
    return chromaCompress(jmh, yToJ(tonemappedY, input_));
}

Vec3 OutputTransform::gamutCompress(const Vec3& jmh) const
{
    const double j = jmh[0], m = jmh[1], h = jmh[2];
    if (j <= 0.0)
        return {0.0, 0.0, h};
    // Above the limiting J the display gamut has no room for chroma, so M is dropped and J kept.
    if (m < 0.0 || j > limitJMax_)
        return {j, 0.0, h};
    const HueParams hp = hueParams(h);
    const double slopeGain = focusGain(j, hp.analyticalThreshold, limitJMax_, focusDist_);
    const double jIntersectSource = solveJIntersect(j, m, hp.focusJ, limitJMax_, slopeGain);
    const double slope = compressionVectorSlope(jIntersectSource, hp.focusJ, limitJMax_, slopeGain);
    // The cusp's intersect uses the gain of this colour's J, not of the cusp's, just as the gamma
    // fit does.
    const double jIntersectCusp = solveJIntersect(hp.cuspJ, hp.cuspM, hp.focusJ, limitJMax_, slopeGain);
    const double gamutBoundaryM =
        gamutBoundaryIntersection(hp.cuspJ, hp.cuspM, limitJMax_, hp.gammaTopInv, hp.gammaBottomInv,
                                  jIntersectSource, slope, jIntersectCusp);
    if (gamutBoundaryM <= 0.0)
        return {j, 0.0, h};
    // Uses the same line as the gamut boundary, so remapM compares two distances along one path.
    // Here the top of the edge is the reach M at limitJMax_.
    const double reachBoundaryM = lineBoundaryIntersectionM(jIntersectSource, slope, modelGammaInv_,
                                                            limitJMax_, reachMFromTable(h), limitJMax_);
    const double remapped = remapM(m, gamutBoundaryM, reachBoundaryM);
    // J is recomputed from the new M on the same line. If remapM changed nothing, this gives back
    // the original J, up to rounding.
    return {jIntersectSource + remapped * slope, remapped, h};
}

Vec3 OutputTransform::displayLinear(const Vec3& aces) const
{
    // The clamp is done in AP1 to remove negative channels there and cap highlights at
    // forwardLimit_. The result returns to AP0 because input_ was built for those primaries.
    Vec3 ap1 = transformed(ap0ToAp1_, aces);
    for (double& v : ap1)
        v = std::clamp(v, 0.0, forwardLimit_);
    const Vec3 clamped = transformed(ap1ToAp0_, ap1);
    const Vec3 jmh = rgbToJMh(clamped, input_);
    // Tone mapping must come first, as gamutCompress expects J on the display's scale and strips
    // the chroma of anything above limitJMax_. The result may still lie slightly outside the
    // display range.
    return jmhToRgb(gamutCompress(tonemapAndCompress(jmh)), limit_);
}

Vec3 OutputTransform::rec709Code(const Vec3& aces) const
{
    const Vec3 linear = displayLinear(aces);
    // Display light is relative to 100 nits, so a 100 nit peak gives 1.0. Clamping before the
    // power keeps negative values from turning into NaN; 0.18 encodes to about 0.49.
    const double peak = n_ / refLuminance;
    Vec3 out{};
    for (int c = 0; c < 3; ++c)
        out[c] = std::pow(std::clamp(linear[c], 0.0, peak), 1.0 / 2.4);
    return out;
}

} // namespace orvel::aces2
