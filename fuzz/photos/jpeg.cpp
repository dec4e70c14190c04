#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "fuzz/photos/PhotoChecks.h"
#include "fuzz/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks a reduction, as previews ask for one.
    const std::int64_t minLongSide = size > 0 ? data[0] % 64 : 0;
    const orvel::fuzz::MemoryFile file(data, size);
    try {
        orvel::fuzz::checkPhoto(orvel::decodeJpeg(file.path(), minLongSide));
    } catch (const orvel::RenderError&) {
    }
    // The in-memory path (embedded previews) and the reduced decode too.
    try {
        orvel::fuzz::checkPhoto(orvel::decodeJpegBytes(orvel::fuzz::bytesOf(data, size), minLongSide));
    } catch (const orvel::RenderError&) {
    }
    return 0;
}
