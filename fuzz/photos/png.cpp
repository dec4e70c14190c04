/*
 * Decodes the input as a PNG through a file path and checks the resulting picture; a RenderError
 * counts as a refusal.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "fuzz/photos/PhotoChecks.h"
#include "fuzz/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const orvel::fuzz::MemoryFile file(data, size);
    try {
        orvel::fuzz::checkPhoto(orvel::decodePng(file.path()));
    } catch (const orvel::RenderError&) {
    }
    return 0;
}
