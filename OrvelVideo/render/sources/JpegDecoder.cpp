#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/color/ColorConversion.h"
#include "OrvelVideo/render/color/ColorSpaces.h"
#include "OrvelVideo/render/sources/JpegErrors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>

namespace orvel {
namespace {

// Warnings of data that ends early or is corrupt are errors: libjpeg would
// otherwise fill what it could not decode with grey and carry on, so a
// truncated or damaged file would pass for a whole picture. That is the end
// of the file inside the picture, a marker where scan data should be, a bad
// Huffman code, and a lost restart marker. Other warnings (extra bytes
// between markers, an unusual JFIF version) are ignored.
void warn(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
        jumpOnJpegError(info);
    default:
        break;
    }
}

// Refused: damaged, truncated or too large; unsupported: a colour model we
// do not read.
enum class Outcome { decoded, refused, unsupported };

// What a decode keeps outside libjpeg's frames, owned by the caller.
struct Scratch {
    std::vector<JSAMPLE> line;
    // Set for a CMYK or YCCK picture.
    std::optional<CmykConversion> cmyk;
};

// Everything that libjpeg may jump out of lives in `out` or `scratch` (owned
// by the caller) or in `info`, whose address is taken, so nothing here is
// left indeterminate by the jump.
// Reads from `file`, or from `bytes` when no file is given.
Outcome readJpeg(std::FILE* file, std::span<const std::uint8_t> bytes, std::int64_t minLongSide,
                 StoredPhoto& out, Scratch& scratch)
{
    std::vector<JSAMPLE>& line = scratch.line;
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnJpegError;
    errors.manager.emit_message = warn;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return Outcome::refused;
    }
    jpeg_create_decompress(&info);
    if (file)
        jpeg_stdio_src(&info, file);
    else
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);

    // libjpeg turns YCCK into CMYK itself; any other four-component or an
    // odd number of components is not a colour model we know.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (cmyk ? info.num_components != 4 : (info.num_components == 2 || info.num_components > 3)) {
        jpeg_destroy_decompress(&info);
        return Outcome::unsupported;
    }
    try {
        checkDeclaredSize(info.image_width, info.image_height);
    } catch (const RenderError&) {
        jpeg_destroy_decompress(&info);
        return Outcome::refused;
    }
    const bool gray = info.num_components == 1;
    info.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    const std::int64_t longSide = std::max(info.image_width, info.image_height);
    if (minLongSide > 0) {
        // libjpeg reduces by 1/2, 1/4 or 1/8 while decoding; take the largest
        // reduction that keeps the longer side at least minLongSide.
        for (unsigned denominator = 8; denominator > 1; denominator /= 2)
            if ((longSide + denominator - 1) / denominator >= minLongSide) {
                info.scale_num = 1;
                info.scale_denom = denominator;
                break;
            }
    }

    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    if (jpeg_read_icc_profile(&info, &icc, &iccSize) && icc) {
        out.iccProfile.assign(icc, icc + iccSize);
        std::free(icc);
    }

    // Adobe's applications write CMYK JPEGs inverted (255 meaning no ink)
    // and mark them with their APP14 segment.
    const bool inverted = cmyk && info.saw_Adobe_marker;
    if (cmyk) {
        ProfileHandle profile = openProfile(out.iccProfile);
        scratch.cmyk.emplace(profile.get());
        out.engineEncoded = true;
    }

    jpeg_start_decompress(&info);
    line.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        const auto y = std::int64_t(info.output_scanline);
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&info, &row, 1);
        // The picture's memory is taken once its first row has decoded, so
        // that a header claiming a huge picture over a few bytes of data
        // is refused without it.
        if (y == 0)
            out.pixels = FloatImage(info.output_width, info.output_height);
        float* target = out.pixels.row(y);
        if (cmyk) {
            if (inverted)
                for (JSAMPLE& sample : line)
                    sample = JSAMPLE(255 - sample);
            scratch.cmyk->convert(line.data(), target, info.output_width);
            continue;
        }
        for (JDIMENSION x = 0; x < info.output_width; ++x, target += 4) {
            const JSAMPLE* source = line.data() + std::size_t(x) * info.output_components;
            for (int c = 0; c < 3; ++c)
                target[c] = float(source[gray ? 0 : c]) / 255.0f;
            target[3] = 1.0f;
        }
    }
    jpeg_finish_decompress(&info);

    out.gray = gray;
    out.properties.pixelWidth = info.image_width;
    out.properties.pixelHeight = info.image_height;
    out.properties.depth = 8;
    out.properties.colorModel = cmyk ? "CMYK" : gray ? "Gray" : "RGB";
    // A CMYK picture without a profile it could be converted through is
    // named by its colour model.
    if (cmyk && !scratch.cmyk->managed())
        out.properties.profileName = "CMYK";
    jpeg_destroy_decompress(&info);
    return Outcome::decoded;
}

} // namespace

StoredPhoto decodeJpeg(const std::filesystem::path& path, std::int64_t minLongSide)
{
    StdioFile file = openPhotoFile(path);
    StoredPhoto out;
    Scratch scratch;
    const Outcome outcome = readJpeg(file.get(), {}, minLongSide, out, scratch);
    if (outcome == Outcome::unsupported)
        throw UnsupportedPhotoError();
    if (outcome != Outcome::decoded)
        throw RenderError(cannotOpenPhotographMessage);
    return out;
}

StoredPhoto decodeJpegBytes(std::span<const std::uint8_t> bytes, std::int64_t minLongSide)
{
    StoredPhoto out;
    Scratch scratch;
    if (bytes.empty() || readJpeg(nullptr, bytes, minLongSide, out, scratch) != Outcome::decoded)
        throw RenderError(cannotOpenPhotographMessage);
    return out;
}

} // namespace orvel
