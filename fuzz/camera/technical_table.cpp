// The packed technical lookup table reader on arbitrary bytes: it either
// gives a table whose data holds exactly N^3 entries of four floats, or
// fails with one of its documented errors.

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelVideo/media/TechnicalTables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto table = orvel::VideoTechnicalLUTs::decode(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.orvellut");
        const auto n = static_cast<std::size_t>(table.dimension);
        if (n < 2 || n > 128 || table.data->size() != 4 * n * n * n)
            std::abort();
    } catch (const orvel::RenderError&) {
    } catch (const orvel::FileReadError&) {
    }
    return 0;
}
