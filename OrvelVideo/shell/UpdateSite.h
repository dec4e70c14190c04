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

// The update site set at build time (ORVEL_UPDATE_HOST). In a test run (a
// test data directory, AppIdentity::usesTestDataDirectory) the environment
// variable ORVEL_TEST_UPDATE_HOST, "host" or "host:port", replaces it so that
// tests can point the checker at a server on loopback; a value that is not of
// that form is ignored, and so is the variable in a normal run, so that the
// environment alone cannot send the checker elsewhere.
UpdateSite updateSite();

} // namespace orvel
