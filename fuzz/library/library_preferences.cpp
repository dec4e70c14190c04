// The photo library's preferences file: any bytes decode to a record or to
// nothing, and a decoded record writes and reads back as itself.
#include "OrvelVideo/library/LibraryRecords.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = orvel::LibraryPreferences::decoded(text);
    if (!decoded)
        return 0;
    const auto again = orvel::LibraryPreferences::decoded(decoded->encoded());
    if (!again || again->ratings != decoded->ratings || again->sort != decoded->sort
        || again->lastFolder.has_value() != decoded->lastFolder.has_value())
        std::abort();
    return 0;
}
