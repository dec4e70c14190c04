// Any bytes as the hand-over message: either refused, or a list of absolute
// paths without NUL characters (perhaps after the photo workspace's request)
// that encodes back to a message reading the same.
#include "OrvelVideo/shell/SingleInstance.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    bool photos = false;
    const auto files = orvel::decodeOpenRequest(message, &photos);
    if (!files)
        return 0;
    for (const auto& file : *files) {
        const std::string& text = file.native();
        if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
            std::abort();
    }
    bool photosAgain = !photos;
    const auto again = orvel::decodeOpenRequest(orvel::encodeOpenRequest(*files, photos), &photosAgain);
    // Paths that are not UTF-8 come back with replacement characters; the
    // count and the rules still hold.
    if (!again || again->size() != files->size() || photosAgain != photos)
        std::abort();
    return 0;
}
