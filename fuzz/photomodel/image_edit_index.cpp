// "ImageEdits/index.json", the list of photographs that have stored edits,
// as the edit store reads it when it starts: any content either reads as a
// set of paths or starts the store empty (keeping the file aside before the
// next save replaces it); a path read is one the store can then look up.

#include "OrvelVideo/photomodel/ImageEditStore.h"
#include "fuzz/support/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = orvel::fuzz::scratchFolderWith("index.json", data, size);
    orvel::ImageEditStore store(folder);
    const auto paths = store.editedPaths();
    if (!paths.empty()) {
        // A record the index names but the folder lacks reads as no edits.
        if (store.load(*paths.begin()).has_value())
            std::abort();
    }
    return 0;
}
