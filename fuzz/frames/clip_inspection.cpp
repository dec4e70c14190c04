// Clip inspection over a movie file: the container, the picture size (read
// from the first frame when the container does not give it), the timing,
// the camera log tag and the poster or contact frames. A clip that comes out
// has frames of the size they claim and a finite, positive frame duration.
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/VideoClip.h"
#include "fuzz/support/FuzzInput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static orvel::VideoThumbnailCache cache(orvel::fuzz::scratchFolder() / "thumbs");
    const orvel::fuzz::MemoryFile input(data, size);
    for (const int count : {1, 8}) {
        try {
            const orvel::VideoClip clip = orvel::VideoClip::inspect(input.path(), count, {}, {&cache, {}});
            if (clip.thumbnails.empty() || !std::isfinite(clip.fps()) || clip.fps() <= 0)
                std::abort();
            for (const orvel::Thumbnail& frame : clip.thumbnails)
                if (!frame || frame->pixels.size() != std::size_t{4} * frame->width * frame->height)
                    std::abort();
        } catch (const orvel::RenderError&) {
        } catch (const std::filesystem::filesystem_error&) {
        }
    }
    cache.clear();
    return 0;
}
