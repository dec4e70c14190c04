#pragma once

#include <optional>
#include <string>

namespace orvel {

// The maker's update site: it publishes the release manifest at
// https://<host>/updates/releases.json and hosts the download links.
struct UpdateSite {
    std::string host;        // lower case
    std::optional<int> port; // none: the https default
};

// The update site set at build time (ORVEL_UPDATE_HOST). The environment
// variable ORVEL_TEST_UPDATE_HOST, "host" or "host:port", replaces it so that
// tests can point the checker at a server on loopback; a value that is not of
// that form is ignored.
UpdateSite updateSite();

} // namespace orvel
