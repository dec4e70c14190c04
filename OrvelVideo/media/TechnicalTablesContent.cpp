/*
 * Fills a 3D lookup table by running each lattice point through one of two colour renderings. Both
 * decode the code values to linear light and convert them to ACES2065-1; the daylight rendering
 * then grades the colour in AP1 before both end in the caller's output transform. The conversion
 * matrices are function-local statics, computed on first use and shared by later calls.
 */
#include "OrvelVideo/media/TechnicalTablesContent.h"

#include <cmath>

namespace orvel::technicaltables {

using camerainput::Mat3;
using camerainput::transformed;

namespace {

constexpr camerainput::Primaries ap1Primaries{0.713, 0.293, 0.165, 0.830, 0.128, 0.044, 0.32168, 0.33767};

Vec3 linearAppleWideGamut(const Vec3& code)
{
    return {camerainput::appleLogDecode(code[0]), camerainput::appleLogDecode(code[1]),
            camerainput::appleLogDecode(code[2])};
}

const Mat3& appleWideGamutToAces()
{
    static const Mat3 m =
        camerainput::rgbToRgb(camerainput::appleWideGamutPrimaries, camerainput::acesAp0Primaries);
    return m;
}

} // namespace

Vec3 neutralRendering(const Vec3& appleLog2Code, const aces2::OutputTransform& transform)
{
    return transform.rec709Code(transformed(appleWideGamutToAces(), linearAppleWideGamut(appleLog2Code)));
}

Vec3 daylightRendering(const Vec3& appleLog2Code, const aces2::OutputTransform& transform)
{
    static const Mat3 toAp1 = camerainput::rgbToRgb(camerainput::acesAp0Primaries, ap1Primaries);
    static const Mat3 fromAp1 = camerainput::inverse(toAp1);
    static const Mat3 ap1ToXyz = camerainput::rgbToXyz(ap1Primaries);
    const Vec3 aces = transformed(appleWideGamutToAces(), linearAppleWideGamut(appleLog2Code));
    Vec3 c = transformed(toAp1, aces);
    // The power works on the magnitude and the sign is put back, because a negative base with a
    // fractional exponent gives NaN. 0.18 stays put, 0.36 becomes about 0.38 and 0.09 about 0.085.
    for (double& v : c)
        v = std::copysign(0.18 * std::pow(std::fabs(v) / 0.18, 1.08), v);
    c[0] *= 1.03;
    c[2] *= 0.96;
    // Elements 3 to 5 are the matrix's Y row. Luminance is taken after the red and blue gains, so
    // the desaturation pulls towards the warmed colour's own grey.
    const double luminance = ap1ToXyz[3] * c[0] + ap1ToXyz[4] * c[1] + ap1ToXyz[5] * c[2];
    for (double& v : c)
        v = luminance + 0.9 * (v - luminance);
    return transform.rec709Code(transformed(fromAp1, c));
}

std::vector<float> tableEntries(VideoLog2Conversion conversion, int dimension,
                                const aces2::OutputTransform& transform)
{
    const auto n = static_cast<std::size_t>(dimension);
    std::vector<float> entries;
    entries.reserve(4 * n * n * n);
    // Needs a dimension of at least 2, since 1 would divide by zero. With 65 the step is 1/64 and
    // index 64 lands exactly on 1.0.
    const double step = 1.0 / (dimension - 1);
    for (int b = 0; b < dimension; ++b)
        for (int g = 0; g < dimension; ++g)
            for (int r = 0; r < dimension; ++r) {
                const Vec3 code{r * step, g * step, b * step};
                const Vec3 out = conversion == VideoLog2Conversion::neutral
                                     ? neutralRendering(code, transform)
                                     : daylightRendering(code, transform);
                entries.insert(entries.end(), {static_cast<float>(out[0]), static_cast<float>(out[1]),
                                               static_cast<float>(out[2]), 1.0f});
            }
    return entries;
}

} // namespace orvel::technicaltables
