#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include "OrvelCore/support/Errors.h"

#include <cstdio>
#include <memory>

#include <png.h>

namespace orvel {
namespace {

// Errors jump back to readPng without printing; warnings are dropped.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
void ignore(png_structp, png_const_charp) {}

enum class Outcome { decoded, refused };

// As with libjpeg, libpng reports errors by jumping back to the setjmp in
// this function; everything it fills lives in `out` and `bytes`, owned by
// the caller.
Outcome readPng(std::FILE* file, StoredPhoto& out, std::vector<png_byte>& bytes, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
    if (!png)
        return Outcome::refused;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Outcome::refused;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Outcome::refused;
    }
    png_init_io(png, file);
    // libpng refuses larger headers itself; the pixel-count ceiling follows.
    png_set_user_limits(png, maxSourceSide, maxSourceSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::int64_t(width) * height > maxSourcePixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Outcome::refused;
    }

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) && profile)
        out.iccProfile.assign(profile, profile + profileSize);

    // Palette and low-depth grey become 8-bit, transparency becomes alpha;
    // 16-bit samples stay 16-bit.
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    bytes.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = bytes.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const float scale = depth == 16 ? 1.0f / 65535.0f : 1.0f / 255.0f;
    out.pixels = FloatImage(width, height);
    for (png_uint_32 y = 0; y < height; ++y) {
        const png_byte* source = rows[y];
        float* target = out.pixels.row(y);
        for (png_uint_32 x = 0; x < width; ++x, target += 4) {
            float samples[4] = {0, 0, 0, 1};
            for (int c = 0; c < channels; ++c) {
                const std::size_t at = (std::size_t(x) * channels + c) * (depth == 16 ? 2 : 1);
                const unsigned value =
                    depth == 16 ? (unsigned(source[at]) << 8) | source[at + 1] : source[at];
                samples[c] = float(value) * scale;
            }
            if (gray) {
                target[0] = target[1] = target[2] = samples[0];
                target[3] = alpha ? samples[1] : 1.0f;
            } else {
                std::copy(samples, samples + 3, target);
                target[3] = alpha ? samples[3] : 1.0f;
            }
        }
    }
    out.gray = gray;
    out.properties.pixelWidth = width;
    out.properties.pixelHeight = height;
    out.properties.depth = depth;
    out.properties.hasAlpha = alpha;
    out.properties.colorModel = gray ? "Gray" : "RGB";
    return Outcome::decoded;
}

} // namespace

StoredPhoto decodePng(const std::filesystem::path& path)
{
    StdioFile file = openPhotoFile(path);
    StoredPhoto out;
    std::vector<png_byte> bytes;
    std::vector<png_bytep> rows;
    if (readPng(file.get(), out, bytes, rows) != Outcome::decoded)
        throw RenderError(cannotOpenPhotographMessage);
    return out;
}

} // namespace orvel
