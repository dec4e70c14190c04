// The native profile catalog bundled with the application, read by the
// store as at start-up.
#include "OrvelCore/tables/NativeProfileStore.h"
#include "fuzz/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = orvel::fuzz::scratchFolderWith("catalog.json", data, size);
    const orvel::NativeProfileStore store(folder);
    (void)store.entries();
    return 0;
}
