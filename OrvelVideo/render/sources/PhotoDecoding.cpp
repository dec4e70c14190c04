/*
 * Recognises a photograph's format from its first bytes, sends it to the matching decoder, and
 * holds the size and file checks that decoders share. Opening and loading turn file errors into
 * the one open message. Sniffing reports them as an unknown format instead, which
 * decodeStoredPhoto then turns into that same message.
 */
#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include "OrvelCore/support/Errors.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvel {

void checkDeclaredSize(std::int64_t width, std::int64_t height)
{
    // The sides are tested before the product, which keeps width * height far from overflow. 16384
    // x 8192 is exactly 2^27 and passes; 16384 x 16384 is 2^28 and is refused.
    if (width < 1 || height < 1 || width > maxSourceSide || height > maxSourceSide ||
        width * height > maxSourcePixels)
        throw RenderError(cannotOpenPhotographMessage);
}

StdioFile openPhotoFile(const std::filesystem::path& path)
{
    try {
        RegularFile file = openRegularFile(path);
        if (static_cast<std::uint64_t>(file.size()) > maxPhotoFileBytes)
            throw RenderError(cannotOpenPhotographMessage);
        // fdopen takes over the descriptor only when it succeeds, so `file` gives it up after the
        // null check and not before. Without that release both objects would close the same
        // descriptor.
        StdioFile stream(::fdopen(file.descriptor(), "rb"));
        if (!stream)
            throw RenderError(cannotOpenPhotographMessage);
        file.release();
        return stream;
    } catch (const FileReadError&) {
        throw RenderError(cannotOpenPhotographMessage);
    }
}

FileContent loadPhotoFile(const std::filesystem::path& path)
{
    try {
        return loadRegularFile(path, maxPhotoFileBytes);
    } catch (const FileReadError&) {
        throw RenderError(cannotOpenPhotographMessage);
    }
}

PhotoFormat sniffPhotoFormat(std::span<const std::uint8_t> bytes)
{
    // Covers every read below, the furthest being the brand at bytes 8 to 11.
    if (bytes.size() < 16)
        return PhotoFormat::unknown;
    const std::uint8_t* head = bytes.data();
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return PhotoFormat::jpeg;
    if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return PhotoFormat::png;
    // Both byte orders of classic TIFF (42, '*') and of BigTIFF (43, '+'). The signatures contain
    // zero bytes, so a string comparison would stop short.
    if (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0 ||
        std::memcmp(head, "II+\0", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0)
        return PhotoFormat::tiff;
    // An ISO media file whose major brand is a HEIF still-image brand.
    if (std::memcmp(head + 4, "ftyp", 4) == 0) {
        static constexpr const char* brands[] = {"heic", "heix", "heim", "heis", "hevc",
                                                 "hevx", "mif1", "msf1", "avif"};
        for (const char* brand : brands)
            if (std::memcmp(head + 8, brand, 4) == 0)
                return PhotoFormat::heif;
    }
    return PhotoFormat::unknown;
}

PhotoFormat sniffPhotoFormat(const std::filesystem::path& path)
{
    try {
        RegularFile file = openRegularFile(path);
        std::array<std::uint8_t, 16> head{};
        std::size_t got = 0;
        while (got < head.size()) {
            // A read may return fewer bytes than asked for, so the next one continues at `got`. A
            // file that ends before 16 bytes is unknown.
            const ssize_t n = ::read(file.descriptor(), head.data() + got, head.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return PhotoFormat::unknown;
            got += static_cast<std::size_t>(n);
        }
        return sniffPhotoFormat(head);
    } catch (const FileReadError&) {
        return PhotoFormat::unknown;
    }
}

StoredPhoto decodeStoredPhoto(const std::filesystem::path& path, std::int64_t minLongSide)
{
    // Only JPEG and PNG take minLongSide, so callers must accept a larger picture from the other
    // formats.
    switch (sniffPhotoFormat(path)) {
    case PhotoFormat::jpeg:
        return decodeJpeg(path, minLongSide);
    case PhotoFormat::png:
        return decodePng(path, minLongSide);
    case PhotoFormat::tiff:
        return decodeTiff(path);
    case PhotoFormat::heif:
        return decodeHeif(path);
    case PhotoFormat::unknown:
        break;
    }
    throw RenderError(cannotOpenPhotographMessage);
}

} // namespace orvel
