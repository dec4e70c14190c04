#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include "OrvelCore/support/Errors.h"

#include <array>
#include <cstring>
#include <fstream>

namespace orvel {

void checkDeclaredSize(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1 || width > maxSourceSide || height > maxSourceSide ||
        width * height > maxSourcePixels)
        throw RenderError(cannotOpenPhotographMessage);
}

PhotoFormat sniffPhotoFormat(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 16> head{};
    if (!file.read(reinterpret_cast<char*>(head.data()), head.size()))
        return PhotoFormat::unknown;
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return PhotoFormat::jpeg;
    if (std::memcmp(head.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return PhotoFormat::png;
    if (std::memcmp(head.data(), "II*\0", 4) == 0 || std::memcmp(head.data(), "MM\0*", 4) == 0 ||
        std::memcmp(head.data(), "II+\0", 4) == 0 || std::memcmp(head.data(), "MM\0+", 4) == 0)
        return PhotoFormat::tiff;
    // An ISO media file whose major brand is a HEIF still-image brand.
    if (std::memcmp(head.data() + 4, "ftyp", 4) == 0) {
        static constexpr const char* brands[] = {"heic", "heix", "heim", "heis", "hevc",
                                                 "hevx", "mif1", "msf1", "avif"};
        for (const char* brand : brands)
            if (std::memcmp(head.data() + 8, brand, 4) == 0)
                return PhotoFormat::heif;
    }
    return PhotoFormat::unknown;
}

StoredPhoto decodeStoredPhoto(const std::filesystem::path& path, std::int64_t minLongSide)
{
    switch (sniffPhotoFormat(path)) {
    case PhotoFormat::jpeg:
        return decodeJpeg(path, minLongSide);
    case PhotoFormat::png:
        return decodePng(path);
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
