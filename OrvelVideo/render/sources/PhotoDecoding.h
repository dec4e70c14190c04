#pragma once

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/imaging/ImageProperties.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace orvel {

inline constexpr const char* cannotOpenPhotographMessage =
    "Cannot open this photograph. Choose a supported JPEG, TIFF, PNG, HEIC or RAW file.";

// The open failure of a file in a format we read that holds a kind of picture
// the decoder does not (a colour model or sample layout it lacks), as opposed
// to one that is damaged. The user sees the same open message.
class UnsupportedPhotoError : public RenderError {
public:
    UnsupportedPhotoError() : RenderError(cannotOpenPhotographMessage) {}
};

// Why a file could not be opened as a photograph.
enum class PhotoOpenFailure {
    unreadable,  // missing, not a regular file, beyond the size limit or not readable
    unsupported, // none of the formats the application reads, by its first bytes
    damaged      // of a supported format, but its content cannot be read
};

// A refusal of the header probe that says which of the three it is; what()
// is the open message.
class PhotoOpenError : public RenderError {
public:
    explicit PhotoOpenError(PhotoOpenFailure failure)
        : RenderError(cannotOpenPhotographMessage), failure_(failure)
    {
    }
    PhotoOpenFailure failure() const noexcept { return failure_; }

private:
    PhotoOpenFailure failure_;
};

// Limits on a picture's declared size, checked before any pixel memory is
// taken so that a crafted header cannot exhaust memory: no side beyond the
// engine's texture limit, and at most 2^27 pixels (2 GiB as float RGBA).
inline constexpr std::int64_t maxSourceSide = 16384;
inline constexpr std::int64_t maxSourcePixels = std::int64_t(1) << 27;

// Throws RenderError with the open message unless 1 <= width, height <= the
// side limit and width x height <= the pixel limit.
void checkDeclaredSize(std::int64_t width, std::int64_t height);

// No photograph file is read when it is larger than this, nor when it is
// not a regular file: the largest picture the limits allow is 2 GiB as
// uncompressed float RGBA, and a file may carry previews and metadata too.
inline constexpr std::size_t maxPhotoFileBytes = std::size_t(4) << 30;

// A photograph opened for a stdio decoder, or read into memory for one that
// decodes from memory; both refuse what is not a regular file of at most
// maxPhotoFileBytes, throwing RenderError with the open message.
StdioFile openPhotoFile(const std::filesystem::path& path);
FileContent loadPhotoFile(const std::filesystem::path& path);

enum class PhotoFormat { unknown, jpeg, png, tiff, heif };

// The format by the file's first bytes (never by its name).
PhotoFormat sniffPhotoFormat(const std::filesystem::path& path);
PhotoFormat sniffPhotoFormat(std::span<const std::uint8_t> bytes);

// A photograph's pixels as the file stores them: before colour management and
// before the orientation is applied (except where `upright` says otherwise).
struct StoredPhoto {
    // RGBA; grey pictures hold their value in red, green and blue. Integer
    // samples are scaled to 0...1, float samples are kept as they are; alpha
    // is 1 for opaque pictures.
    FloatImage pixels;
    bool gray = false;
    // The embedded ICC profile, empty when there is none.
    std::vector<std::uint8_t> iccProfile;
    // The decoder already put the pixels in the engine's encoding (a CMYK
    // picture, converted through its profile): the profile only names the
    // file's colour space.
    bool engineEncoded = false;
    // Sample format and stored size: pixelWidth, pixelHeight, depth, isFloat,
    // hasAlpha, colorModel. Metadata groups are filled elsewhere.
    ImageProperties properties;
    // The decoder already turned the picture upright (HEIF applies its own
    // rotation and mirroring); the EXIF orientation must not be applied again.
    bool upright = false;
    // Metadata the file keeps outside the places the metadata reader looks
    // (HEIF items): a TIFF-structured Exif block and an XMP packet.
    std::vector<std::uint8_t> exifBlock;
    std::string xmpPacket;
};

// Each throws RenderError with the open message when the file is not a
// picture of its kind that can be decoded: unreadable, truncated, corrupt,
// too large, or in a colour model the decoder does not read (grey and RGB;
// for JPEG also CMYK and YCCK, turned into RGB by decodeJpeg).
// `minLongSide` lets a decoder that can reduce while decoding (JPEG by its
// DCT scaling, PNG by averaging whole blocks) give a smaller picture whose
// longer side is still at least that long; 0 decodes the full size. The
// stored size in `properties` is always the file's own.
StoredPhoto decodeJpeg(const std::filesystem::path& path, std::int64_t minLongSide = 0);
// A JPEG held in memory (an embedded preview).
StoredPhoto decodeJpegBytes(std::span<const std::uint8_t> bytes, std::int64_t minLongSide = 0);
StoredPhoto decodePng(const std::filesystem::path& path, std::int64_t minLongSide = 0);
StoredPhoto decodeTiff(const std::filesystem::path& path);
StoredPhoto decodeHeif(const std::filesystem::path& path);

// Decodes by the sniffed format; an unknown format fails with the open message.
StoredPhoto decodeStoredPhoto(const std::filesystem::path& path, std::int64_t minLongSide = 0);

} // namespace orvel
