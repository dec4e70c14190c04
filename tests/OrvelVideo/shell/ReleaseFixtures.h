#pragma once

#include "OrvelVideo/shell/ReleaseManifest.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace orvel {

inline void PrintTo(const PublishedRelease& release, std::ostream* out)
{
    *out << release.toJson().dump();
}

} // namespace orvel

namespace orvel::test {

inline constexpr const char* testUpdateHost = "updates.example.org";

// A release that passes every rule on testUpdateHost.
inline PublishedRelease goodRelease()
{
    return PublishedRelease{"1.4.2",
                            142,
                            "2026-03-05",
                            "2.17",
                            "https://updates.example.org/downloads/orvel-video_1.4.2_amd64.deb",
                            {"Exports start faster.", "Grain follows the print stock."}};
}

// A manifest document holding `release` for both products.
inline nlohmann::json manifestWith(const PublishedRelease& release)
{
    return ReleaseManifest{1, {{"orvel-video", release}, {"orvel", release}}}.toJson();
}

} // namespace orvel::test
