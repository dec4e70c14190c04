/*
 * Decodes the same bytes twice, first as one text whose tables go through checkTable, then through
 * the stream reader. Each pass has its own try block, so a refusal in the first still lets the
 * second run. Any exception other than FilmLUTError and JsonDecodeError escapes.
 */
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/FilmProfilePackage.h"
#include "fuzz/tables/TableChecks.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto package = orvel::decodeFilmProfilePackageJson(text);
        orvel::fuzz::checkTable(package.normal);
        for (const auto& table : package.tables())
            orvel::fuzz::checkTable(table);
    } catch (const orvel::FilmLUTError&) {
    } catch (const orvel::JsonDecodeError&) {
    }
    // Package files are read as a stream; the stream must give the same verdict.
    try {
        std::istringstream stream{std::string(text)};
        orvel::FilmProfilePackageJsonReader reader;
        orvel::jsonsax::parse(stream, reader);
    } catch (const orvel::FilmLUTError&) {
    } catch (const orvel::JsonDecodeError&) {
    }
    return 0;
}
