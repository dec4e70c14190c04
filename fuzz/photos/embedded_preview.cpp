// The previews a file embeds (Exif thumbnails, camera previews), found with
// Exiv2 and decoded.
#include "OrvelVideo/render/sources/QuickImagePreview.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto preview = orvel::embeddedPreview(orvel::fuzz::bytesOf(data, size), 8);
    if (preview && (preview->width() < 1 || preview->height() < 1))
        std::abort();
    return 0;
}
