/*
 * Encodes test images to PNG in memory, with libpng for complete images and by hand for the
 * header-only one. pngBytes() drives libpng through callbacks that append to a string and turn
 * errors into exceptions, and asks the spec for its samples pixel by pixel. pngHeaderOnly()
 * assembles its chunks itself, which lets it declare dimensions without supplying any image data.
 */
#include "tests/support/PngFixture.h"

#include <png.h>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace orvel::test {
namespace {

// The io pointer is the output string that pngBytes() registers with png_set_write_fn.
void appendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// libpng requires that an error handler does not return; throwing takes the place of its usual
// longjmp.
[[noreturn]] void throwOnError(png_structp, png_const_charp message)
{
    throw std::runtime_error(message);
}

// Samples stored per pixel. A palette image stores just the index, so it counts as one channel
// although its colours have three.
int channelsOf(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

void appendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length field counts the data alone, while the checksum covers type and data but not the
// length. An empty chunk such as IEND still takes 12 bytes.
void appendChunk(std::string& out, const char* type, const std::string& data)
{
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                          static_cast<uInt>(body.size()))));
}

} // namespace

std::string pngBytes(const PngSpec& spec)
{
    std::string out;
    // The write struct is created and destroyed here; errors throw through
    // libpng, which test fixtures can afford.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, throwOnError, nullptr);
    png_infop info = png_create_info_struct(png);
    try {
        png_set_write_fn(png, &out, appendToString, flushNothing);
        png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
            std::vector<png_color> palette(256);
            // Each index gets a distinct colour: index 100 becomes (100, 155, 50).
            for (int i = 0; i < 256; ++i)
                palette[i] = {png_byte(i), png_byte(255 - i), png_byte(i / 2)};
            png_set_PLTE(png, info, palette.data(), 256);
        }
        if (spec.gamma != 0) {
            png_set_gAMA(png, info, spec.gamma);
            // The white point is D65 and the primaries are those of sRGB.
            png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
        }
        png_write_info(png, info);
        const int channels = channelsOf(spec.colorType);
        const std::size_t bytesPerSample = spec.bitDepth == 16 ? 2 : 1;
        std::vector<png_byte> row(spec.width * static_cast<std::size_t>(channels) * bytesPerSample);
        for (std::uint32_t y = 0; y < spec.height; ++y) {
            for (std::uint32_t x = 0; x < spec.width; ++x) {
                // Without a pixel function all samples are zero.
                const auto samples = spec.pixel ? spec.pixel(x, y) : std::array<std::uint16_t, 4>{};
                for (int c = 0; c < channels; ++c) {
                    png_byte* p = row.data() + (x * static_cast<std::size_t>(channels) + c) * bytesPerSample;
                    if (bytesPerSample == 2) {
                        // PNG stores 16-bit samples with the high byte first: 0x1234 is written as
                        // 0x12, 0x34.
                        p[0] = static_cast<png_byte>(samples[c] >> 8);
                        p[1] = static_cast<png_byte>(samples[c] & 0xFF);
                    } else {
                        p[0] = static_cast<png_byte>(samples[c]);
                    }
                }
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType)
{
    std::string out = "\x89PNG\r\n\x1A\n";
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The three zeros are the compression, filter and interlace methods, which bring the header to
    // its required 13 bytes.
    header += {static_cast<char>(bitDepth), static_cast<char>(colorType), 0, 0, 0};
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IEND", "");
    return out;
}

std::array<std::uint16_t, 4> haldIndexPixel(std::uint32_t level, std::uint32_t x, std::uint32_t y,
                                            std::uint16_t step)
{
    const std::uint32_t n = level * level;
    // Blue picks one of the n × n tiles, counted along rows of level tiles; red and green are the
    // position within it. At level 2 n is 4, so pixel (5, 6) has red 1, green 2 and blue (6 / 4) ×
    // 2 + 5 / 4 = 3. With step 10 it stores 10, 20, 30.
    const std::uint32_t b = (y / n) * level + x / n;
    return {static_cast<std::uint16_t>((x % n) * step), static_cast<std::uint16_t>((y % n) * step),
            static_cast<std::uint16_t>(b * step), 0xFFFF};
}

} // namespace orvel::test
