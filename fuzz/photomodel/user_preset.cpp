#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/FilmLUTError.h"
#include "OrvelVideo/photomodel/PresetStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A preset file. A preset that passes validation must write and
// read back to the same preset.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const auto preset = orvel::decodeUserPreset(input);
        preset.validate();
        std::string text;
        try {
            text = orvel::encodeUserPreset(preset);
        } catch (const nlohmann::json::type_error&) {
            return 0; // names or options that are not UTF-8 cannot be written
        } catch (const orvel::JsonEncodeError&) {
            return 0;
        }
        if (!orvel::decodeUserPreset(text).sameContent(preset))
            std::abort();
    } catch (const orvel::JsonDecodeError&) {
    } catch (const orvel::RenderError&) {
    } catch (const orvel::FilmLUTError&) {
    }
    return 0;
}
