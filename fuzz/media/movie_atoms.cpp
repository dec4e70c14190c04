// The atom walker that looks for a camera log tag in a movie's first video
// sample entry.
#include "OrvelVideo/media/MovieAtoms.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = orvel::sampleEntryLogText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (text && (text->empty() || text->size() > 1024))
        std::abort();
    (void)orvel::cameraInputFromLogText(text);
    return 0;
}
