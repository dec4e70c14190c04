/*
 * Chooses the host and port of the update site: an override from the environment when the process
 * uses a test data directory and the value parses, else the host set at build time in lower case.
 */
#include "OrvelVideo/shell/UpdateSite.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/AsciiCase.h"
#include "orvel/AppBuildInfo.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace orvel {

namespace {

std::optional<UpdateSite> parseOverride(std::string_view value)
{
    UpdateSite site;
    std::string_view host = value;
    if (const auto colon = value.rfind(':'); colon != std::string_view::npos) {
        const auto portText = value.substr(colon + 1);
        // At most five digits keeps std::stoi from overflowing; "99999" gets through here and
        // fails the range check.
        if (portText.empty() || portText.size() > 5 ||
            !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const int port = std::stoi(std::string(portText));
        if (port < 1 || port > 65535)
            return std::nullopt;
        site.port = port;
        host = value.substr(0, colon);
    }
    const bool plainHost = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
    if (!plainHost)
        return std::nullopt;
    site.host = asciiLowercased(host);
    return site;
}

} // namespace

UpdateSite updateSite()
{
    if (const char* value = std::getenv("ORVEL_TEST_UPDATE_HOST");
        value && AppIdentity::usesTestDataDirectory())
        if (auto site = parseOverride(value))
            return *site;
    return UpdateSite{asciiLowercased(build::updateHost), std::nullopt};
}

} // namespace orvel
