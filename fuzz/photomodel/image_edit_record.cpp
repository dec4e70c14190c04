#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/FilmLUTError.h"
#include "OrvelVideo/photomodel/ImageEditStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A per-photograph edit record as the store reads it: JSON, the record's
// members, the recipe's check. A record that decodes must write and read
// back to the same record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto document = orvel::jsonfields::parse(text, "record");
        const auto edit = orvel::storedImageEditFromJson(document);
        for (const auto& id : edit.profileIDs)
            if (id.text().size() != 36)
                std::abort();
        try {
            const auto again =
                orvel::storedImageEditFromJson(nlohmann::json::parse(orvel::storedImageEditToJson(edit).dump(
                    -1, ' ', false, nlohmann::json::error_handler_t::strict)));
            if (!(again.profileIDs == edit.profileIDs) || again.sourcePath != edit.sourcePath)
                std::abort();
        } catch (const nlohmann::json::type_error&) {
            // Text that is not UTF-8 cannot be written back; the store refuses
            // to save it rather than writing something else.
        } catch (const orvel::JsonEncodeError&) {
        }
        edit.recipe.validate();
    } catch (const orvel::JsonDecodeError&) {
    } catch (const orvel::RenderError&) {
    }
    return 0;
}
