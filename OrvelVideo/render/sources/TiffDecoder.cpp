#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include "OrvelCore/support/Errors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

#include <tiffio.h>

namespace orvel {
namespace {

int ignore(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

[[noreturn]] void refuse()
{
    throw RenderError(cannotOpenPhotographMessage);
}

TiffHandle openTiff(const std::filesystem::path& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        refuse();
    TIFFOpenOptionsSetErrorHandlerExtR(options, ignore, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignore, nullptr);
    // No single allocation of libtiff's own (strip buffers, tag arrays) may
    // exceed what the largest acceptable picture needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxSourcePixels * 16);
    int fd = -1;
    try {
        RegularFile file = openRegularFile(path);
        if (static_cast<std::uint64_t>(file.size()) <= maxPhotoFileBytes)
            fd = file.release();
    } catch (const FileReadError&) {
    }
    if (fd < 0) {
        TIFFOpenOptionsFree(options);
        refuse();
    }
    // Once open, the handle owns the descriptor and TIFFClose closes it.
    TiffHandle tiff(TIFFFdOpenExt(fd, path.c_str(), "r", options));
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        ::close(fd);
        refuse();
    }
    return tiff;
}

// How the stored samples of a direct picture map to the engine's pixels.
struct SampleLayout {
    int samples = 1;        // per pixel, as stored
    int bytesPerSample = 1; // 1, 2 or 4
    bool floating = false;
    bool gray = false;
    bool inverted = false; // min-is-white
    bool alpha = false;    // the sample after the colours is alpha
};

// Decodes the strips or tiles of the picture straight into `pixels`, in the
// engine's float format: one pass, no full-size copy of the stored samples
// (planar files fill one channel a plane). The picture's memory is taken
// once the first block has decoded, so a header claiming a huge picture over
// a few bytes is refused without it.
void readDirect(TIFF* tiff, std::uint32_t width, std::uint32_t height, const SampleLayout& layout,
                FloatImage& pixels)
{
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    const bool separate = planar == PLANARCONFIG_SEPARATE && layout.samples > 1;
    const int bytesPerSample = layout.bytesPerSample;
    const std::size_t pixelBytes = std::size_t(layout.samples) * bytesPerSample;
    const int colors = layout.gray ? 1 : 3;

    auto decode = [&](const std::uint8_t* at) {
        if (layout.floating) {
            float value;
            std::memcpy(&value, at, 4);
            return value;
        }
        if (bytesPerSample == 2) {
            std::uint16_t v;
            std::memcpy(&v, at, 2);
            return float(v) / 65535.0f;
        }
        return float(*at) / 255.0f;
    };
    // Sample `s` of a stored pixel into the engine's pixel.
    auto store = [&](float* pixel, int s, float value) {
        if (s < colors) {
            const float v = layout.inverted ? 1.0f - value : value;
            if (layout.gray)
                pixel[0] = pixel[1] = pixel[2] = v;
            else
                pixel[s] = v;
            if (!layout.alpha && s == 0)
                pixel[3] = 1.0f;
        } else if (s == colors && layout.alpha) {
            pixel[3] = value;
        }
    };

    // Places a decoded block (a strip or a tile) of blockWidth x blockRows
    // whose top-left pixel is (x0, y0) and which holds the samples of `plane`
    // (or all samples when the file is not planar).
    auto place = [&](const std::uint8_t* block, std::uint32_t x0, std::uint32_t y0, std::uint32_t blockWidth,
                     std::uint32_t blockRows, int plane) {
        if (pixels.empty())
            pixels = FloatImage(width, height);
        const std::size_t blockPixelBytes = separate ? bytesPerSample : pixelBytes;
        for (std::uint32_t row = 0; row < blockRows && y0 + row < height; ++row) {
            const std::uint32_t columns = std::min(blockWidth, width - x0);
            const std::uint8_t* source = block + std::size_t(row) * blockWidth * blockPixelBytes;
            float* target = pixels.pixel(x0, y0 + row);
            for (std::uint32_t x = 0; x < columns; ++x, target += 4, source += blockPixelBytes) {
                if (separate) {
                    store(target, plane, decode(source));
                    continue;
                }
                for (int s = 0; s < layout.samples; ++s)
                    store(target, s, decode(source + s * bytesPerSample));
            }
        }
    };

    // A block's size follows from tags the file chooses (samples per pixel,
    // rows per strip, tile size), not from the pixel limit: none may need
    // more memory than the largest acceptable picture takes as float RGBA.
    const tmsize_t maxBlockBytes = tmsize_t(maxSourcePixels * 16);
    const int planes = separate ? layout.samples : 1;
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileSize = TIFFTileSize(tiff);
        if (tileWidth == 0 || tileHeight == 0 || tileSize <= 0 || tileSize > maxBlockBytes)
            refuse();
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < height; y += tileHeight)
                for (std::uint32_t x = 0; x < width; x += tileWidth) {
                    const ttile_t index = TIFFComputeTile(tiff, x, y, 0, std::uint16_t(plane));
                    if (TIFFReadEncodedTile(tiff, index, tile.data(), tileSize) < 0)
                        refuse();
                    place(tile.data(), x, y, tileWidth, tileHeight, plane);
                }
    } else {
        std::uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
        const tmsize_t stripSize = TIFFStripSize(tiff);
        if (stripSize <= 0 || stripSize > maxBlockBytes)
            refuse();
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(stripSize));
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < height; y += rowsPerStrip) {
                const tstrip_t index = TIFFComputeStrip(tiff, y, std::uint16_t(plane));
                const std::uint32_t rows = std::min(rowsPerStrip, height - y);
                const tmsize_t wanted = tmsize_t(rows) * width * (separate ? bytesPerSample : pixelBytes);
                if (wanted > stripSize || TIFFReadEncodedStrip(tiff, index, strip.data(), wanted) < wanted)
                    refuse();
                place(strip.data(), 0, y, width, rows, plane);
            }
    }
}

// Pictures whose layout the direct path does not handle (palette, 1 to 4 or
// 12 bits, subsampled YCbCr without JPEG, LogLuv, ...) go through libtiff's
// own 8-bit RGBA conversion.
void readThroughRgba(TIFF* tiff, std::uint32_t width, std::uint32_t height, StoredPhoto& out)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        refuse();
    // The raster must come out as stored; the orientation is applied later,
    // with the other formats'.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        refuse();
    out.pixels = FloatImage(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        float* target = out.pixels.row(y);
        for (std::uint32_t x = 0; x < width; ++x, target += 4) {
            const std::uint32_t pixel = raster[std::size_t(y) * width + x];
            target[0] = float(TIFFGetR(pixel)) / 255.0f;
            target[1] = float(TIFFGetG(pixel)) / 255.0f;
            target[2] = float(TIFFGetB(pixel)) / 255.0f;
            target[3] = float(TIFFGetA(pixel)) / 255.0f;
        }
    }
    out.properties.depth = 8;
}

} // namespace

StoredPhoto decodeTiff(const std::filesystem::path& path)
{
    TiffHandle handle = openTiff(path);
    TIFF* tiff = handle.get();
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK,
                  compression = COMPRESSION_NONE;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        refuse();
    checkDeclaredSize(width, height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_CIELAB ||
        photometric == PHOTOMETRIC_ICCLAB || photometric == PHOTOMETRIC_ITULAB)
        throw UnsupportedPhotoError();
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
        // Let the JPEG codec hand out RGB.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }

    StoredPhoto out;
    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0)
        out.iccProfile.assign(static_cast<std::uint8_t*>(icc), static_cast<std::uint8_t*>(icc) + iccSize);

    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const int colors = gray ? 1 : 3;
    const bool alpha = extraCount > 0 && samples > colors;
    const bool integer =
        (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID) && (bits == 8 || bits == 16);
    const bool floating = format == SAMPLEFORMAT_IEEEFP && bits == 32;
    const bool direct =
        (gray || photometric == PHOTOMETRIC_RGB) && samples >= colors && (integer || floating);

    out.gray = gray;
    out.properties.pixelWidth = width;
    out.properties.pixelHeight = height;
    out.properties.colorModel = gray ? "Gray" : "RGB";
    if (!direct) {
        out.gray = false;
        out.properties.colorModel = "RGB";
        readThroughRgba(tiff, width, height, out);
        out.properties.hasAlpha = alpha;
        return out;
    }

    const SampleLayout layout{samples, bits / 8, floating, gray, photometric == PHOTOMETRIC_MINISWHITE,
                              alpha};
    readDirect(tiff, width, height, layout, out.pixels);
    out.properties.depth = bits;
    out.properties.isFloat = floating;
    out.properties.hasAlpha = alpha;
    return out;
}

} // namespace orvel
