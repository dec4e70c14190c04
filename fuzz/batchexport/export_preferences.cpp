// "ExportPreferences.json" read through its store as at the photo
// workspace's start: any bytes give valid settings and an existing folder or
// none, and what was read saves and reads back as itself.
#include "OrvelVideo/batchexport/ExportPreferencesStore.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = orvel::fuzz::scratchFolderWith("ExportPreferences.json", data, size);
    orvel::ExportPreferencesStore store(folder);
    const orvel::ExportPreferences read = store.restore();
    try {
        read.settings.validate();
        if (read.destination && !std::filesystem::is_directory(*read.destination))
            std::abort();
        store.save(read.settings, read.destination ? std::optional(read.destination->string()) : std::nullopt);
    } catch (const std::exception&) {
        std::abort();
    }
    const orvel::ExportPreferences again = store.restore();
    if (!(again.settings == read.settings) || again.destination != read.destination)
        std::abort();
    return 0;
}
