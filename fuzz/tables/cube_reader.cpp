/*
 * Hands raw fuzz bytes to the .cube parser; a FilmLUTError is an accepted refusal, while a
 * returned table must pass checkTable.
 */
#include "OrvelCore/tables/FilmLUT.h"
#include "fuzz/tables/TableChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto lut =
            orvel::FilmLUT::parseCube(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
        orvel::fuzz::checkTable(lut);
    } catch (const orvel::FilmLUTError&) {
    }
    return 0;
}
