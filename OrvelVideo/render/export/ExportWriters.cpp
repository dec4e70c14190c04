/*
 * Encodes a prepared raster as JPEG, PNG or TIFF. writeJpeg and writePng write to a stream the
 * caller has opened and embed the metadata blocks along with the pixels. TIFF takes two passes
 * over a path: writeTiff stores pixels and profile, compressing strips in parallel, and
 * addTiffMetadata then reopens the finished file through Exiv2, so it has to come second. Library
 * messages are silenced and library failures come back as false, which can leave a partly written
 * file behind.
 */
#include "OrvelVideo/render/export/ExportWriters.h"

#include "OrvelCore/support/ParallelRows.h"
#include "OrvelVideo/render/sources/JpegErrors.h"
#include "OrvelVideo/render/sources/MetadataReader.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace orvel {
namespace {

// ---- JPEG

void jpegQuiet(j_common_ptr, int) {}

// The signature and its payload must share one marker segment, since readers identify the segment
// by its first bytes.
std::vector<JOCTET> withHeader(const char* header, std::size_t headerBytes, const std::uint8_t* data,
                               std::size_t size)
{
    std::vector<JOCTET> out(header, header + headerBytes);
    out.insert(out.end(), data, data + size);
    return out;
}

// Everything libjpeg may jump out of is owned by the caller or lives in
// `info`, so the jump leaves nothing indeterminate.
bool encodeJpeg(std::FILE* file, const ExportRaster& raster, int quality, const std::vector<JOCTET>& exif,
                const std::vector<JOCTET>& xmp, const std::vector<JOCTET>& iptc, const ExportBlocks& blocks)
{
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    // The default handler ends the process; this one jumps back to the setjmp below, which must
    // therefore be set before the first libjpeg call that can fail.
    errors.manager.error_exit = jumpOnJpegError;
    errors.manager.emit_message = jpegQuiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(raster.width);
    info.image_height = JDIMENSION(raster.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Derives the file's colour space and sampling from in_color_space, so it comes after that is
    // set. It also resets the quality tables, the sampling and the JFIF flag, so changes to those
    // must follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Exif wants its segment straight after the start of image, in place
    // of a JFIF header.
    info.write_JFIF_header = FALSE;
    // The defaults store colour at half resolution in both directions; factors of 1 for all
    // components turn that off. Quality 89 and below keeps the default.
    if (quality >= 90) {
        // Full chroma resolution at high quality: halving colour resolution
        // costs more fidelity than the small size gain is worth there.
        for (int c = 0; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    // Markers can be written only between jpeg_start_compress and the first scanline, and they
    // appear in the file in the order of these calls.
    if (!exif.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    if (!xmp.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, xmp.data(), unsigned(xmp.size()));
    // This call splits a large profile over several markers, which is why writeJpeg checks no size
    // for it.
    if (!blocks.icc.empty())
        jpeg_write_icc_profile(&info, blocks.icc.data(), unsigned(blocks.icc.size()));
    if (!iptc.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 13, iptc.data(), unsigned(iptc.size()));
    while (info.next_scanline < info.image_height) {
        // libjpeg only reads the row; its interface merely lacks the const. The samples are taken
        // as 8-bit, which matches the depth prepareExportRaster gives for JPEG. The library
        // advances next_scanline itself.
        auto* row = static_cast<JSAMPLE*>(const_cast<void*>(raster.row(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// ---- PNG

[[noreturn]] void pngFail(png_structp png, png_const_charp)
{
    // libpng does not allow an error handler to return, so this jumps to the setjmp in encodePng.
    png_longjmp(png, 1);
}
void pngQuiet(png_structp, png_const_charp) {}

bool encodePng(std::FILE* file, const ExportRaster& raster, const ExportBlocks& blocks)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!png)
        return false;
    // Both creation calls report failure by returning null, so they can run before the jump target
    // exists.
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // `png` and `info` are set before this point and not changed until they are destroyed, so both
    // still hold their values after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(raster.width), png_uint_32(raster.height), raster.depth,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!blocks.icc.empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, blocks.icc.data(),
                     png_uint_32(blocks.icc.size()));
    // The chunk takes the bare TIFF-style block, without the "Exif" signature that writeJpeg puts
    // in front.
    if (!blocks.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(blocks.exif.size()), const_cast<png_bytep>(blocks.exif.data()));
    png_text xmp{};
    if (!blocks.xmp.empty()) {
        xmp.compression = PNG_ITXT_COMPRESSION_NONE;
        // Readers find XMP in PNG by this exact keyword, in an uncompressed iTXt chunk.
        xmp.key = const_cast<char*>("XML:com.adobe.xmp");
        xmp.text = const_cast<char*>(blocks.xmp.data());
        xmp.itxt_length = blocks.xmp.size();
        xmp.lang = const_cast<char*>("");
        xmp.lang_key = const_cast<char*>("");
        png_set_text(png, info, &xmp, 1);
    }
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first, so 0x1234, held as 34 12 in little-endian memory,
    // is written as 12 34. The swap must be requested after png_write_info and before the first
    // row.
    if (raster.depth == 16 && std::endian::native == std::endian::little)
        png_set_swap(png);
    for (std::int64_t y = 0; y < raster.height; ++y)
        png_write_row(png, static_cast<png_const_bytep>(raster.row(y)));
    // No info here: libpng would write the eXIf chunk a second time.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- TIFF

int tiffQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    // A nonzero result marks the message as handled, so libtiff does not pass it on to its global
    // handler.
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The handlers are attached to this one handle instead of being installed globally, so strips
// compressed on several threads do not disturb each other or other users of libtiff. The options
// are needed only during the open and are freed whether or not it succeeded.
TIFF* openQuietly(const char* name, const char* mode,
                  const std::function<TIFF*(const char*, const char*, TIFFOpenOptions*)>& open)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    TIFF* tiff = open(name, mode, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Used for the final file and for each in-memory strip: raw strips can be copied across only while
// both have the same depth, compression and predictor. The predictor tag exists only once LZW is
// selected, so compression is set first. `rows` is the height of the TIFF being set up, which for
// a strip is just its own rows.
bool setLayout(TIFF* t, std::int64_t width, std::int64_t rows, int depth, std::int64_t rowsPerStrip)
{
    return TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width)) &&
           TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(rows)) &&
           TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, depth) &&
           TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
           TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
           TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
           TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
}

// A file in memory for libtiff to write one strip into.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

MemoryFile& memory(thandle_t handle)
{
    return *static_cast<MemoryFile*>(handle);
}

tmsize_t memoryRead(thandle_t handle, void* data, tmsize_t size)
{
    MemoryFile& file = memory(handle);
    // Reads stop at the end of the data: with 100 bytes and position 90, a request for 16 returns
    // 10.
    const std::size_t count =
        std::min(std::size_t(size), file.bytes.size() - std::min(file.position, file.bytes.size()));
    std::memcpy(data, file.bytes.data() + file.position, count);
    file.position += count;
    return tmsize_t(count);
}

tmsize_t memoryWrite(thandle_t handle, void* data, tmsize_t size)
{
    MemoryFile& file = memory(handle);
    // Grows the buffer to fit and fills any gap with zeros: 8 bytes, position 10 and a write of 4
    // give 14 bytes, with bytes 8 and 9 zero.
    if (file.bytes.size() < file.position + std::size_t(size))
        file.bytes.resize(file.position + std::size_t(size));
    std::memcpy(file.bytes.data() + file.position, data, std::size_t(size));
    file.position += std::size_t(size);
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = memory(handle);
    const std::size_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.bytes.size() : 0;
    // The offset is unsigned, but a backward seek still works because the addition wraps: position
    // 10 with an offset of -4 gives 6. Seeking past the end does not grow the buffer; a later
    // write does.
    file.position = base + std::size_t(offset);
    return file.position;
}

int memoryClose(thandle_t)
{
    return 0;
}

toff_t memorySize(thandle_t handle)
{
    return memory(handle).bytes.size();
}

int memoryMap(thandle_t, void**, toff_t*)
{
    // Zero tells libtiff that mapping is unavailable, so it goes through memoryRead instead.
    return 0;
}

void memoryUnmap(thandle_t, void*, toff_t) {}

struct TiffCleaner {
    // TIFFCleanup flushes and frees the handle without calling the close callback; the bytes
    // belong to the MemoryFile.
    void operator()(TIFF* tiff) const { TIFFCleanup(tiff); }
};

// Rows [first, first + count) compressed as one strip, exactly as libtiff
// stores it in a file of this layout (prediction and LZW restart at every
// strip, so strips can be made independently). Empty on failure.
std::vector<std::uint8_t> compressedStrip(const ExportRaster& raster, std::int64_t first, std::int64_t count,
                                          std::int64_t rowsPerStrip)
{
    // Declared before the handle so that it is destroyed after it: the cleanup can still write
    // through the callbacks.
    MemoryFile file;
    // The name is only a label, as no file is opened. The "w" mode matches writeTiff, so 16-bit
    // samples get the byte order that the final file's header declares.
    std::unique_ptr<TIFF, TiffCleaner> tiff(
        openQuietly("strip", "w", [&](const char* name, const char* mode, TIFFOpenOptions* options) {
            return TIFFClientOpenExt(name, mode, &file, memoryRead, memoryWrite, memorySeek, memoryClose,
                                     memorySize, memoryMap, memoryUnmap, options);
        }));
    if (!tiff || !setLayout(tiff.get(), raster.width, count, raster.depth, rowsPerStrip))
        return {};
    // Prediction works in place, so it gets a copy of the rows.
    const auto* rows = static_cast<const std::uint8_t*>(raster.row(first));
    std::vector<std::uint8_t> samples(rows, rows + raster.rowBytes() * std::size_t(count));
    if (TIFFWriteEncodedStrip(tiff.get(), 0, samples.data(), tmsize_t(samples.size())) < 0)
        return {};
    // The buffer also holds the TIFF header, so the strip is cut out by its recorded offset and
    // size.
    const std::uint64_t offset = TIFFGetStrileOffset(tiff.get(), 0);
    const std::uint64_t size = TIFFGetStrileByteCount(tiff.get(), 0);
    if (size == 0 || offset + size > file.bytes.size())
        return {};
    return std::vector<std::uint8_t>(file.bytes.begin() + std::ptrdiff_t(offset),
                                     file.bytes.begin() + std::ptrdiff_t(offset + size));
}

bool flushed(std::FILE* file)
{
    // fflush brings out failures of data still in the buffer, such as a full disk; ferror catches
    // an earlier failed write that the encoder did not report.
    return std::fflush(file) == 0 && !std::ferror(file);
}

} // namespace

bool writeJpeg(std::FILE* file, const ExportRaster& raster, int quality, const ExportBlocks& blocks)
{
    static const char exifHeader[] = "Exif\0";                      // with its implicit NUL: 6 bytes
    static const char xmpHeader[] = "http://ns.adobe.com/xap/1.0/"; // with its NUL: 29 bytes
    static const char iptcHeader[] = "Photoshop 3.0";               // with its NUL: 14 bytes
    std::vector<JOCTET> exif, xmp, iptc;
    if (!blocks.exif.empty())
        exif = withHeader(exifHeader, sizeof exifHeader, blocks.exif.data(), blocks.exif.size());
    if (!blocks.xmp.empty())
        xmp = withHeader(xmpHeader, sizeof xmpHeader,
                         reinterpret_cast<const std::uint8_t*>(blocks.xmp.data()), blocks.xmp.size());
    if (!blocks.iptc.empty())
        iptc = withHeader(iptcHeader, sizeof iptcHeader, blocks.iptc.data(), blocks.iptc.size());
    // A marker's 16-bit length counts its own two bytes, leaving 65535 - 2 = 65533 for signature
    // and payload. That allows 65527 bytes of Exif, 65504 of XMP and 65519 of IPTC, so longer
    // blocks must be shortened before this call.
    if (exif.size() > 65533 || xmp.size() > 65533 || iptc.size() > 65533)
        return false;
    return encodeJpeg(file, raster, std::clamp(quality, 1, 100), exif, xmp, iptc, blocks) && flushed(file);
}

bool writePng(std::FILE* file, const ExportRaster& raster, const ExportBlocks& blocks)
{
    // The profile, Exif and XMP blocks are embedded; the IPTC block is not written to PNG.
    return encodePng(file, raster, blocks) && flushed(file);
}

bool writeTiff(const std::filesystem::path& path, const ExportRaster& raster,
               const std::vector<std::uint8_t>& icc)
{
    std::unique_ptr<TIFF, TiffCloser> tiff(
        openQuietly(path.c_str(), "w", [](const char* name, const char* mode, TIFFOpenOptions* options) {
            return TIFFOpenExt(name, mode, options);
        }));
    // Strips of about a megabyte: enough of them to compress on every core.
    const std::int64_t rowsPerStrip =
        std::clamp<std::int64_t>(std::int64_t(1 << 20) / std::int64_t(raster.rowBytes()), 1, raster.height);
    const std::int64_t strips = (raster.height + rowsPerStrip - 1) / rowsPerStrip;
    TIFF* t = tiff.get();
    bool ok = t && setLayout(t, raster.width, raster.height, raster.depth, rowsPerStrip) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (ok && !icc.empty())
        ok = TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());

    // Compressed a batch at a time in parallel, written in order.
    const std::int64_t batch = 4 * std::max<std::int64_t>(1, std::thread::hardware_concurrency());
    std::vector<std::vector<std::uint8_t>> compressed;
    for (std::int64_t first = 0; ok && first < strips; first += batch) {
        const std::int64_t count = std::min(batch, strips - first);
        compressed.assign(std::size_t(count), {});
        parallelRows(
            count,
            [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t i = begin; i < end; ++i) {
                    const std::int64_t row = (first + i) * rowsPerStrip;
                    // Each task fills only its own entry and uses its own TIFF handle; `t` is left
                    // to the calling thread.
                    compressed[std::size_t(i)] = compressedStrip(
                        raster, row, std::min(rowsPerStrip, raster.height - row), rowsPerStrip);
                }
            },
            1);
        for (std::int64_t i = 0; ok && i < count; ++i) {
            auto& strip = compressed[std::size_t(i)];
            // An empty entry means compressedStrip failed, and a short write counts as failure
            // too. Either clears `ok`, which ends both loops.
            ok = !strip.empty() && TIFFWriteRawStrip(t, std::uint32_t(first + i), strip.data(),
                                                     tmsize_t(strip.size())) == tmsize_t(strip.size());
        }
    }
    // Flushing here writes the directory while a failure can still be returned; TIFFClose, run by
    // the deleter, returns nothing.
    return ok && TIFFFlush(t) == 1;
}

bool addTiffMetadata(const std::filesystem::path& path, const ExportMetadata& metadata,
                     const std::string& xmp)
{
    initialiseExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get())
            return false;
        image->readMetadata();
        // Entries are handed over individually instead of as an exifBlock, so no size limit
        // applies and the user comment is not dropped.
        image->setExifData(exifEntries(metadata));
        image->setIptcData(metadata.iptc);
        image->setXmpPacket(xmp);
        // Makes writeMetadata store the packet text as given instead of building a new one from
        // the parsed properties, which could change its descriptions and namespace declarations.
        image->writeXmpFromPacket(true);
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace orvel
