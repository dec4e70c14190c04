/*
 * Reads and writes PNG images held in memory through libpng, whose input, output and error hooks
 * are pointed at plain C++ objects. A session object owns the libpng structs and the error text,
 * and guarded() runs the libpng steps so that a failure comes back as false and is then thrown as
 * PngError. Reading first takes the header, then sets up conversions to RGBA, and only then
 * allocates and fills the pixels.
 */
#include "OrvelCore/support/Png.h"

#include <png.h>

#include <cstring>

namespace orvel {
namespace {

struct MemoryReader {
    std::string_view bytes;
    std::size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // The offset never passes the size, so the subtraction cannot wrap, while offset + count could
    // for a huge count. png_error does not return, so the copy below runs only when enough bytes
    // remain.
    if (reader->bytes.size() - reader->offset < count)
        png_error(png, "the file ends early");
    std::memcpy(out, reader->bytes.data() + reader->offset, count);
    reader->offset += count;
}

void writeToString(png_structp png, png_bytep data, png_size_t count)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), count);
}

// A string needs no flushing, but a null hook would make libpng fall back to its own, which treats
// the io pointer as a C FILE.
void flushNothing(png_structp) {}

// libpng reports errors through a longjmp; the message is kept here and turned
// into an exception once control is back in C++ code.
void keepError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    // A libpng error hook must not return. The jump lands in the setjmp of the guarded() call that
    // is running.
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

struct ReadSession {
    explicit ReadSession(std::string_view bytes) : reader{bytes}
    {
        // The check leaves the reader's offset at 0, because png_read_info expects to read the
        // signature itself.
        if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
            throw PngError("not a PNG file");
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, keepError, ignoreWarning);
        if (png)
            info = png_create_info_struct(png);
        // A constructor that throws gets no destructor call, so whatever was created is freed here
        // by hand.
        if (!png || !info) {
            png_destroy_read_struct(&png, nullptr, nullptr);
            throw PngError("out of memory");
        }
        png_set_read_fn(png, &reader, readFromMemory);
    }
    ~ReadSession() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    // libpng keeps the addresses of reader and message, and the destructor frees the structs, so a
    // copy would point into the other session and free them twice.
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

    MemoryReader reader;
    std::string message;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

PngInfo headerOf(png_structp png, png_infop info)
{
    PngInfo header;
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    header.bitDepth = png_get_bit_depth(png, info);
    int colorType = png_get_color_type(png, info);
    // A tRNS chunk gives an image without an alpha channel its transparency, so it counts as one
    // more channel: grey becomes 2, RGB or palette 4.
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        header.channels = transparency ? 2 : 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        header.channels = 2;
        break;
    case PNG_COLOR_TYPE_RGB:
        header.channels = transparency ? 4 : 3;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        header.channels = transparency ? 4 : 3;
        break;
    default:
        header.channels = 4;
        break;
    }
    return header;
}

// Runs libpng calls with its error jump set. libpng leaves `step` by a longjmp
// on error, so `step` must hold no objects with destructors; everything it
// touches lives in the caller. This function has no such locals either.
template <typename Step> bool guarded(png_structp png, Step&& step)
{
    // setjmp answers 0 when first called and non-zero when keepError jumps back. The target is
    // valid only until this function returns, so calls that read or write image data belong inside
    // a step.
    if (setjmp(png_jmpbuf(png)))
        return false;
    step();
    return true;
}

} // namespace

PngInfo readPngInfo(std::string_view bytes)
{
    ReadSession session(bytes);
    if (!guarded(session.png, [&] { png_read_info(session.png, session.info); }))
        throw PngError(session.message);
    return headerOf(session.png, session.info);
}

Rgba8Image decodePngRgba8(std::string_view bytes, std::uint32_t maxSide)
{
    ReadSession session(bytes);
    png_structp png = session.png;
    png_infop info = session.info;
    std::size_t rowBytes = 0;
    bool prepared = guarded(png, [&] {
        // The limits must be set before the header is read, so that an oversized image fails there
        // and no pixel memory is requested for it.
        png_set_user_limits(png, maxSide, maxSide);
        png_read_info(png, info);
        // This is the colour type as stored in the file; the conversions requested below do not
        // show in info until png_read_update_info.
        int colorType = png_get_color_type(png, info);
        png_set_expand(png); // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
        png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        // The filler goes only to rows that still lack alpha, so alpha that came from the file or
        // from a tRNS chunk is kept.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        // Applies the requested conversions to info, so that the row size read next is that of the
        // output rows.
        png_read_update_info(png, info);
        rowBytes = png_get_rowbytes(png, info);
    });
    if (!prepared)
        throw PngError(session.message);
    Rgba8Image image;
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    // The row pointers below step by rowBytes through a buffer sized for four bytes per pixel, so
    // the two must agree: a width of 100 needs 400.
    if (rowBytes != std::size_t(image.width) * 4)
        throw PngError("unexpected sample layout");
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    // Both vectors are built outside the guarded step, since a longjmp out of it would skip their
    // destructors.
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = image.pixels.data() + std::size_t(y) * rowBytes;
    if (!guarded(png, [&] {
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }))
        throw PngError(session.message);
    return image;
}

std::string encodePng8(std::uint32_t width, std::uint32_t height, int channels, const std::uint8_t* samples,
                       int compressionLevel)
{
    // Indexed by channels - 1, so 3 channels pick RGB; the range check below must come before the
    // lookup.
    static constexpr int colorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                         PNG_COLOR_TYPE_RGB_ALPHA};
    if (channels < 1 || channels > 4 || width == 0 || height == 0)
        throw PngError("cannot encode an image of that shape");
    struct WriteSession {
        WriteSession()
        {
            png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, keepError, ignoreWarning);
            if (png)
                info = png_create_info_struct(png);
            if (!png || !info) {
                png_destroy_write_struct(&png, nullptr);
                throw PngError("out of memory");
            }
        }
        ~WriteSession() { png_destroy_write_struct(&png, info ? &info : nullptr); }
        std::string out;
        std::string message;
        png_structp png = nullptr;
        png_infop info = nullptr;
    } session;
    std::vector<png_bytep> rows(height);
    // libpng wants non-const row pointers but does not change the samples when writing. Rows are
    // packed: with width 5 and 3 channels, row 2 starts at byte 30.
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(samples + std::size_t(y) * width * channels);
    png_structp png = session.png;
    png_infop info = session.info;
    if (!guarded(png, [&] {
            png_set_write_fn(png, &session.out, writeToString, flushNothing);
            png_set_compression_level(png, compressionLevel);
            png_set_IHDR(png, info, width, height, 8, colorTypes[channels - 1], PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            png_write_image(png, rows.data());
            png_write_end(png, nullptr);
        }))
        throw PngError(session.message);
    // The string is a member of a local object, so without the move it would be copied.
    return std::move(session.out);
}

} // namespace orvel
