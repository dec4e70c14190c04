#pragma once

#include "OrvelVideo/shell/ReleaseManifest.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// A moment as seconds (with fraction) since 2001-01-01 00:00:00 UTC, the form
// in which the update preferences store their times.
using UpdateTime = double;

UpdateTime updateTimeNow();

// Automatic checks are made at most once per this many seconds.
inline constexpr UpdateTime updateCheckInterval = 86400;

// What the update checker keeps between runs, in "Updates.json".
struct UpdatePreferences {
    bool automaticChecks = true;
    std::optional<UpdateTime> lastAttempt;  // start of the latest check that was made
    std::optional<UpdateTime> lastSuccess;  // start of the latest check that found a valid release
    std::optional<PublishedRelease> latest; // that release

    // Whether an automatic check is due at `now`: automatic checks are on and
    // the last attempt is unknown, a day or more ago, or in the future (the
    // clock was set back).
    bool isDue(UpdateTime now) const;

    // Compact members; absent optionals are left out.
    nlohmann::json toJson() const;
    // "automaticChecks" is required; the others may be absent or null.
    // Throws JsonDecodeError.
    static UpdatePreferences fromJson(const nlohmann::json& value);
};

// The preferences stored at `storage`, or the defaults when the file is
// missing, unreadable or not of the stored form. A stored latest release that
// no longer passes validation is dropped. Never throws, never writes.
UpdatePreferences loadUpdatePreferences(const std::filesystem::path& storage, std::string_view updateHost);

// Writes the preferences to `storage` atomically, creating its folder and any
// missing parents. Throws FileWriteError whose text gives the reason.
void saveUpdatePreferences(const UpdatePreferences& preferences, const std::filesystem::path& storage);

// The description of the running build that ships beside the application
// ("InstalledRelease.json"), read as it is (never validated); none when the
// file is missing, unreadable or not a release.
std::optional<PublishedRelease> readInstalledRelease(const std::filesystem::path& file);

// The one-line status of the update check for the installed build.
std::string updateAvailability(const std::optional<PublishedRelease>& latest, std::int64_t installedBuild,
                               std::string_view runningGlibcVersion);

// The manifest's product key of an application identifier.
std::string updateProductKey(std::string_view bundleIdentifier);

// The installed build number from its text: a whole decimal number with an
// optional sign, else 0 (so any published build reads as newer).
std::int64_t installedBuildNumber(std::string_view text);

// What decides where "Updates.json" lives.
struct UpdateStorageInputs {
    std::optional<std::string> dataDirectoryVariable; // ORVELLAB_DATA_DIR when present, even empty
    std::string bundleIdentifier;
    std::filesystem::path applicationDataDirectory;
    std::filesystem::path picturesDirectory; // empty when the system names none
};

// The folder of "Updates.json": the variable's folder with "UpdateData" when
// the variable is present; the application data directory for the video
// application and audit builds; else "Orvel" in the Pictures folder (or the
// application data directory when there is no Pictures folder).
std::filesystem::path updatePreferencesDirectory(const UpdateStorageInputs& inputs);

// Whether automatic checks may start at all: never for audit builds, nor for
// runs that set ORVELLAB_DATA_DIR (to any value).
bool startsAutomaticChecks(std::string_view bundleIdentifier, bool dataDirectoryVariablePresent);

} // namespace orvel
