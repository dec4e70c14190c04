/*
 * Turns the rendered float picture into packed RGB samples of 8 or 16 bits. prepareExportRaster
 * runs the steps: exportScaling decides the new size, resizing and sharpening work on linear
 * light, outputConversion reduces the ICC profile to a matrix and three curves, and quantiseImage
 * applies these and rounds. Whether the values are linear or still sRGB encoded must be tracked
 * from step to step, since it decides which curves quantiseImage applies. An empty picture or a
 * profile that cannot be reduced ends in a RenderError.
 */
#include "OrvelVideo/render/export/ExportPixels.h"

#include "OrvelCore/imaging/LanczosResample.h"
#include "OrvelCore/imaging/LuminanceSharpen.h"
#include "OrvelCore/imaging/SrgbTransfer.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ParallelRows.h"
#include "OrvelVideo/render/color/ColorConversion.h"
#include "OrvelVideo/render/color/ColorSpaces.h"

#include <algorithm>
#include <cmath>

namespace orvel {
namespace {

constexpr const char* cannotPreparePixels = "Cannot prepare export pixels";

// The sRGB curve's parameters, for linear values bound for sRGB files.
constexpr std::array<double, 5> srgbCurve{2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};

// Returns g, a, b, c, d in the order Little CMS stores them. Type 1 is a pure power law, padded
// here to the same form; type 4 adds a linear part near black. Tabulated curves report type 0 and
// are refused, because CurveEncoder needs a formula it can invert. The curve belongs to the
// profile and must not be freed here.
std::array<double, 5> curveParameters(void* profile, cmsTagSignature tag)
{
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
    const int type = curve ? cmsGetToneCurveParametricType(curve) : 0;
    const cmsFloat64Number* p = type == 1 || type == 4 ? cmsGetToneCurveParams(curve) : nullptr;
    // CurveEncoder divides by g and a, so zero is refused; the negated comparison refuses NaN as
    // well.
    if (!p || !(p[0] > 0) || (type == 4 && !(p[1] > 0)))
        throw RenderError(cannotPreparePixels);
    if (type == 1)
        return {p[0], 1, 0, 0, 0};
    return {p[0], p[1], p[2], p[3], p[4]};
}

// The inverse of a profile curve: linear light in, encoded value out. Values
// below 0 give 0; the caller clips above 1.
class CurveEncoder {
public:
    // linearEnd_ is the curve's threshold d moved to the linear side, c * d: for sRGB 0.04045 /
    // 12.92, about 0.00313.
    explicit CurveEncoder(const std::array<double, 5>& p)
        : inverseGamma_(float(1 / p[0])), inverseSlope_(float(1 / p[1])), offset_(float(p[2])),
          linearSlope_(float(p[3])), linearEnd_(float(p[3] * p[4]))
    {
    }

    float operator()(float linear) const
    {
        // Also true for NaN, and keeps negative values away from pow, which would return NaN for
        // them.
        if (!(linear > 0))
            return 0;
        if (linearSlope_ > 0 && linear < linearEnd_)
            return linear / linearSlope_;
        // Undoes Y = (aX + b)^g from the outside in: with the sRGB curve, linear 0.5 becomes
        // (0.7492 - 0.0521) * 1.055, about 0.735.
        return (std::pow(linear, inverseGamma_) - offset_) * inverseSlope_;
    }

private:
    float inverseGamma_;
    float inverseSlope_;
    float offset_;
    float linearSlope_;
    float linearEnd_;
};

template <class Sample> Sample quantise(float value, float maximum)
{
    const float clipped = value > 0 ? std::min(value, 1.0f) : 0.0f; // NaN gives 0
    // Adding 0.5 before the cast truncates gives rounding to nearest: at 8 bits, 0.5 becomes 127.5
    // + 0.5 = 128, and 1.0 becomes 255.5, cut to 255.
    return Sample(clipped * maximum + 0.5f);
}

// `conversion` is absent for sRGB output: the engine's values are sRGB
// already, and linear values only need the sRGB curve.
template <class Sample>
void quantiseImage(const FloatImage& image, bool linear, const std::optional<OutputConversion>& conversion,
                   std::vector<Sample>& out)
{
    const std::array<float, 9> m = conversion ? conversion->matrix : std::array<float, 9>{};
    const std::array<CurveEncoder, 3> encode =
        conversion ? std::array<CurveEncoder, 3>{CurveEncoder(conversion->curves[0]),
                                                 CurveEncoder(conversion->curves[1]),
                                                 CurveEncoder(conversion->curves[2])}
                   : std::array<CurveEncoder, 3>{CurveEncoder(srgbCurve), CurveEncoder(srgbCurve),
                                                 CurveEncoder(srgbCurve)};
    const float maximum = float((1u << (8 * sizeof(Sample))) - 1);
    const std::int64_t width = image.width();
    out.resize(std::size_t(width * image.height() * 3));
    // The buffer already has its final size and each row writes only its own width * 3 samples, so
    // the threads need no lock.
    parallelRows(image.height(), [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y) {
            const float* pixel = image.row(y);
            Sample* target = out.data() + std::size_t(y * width * 3);
            for (std::int64_t x = 0; x < width; ++x, pixel += 4, target += 3) {
                float rgb[3] = {pixel[0], pixel[1], pixel[2]};
                // Encoded values bound for sRGB skip this block, as decoding and encoding them
                // again would cancel out. With a conversion they must be decoded first, because
                // the matrix holds only for linear light.
                if (conversion || linear) {
                    if (!linear)
                        for (float& c : rgb)
                            c = srgbDecode(c);
                    if (conversion) {
                        const float r = rgb[0], g = rgb[1], b = rgb[2];
                        rgb[0] = m[0] * r + m[1] * g + m[2] * b;
                        rgb[1] = m[3] * r + m[4] * g + m[5] * b;
                        rgb[2] = m[6] * r + m[7] * g + m[8] * b;
                    }
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = encode[std::size_t(c)](rgb[c]);
                }
                for (int c = 0; c < 3; ++c)
                    target[c] = quantise<Sample>(rgb[c], maximum);
            }
        }
    });
}

} // namespace

const void* ExportRaster::row(std::int64_t y) const
{
    // Counted in samples, not bytes; the vector's element type supplies the sample size.
    const std::size_t offset = std::size_t(y * width * 3);
    return depth == 16 ? static_cast<const void*>(samples16.data() + offset)
                       : static_cast<const void*>(samples8.data() + offset);
}

std::optional<ExportScaling> exportScaling(std::int64_t width, std::int64_t height,
                                           const ExportSettings& settings)
{
    if (!settings.resize || width <= 0 || height <= 0)
        return std::nullopt;
    const std::int64_t longer = std::max(width, height);
    double scale = double(settings.longEdge) / double(longer);
    // A scale held at 1 returns below as no scaling. Any size that is returned therefore comes
    // from longEdge / longer, which is what lets `scaled` answer longEdge directly.
    if (scale >= 1 && !settings.allowUpscale)
        scale = 1;
    if (std::fabs(scale - 1) <= 0.00001)
        return std::nullopt;
    // The quotient above is rarely exact, and rounding the product down could
    // make the longer side one pixel short of what was asked for.
    const auto scaled = [&](std::int64_t side) {
        if (side == longer)
            return settings.longEdge;
        // 6000 x 4000 with a longEdge of 2048 has a scale of 0.34133, and 1365.33 becomes 1365.
        // The 1e-9 keeps a whole result that lands a hair low, such as 1999.9999999999998, from
        // losing a pixel; the minimum of 1 keeps a very thin picture from vanishing.
        return std::max<std::int64_t>(1, std::int64_t(std::floor(double(side) * scale + 1e-9)));
    };
    return ExportScaling{scale, scaled(width), scaled(height)};
}

OutputConversion outputConversion(const std::vector<std::uint8_t>& icc)
{
    ProfileHandle profile = openProfile(icc);
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData || !cmsIsMatrixShaper(profile.get()))
        throw RenderError(cannotPreparePixels);
    OutputConversion out;
    // The curves must be read before the tags are replaced below; afterwards the profile would
    // report only straight ones.
    out.curves = {curveParameters(profile.get(), cmsSigRedTRCTag),
                  curveParameters(profile.get(), cmsSigGreenTRCTag),
                  curveParameters(profile.get(), cmsSigBlueTRCTag)};

    // The same profile with straight curves: the transform into it from
    // linear sRGB is the matrix alone, with the file's own colorants.
    cmsToneCurve* straight = cmsBuildGamma(nullptr, 1.0);
    const bool linearised = straight && cmsWriteTag(profile.get(), cmsSigRedTRCTag, straight) &&
                            cmsWriteTag(profile.get(), cmsSigGreenTRCTag, straight) &&
                            cmsWriteTag(profile.get(), cmsSigBlueTRCTag, straight);
    // cmsWriteTag keeps its own copy, so the curve is freed here whether or not the writes
    // succeeded.
    if (straight)
        cmsFreeToneCurve(straight);
    ProfileHandle from = createProfile(linearSrgbColorSpace);
    TransformHandle transform;
    if (linearised && from)
        transform.reset(cmsCreateTransform(from.get(), TYPE_RGB_DBL, profile.get(), TYPE_RGB_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC,
                                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    if (!transform)
        throw RenderError(cannotPreparePixels);
    // Both ends are linear, so the transform is a matrix: its columns are the
    // images of the three primaries.
    const double basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double images[9];
    cmsDoTransform(transform.get(), basis, images, 3);
    // `images` holds one output triple per primary while the matrix is stored by rows, so this
    // transposes: matrix[1], green's share of output red, is images[3].
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.matrix[std::size_t(row * 3 + column)] = float(images[column * 3 + row]);
    return out;
}

ExportRaster prepareExportRaster(const FloatImage& rendered, const ExportSettings& settings,
                                 const std::vector<std::uint8_t>& icc)
{
    if (rendered.empty())
        throw RenderError(cannotPreparePixels);
    const auto scaling = exportScaling(rendered.width(), rendered.height(), settings);
    const bool sharpen = settings.sharpen > 0;

    // Filtering mixes light, so it works on linear values; without it the
    // engine's encoded values go straight to the conversion.
    FloatImage processed;
    if (scaling || sharpen) {
        FloatImage linear = rendered;
        decodeToLinearSrgb(linear);
        processed = scaling ? lanczosScaled(linear, scaling->scale, scaling->width, scaling->height)
                            : std::move(linear);
        sharpenLuminance(processed, float(settings.sharpen));
    }
    // `processed` stays empty when neither step ran, so its emptiness also tells quantiseImage
    // whether the values are linear.
    const FloatImage& image = processed.empty() ? rendered : processed;

    ExportRaster raster;
    raster.width = image.width();
    raster.height = image.height();
    // JPEG gets 8 bits whatever bitDepth says, and a bitDepth other than 16 falls back to 8. Only
    // the vector that matches the depth is filled.
    raster.depth = settings.format == ExportFormat::jpeg || settings.bitDepth != 16 ? 8 : 16;
    std::optional<OutputConversion> conversion;
    if (settings.colorSpace != ExportColorSpace::sRGB)
        conversion = outputConversion(icc);
    if (raster.depth == 16)
        quantiseImage(image, !processed.empty(), conversion, raster.samples16);
    else
        quantiseImage(image, !processed.empty(), conversion, raster.samples8);
    return raster;
}

} // namespace orvel
