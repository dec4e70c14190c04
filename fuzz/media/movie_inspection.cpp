// Movie inspection as clip import runs it, on a movie that may come from
// anywhere: through the regular-file check, the QuickTime/MPEG-4 demuxer,
// the camera log tag, the duration and display size checks, and the poster
// frame (the whole contact strip when the first byte is odd). Every input is
// refused with the inspection's RenderError or gives a clip of a positive,
// finite duration and size with as many frames as asked for (or fewer).

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "fuzz/support/FuzzInput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static orvel::VideoThumbnailCache cache(orvel::fuzz::scratchFolder() / "contact-frames");
    const orvel::fuzz::MemoryFile file(data, size);
    const int frames = size > 0 && (data[0] & 1) ? 8 : 1;
    try {
        const orvel::VideoClip clip = orvel::VideoClip::inspect(file.path(), frames, {}, {&cache, {}});
        if (!(clip.seconds() > 0) || !std::isfinite(clip.seconds()) || !(clip.size.width > 0) ||
            !(clip.size.height > 0) || !std::isfinite(clip.size.width) || !std::isfinite(clip.size.height) ||
            clip.thumbnails.size() > std::size_t(frames))
            std::abort();
        for (const auto& thumbnail : clip.thumbnails)
            if (thumbnail &&
                thumbnail->pixels.size() != std::size_t{4} * thumbnail->width * thumbnail->height)
                std::abort();
    } catch (const orvel::RenderError&) {
    }
    // Nothing the cache kept of this input is of use to the next one.
    cache.clear();
    return 0;
}
