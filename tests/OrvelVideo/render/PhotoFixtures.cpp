/*
 * Writes small JPEG, PNG, TIFF, HEIC and DNG files for tests, and builds a CMYK profile to embed
 * in them. The writers ask a Pattern for sample c at pixel (x, y), turn the answer into the file's
 * sample type and pass it to the format's library. Orientation is recorded as metadata while the
 * pixels stay as the pattern gives them: JPEG and PNG get it from setExif once the file is closed,
 * TIFF and DNG as a tag, HEIC as an Exif item. Checks made through require throw, so a failed one
 * surfaces as an exception in the test.
 */
#include "PhotoFixtures.h"

#include "tests/support/TempDir.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>

namespace orvel::test {
namespace {

// Throws std::runtime_error with the prefix "fixture: ", which tells a failed fixture from a
// failure in the code under test.
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("fixture: ") + what);
}

// Clamps first, so out-of-range pattern values saturate instead of wrapping in the narrow casts of
// the callers. Rounding is to nearest with halves away from zero: 0.5 gives 128 for a maximum of
// 255, and 1 gives the maximum itself.
unsigned quantise(float value, unsigned maximum)
{
    return unsigned(std::lround(std::clamp(value, 0.0f, 1.0f) * float(maximum)));
}

// Sample c of a file of `channels` samples: grey files take the green
// channel as grey and then alpha.
float channelValue(const Pattern& pattern, int x, int y, int channels, int c)
{
    // In a grey file sample 1 is alpha, which the pattern keeps at index 3, so the indices cannot
    // be passed straight through.
    if (channels <= 2)
        return c == 0 ? pattern(x, y, 1) : pattern(x, y, 3);
    return pattern(x, y, c);
}

} // namespace

// Red rises from left to right, green from top to bottom and blue along both, so a flipped, turned
// or channel-swapped picture differs from the right one. The colours stay within 0.1 ... 0.9,
// clear of clipping at either end. The returned function holds its own copies of the size and may
// outlive this call.
Pattern gradientPattern(int width, int height)
{
    return [width, height](int x, int y, int c) {
        // Samples lie at pixel centres: with a width of 4, column 0 has u = 0.125 and a red of
        // 0.2.
        const float u = (float(x) + 0.5f) / float(width);
        const float v = (float(y) + 0.5f) / float(height);
        switch (c) {
        case 0:
            return 0.1f + 0.8f * u;
        case 1:
            return 0.1f + 0.8f * v;
        case 2:
            return 0.2f + 0.3f * u + 0.3f * v;
        default:
            return 1.0f;
        }
    };
}

// Writes 8-bit grey, RGB or, with `cmyk`, four-component JPEG. The library calls follow a fixed
// order: colour space, defaults, quality, start, profile, then rows from the top.
void writeJpeg(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
               const FixtureOptions& options)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file, "open jpeg");
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler goes in before the compressor is created, because creating it can already
    // report errors.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    // `cmyk` wins over `channels`. JPEG has no alpha, so 2 and 4 channels are written as RGB.
    const int components = options.cmyk ? 4 : options.channels == 1 ? 1 : 3;
    info.input_components = components;
    info.in_color_space = options.cmyk ? JCS_CMYK : components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults are derived from in_color_space, so they come after it, and the quality setting
    // comes after them or it would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 98, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The profile goes into marker segments, which libjpeg accepts only between the start of
    // compression and the first row.
    if (!options.icc.empty())
        jpeg_write_icc_profile(&info, options.icc.data(), unsigned(options.icc.size()));
    std::vector<JSAMPLE> line(std::size_t(width) * components);
    for (int y = 0; y < height; ++y) {
        // For CMYK, sample c is one minus channel c % 3, so the fourth sample repeats the first: a
        // red of 0.8 stores 51 in both. Other files go through channelValue, which picks green for
        // grey.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                line[std::size_t(x) * components + c] = JSAMPLE(quantise(
                    options.cmyk ? 1.0f - pattern(x, y, c % 3) : channelValue(pattern, x, y, components, c),
                    255));
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The file is closed before setExif, which opens it again by path and must find all buffered
    // bytes on disk.
    std::fclose(file);
    if (options.orientation)
        setExif(path, {{"Exif.Image.Orientation", std::to_string(options.orientation)}});
}

// Here the pattern gives ink amounts, 1 being full ink, rather than the RGB colours writeJpeg
// takes. The options choose how these inks are stored: plain CMYK, inverted with an Adobe marker,
// or YCCK.
void writeCmykJpeg(const std::filesystem::path& path, int width, int height, const Pattern& ink,
                   const CmykJpegOptions& options)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file, "open jpeg");
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    // Replaces the colour space picked by the defaults. The call also sets the Adobe marker flag
    // for four-component files, so the flag is assigned after it; in the other order plain CMYK
    // would still carry the marker.
    jpeg_set_colorspace(&info, options.ycck ? JCS_YCCK : JCS_CMYK);
    // Files with an Adobe marker customarily hold inverted inks, so full ink is stored as 0 and no
    // ink as 255. YCCK implies the marker, since without it a reader takes four components for
    // plain CMYK.
    const bool inverted = options.adobe || options.ycck;
    info.write_Adobe_marker = inverted ? TRUE : FALSE;
    jpeg_set_quality(&info, 98, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (!options.icc.empty())
        jpeg_write_icc_profile(&info, options.icc.data(), unsigned(options.icc.size()));
    std::vector<JSAMPLE> line(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                // Index 3 is the black ink here, not alpha.
                const float amount = ink(x, y, c);
                line[std::size_t(x) * 4 + c] = JSAMPLE(quantise(inverted ? 1.0f - amount : amount, 255));
            }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// Builds an ICC output profile in memory whose CMYK to Lab table is sampled from `toRgb`, so a
// test knows which colour each ink mixture stands for. It carries only that direction: it can be
// the source of a conversion, but has no table for converting into CMYK. `toRgb` must return
// sRGB-encoded values and is called only during this function.
std::vector<std::uint8_t> cmykProfile(const InkToRgb& toRgb)
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    require(profile, "profile");
    // The version decides how Lab numbers in the table are read. It has to stay below 4 to match
    // the version 2 encoding the sampler writes.
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Test Press CMYK");
    // The profile keeps its own copy of a written tag, so the description can be freed at once, as
    // the table is further down.
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    // sRGB-encoded colour to Lab (D50), through Little CMS's own sRGB.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Relative colorimetric intent maps sRGB white to the Lab white, L* 100, matching the D50
    // white point tag. Input is three floats in 0 ... 1 and output is doubles, the types the
    // sampler passes.
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_FLT, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOCACHE);
    require(toLab, "sRGB to Lab");
    // The sampler is handed to a C interface as a plain function pointer and so cannot capture;
    // what it needs travels through the void pointer.
    struct Cargo {
        const InkToRgb* toRgb;
        cmsHTRANSFORM toLab;
    } cargo{&toRgb, toLab};
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine nodes for each of four inks make 9 * 9 * 9 * 9 = 6561 entries, one every eighth of an
    // ink's range. Between nodes a reader interpolates, so a strongly curved `toRgb` is matched
    // exactly only at the nodes, apart from rounding. The null table leaves the entries to the
    // sampler.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    require(table && grid, "table");
    const auto sampler = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* data) -> cmsInt32Number {
        const auto& cargo = *static_cast<Cargo*>(data);
        // Node positions arrive as 16-bit numbers, 65535 being full ink; the middle node of an
        // axis becomes about 0.5.
        const std::array<float, 4> ink{in[0] / 65535.0f, in[1] / 65535.0f, in[2] / 65535.0f, in[3] / 65535.0f};
        const std::array<float, 3> rgb = (*cargo.toRgb)(ink);
        cmsCIELab colour;
        cmsDoTransform(cargo.toLab, rgb.data(), &colour, 1);
        cmsFloat2LabEncodedV2(out, &colour);
        // A zero result would stop the sampling and make the call below fail.
        return TRUE;
    };
    require(cmsStageSampleCLut16bit(grid, sampler, &cargo, 0), "sample");
    // The pipeline owns the stage from here on, so freeing the table frees the grid too and it
    // gets no release of its own.
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    require(cmsWriteTag(profile, cmsSigAToB0Tag, table), "A2B0");
    cmsPipelineFree(table);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size; the second fills a buffer of that
    // size.
    require(cmsSaveProfileToMem(profile, nullptr, &size), "profile size");
    std::vector<std::uint8_t> bytes(size);
    require(cmsSaveProfileToMem(profile, bytes.data(), &size), "profile bytes");
    cmsCloseProfile(profile);
    return bytes;
}

// Writes 1 to 4 channels at 8 or 16 bits, laid out as grey, grey with alpha, RGB or RGBA.
void writePng(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
              const FixtureOptions& options)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file, "open png");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    require(png && info && !setjmp(png_jmpbuf(png)), "png writer");
    png_init_io(png, file);
    // Indexed directly by the channel count; the leading 0 only fills the place of a count of
    // zero.
    const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                         PNG_COLOR_TYPE_RGBA};
    png_set_IHDR(png, info, width, height, options.bits, types[options.channels], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The profile chunk has to precede the pixel data, so it is set before png_write_info writes
    // the header chunks.
    if (!options.icc.empty())
        png_set_iCCP(png, info, "embedded", 0, options.icc.data(), png_uint_32(options.icc.size()));
    png_write_info(png, info);
    const int bytes = options.bits / 8;
    std::vector<png_byte> line(std::size_t(width) * options.channels * bytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < options.channels; ++c) {
                const unsigned v =
                    quantise(channelValue(pattern, x, y, options.channels, c), bytes == 2 ? 65535 : 255);
                png_byte* at = line.data() + (std::size_t(x) * options.channels + c) * bytes;
                // PNG stores 16-bit samples with the high byte first, whatever the host: 0.5
                // quantises to 32768 and is written as 0x80, 0x00.
                if (bytes == 2) {
                    at[0] = png_byte(v >> 8);
                    at[1] = png_byte(v & 0xFF);
                } else {
                    at[0] = png_byte(v);
                }
            }
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // As in writeJpeg, the file is complete and closed before setExif rewrites it.
    std::fclose(file);
    if (options.orientation)
        setExif(path, {{"Exif.Image.Orientation", std::to_string(options.orientation)}});
}

// Writes 8-bit or 16-bit integer or 32-bit float samples, interleaved, in strips or tiles. The
// general tags are set first and the palette and JPEG branches then override some of them, so
// those blocks must stay below the general ones.
void writeTiff(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
               const FixtureOptions& options)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    require(tiff, "open tiff");
    const int samples = options.cmyk ? 4 : options.channels;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, options.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, options.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 options.cmyk   ? PHOTOMETRIC_SEPARATED
                 : samples <= 2 ? PHOTOMETRIC_MINISBLACK
                                : PHOTOMETRIC_RGB);
    // A second grey sample or a fourth RGB sample is declared as unassociated alpha, meaning the
    // colours are not multiplied by it. In CMYK the fourth sample is black ink, so it is no extra
    // sample.
    if (samples == 2 || samples == 4) {
        if (!options.cmyk) {
            const std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
        }
    }
    if (options.palette) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // A grey colour map in which entry i is i * 257, spreading 0 ... 255 over the full 16
        // bits: 255 gives 65535. A pixel's index therefore equals its 8-bit grey level, and the
        // samples need no special treatment below.
        std::vector<std::uint16_t> ramp(256);
        for (int i = 0; i < 256; ++i)
            ramp[i] = std::uint16_t(i * 257);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, ramp.data(), ramp.data(), ramp.data());
    }
    if (options.jpegCompressed) {
        // The compression is set first because the JPEG quality and colour mode tags belong to
        // that codec. With the RGB colour mode libtiff converts to YCbCr itself, so the rows below
        // are still supplied as RGB.
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 98);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // JPEG strips must span whole coding blocks, which are 16 rows high when chroma is halved
        // vertically.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    }
    if (options.orientation)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, options.orientation);
    if (!options.icc.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(options.icc.size()), options.icc.data());
    const int bytes = options.bits / 8;
    // Encodes one sample at `at`. CMYK stores the complement of RGB with no black: a red of 0.8
    // becomes 0.2 cyan.
    auto sample = [&](int x, int y, int c, std::uint8_t* at) {
        const float value = options.cmyk ? (c == 3 ? 0.0f : 1.0f - pattern(x, y, c))
                                         : channelValue(pattern, x, y, samples, c);
        // Floats are stored as they come, without the clamping the integer depths get, so values
        // outside 0 ... 1 survive.
        if (bytes == 4)
            std::memcpy(at, &value, 4);
        else if (bytes == 2) {
            // Copied in the host's byte order, which libtiff expects from its caller, unlike the
            // explicit high byte first in writePng.
            const auto v = std::uint16_t(quantise(value, 65535));
            std::memcpy(at, &v, 2);
        } else
            *at = std::uint8_t(quantise(value, 255));
    };
    const std::size_t pixelBytes = std::size_t(samples) * bytes;
    if (options.tiled) {
        // TIFF requires tile sides to be multiples of 16.
        const int tile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
        std::vector<std::uint8_t> block(tile * tile * pixelBytes);
        for (int ty = 0; ty < height; ty += tile)
            for (int tx = 0; tx < width; tx += tile) {
                // Tiles are always written whole, even where they overhang the picture. Clearing
                // keeps the previous tile's pixels out of the overhang: at a width of 20 the
                // second tile has 4 real columns and 12 of zeros.
                std::fill(block.begin(), block.end(), 0);
                for (int y = 0; y < tile && ty + y < height; ++y)
                    for (int x = 0; x < tile && tx + x < width; ++x)
                        for (int c = 0; c < samples; ++c)
                            sample(tx + x, ty + y, c,
                                   block.data() + (std::size_t(y) * tile + x) * pixelBytes + c * bytes);
                TIFFWriteTile(tiff, block.data(), tx, ty, 0, 0);
            }
    } else {
        // Short strips make a picture of more than 3 rows span several of them: 64 rows take 22.
        // JPEG keeps the 16 rows set above.
        if (!options.jpegCompressed)
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
        std::vector<std::uint8_t> line(width * pixelBytes);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < samples; ++c)
                    sample(x, y, c, line.data() + std::size_t(x) * pixelBytes + c * bytes);
            require(TIFFWriteScanline(tiff, line.data(), y, 0) == 1, "tiff scanline");
        }
    }
    TIFFClose(tiff);
}

// Writes an 8-bit RGB picture through the HEVC encoder. Of the options only `icc` and
// `orientation` have an effect; the compression is lossy, so decoded values come close to the
// pattern without matching it exactly.
void writeHeic(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
               const FixtureOptions& options)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // This fails when the installed libheif has no HEVC encoder, which the exception then names.
    require(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
                heif_error_Ok,
            "heif encoder");
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    // Rows may be padded, so they are addressed through the stride the library reports and not
    // through width * 3.
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                plane[std::size_t(y) * stride + x * 3 + c] = std::uint8_t(quantise(pattern(x, y, c), 255));
    if (!options.icc.empty())
        heif_image_set_raw_color_profile(image, "prof", options.icc.data(), options.icc.size());
    heif_encoding_options* encoding = heif_encoding_options_alloc();
    // Full-resolution chroma keeps the fixture's colours close to what was written.
    heif_image_handle* handle = nullptr;
    // The handle names the encoded picture within the context; the Exif block below is attached
    // through it.
    require(heif_context_encode_image(context, image, encoder, encoding, &handle).code == heif_error_Ok,
            "heif encode");
    heif_encoding_options_free(encoding);
    if (options.orientation) {
        // HEIF keeps Exif as an item of its own.
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Orvel";
        exif["Exif.Image.Orientation"] = std::uint16_t(options.orientation);
        Exiv2::Blob block;
        // Serialises the tags into a bare Exif block in memory, since here no finished file is
        // opened again as setExif does.
        Exiv2::ExifParser::encode(block, Exiv2::littleEndian, exif);
        require(heif_context_add_exif_metadata(context, handle, block.data(), int(block.size())).code ==
                    heif_error_Ok,
                "heif exif");
    }
    heif_image_handle_release(handle);
    // Writing comes after the metadata is attached, because the file holds what the context
    // contains at this moment.
    require(heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok, "heif write");
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

// Changes a finished file in place. Keys are Exiv2 names such as "Exif.Image.Orientation" and
// values are text that Exiv2 parses into the tag's type. A key already present gets the new value.
void setExif(const std::filesystem::path& path,
             const std::vector<std::pair<std::string, std::string>>& entries)
{
    auto image = Exiv2::ImageFactory::open(path.string());
    // Existing metadata is read first, so that writing back keeps the entries not named here.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    for (const auto& [key, value] : entries)
        exif[key] = value;
    image->writeMetadata();
}

// Writes an uncompressed 16-bit raw mosaic as the first TIFF directory and, when a preview size is
// given, an RGB picture as the second. The pattern is still an sRGB picture; each sensor pixel
// keeps just the one channel its filter passes, made linear and scaled by the as-shot neutral.
void writeDng(const std::filesystem::path& path, int width, int height, const Pattern& pattern,
              const DngOptions& options)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    require(tiff, "open dng");
    const std::uint8_t version[4] = {1, 4, 0, 0};
    const std::uint8_t backward[4] = {1, 1, 0, 0};
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, options.orientation);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Orvel");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test Camera");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Orvel Test Camera");
    const std::uint16_t repeat[2] = {2, 2};
    // Channel numbers of the repeating 2 x 2 block, row by row: red, green, then green, blue. The
    // same array goes into the tag and picks the channel for each pixel below, so the two cannot
    // disagree.
    const std::uint8_t cfa[4] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, cfa);
    // XYZ (D65) to linear sRGB: the camera sees linear sRGB.
    const float matrix[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                             0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    const float neutral[3] = {float(options.asShotNeutral[0]), float(options.asShotNeutral[1]),
                              float(options.asShotNeutral[2])};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    const std::uint32_t white = 65535;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
    const float origin[2] = {float(options.defaultCropOrigin[0]), float(options.defaultCropOrigin[1])};
    // A size of 0 means the rest of the picture with equal margins on both sides: a width of 100
    // and an origin of 4 give 92.
    const float size[2] = {float(options.defaultCropSize[0] ? options.defaultCropSize[0]
                                                            : width - 2 * options.defaultCropOrigin[0]),
                           float(options.defaultCropSize[1] ? options.defaultCropSize[1]
                                                            : height - 2 * options.defaultCropOrigin[1])};
    TIFFSetField(tiff, TIFFTAG_DEFAULTCROPORIGIN, origin);
    TIFFSetField(tiff, TIFFTAG_DEFAULTCROPSIZE, size);
    // The area is written only when its last two numbers, the bottom and right edges, are
    // positive; otherwise the tag is left out.
    if (options.activeArea[2] > 0 && options.activeArea[3] > 0)
        TIFFSetField(tiff, TIFFTAG_ACTIVEAREA, options.activeArea.data());
    // The whole mosaic is one strip, so its offset is a single number, which the setTiffEntry call
    // at the end relies on.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);

    std::vector<std::uint16_t> line(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Even rows alternate channels 0 and 1 and odd rows 1 and 2: pixel (0, 1) reads
            // cfa[2], which is green.
            const int c = cfa[(y % 2) * 2 + (x % 2)];
            // The pattern is sRGB-encoded; the sensor records linear light
            // seen through the as-shot illuminant.
            const float encoded = pattern(x, y, c);
            const float linear =
                encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
            // An encoded 0.5 is about 0.214 in linear light; with a neutral of 0.5 for that
            // channel the sensor records about 0.107 of full scale. Dividing by the neutral when
            // developing brings the pattern's colour back.
            line[x] = std::uint16_t(quantise(linear * float(options.asShotNeutral[c]), 65535));
        }
        require(TIFFWriteScanline(tiff, line.data(), y, 0) == 1, "dng scanline");
    }
    if (options.previewWidth > 0 && options.previewHeight > 0) {
        // Finishes the raw directory and starts an empty one, so the preview has to set its size,
        // depth and layout tags afresh.
        require(TIFFWriteDirectory(tiff) == 1, "dng directory");
        const int w = options.previewWidth, h = options.previewHeight;
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
        std::vector<std::uint8_t> rgb(std::size_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[std::size_t(x) * 3 + c] =
                        std::uint8_t(quantise(options.previewPattern(x, y, c), 255));
            require(TIFFWriteScanline(tiff, rgb.data(), y, 0) == 1, "dng preview scanline");
        }
    }
    // Closing writes the last directory to disk; only then can the bytes be read back and patched.
    TIFFClose(tiff);
    if (options.stripPastEnd) {
        std::string bytes = readFile(path);
        // Moves the start of the raw strip to 1000 bytes before the end of the file, so a mosaic
        // of more than 1000 bytes runs past it: 32 x 32 pixels need 2048 bytes and 1048 of them
        // are missing. The file itself must be longer than 1000 bytes for the subtraction to hold.
        setTiffEntry(bytes, TIFFTAG_STRIPOFFSETS, std::uint32_t(bytes.size() - 1000));
        writeFile(path, bytes);
    }
}

// Overwrites one entry of the first directory in place, leaving the length of `bytes` and
// everything else untouched. Numbers are copied in host order, so this expects a little-endian
// host as well as a little-endian file.
void setTiffEntry(std::string& bytes, std::uint16_t tag, std::uint32_t value)
{
    // The length is given explicitly because the signature ends in a zero byte. The next four
    // bytes of the header hold the offset of the first directory.
    require(bytes.size() > 8 && bytes.compare(0, 4, "II*\0", 4) == 0, "little-endian tiff");
    std::uint32_t ifd = 0;
    std::memcpy(&ifd, bytes.data() + 4, 4);
    require(std::size_t(ifd) + 2 <= bytes.size(), "tiff directory");
    std::uint16_t entries = 0;
    std::memcpy(&entries, bytes.data() + ifd, 2);
    // A directory is a 2-byte count followed by 12-byte entries, so this one check covers each
    // access in the loop; entry 3 starts 2 + 36 bytes into the directory.
    require(std::size_t(ifd) + 2 + 12 * std::size_t(entries) <= bytes.size(), "tiff entries");
    for (int i = 0; i < entries; ++i) {
        char* entry = bytes.data() + ifd + 2 + 12 * i;
        std::uint16_t entryTag = 0;
        std::memcpy(&entryTag, entry, 2);
        if (entryTag != tag)
            continue;
        // An entry holds the tag at byte 0, the type at 2, the count at 4 and the value at 8. One
        // 32-bit number fits into the value field itself, so setting type and count too makes the
        // entry valid even if it held a shorter type or pointed to an array.
        const std::uint16_t type = TIFF_LONG;
        const std::uint32_t count = 1;
        std::memcpy(entry + 2, &type, 2);
        std::memcpy(entry + 4, &count, 4);
        std::memcpy(entry + 8, &value, 4);
        return;
    }
    // Reached only when no entry carries the tag; it throws, so a test cannot go on with an
    // unpatched file.
    require(false, "tiff entry");
}

// Lets a test compare the outcome of `action` as text: the message of a std::exception, or "no
// error" when it returns normally. Anything thrown that does not derive from std::exception passes
// through to the caller.
std::string failureMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

} // namespace orvel::test
