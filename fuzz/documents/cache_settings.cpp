// "PreviewCacheSettings.json": whatever it holds, the read gives an allowed
// limit.
#include "OrvelCore/app/VideoCachePreferences.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder =
        orvel::fuzz::scratchFolderWith(std::string(orvel::VideoCachePreferences::fileName), data, size);
    if (!orvel::VideoCachePreferences::isAllowed(orvel::VideoCachePreferences::read(folder).diskLimitMB))
        std::abort();
    return 0;
}
