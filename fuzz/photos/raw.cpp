// LibRaw from memory: the header, then the embedded preview through the
// file path the application takes, the raw tool's defaults of the camera
// and, for sensors of at most a megapixel, the development itself (half
// resolution, with sharpening), which must give the picture's size.
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/RawDecoder.h"
#include "OrvelVideo/render/sources/RawDevelopment.h"
#include "fuzz/support/FuzzInput.h"

#include <algorithm>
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
    try {
        orvel::RawDevelopment::metadata(file.path());
    } catch (const orvel::RenderError&) {
    }
    const auto camera = orvel::inspectRaw(file.path());
    if (!camera || camera->width * camera->height > (std::int64_t(1) << 20))
        return 0;
    orvel::RawDevelopSettings settings;
    settings.scale = 0.4;
    settings.sharpness = 0.5;
    settings.exposure = 0.5;
    try {
        const orvel::FloatImage developed = orvel::developRaw(file.path(), settings);
        if (developed.width() < 1 || developed.height() < 1 ||
            std::max(developed.width(), developed.height()) >
                std::max(camera->width, camera->height))
            std::abort();
    } catch (const orvel::RenderError&) {
    } catch (const orvel::CancellationError&) {
    }
    return 0;
}
