/*
 * Turns a HEIF file into a StoredPhoto: four floats per pixel scaled to 0..1, with the colour
 * profile, Exif block and XMP packet beside them. decodeHeif loads the file, opens its primary
 * image, settles the sample layout, collects profile and metadata from the image handle, and only
 * then decodes and converts the pixels. Failures to open or decode end in one RenderError through
 * refuse(), while an unreadable profile or metadata block is left out and the photograph still
 * opens. The libheif objects are held by smart pointers, so an exception at any step releases
 * them.
 */
#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/color/ColorSpaces.h"

#include <cstring>
#include <memory>

#include <libheif/heif.h>

namespace orvel {
namespace {

// Being noreturn, it lets the checks in decodeHeif use it as their last statement: what follows
// can rely on the pointer or result just tested.
[[noreturn]] void refuse()
{
    throw RenderError(cannotOpenPhotographMessage);
}

// Deleters that pair each libheif object with its own release function; plain delete would be
// wrong for these C handles.
struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// An ICC profile for colour stated as code points (nclx) rather than as a
// profile. Rec. 709 primaries are the engine's own and need none; wider
// primaries get a matrix-shaper profile from the primaries the file gives.
std::vector<std::uint8_t> profileForNclx(const heif_color_profile_nclx& nclx)
{
    if (nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
        nclx.color_primaries == heif_color_primaries_unspecified)
        return {};
    RgbColorSpace space = srgbColorSpace;
    // The name is only a label. The chromaticities below come from the file, so primaries without
    // a name here still get a profile that matches them.
    space.description = nclx.color_primaries == heif_color_primaries_SMPTE_EG_432_1 ? "Display P3"
                        : nclx.color_primaries == heif_color_primaries_ITU_R_BT_2020_2_and_2100_0
                            ? "ITU-R BT.2020"
                            : "HEIF colour primaries";
    space.red = {nclx.color_primary_red_x, nclx.color_primary_red_y, 1};
    space.green = {nclx.color_primary_green_x, nclx.color_primary_green_y, 1};
    space.blue = {nclx.color_primary_blue_x, nclx.color_primary_blue_y, 1};
    space.white = {nclx.color_primary_white_x, nclx.color_primary_white_y, 1};
    if (nclx.transfer_characteristics == heif_transfer_characteristic_linear)
        space.curve = {1.0};
    // A profile that can't be built gives an empty result, the same as for Rec. 709, and decoding
    // goes on.
    ProfileHandle profile = createProfile(space);
    return profile ? profileBytes(profile.get()) : std::vector<std::uint8_t>{};
}

// Never refuses the photograph: a block that can't be read is skipped. The first usable Exif block
// and the first XMP packet win, since later ones find the field already filled.
void readMetadataBlocks(const heif_image_handle* handle, StoredPhoto& out)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    if (count <= 0)
        return;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
    for (heif_item_id id : ids) {
        const std::string type = heif_image_handle_get_metadata_type(handle, id);
        const std::string content = heif_image_handle_get_metadata_content_type(handle, id);
        const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
        // The size is the file's own claim, so it is limited to 64 MiB before memory is allocated
        // for it.
        if (size == 0 || size > (std::size_t(64) << 20))
            continue;
        std::vector<std::uint8_t> block(size);
        if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
            continue;
        // More than four bytes are needed both to read the offset and to keep size - 4 below from
        // reaching zero.
        if (type == "Exif" && out.exifBlock.empty() && size > 4) {
            // Four bytes give the offset of the TIFF header after them.
            std::uint32_t offset = (std::uint32_t(block[0]) << 24) | (std::uint32_t(block[1]) << 16) |
                                   (std::uint32_t(block[2]) << 8) | block[3];
            // With a block of 100 bytes and an offset of 6, 6 < 96 holds and the 90 bytes from
            // position 10 are kept. An offset of 96 or more would leave nothing, so the field
            // stays empty for a later block.
            if (offset < size - 4)
                out.exifBlock.assign(block.begin() + 4 + offset, block.end());
        } else if (type == "mime" && content == "application/rdf+xml" && out.xmpPacket.empty()) {
            out.xmpPacket.assign(block.begin(), block.end());
        }
    }
}

} // namespace

StoredPhoto decodeHeif(const std::filesystem::path& path)
{
    // The content outlives the context, which reads from it without a copy.
    const FileContent file = loadPhotoFile(path);
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        refuse();
    // Set before the file is read, so that the limit already holds while libheif parses it.
    heif_context_set_maximum_image_size_limit(context.get(), int(maxSourceSide));
    if (heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code !=
        heif_error_Ok)
        refuse();
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        refuse();
    std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);
    checkDeclaredSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));

    StoredPhoto out;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const bool deep = bits > 8;
    // Above 8 bits each sample takes two bytes, low byte first; the conversion loop below depends
    // on this order and on the channel count chosen here.
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);

    const heif_color_profile_type profileType = heif_image_handle_get_color_profile_type(handle.get());
    if (profileType == heif_color_profile_type_prof || profileType == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle.get());
        out.iccProfile.resize(size);
        // The buffer is already sized, so a failed read must clear it or zeros would pass for a
        // profile.
        if (size == 0 || heif_image_handle_get_raw_color_profile(handle.get(), out.iccProfile.data()).code !=
                             heif_error_Ok)
            out.iccProfile.clear();
    } else if (profileType == heif_color_profile_type_nclx) {
        heif_color_profile_nclx* rawNclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle.get(), &rawNclx).code == heif_error_Ok &&
            rawNclx) {
            std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(rawNclx);
            out.iccProfile = profileForNclx(*nclx);
        }
    }
    readMetadataBlocks(handle.get(), out);

    // libheif applies the file's rotation and mirroring while decoding.
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()).code !=
            heif_error_Ok ||
        !rawImage)
        refuse();
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    // Checked again because the buffer below is allocated from the decoded image's dimensions, not
    // from those of the handle.
    checkDeclaredSize(width, height);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane)
        refuse();
    // The bits in use, not the 16 that hold them, set the scale: for 10 bits the largest value is
    // 1023, and the bytes FF 03 give 255 + 768 = 1023, which becomes 1.0.
    const int range = deep ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
    const float scale = 1.0f / float((1u << range) - 1);
    const int channels = alpha ? 4 : 3;
    out.pixels = FloatImage(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the stride libheif reports, as they may be padded beyond width times
        // channels.
        const std::uint8_t* source = plane + std::size_t(y) * stride;
        float* target = out.pixels.row(y);
        for (int x = 0; x < width; ++x, target += 4) {
            for (int c = 0; c < channels; ++c) {
                const std::size_t at = std::size_t(x) * channels + c;
                const unsigned value =
                    deep ? unsigned(source[at * 2]) | (unsigned(source[at * 2 + 1]) << 8) : source[at];
                target[c] = float(value) * scale;
            }
            // The target has four channels even when the source has three, so the missing alpha is
            // filled in as opaque.
            if (!alpha)
                target[3] = 1.0f;
        }
    }
    // The pixels are already turned, so an orientation in the Exif block must not be applied to
    // them again.
    out.upright = true;
    out.properties.pixelWidth = width;
    out.properties.pixelHeight = height;
    // libheif reports a negative depth when it is unknown; such an image was decoded as 8-bit
    // above and is recorded as such.
    out.properties.depth = bits > 0 ? bits : 8;
    out.properties.hasAlpha = alpha;
    out.properties.colorModel = "RGB";
    return out;
}

} // namespace orvel
