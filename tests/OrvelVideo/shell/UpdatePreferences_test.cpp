/*
 * Covers what the program remembers about update checks and what it derives from that: whether a
 * check is due, the status line, the product key, the build number and the storage folder.
 * Preferences are saved to and loaded from files in a temporary folder, where a missing or
 * unusable file has to read as the defaults and loading must leave the file alone. The description
 * of the installed release follows a different rule: it is read without validation, so the test of
 * the shipped file validates it separately.
 */
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "orvel/AppBuildInfo.h"
#include "OrvelVideo/shell/UpdatePreferences.h"
#include "tests/OrvelVideo/shell/ReleaseFixtures.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using orvel::PublishedRelease;
using orvel::UpdatePreferences;
using orvel::test::goodRelease;
using orvel::test::readFile;
using orvel::test::TempDir;
using orvel::test::testUpdateHost;
using orvel::test::writeFile;

namespace {

// Defaults mean that automatic checks are on and nothing is remembered. The expectations are not
// fatal and name no case, so a loop that calls this has to supply the context itself.
void expectDefaults(const UpdatePreferences& preferences)
{
    EXPECT_TRUE(preferences.automaticChecks);
    EXPECT_FALSE(preferences.lastAttempt);
    EXPECT_FALSE(preferences.lastSuccess);
    EXPECT_FALSE(preferences.latest);
}

} // namespace

TEST(UpdatePreferences, AutomaticCheckIsDueADayAfterTheLastAttemptOrWhenTheClockWentBack)
{
    // The fraction .25 is exact in binary, so adding whole seconds is exact too and the row at 24
    // hours really tests equality.
    const double attempt = 800'000'000.25;
    struct Case {
        const char* name;
        bool automatic;
        // Empty means no attempt was ever made, which makes a check due at once if automatic
        // checks are on.
        std::optional<double> lastAttempt;
        double now;
        bool due;
    };
    // A day is 86400 seconds. Elapsed times of 0 and 86340 are not due, while 86400 is. An elapsed
    // time of -60 is due as well; otherwise a clock set back by a year would hold up checks for
    // that year and a day. Switching automatic checks off overrides all of this.
    for (const Case& c : {
             Case{"never attempted", true, std::nullopt, attempt, true},
             Case{"automatic checks off", false, std::nullopt, attempt, false},
             Case{"off and long ago", false, attempt, attempt + 10 * 86400, false},
             Case{"23 h 59 min later", true, attempt, attempt + 86400 - 60, false},
             Case{"exactly 24 h later", true, attempt, attempt + 86400, true},
             Case{"a minute before the attempt", true, attempt, attempt - 60, true},
             Case{"at the attempt", true, attempt, attempt, false},
         }) {
        UpdatePreferences preferences;
        preferences.automaticChecks = c.automatic;
        preferences.lastAttempt = c.lastAttempt;
        EXPECT_EQ(preferences.isDue(c.now), c.due) << c.name;
    }
}

TEST(UpdatePreferences, StoreWritesCompactJsonAtomicallyAndReadsItBack)
{
    TempDir dir;
    // Neither folder exists yet, so loading has to cope with a missing path and saving has to
    // create both levels.
    const auto storage = dir / "missing" / "parents" / "Updates.json";
    expectDefaults(orvel::loadUpdatePreferences(storage, testUpdateHost));

    UpdatePreferences preferences;
    preferences.automaticChecks = false;
    preferences.lastAttempt = 794'000'000.125;
    preferences.lastSuccess = 793'999'000.5;
    // The link of this release is on testUpdateHost. With another host, loading would drop it and
    // the comparison below would fail.
    preferences.latest = goodRelease();
    orvel::saveUpdatePreferences(preferences, storage);

    const std::string written = readFile(storage);
    const auto json = nlohmann::json::parse(written);
    // Parsing and dumping again gives the compact form with sorted keys, so equality rules out
    // both extra white space and another key order.
    EXPECT_EQ(written, json.dump()) << "compact, without line breaks or indents";
    EXPECT_EQ(json["lastAttempt"], 794'000'000.125);
    EXPECT_EQ(json["latest"], goodRelease().toJson());

    const auto read = orvel::loadUpdatePreferences(storage, testUpdateHost);
    EXPECT_FALSE(read.automaticChecks);
    EXPECT_EQ(read.lastAttempt, preferences.lastAttempt);
    EXPECT_EQ(read.lastSuccess, preferences.lastSuccess);
    EXPECT_EQ(read.latest, preferences.latest);

    // Absent values are left out, and nothing but the file stays in the folder.
    orvel::saveUpdatePreferences(UpdatePreferences{}, storage);
    // The second save replaces the whole content. Values from the first, such as lastAttempt, must
    // not survive by merging.
    EXPECT_EQ(readFile(storage), R"({"automaticChecks":true})");
    // Counts the entries of the folder: a temporary file left behind by the save would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(storage.parent_path()), {}), 1);
}

TEST(UpdatePreferences, UnusableFilesGiveTheDefaultsAndAnInvalidLatestIsDropped)
{
    TempDir dir;
    const auto storage = dir / "Updates.json";
    auto invalidLatest = goodRelease().toJson();
    // Plain http breaks a validation rule, but the entry still decodes. That sets it apart from
    // the incomplete "latest" in the list below, which makes the whole file unusable.
    invalidLatest["downloadURL"] = "http://updates.example.org/a.deb";

    for (const std::string& unusable : {
             std::string("not json"),
             std::string(R"({"lastAttempt": 5.0})"), // lacks automaticChecks
             std::string(R"({"automaticChecks": "yes"})"),
             std::string(R"({"automaticChecks": true, "lastAttempt": "yesterday"})"),
             std::string(R"({"automaticChecks": true, "latest": {"version": "1.0"}})"),
             std::string("[]"),
         }) {
        writeFile(storage, unusable);
        expectDefaults(orvel::loadUpdatePreferences(storage, testUpdateHost));
        // A file that could not be read stays as it is until something is saved.
        EXPECT_EQ(readFile(storage), unusable) << "loading never writes";
    }

    // An explicit null counts as absent. The values false and 12.5 differ from the defaults, so
    // they prove that the file was read and not rejected.
    writeFile(storage,
              R"({"automaticChecks": false, "lastAttempt": null, "lastSuccess": 12.5, "latest": null})");
    auto read = orvel::loadUpdatePreferences(storage, testUpdateHost);
    EXPECT_FALSE(read.automaticChecks);
    EXPECT_FALSE(read.lastAttempt);
    EXPECT_EQ(read.lastSuccess, 12.5);

    writeFile(
        storage,
        nlohmann::json{{"automaticChecks", true}, {"lastSuccess", 40.0}, {"latest", invalidLatest}}.dump());
    read = orvel::loadUpdatePreferences(storage, testUpdateHost);
    EXPECT_FALSE(read.latest);
    // Only the invalid release is dropped; the rest of the file is kept.
    EXPECT_EQ(read.lastSuccess, 40.0);
}

TEST(UpdatePreferences, SaveReportsAFolderThatCannotBeMade)
{
    TempDir dir;
    // A regular file stands where a folder is needed, so creating the folder fails whatever rights
    // the user has. Removing permissions would not stop a test run as root.
    writeFile(dir / "blocker", "a file where the folder should be");
    try {
        orvel::saveUpdatePreferences(UpdatePreferences{}, dir / "blocker" / "Updates.json");
        FAIL() << "expected a failure";
    } catch (const orvel::FileWriteError& error) {
        // The message has to contain the path, so that a user can tell which location failed.
        EXPECT_NE(std::string(error.what()).find("blocker"), std::string::npos) << error.what();
    }
}

TEST(UpdatePreferences, InstalledReleaseIsReadWithoutValidation)
{
    TempDir dir;
    const auto file = dir / "InstalledRelease.json";
    EXPECT_FALSE(orvel::readInstalledRelease(file));
    auto unvalidated = goodRelease();
    // An empty list of notes and a foreign host each break a validation rule, yet the release must
    // be returned unchanged.
    unvalidated.improvements.clear();
    unvalidated.downloadURL = "https://elsewhere.example.com/a.deb";
    writeFile(file, unvalidated.toJson().dump());
    EXPECT_EQ(orvel::readInstalledRelease(file), unvalidated);
    // Skipping validation does not excuse missing fields: an incomplete description gives an empty
    // result, not an exception.
    writeFile(file, R"({"version": "1.0"})");
    EXPECT_FALSE(orvel::readInstalledRelease(file));
}

TEST(UpdateAvailability, StatusLineComparesBuildsOfACompatibleRelease)
{
    PublishedRelease needsNewer = goodRelease();
    // The running version passed below is 2.36.0, so this minimum is out of reach while the 2.17
    // of goodRelease() is met.
    needsNewer.minimumGlibc = "2.40";
    struct Case {
        std::optional<PublishedRelease> latest;
        std::int64_t installedBuild;
        const char* text;
    };
    // Compatibility is judged before the builds: the requirement is reported even for installed
    // build 500, which is newer than the published 142. For a compatible release 143, 142 and 0
    // give newer, equal and older. Build 0 is also what installedBuildNumber() returns for
    // unusable text, so such a build is offered the update.
    for (const Case& c : {
             Case{std::nullopt, 142, "No published release checked yet"},
             Case{needsNewer, 142, "Latest release requires glibc 2.40"},
             Case{needsNewer, 500, "Latest release requires glibc 2.40"},
             Case{goodRelease(), 143, "This build is newer than the published release"},
             Case{goodRelease(), 142, "You're up to date"},
             Case{goodRelease(), 0, "Update available: 1.4.2"},
         })
        EXPECT_EQ(orvel::updateAvailability(c.latest, c.installedBuild, "2.36.0"), c.text);
}

TEST(UpdateEnvironment, ProductBuildNumberStorageAndAutomaticStart)
{
    // An identifier that continues after com.orvel.video still selects orvel-video, while one that
    // is a letter short falls back to orvel.
    for (const auto& [identifier, product] :
         std::initializer_list<std::pair<const char*, const char*>>{{"com.orvel.video", "orvel-video"},
                                                                    {"com.orvel.video.audit", "orvel-video"},
                                                                    {"com.orvel.vide", "orvel"},
                                                                    {"com.orvel.photo", "orvel"},
                                                                    {"", "orvel"}})
        EXPECT_EQ(orvel::updateProductKey(identifier), product) << identifier;

    // The whole text has to be one decimal number that fits 64 bits. One past the largest value
    // gives 0 and is not clamped, and a space on either side is enough to refuse the text.
    for (const auto& [text, build] :
         std::initializer_list<std::pair<const char*, std::int64_t>>{{"142", 142},
                                                                     {"+7", 7},
                                                                     {"-3", -3},
                                                                     {"007", 7},
                                                                     {"9223372036854775807", INT64_MAX},
                                                                     {"-9223372036854775808", INT64_MIN},
                                                                     {"9223372036854775808", 0},
                                                                     {"1.2", 0},
                                                                     {"", 0},
                                                                     {"+", 0},
                                                                     {" 1", 0},
                                                                     {"1 ", 0},
                                                                     {"0x10", 0}})
        EXPECT_EQ(orvel::installedBuildNumber(text), build) << text;

    const std::filesystem::path data = "/home/u/Videos/Orvel Video";
    const std::filesystem::path pictures = "/home/u/Pictures";
    struct Case {
        // Optional because an unset variable and an empty one differ: the empty one still wins and
        // gives the relative folder UpdateData.
        std::optional<std::string> variable;
        const char* identifier;
        std::filesystem::path pictures;
        std::filesystem::path folder;
    };
    // The variable comes first, then the identifier. The pictures folder is used only for
    // com.orvel.photo and only if it is known; otherwise the data folder serves.
    for (const Case& c : {
             Case{"/tmp/run", "com.orvel.video", pictures, "/tmp/run/UpdateData"},
             Case{"", "com.orvel.video", pictures, "UpdateData"},
             Case{std::nullopt, "com.orvel.video", pictures, data},
             Case{std::nullopt, "com.example.photo.audit", pictures, data},
             Case{std::nullopt, "com.orvel.photo", pictures, "/home/u/Pictures/Orvel"},
             Case{std::nullopt, "com.orvel.photo", "", data},
         })
        EXPECT_EQ(orvel::updatePreferencesDirectory({c.variable, c.identifier, data, c.pictures}), c.folder)
            << c.identifier << " " << c.variable.value_or("(unset)");

    EXPECT_TRUE(orvel::startsAutomaticChecks("com.orvel.video", false));
    EXPECT_TRUE(orvel::startsAutomaticChecks("com.orvel.video.Audit", false));
    // The ending is matched by case: "audit" prevents the automatic start and "Audit" does not.
    EXPECT_FALSE(orvel::startsAutomaticChecks("com.orvel.video.audit", false));
    EXPECT_FALSE(orvel::startsAutomaticChecks("com.orvel.video", true));
}

TEST(UpdatePreferences, BuildShipsAValidDescriptionOfItself)
{
    const auto installed = orvel::readInstalledRelease(orvel::resourceDirectory() / "InstalledRelease.json");
    // Fatal on purpose, since the lines below dereference the optional.
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->version, orvel::build::version);
    EXPECT_EQ(std::to_string(installed->build), orvel::build::buildNumber);
    // Uses the host built into the program, not the test host, so the shipped link has to match
    // the real configuration.
    EXPECT_NO_THROW((void)installed->validated(orvel::build::updateHost));
}

TEST(UpdatePreferences, StoresThatAreNotRegularFilesReadAsAbsentAndStayUntouched)
{
    TempDir dir;
    for (const auto& file : orvel::test::hostileFiles(dir.path(), ".json")) {
        // Adds the kind of file to failures reported inside expectDefaults().
        SCOPED_TRACE(file.kind);
        // Taken before both reads, so a file that either of them created, renamed or removed would
        // show up in the comparison.
        const auto before = orvel::test::namesIn(dir.path());
        expectDefaults(orvel::loadUpdatePreferences(file.path, testUpdateHost));
        EXPECT_FALSE(orvel::readInstalledRelease(file.path));
        EXPECT_EQ(orvel::test::namesIn(dir.path()), before);
    }
}
