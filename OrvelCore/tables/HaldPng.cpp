// Hald PNG tables: the stored samples of a square image, read without any
// gamma or colour-profile conversion.

#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/tables/FilmLUT.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <png.h>
#include <vector>

namespace orvel {
namespace {

// Serves for images that cannot be decoded as well as for those that are not square.
const char* const squareMessage = "Hald LUT должен быть квадратным PNG-изображением.";
const char* const layoutMessage =
    "Нужен RGB Hald PNG 8/16 бит: ширина — куб целого L, размер LUT L² не больше 128.";

// A read position over borrowed bytes. offset never passes size, which the subtraction in
// readFromMemory depends on.
struct MemorySource {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // Compares with the bytes left rather than adding length to offset, so the sum cannot
    // overflow. With size 100 and offset 90, a request for 16 fails because only 10 remain.
    // png_error does not return: it ends in onError, which jumps to the latest setjmp.
    if (source->size - source->offset < length)
        png_error(png, "truncated image");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// libpng reports errors by long jump. The functions that can jump hold only
// trivially destructible locals, so no C++ destructor is ever skipped.
[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
// Warnings are dropped and decoding goes on; without a handler libpng would print them to stderr.
void onWarning(png_structp, png_const_charp) {}

// Filled in two ways, by peekHeader from the raw bytes and by readHeader through libpng; decode()
// requires both to agree.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
};

bool readHeader(png_structp png, png_infop info, Header& header)
{
    // Each function that calls into the decoder sets its own jump target, because a jump into a
    // function that has already returned is undefined behaviour.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_get_IHDR(png, info, &header.width, &header.height, &header.bitDepth, &header.colorType, nullptr,
                 nullptr, nullptr);
    return true;
}

// Palette images become 8-bit RGB (with alpha when they carry transparency);
// no other transformation is asked for. Gives the bytes and samples per row.
bool prepareRows(png_structp png, png_infop info, int colorType, png_size_t& rowBytes, int& channels)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    png_set_interlace_handling(png);
    // Must follow the transformation requests, so that the row size and channel count describe the
    // converted rows. A palette image 512 pixels wide has one channel before this call and,
    // without transparency, three after it: 1536 bytes a row.
    png_read_update_info(png, info);
    rowBytes = png_get_rowbytes(png, info);
    channels = png_get_channels(png, info);
    return true;
}

// rows must hold one pointer for each image row, each with room for the rowBytes that prepareRows
// reported.
bool readPixels(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

// Once constructed, owns the decoder and its info struct and destroys them together, also when
// decode() throws. Copying is deleted because two owners would destroy the same pair.
class PngReadStruct {
public:
    PngReadStruct()
    {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (png_)
            info_ = png_create_info_struct(png_);
        if (!png_ || !info_)
            throw FilmLUTError::invalid(squareMessage);
    }
    ~PngReadStruct() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReadStruct(const PngReadStruct&) = delete;
    PngReadStruct& operator=(const PngReadStruct&) = delete;
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

class File {
public:
    explicit File(const std::filesystem::path& path)
    {
        RegularFile file = openRegularFile(path);
        // The size is tested before any content is read.
        if (static_cast<std::uint64_t>(file.size()) > FilmLUT::maxHaldPngFileBytes)
            throw unreadableFileError(path, fileTooLargeReason(FilmLUT::maxHaldPngFileBytes));
        file_.reset(::fdopen(file.descriptor(), "rb"));
        if (!file_)
            throw unreadableFileError(path, std::strerror(errno));
        // After a successful fdopen, closing the stream closes the descriptor too, so file has to
        // give it up. If fdopen fails, this line is not reached and the descriptor stays with
        // file.
        file.release();
    }
    std::FILE* get() const { return file_.get(); }

private:
    StdioFile file_;
};

constexpr std::size_t headerBytes = 8 + 8 + 13; // signature, chunk length and type, image header

// The image header as it stands at the start of every PNG file, read before
// libpng sees the data so that a wrong size is refused without decoding.
std::optional<Header> peekHeader(const unsigned char* bytes, std::size_t size)
{
    static constexpr unsigned char start[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (size < headerBytes || std::memcmp(bytes, start, sizeof start) != 0)
        return std::nullopt;
    // PNG stores integers with the high byte first: 00 00 02 00 gives 512. Each byte is widened to
    // unsigned before the shift, since shifting a promoted int by 24 could reach its sign bit.
    const auto word = [&](std::size_t at) {
        return png_uint_32(bytes[at]) << 24 | png_uint_32(bytes[at + 1]) << 16 |
               png_uint_32(bytes[at + 2]) << 8 | png_uint_32(bytes[at + 3]);
    };
    return Header{word(16), word(20), bytes[24], bytes[25]};
}

// The level L of a header fit for a table.
std::int64_t checkLayout(const std::optional<Header>& header)
{
    if (!header || header->width != header->height)
        throw FilmLUTError::invalid(squareMessage);
    const double width = header->width;
    // The floating-point root may fall just beside a whole number, so it is rounded and then
    // proved by the exact cube below. Width 512 gives l = 8 and n = 64; width 500 also rounds to
    // 8, but 8³ is not 500 and it is refused.
    const auto l = static_cast<std::int64_t>(std::llround(std::pow(width, 0.3333333333333333)));
    const std::int64_t n = l * l;
    const int type = header->colorType;
    const bool rgb =
        type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_PALETTE;
    // Palette images pass at any bit depth because prepareRows expands them to 8-bit samples.
    const bool depthOk = type == PNG_COLOR_TYPE_PALETTE || header->bitDepth == 8 || header->bitDepth == 16;
    // Level 1 would give a table of a single point. Level 11 gives n = 121 and is the last to fit;
    // level 12 would need 144.
    if (l <= 1 || l * l * l != static_cast<std::int64_t>(header->width) || n > FilmLUT::maximumSize || !rgb ||
        !depthOk)
        throw FilmLUTError::invalid(layoutMessage);
    return l;
}

// Decodes from a reader connected to its source, once peekHeader and
// checkLayout have passed the header.
FilmLUT decode(PngReadStruct& reader, const Header& expected, std::int64_t l, std::string title)
{
    png_structp png = reader.png();
    png_infop info = reader.info();
    png_set_user_limits(png, expected.width, expected.height);
    Header header;
    // The level was computed from the peeked header, so libpng has to see the very same one before
    // buffers are sized and indexed by it.
    if (!readHeader(png, info, header) || header.width != expected.width ||
        header.height != expected.height || header.bitDepth != expected.bitDepth ||
        header.colorType != expected.colorType)
        throw FilmLUTError::invalid(squareMessage);
    const std::int64_t n = l * l;

    png_size_t rowBytes = 0;
    int channels = 0;
    // sampleAt reads channels 0 to 2, so fewer than three would take samples from the neighbouring
    // pixel.
    if (!prepareRows(png, info, header.colorType, rowBytes, channels) || channels < 3)
        throw FilmLUTError::invalid(squareMessage);
    const int bitDepth = header.colorType == PNG_COLOR_TYPE_PALETTE ? 8 : header.bitDepth;
    const std::size_t bytesPerSample = bitDepth == 16 ? 2 : 1;
    const std::size_t w = header.width;
    if (rowBytes < w * static_cast<std::size_t>(channels) * bytesPerSample)
        throw FilmLUTError::invalid(squareMessage);

    // The image is square, so w is also the number of rows. The row pointers refer into pixels,
    // which must not be resized while they are in use. Both vectors live here, outside the
    // functions that can be left by a jump. At level 11 with 16-bit RGBA a row takes 1331 · 8 =
    // 10648 bytes, about 14 MB in all.
    std::vector<png_byte> pixels(rowBytes * w);
    std::vector<png_bytep> rows(w);
    for (std::size_t y = 0; y < w; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    if (!readPixels(png, rows.data()))
        throw FilmLUTError::invalid(squareMessage);

    const float maximum = bitDepth == 16 ? 65535.0f : 255.0f;
    const auto sampleAt = [&](std::size_t x, std::size_t y, int c) -> float {
        const png_byte* p =
            rows[y] + (x * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * bytesPerSample;
        // 16-bit samples also come high byte first: bytes 80 00 (hexadecimal) give 32768, or about
        // 0.5 after the division.
        const unsigned value = bytesPerSample == 2 ? (unsigned(p[0]) << 8 | p[1]) : p[0];
        return static_cast<float>(value) / maximum;
    };
    FilmLUT::Entries entries;
    entries.reserve(static_cast<std::size_t>(n * n * n));
    // Red runs fastest, then green, then blue, so push_back yields the index order that FilmLUT
    // expects.
    for (std::int64_t b = 0; b < n; ++b)
        for (std::int64_t g = 0; g < n; ++g)
            for (std::int64_t r = 0; r < n; ++r) {
                // Each blue step is a tile of n × n pixels, with l tiles to a row. For l = 8 and n
                // = 64, the entry r = 3, g = 5, b = 10 lies in tile column 2 and tile row 1, at x
                // = 64 · 2 + 3 = 131 and y = 64 · 1 + 5 = 69.
                const auto x = static_cast<std::size_t>(n * (b % l) + r);
                const auto y = static_cast<std::size_t>(n * (b / l) + g);
                // Alpha is set to 1 whatever the image holds.
                entries.push_back({sampleAt(x, y, 0), sampleAt(x, y, 1), sampleAt(x, y, 2), 1.0f});
            }
    return FilmLUT(std::move(title), n, {0, 0, 0}, {1, 1, 1}, std::move(entries), false);
}

} // namespace

FilmLUT FilmLUT::decodeHaldPNG(std::string_view bytes, std::string title)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto header = peekHeader(data, bytes.size());
    // Throws on an empty header, which is what allows *header to be dereferenced further down.
    const std::int64_t level = checkLayout(header);
    PngReadStruct reader;
    // libpng keeps the address of source, so it has to stay alive until decode() returns.
    MemorySource source{data, bytes.size(), 0};
    png_set_read_fn(reader.png(), &source, readFromMemory);
    return decode(reader, *header, level, std::move(title));
}

FilmLUT FilmLUT::loadHaldPNG(const std::filesystem::path& path)
{
    File file(path);
    unsigned char start[headerBytes];
    // A file shorter than the header gives a small count, which peekHeader rejects; ferror tells a
    // failed read from a short file.
    const std::size_t got = std::fread(start, 1, sizeof start, file.get());
    if (std::ferror(file.get()))
        throw unreadableFileError(path, std::strerror(errno));
    const auto header = peekHeader(start, got);
    const std::int64_t level = checkLayout(header);
    // libpng expects to read the signature itself, so the stream goes back to its start after the
    // peek.
    std::rewind(file.get());
    PngReadStruct reader;
    png_init_io(reader.png(), file.get());
    FilmLUT lut = decode(reader, *header, level, path.stem().string());
    if (std::ferror(file.get()))
        throw unreadableFileError(path, "a read error occurred.");
    return lut;
}

} // namespace orvel
