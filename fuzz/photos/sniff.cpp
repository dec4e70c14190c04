// Format sniffing and the decoder it picks, as a photograph is opened.
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "fuzz/photos/PhotoChecks.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const orvel::fuzz::MemoryFile file(data, size);
    const orvel::PhotoFormat format = orvel::sniffPhotoFormat(file.path());
    // Sniffing by path and by bytes must agree; the descriptor path has no file extension to go
    // by.
    if (format != orvel::sniffPhotoFormat(orvel::fuzz::bytesOf(data, size)))
        std::abort();
    try {
        // Runs whatever format was sniffed, so input of no known kind also reaches the decoder.
        orvel::fuzz::checkPhoto(orvel::decodeStoredPhoto(file.path(), 16));
    } catch (const orvel::RenderError&) {
    }
    return 0;
}
