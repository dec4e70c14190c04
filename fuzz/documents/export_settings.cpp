// The photograph export settings as settings files keep them.
#include "OrvelCore/export/ExportSettings.h"
#include "fuzz/support/FuzzInput.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

// Parses arbitrary bytes as export settings and checks that valid ones survive conversion to JSON
// and back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto settings =
            nlohmann::json::parse(orvel::fuzz::textOf(data, size)).get<orvel::ExportSettings>();
        // An exception here skips the round trip; abort() is no exception, so the catch cannot
        // hide a mismatch.
        settings.validate();
        if (!(nlohmann::json(settings).get<orvel::ExportSettings>() == settings))
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
