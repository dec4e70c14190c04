// "Updates.json": read as at start-up (never failing), written and read back.
#include "OrvelVideo/shell/UpdatePreferences.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = orvel::fuzz::scratchFolderWith("Updates.json", data, size);
    const orvel::UpdatePreferences preferences =
        orvel::loadUpdatePreferences(folder / "Updates.json", "updates.example.org");
    try {
        (void)orvel::UpdatePreferences::fromJson(preferences.toJson());
    } catch (const std::exception&) {
        std::abort(); // what was read must write and read again
    }
    return 0;
}
