// A preset thumbnail file: the JPEG reader of the preset preview cache.
// Whatever decodes is a whole opaque picture and encodes again.
#include "OrvelVideo/media/VideoPresetCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    if (const auto image = orvel::decodePresetThumbnail(file)) {
        if (image->width == 0 || image->height == 0 ||
            image->pixels.size() != std::size_t{4} * image->width * image->height)
            std::abort();
        if (std::size_t{image->width} * image->height <= 65536 &&
            orvel::encodePresetThumbnail(*image).empty())
            std::abort();
    }
    return 0;
}
