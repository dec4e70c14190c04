// The installed-release file shipped with the build (a user can damage an
// installed copy).
#include "OrvelVideo/shell/UpdatePreferences.h"
#include "fuzz/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const orvel::fuzz::MemoryFile file(data, size);
    (void)orvel::readInstalledRelease(file.path());
    return 0;
}
