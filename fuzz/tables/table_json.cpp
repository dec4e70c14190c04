/*
 * Reads the bytes as the JSON of one table, puts an accepted table through checkTable, then
 * encodes and decodes it again and compares the two with checkSameTable. FilmLUTError and
 * JsonDecodeError are the expected refusals.
 */
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/FilmLUTJson.h"
#include "fuzz/tables/TableChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto lut =
            orvel::decodeFilmLUTJson(std::string_view(reinterpret_cast<const char*>(data), size));
        orvel::fuzz::checkTable(lut);
        // What was read must write and read back as the same table.
        orvel::fuzz::checkSameTable(orvel::decodeFilmLUTJson(orvel::encodeFilmLUTJson(lut)), lut);
    } catch (const orvel::FilmLUTError&) {
    } catch (const orvel::JsonDecodeError&) {
    }
    return 0;
}
