#include "OrvelVideo/render/sources/RawDecoder.h"

#include "OrvelCore/imaging/AreaResample.h"
#include "OrvelCore/imaging/LuminanceSharpen.h"
#include "OrvelCore/imaging/SrgbTransfer.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ParallelRows.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include <cmath>
#include <memory>
#include <span>

#include <libraw/libraw.h>

namespace orvel {
namespace {

// Sharpness 1 is an unsharp mask of 150 % with a 1-pixel Gaussian at the
// sensor's full resolution.
constexpr double rawSharpenAmount = 1.5;
constexpr double rawSharpenRadius = 1.0;

struct ProcessedFree {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// EXIF orientation for LibRaw's flip code.
int orientationOfFlip(int flip)
{
    switch (flip) {
    case 3:
        return 3;
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}

// LibRaw objects are large; keep them off the stack. Returns null when the
// bytes are not a file LibRaw knows. LibRaw reads from the bytes until it is
// destroyed.
std::unique_ptr<LibRaw> openRawBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return nullptr;
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    // LibRaw refuses to allocate more than this for the raw data itself.
    raw->imgdata.params.max_raw_memory_mb = unsigned(maxSourcePixels * 4 * 2 >> 20);
    if (raw->open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS)
        return nullptr;
    return raw;
}

// A RAW file read into memory (regular files only) and LibRaw reading it.
struct OpenedRaw {
    FileContent file;
    std::unique_ptr<LibRaw> raw;
};

std::optional<OpenedRaw> openRaw(const std::filesystem::path& path)
{
    try {
        FileContent file = loadRegularFile(path, maxPhotoFileBytes);
        auto raw = openRawBytes({file.data(), file.size()});
        if (!raw)
            return std::nullopt;
        return OpenedRaw{std::move(file), std::move(raw)};
    } catch (const FileReadError&) {
        return std::nullopt;
    }
}

// Upright developed size from the header, as LibRaw will produce it.
void developedSize(const LibRaw& raw, std::int64_t& width, std::int64_t& height)
{
    const auto& sizes = raw.imgdata.sizes;
    double w = sizes.width, h = sizes.height;
    if (sizes.pixel_aspect > 0 && sizes.pixel_aspect < 1)
        h = std::round(h / sizes.pixel_aspect);
    else if (sizes.pixel_aspect > 1)
        w = std::round(w * sizes.pixel_aspect);
    width = std::int64_t(w);
    height = std::int64_t(h);
    if (sizes.flip & 4)
        std::swap(width, height);
}

// The header's sizes against the limits: the developed picture by the usual
// rule; the sensor data (which includes masked borders) within twice that.
void checkRawSizes(const LibRaw& raw)
{
    std::int64_t width = 0, height = 0;
    developedSize(raw, width, height);
    checkDeclaredSize(width, height);
    const auto& sizes = raw.imgdata.sizes;
    if (sizes.raw_width > 2 * maxSourceSide || sizes.raw_height > 2 * maxSourceSide ||
        std::int64_t(sizes.raw_width) * sizes.raw_height > 2 * maxSourcePixels)
        throw RenderError(cannotOpenPhotographMessage);
}

rawmath::Matrix3 cameraMatrix(const LibRaw& raw)
{
    const auto& color = raw.imgdata.color;
    rawmath::Matrix3 camera{};
    bool present = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            camera[i][j] = color.cam_xyz[i][j];
            present = present || camera[i][j] != 0;
        }
    if (present)
        return camera;
    // No camera matrix: take the camera's colours for sRGB ones, undoing the
    // conversion LibRaw would apply.
    rawmath::Matrix3 rgbFromCamera{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rgbFromCamera[i][j] = color.rgb_cam[i][j];
    return rawmath::multiply(rawmath::inverse(rgbFromCamera), rawmath::srgbFromXyz);
}

rawmath::Vector3 asShotMultipliers(const LibRaw& raw)
{
    const float* mul = raw.imgdata.color.cam_mul;
    if (!(mul[0] > 0 && mul[1] > 0 && mul[2] > 0)) {
        const float* pre = raw.imgdata.color.pre_mul;
        if (pre[0] > 0 && pre[1] > 0 && pre[2] > 0)
            return {pre[0] / pre[1], 1.0, pre[2] / pre[1]};
        return {1, 1, 1};
    }
    return {mul[0] / mul[1], 1.0, mul[2] / mul[1]};
}

// 16-bit camera RGB (white-balanced, demosaiced, upright) to linear sRGB,
// with the exposure gain and the shadow bias.
FloatImage toLinearSrgb(const libraw_processed_image_t& image, const LibRaw& raw, float gain, float bias)
{
    FloatImage out(image.width, image.height);
    float matrix[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            matrix[i][j] = raw.imgdata.color.rgb_cam[i][j];
    const int colors = image.colors;
    parallelRows(image.height, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y) {
            const auto* source =
                reinterpret_cast<const std::uint16_t*>(image.data) + y * image.width * colors;
            float* target = out.row(y);
            for (int x = 0; x < image.width; ++x, source += colors, target += 4) {
                float camera[3];
                for (int c = 0; c < 3; ++c)
                    camera[c] = float(source[colors == 1 ? 0 : c]) / 65535.0f;
                for (int c = 0; c < 3; ++c) {
                    const float linear =
                        matrix[c][0] * camera[0] + matrix[c][1] * camera[1] + matrix[c][2] * camera[2];
                    target[c] = rawmath::shadowBiased(linear * gain, bias);
                }
                target[3] = 1.0f;
            }
        }
    });
    return out;
}

// The sRGB curve, then the boost curve on the encoded values.
void encodeAndBoost(FloatImage& image, float boost)
{
    parallelRows(image.height(), [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last; ++y) {
            float* pixel = image.row(y);
            for (std::int64_t x = 0; x < image.width(); ++x, pixel += 4)
                for (int c = 0; c < 3; ++c)
                    pixel[c] = rawmath::boosted(srgbEncode(pixel[c]), boost);
        }
    });
}

RawCamera cameraOf(const LibRaw& raw)
{
    checkRawSizes(raw);
    RawCamera camera;
    developedSize(raw, camera.width, camera.height);
    camera.properties.pixelWidth = raw.imgdata.sizes.width;
    camera.properties.pixelHeight = raw.imgdata.sizes.height;
    camera.properties.depth = 16;
    camera.properties.colorModel = "RGB";
    camera.properties.orientation = orientationOfFlip(raw.imgdata.sizes.flip);
    camera.cameraFromXyz = cameraMatrix(raw);
    camera.asShotMultipliers = asShotMultipliers(raw);
    return camera;
}

} // namespace

std::optional<RawCamera> inspectRaw(const std::filesystem::path& path)
{
    auto raw = openRaw(path);
    if (!raw)
        return std::nullopt;
    return cameraOf(*raw->raw);
}

std::optional<RawCamera> inspectRawBytes(std::span<const std::uint8_t> bytes)
{
    auto raw = openRawBytes(bytes);
    if (!raw)
        return std::nullopt;
    return cameraOf(*raw);
}

FloatImage developRaw(const std::filesystem::path& path, const RawDevelopSettings& settings)
{
    const auto opened = openRaw(path);
    if (!opened)
        throw RenderError(rawUndecodableMessage);
    LibRaw* raw = opened->raw.get();
    checkRawSizes(*raw);
    std::int64_t width = 0, height = 0;
    developedSize(*raw, width, height);

    auto& params = raw->imgdata.params;
    params.output_color = 0; // camera colours out; the conversion to sRGB is done in float below
    params.output_bps = 16;
    params.gamm[0] = params.gamm[1] = 1.0; // linear
    params.no_auto_bright = 1;
    // White is the level the file states, not one guessed from the picture.
    params.adjust_maximum_thr = 0;
    params.highlight = 0;
    params.half_size = settings.scale <= 0.5 ? 1 : 0;
    if (settings.multipliers) {
        params.use_camera_wb = 0;
        const auto& m = *settings.multipliers;
        params.user_mul[0] = float(m[0]);
        params.user_mul[1] = float(m[1]);
        params.user_mul[2] = float(m[2]);
        params.user_mul[3] = float(m[1]);
    } else {
        params.use_camera_wb = 1;
    }
    // Darkening runs through LibRaw before its highlights clip, down to the
    // quarter it allows; the rest of the exposure is a float gain afterwards,
    // so brightening keeps values above white instead of clipping them.
    float gain = float(std::exp2(settings.exposure));
    if (settings.exposure < 0) {
        params.exp_correc = 1;
        params.exp_shift = std::max(gain, 0.25f);
        params.exp_preser = 0;
        gain /= params.exp_shift;
    }

    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
        throw RenderError(rawNoImageMessage);
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, ProcessedFree> image(raw->dcraw_make_mem_image(&error));
    if (!image || error != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 16 ||
        image->width == 0 || image->height == 0 || (image->colors != 3 && image->colors != 1))
        throw RenderError(rawNoImageMessage);

    // Reduced and sharpened in linear light; the sharpening radius follows
    // the reduction, so a preview shows what the full picture would.
    FloatImage developed = toLinearSrgb(*image, *raw, gain, float(settings.shadowBias));
    const double scale = std::clamp(settings.scale, 0.0, 1.0);
    const std::int64_t targetWidth = std::max<std::int64_t>(1, std::llround(double(width) * scale));
    const std::int64_t targetHeight = std::max<std::int64_t>(1, std::llround(double(height) * scale));
    if (developed.width() != targetWidth || developed.height() != targetHeight)
        developed = areaResized(developed, targetWidth, targetHeight);
    const float sharpenRadius = float(rawSharpenRadius * scale);
    if (settings.sharpness > 0 && sharpenRadius >= 0.25f)
        sharpenLuminance(developed, float(rawSharpenAmount * settings.sharpness), sharpenRadius);
    encodeAndBoost(developed, float(settings.boost));
    return developed;
}

std::optional<FloatImage> rawEmbeddedPreview(const std::filesystem::path& path, std::int64_t minLongSide)
{
    const auto opened = openRaw(path);
    if (!opened || opened->raw->unpack_thumb() != LIBRAW_SUCCESS)
        return std::nullopt;
    LibRaw* raw = opened->raw.get();
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, ProcessedFree> thumb(raw->dcraw_make_mem_thumb(&error));
    if (!thumb || error != LIBRAW_SUCCESS)
        return std::nullopt;
    FloatImage pixels;
    try {
        if (thumb->type == LIBRAW_IMAGE_JPEG) {
            pixels = decodeJpegBytes({thumb->data, thumb->data_size}, minLongSide).pixels;
        } else if (thumb->type == LIBRAW_IMAGE_BITMAP && thumb->bits == 8 && thumb->colors == 3) {
            checkDeclaredSize(thumb->width, thumb->height);
            pixels = FloatImage(thumb->width, thumb->height);
            for (int y = 0; y < thumb->height; ++y)
                for (int x = 0; x < thumb->width; ++x) {
                    const std::uint8_t* source = thumb->data + (std::size_t(y) * thumb->width + x) * 3;
                    float* target = pixels.pixel(x, y);
                    for (int c = 0; c < 3; ++c)
                        target[c] = float(source[c]) / 255.0f;
                    target[3] = 1.0f;
                }
        } else {
            return std::nullopt;
        }
    } catch (const RenderError&) {
        return std::nullopt;
    }
    // Previews are stored as the sensor lies; turn them like the picture.
    return orientedImage(std::move(pixels), orientationOfFlip(raw->imgdata.sizes.flip));
}

} // namespace orvel
