// The video export settings as settings files keep them.
#include "OrvelVideo/media/VideoExportSettings.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto settings =
            orvel::decodeVideoExportSettings(nlohmann::json::parse(orvel::fuzz::textOf(data, size)));
        // Compares decoded settings, not text, because the input's spacing and key order may
        // differ from what the encoder writes. The abort is no C++ exception, so the catch below
        // can't swallow it.
        if (!(orvel::decodeVideoExportSettings(orvel::encodeVideoExportSettings(settings)) == settings))
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
