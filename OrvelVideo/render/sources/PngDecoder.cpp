#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include "OrvelCore/support/Errors.h"

#include <algorithm>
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
// this function; everything it fills lives in `out`, `bytes` and `rows`,
// owned by the caller.
//
// The picture goes into the engine's float format once, row by row as
// libpng hands the rows out (an interlaced file is read whole first, as its
// passes need), never as a second full-size copy. With minLongSide, whole
// blocks of `factor` x `factor` pixels are averaged while decoding, so that a
// huge picture asked for small never takes its full size in memory.
Outcome readPng(std::FILE* file, std::int64_t minLongSide, StoredPhoto& out, std::vector<png_byte>& bytes,
                std::vector<png_bytep>& rows)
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
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const float scale = depth == 16 ? 1.0f / 65535.0f : 1.0f / 255.0f;

    const std::int64_t longSide = std::max(width, height);
    const std::int64_t factor = minLongSide > 0 ? std::max<std::int64_t>(1, longSide / minLongSide) : 1;
    const std::int64_t outWidth = (std::int64_t(width) + factor - 1) / factor;
    const std::int64_t outHeight = (std::int64_t(height) + factor - 1) / factor;
    out.pixels = FloatImage(outWidth, outHeight);

    // Adds one decoded row into the output row it falls in.
    auto accumulate = [&](const png_byte* source, png_uint_32 y) {
        float* target = out.pixels.row(std::int64_t(y) / factor);
        for (png_uint_32 x = 0; x < width; ++x) {
            float samples[4] = {0, 0, 0, 1};
            for (int c = 0; c < channels; ++c) {
                const std::size_t at = (std::size_t(x) * channels + c) * (depth == 16 ? 2 : 1);
                const unsigned value =
                    depth == 16 ? (unsigned(source[at]) << 8) | source[at + 1] : source[at];
                samples[c] = float(value) * scale;
            }
            float* pixel = target + (std::int64_t(x) / factor) * 4;
            if (gray) {
                pixel[0] += samples[0];
                pixel[1] += samples[0];
                pixel[2] += samples[0];
                pixel[3] += alpha ? samples[1] : 1.0f;
            } else {
                for (int c = 0; c < 3; ++c)
                    pixel[c] += samples[c];
                pixel[3] += alpha ? samples[3] : 1.0f;
            }
        }
    };
    if (passes == 1) {
        bytes.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, bytes.data(), nullptr);
            accumulate(bytes.data(), y);
        }
    } else {
        bytes.resize(rowBytes * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = bytes.data() + rowBytes * y;
        png_read_image(png, rows.data());
        for (png_uint_32 y = 0; y < height; ++y)
            accumulate(rows[y], y);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    if (factor > 1) {
        // Blocks at the right and bottom edges may cover fewer pixels.
        for (std::int64_t y = 0; y < outHeight; ++y) {
            const std::int64_t blockRows = std::min(factor, std::int64_t(height) - y * factor);
            float* pixel = out.pixels.row(y);
            for (std::int64_t x = 0; x < outWidth; ++x, pixel += 4) {
                const std::int64_t blockColumns = std::min(factor, std::int64_t(width) - x * factor);
                const float weight = 1.0f / float(blockRows * blockColumns);
                for (int c = 0; c < 4; ++c)
                    pixel[c] *= weight;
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

StoredPhoto decodePng(const std::filesystem::path& path, std::int64_t minLongSide)
{
    StdioFile file = openPhotoFile(path);
    StoredPhoto out;
    std::vector<png_byte> bytes;
    std::vector<png_bytep> rows;
    if (readPng(file.get(), minLongSide, out, bytes, rows) != Outcome::decoded)
        throw RenderError(cannotOpenPhotographMessage);
    return out;
}

} // namespace orvel
