/*
 * Feeds the input to the catalogue decoder; a std::runtime_error counts as a refusal, and any
 * other exception ends the run.
 */
#include "OrvelVideo/photomodel/ToolPresetStore.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// The named tool preset catalogue.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        orvel::ToolPresetStore::decodeCatalog(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
