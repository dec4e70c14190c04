// The video input settings (camera log and conversion) as settings files
// keep them.
#include "OrvelVideo/media/VideoInputSettings.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto settings =
            orvel::decodeVideoInputSettings(nlohmann::json::parse(orvel::fuzz::textOf(data, size)));
        if (!(orvel::decodeVideoInputSettings(orvel::encodeVideoInputSettings(settings)) == settings))
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
