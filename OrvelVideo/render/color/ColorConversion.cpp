/*
 * Carries pixels between the spaces of ICC profiles and the engine's encoding. Both profile routes
 * take the same two steps: Little CMS converts to linear sRGB floats, then srgbEncode puts the
 * curve on red, green and blue. Whole images share one transform across parallel bands of rows,
 * while CMYK goes through an object that keeps its transform and a scratch buffer from row to row.
 * The two functions at the end apply or remove the curve alone, with no profile involved.
 */
#include "OrvelVideo/render/color/ColorConversion.h"

#include "OrvelCore/imaging/SrgbTransfer.h"
#include "OrvelCore/support/ParallelRows.h"
#include "OrvelVideo/render/color/ColorSpaces.h"

#include <cstdint>

namespace orvel {

bool convertToEngineEncoding(FloatImage& pixels, bool gray, void* profile)
{
    // Each return of false comes before the first write to the pixels, which is what lets a caller
    // go on using them after a refusal.
    if (!profile)
        return false;
    // The profile's colour-space field may hold any 32-bit value; compared as
    // a number, since most values are no member of Little CMS's enumeration.
    const auto space = static_cast<std::uint32_t>(cmsGetColorSpace(profile));
    if (space != std::uint32_t(gray ? cmsSigGrayData : cmsSigRgbData))
        return false;
    ProfileHandle target = createProfile(linearSrgbColorSpace);
    if (!target)
        return false;
    // Grey reads the first sample of each four and skips the other three.
    const cmsUInt32Number input =
        gray ? (COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(3) | BYTES_SH(4) | FLOAT_SH(1))
             : TYPE_RGBA_FLT;
    // No cache and no optimisation: the cache would make the transform unsafe
    // to share between threads, and the optimised pipelines are sampled into
    // tables that clip to the unit range.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE | (gray ? 0 : cmsFLAGS_COPY_ALPHA);
    TransformHandle transform(
        cmsCreateTransform(profile, input, target.get(), TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC, flags));
    if (!transform)
        return false;

    const std::int64_t width = pixels.width();
    // The transform is shared by the bands, but each band has its own one-row buffer, so no two
    // threads write to the same memory. Little CMS writes there and the encoded result goes back
    // into the row.
    parallelRows(pixels.height(), [&](std::int64_t first, std::int64_t last) {
        std::vector<float> converted(static_cast<std::size_t>(width) * 4);
        for (std::int64_t y = first; y < last; ++y) {
            float* row = pixels.row(y);
            cmsDoTransform(transform.get(), row, converted.data(), static_cast<cmsUInt32Number>(width));
            for (std::int64_t x = 0; x < width; ++x) {
                float* pixel = row + x * 4;
                const float* linear = converted.data() + x * 4;
                // Just three samples are copied back, so the alpha already in the row stays, for
                // grey input as well, whose transform skips it.
                pixel[0] = srgbEncode(linear[0]);
                pixel[1] = srgbEncode(linear[1]);
                pixel[2] = srgbEncode(linear[2]);
            }
        }
    });
    return true;
}

CmykConversion::CmykConversion(void* profile)
{
    // A refusal here, or a transform that cannot be made below, leaves transform_ null, and that
    // is what sends convert() to the plain formula.
    if (!profile || static_cast<std::uint32_t>(cmsGetColorSpace(profile)) != std::uint32_t(cmsSigCmykData))
        return;
    ProfileHandle target = createProfile(linearSrgbColorSpace);
    if (!target)
        return;
    // The target profile closes when the constructor returns; Little CMS transforms do not need
    // their profiles once they are made.
    transform_.reset(cmsCreateTransform(profile, TYPE_CMYK_8, target.get(), TYPE_RGB_FLT,
                                        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION));
}

void CmykConversion::convert(const std::uint8_t* ink, float* rgba, std::int64_t width)
{
    if (transform_) {
        // The scratch row holds three floats a pixel, since this output has no alpha. It belongs
        // to the object, so one object must not convert on two threads at once.
        linear_.resize(static_cast<std::size_t>(width) * 3);
        cmsDoTransform(transform_.get(), ink, linear_.data(), static_cast<cmsUInt32Number>(width));
        for (std::int64_t x = 0; x < width; ++x) {
            const float* linear = linear_.data() + x * 3;
            float* pixel = rgba + x * 4;
            pixel[0] = srgbEncode(linear[0]);
            pixel[1] = srgbEncode(linear[1]);
            pixel[2] = srgbEncode(linear[2]);
            pixel[3] = 1.0f;
        }
        return;
    }
    for (std::int64_t x = 0; x < width; ++x) {
        const std::uint8_t* amounts = ink + x * 4;
        float* pixel = rgba + x * 4;
        // With ink 255, 0, 0, 51 this is 1 - 0.2 = 0.8, so red becomes 0 and green and blue 0.8.
        // The results are stored as encoded values, without srgbEncode.
        const float white = 1.0f - float(amounts[3]) / 255.0f;
        for (int c = 0; c < 3; ++c)
            pixel[c] = (1.0f - float(amounts[c]) / 255.0f) * white;
        pixel[3] = 1.0f;
    }
}

namespace {

// Runs the curve over the first three of each four samples, a band of rows per task; the curve is
// called from several threads, so it must hold no changing state.
template <class Curve> void applyToColour(FloatImage& pixels, Curve curve)
{
    parallelRows(pixels.height(), [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y) {
            float* pixel = pixels.row(y);
            for (std::int64_t x = 0; x < pixels.width(); ++x, pixel += 4)
                for (int c = 0; c < 3; ++c)
                    pixel[c] = curve(pixel[c]);
        }
    });
}

} // namespace

void encodeLinearSrgb(FloatImage& pixels)
{
    applyToColour(pixels, srgbEncode);
}

void decodeToLinearSrgb(FloatImage& pixels)
{
    applyToColour(pixels, srgbDecode);
}

} // namespace orvel
