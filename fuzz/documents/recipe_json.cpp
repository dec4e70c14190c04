// A stored recipe: parsed, validated, completed with the defaults, and
// written back, which must read as the same recipe.
#include "OrvelCore/recipe/EditRecipe.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto stored = nlohmann::json::parse(orvel::fuzz::textOf(data, size)).get<orvel::EditRecipe>();
        stored.validate();
        const orvel::EditRecipe complete = stored.fillingDefaults();
        const auto again = nlohmann::json::parse(nlohmann::json(complete).dump()).get<orvel::EditRecipe>();
        if (!(again == complete))
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
