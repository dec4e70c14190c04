// LibRaw from memory: the header, then the embedded preview through the
// file path the application takes.
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/RawDecoder.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto camera = orvel::inspectRawBytes(orvel::fuzz::bytesOf(data, size));
        if (camera && (camera->width < 1 || camera->height < 1 || camera->width > orvel::maxSourceSide ||
                       camera->height > orvel::maxSourceSide))
            std::abort();
        if (!camera)
            return 0;
    } catch (const orvel::RenderError&) {
        return 0;
    }
    const orvel::fuzz::MemoryFile file(data, size);
    const auto preview = orvel::rawEmbeddedPreview(file.path(), 32);
    if (preview && (preview->width() < 1 || preview->height() < 1))
        std::abort();
    return 0;
}
