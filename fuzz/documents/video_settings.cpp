// "Settings.json" of the video workspace, read through its store as at
// start-up, then written and read back.
#include "OrvelVideo/preferences/VideoPreferences.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = orvel::fuzz::scratchFolderWith("Settings.json", data, size);
    orvel::VideoPreferencesStore store(folder);
    try {
        const orvel::VideoPreferences preferences = store.load(std::nullopt);
        if (!(orvel::decodeVideoPreferences(orvel::encodeVideoPreferences(preferences)) == preferences))
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
