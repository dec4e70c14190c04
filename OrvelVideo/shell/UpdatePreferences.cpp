/*
 * Loads, saves and interprets the stored state of the update checker. Loading takes a size-limited
 * file through JSON into UpdatePreferences and then checks the remembered release against the
 * update host. Beside that stand small decisions computed from their arguments, such as whether a
 * check is due, which status line to show and which folder holds the file.
 */
#include "OrvelVideo/shell/UpdatePreferences.h"

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelCore/support/JsonFields.h"

#include <charconv>
#include <chrono>

namespace orvel {

namespace {

// "Updates.json" and the installed-release file each hold one release
// record of well under a kilobyte.
constexpr std::size_t maxUpdateFileBytes = 1 << 20;

// 2001-01-01 00:00:00 UTC in seconds since 1970-01-01.
constexpr double referenceEpochInUnixSeconds = 978307200.0;

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test must come first: with a longer suffix the subtraction would wrap around and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

UpdateTime updateTimeNow()
{
    // The system clock counts from 1970, so the offset moves the result to 2001: Unix time
    // 978307260 becomes 60.
    const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceUnixEpoch).count() - referenceEpochInUnixSeconds;
}

bool UpdatePreferences::isDue(UpdateTime now) const
{
    if (!automaticChecks)
        return false;
    if (!lastAttempt)
        return true;
    // With a last attempt at 1000, a check is due from 87400 on, not at 87399, and due again at
    // 999 because the clock then stands before the attempt.
    return now - *lastAttempt >= updateCheckInterval || now < *lastAttempt;
}

nlohmann::json UpdatePreferences::toJson() const
{
    nlohmann::json value{{"automaticChecks", automaticChecks}};
    if (lastAttempt)
        value["lastAttempt"] = jsonfields::finiteNumber(*lastAttempt, "lastAttempt");
    if (lastSuccess)
        value["lastSuccess"] = jsonfields::finiteNumber(*lastSuccess, "lastSuccess");
    if (latest)
        value["latest"] = latest->toJson();
    return value;
}

UpdatePreferences UpdatePreferences::fromJson(const nlohmann::json& value)
{
    const jsonfields::ObjectReader reader(value, "");
    UpdatePreferences preferences;
    preferences.automaticChecks = reader.boolean("automaticChecks");
    preferences.lastAttempt = reader.optionalNumber("lastAttempt");
    preferences.lastSuccess = reader.optionalNumber("lastSuccess");
    if (const auto* latest = reader.optionalMember("latest"))
        preferences.latest = PublishedRelease::fromJson(*latest, reader.pathOf("latest"));
    return preferences;
}

UpdatePreferences loadUpdatePreferences(const std::filesystem::path& storage, std::string_view updateHost)
{
    removeStaleTemporaryFiles(storage.parent_path());
    UpdatePreferences preferences;
    try {
        preferences = UpdatePreferences::fromJson(
            jsonfields::parse(readFileBytes(storage, maxUpdateFileBytes), "Updates.json"));
    } catch (const std::exception&) {
        // The defaults have automatic checks on and no last attempt, so isDue answers true right
        // after a failed load.
        return UpdatePreferences{};
    }
    if (preferences.latest) {
        try {
            preferences.latest->validated(updateHost);
        } catch (const UpdateFailure&) {
            // Only the release is dropped. The user's switch and the two times survive, so the
            // check schedule carries on.
            preferences.latest.reset();
        }
    }
    return preferences;
}

void saveUpdatePreferences(const UpdatePreferences& preferences, const std::filesystem::path& storage)
{
    // The folder has to exist before the file can be written into it.
    createFolders(storage.parent_path());
    writeFileAtomically(storage, preferences.toJson().dump());
}

std::optional<PublishedRelease> readInstalledRelease(const std::filesystem::path& file)
{
    try {
        return PublishedRelease::fromJson(
            jsonfields::parse(readFileBytes(file, maxUpdateFileBytes), "The installed release"), "");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string updateAvailability(const std::optional<PublishedRelease>& latest, std::int64_t installedBuild,
                               std::string_view runningGlibcVersion)
{
    if (!latest)
        return "No published release checked yet";
    // Compatibility is tested before the build numbers, so a newer release that this system can't
    // run is reported by its glibc need and not offered as an update.
    if (!latest->isCompatible(runningGlibcVersion))
        return "Latest release requires glibc " + latest->minimumGlibc;
    if (installedBuild > latest->build)
        return "This build is newer than the published release";
    if (installedBuild == latest->build)
        return "You're up to date";
    return "Update available: " + latest->version;
}

std::string updateProductKey(std::string_view bundleIdentifier)
{
    // A prefix match, so "com.orvel.video.audit" also gets the video key.
    return bundleIdentifier.starts_with("com.orvel.video") ? "orvel-video" : "orvel";
}

std::int64_t installedBuildNumber(std::string_view text)
{
    // The sign is taken off by hand because from_chars accepts no leading "+", and no "-" for an
    // unsigned type.
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Catches empty text, a lone sign and a second sign: "-" and "+-5" both give 0.
    if (digits.empty() || digits[0] < '0' || digits[0] > '9')
        return 0;
    // Read the magnitude as unsigned so that the most negative value fits.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Trailing characters leave `end` short of the text, as in "12a", and a value beyond 64 bits
    // sets the error; both give 0.
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    constexpr auto largest = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > largest + 1)
            return 0;
        // The magnitude 9223372036854775808 has no positive int64_t counterpart to negate, so it
        // maps to INT64_MIN directly.
        return magnitude == largest + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    return magnitude > largest ? 0 : static_cast<std::int64_t>(magnitude);
}

std::filesystem::path updatePreferencesDirectory(const UpdateStorageInputs& inputs)
{
    // The variable wins over the identifier. Present but empty, it yields the relative path
    // "UpdateData".
    if (inputs.dataDirectoryVariable)
        return std::filesystem::path(*inputs.dataDirectoryVariable) / "UpdateData";
    if (inputs.bundleIdentifier.starts_with("com.orvel.video") || endsWith(inputs.bundleIdentifier, ".audit"))
        return inputs.applicationDataDirectory;
    if (inputs.picturesDirectory.empty())
        return inputs.applicationDataDirectory;
    return inputs.picturesDirectory / "Orvel";
}

bool startsAutomaticChecks(std::string_view bundleIdentifier, bool dataDirectoryVariablePresent)
{
    return !endsWith(bundleIdentifier, ".audit") && !dataDirectoryVariablePresent;
}

} // namespace orvel
