/*
 * Checks how video preferences are decoded from JSON, saved, and protected when the file on disk
 * can't be used. Most tests start from one full JSON document and its matching record, change one
 * thing, and compare the decoded record or the kind of exception. The rest work on a store in a
 * temporary folder and look at both what load() gives and what is left on disk. Order matters
 * there: whether a store has read or written its file before save() decides if the old file is
 * replaced or set aside.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelVideo/preferences/VideoPreferences.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

using nlohmann::json;
using orvel::VideoPreferences;
using orvel::VideoPreferencesStore;
using orvel::test::readFile;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// A settings file with every key set away from its default.
json fullFile()
{
    // The last key has no counterpart in fullRecord(), so the comparisons with that record also
    // show that unknown keys are ignored when reading.
    return json::parse(R"({
        "version": 1,
        "lastFolder": "/home/ada/Footage",
        "exportDirectory": "/home/ada/Exports",
        "previewScale": 0.75,
        "skimming": false,
        "loop": true,
        "zoom": 1.25,
        "exportSettings": {"codec": "ProRes 422 HQ", "bitrateMbps": 80, "keyframeSeconds": 1,
                           "resolution": "1080p", "frameRate": "25", "separateClips": true,
                           "includeAudio": false, "suffix": "_film"},
        "hiddenCorrectionPanels": ["grain", "damage"],
        "showHistogram": true,
        "somethingNewer": {"ignored": true}
    })");
}

// The record that fullFile() must decode to. The two are kept by hand, so a value changed in one
// has to be changed in the other, and in the exact text expected by the first test.
VideoPreferences fullRecord()
{
    VideoPreferences p;
    p.lastFolder = "/home/ada/Footage";
    p.exportDirectory = "/home/ada/Exports";
    p.previewScale = 0.75;
    p.skimming = false;
    p.loop = true;
    p.zoom = 1.25;
    p.exportSettings.codec = orvel::VideoExportCodec::proResHQ;
    p.exportSettings.bitrateMbps = 80;
    p.exportSettings.keyframeSeconds = 1;
    p.exportSettings.resolution = "1080p";
    p.exportSettings.frameRate = "25";
    p.exportSettings.separateClips = true;
    p.exportSettings.includeAudio = false;
    p.exportSettings.suffix = "_film";
    p.hiddenCorrectionPanels = std::vector<std::string>{"grain", "damage"};
    p.showHistogram = true;
    return p;
}

// What load() throws for a file, "" when it reads.
std::string loadFailure(const std::string& bytes)
{
    TempDir dir;
    writeFile(dir / "Settings.json", bytes);
    try {
        // Goes through a real file rather than the decoder alone, so unparsable text and refused
        // values are covered too. An exception of another type leaves this function and fails the
        // calling test.
        VideoPreferencesStore(dir.path()).load(std::nullopt);
        return "";
    } catch (const orvel::RenderError& error) {
        return std::string("RenderError: ") + error.what();
    } catch (const orvel::JsonDecodeError&) {
        return "JsonDecodeError";
    }
}

// Directory iteration has no fixed order, so callers check the count before they use an element.
std::vector<fs::path> setAsideFiles(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".bad")
            found.push_back(entry.path());
    }
    return found;
}

} // namespace

TEST(VideoPreferences, ReadsEveryKeyAndWritesThemBackSortedAndCompact)
{
    EXPECT_EQ(orvel::decodeVideoPreferences(fullFile()), fullRecord());

    TempDir dir;
    // This folder doesn't exist yet; save() has to create it.
    VideoPreferencesStore store(dir / "made on save");
    store.save(fullRecord());
    // The whole text is compared, so key order, spacing and number format are all fixed: the
    // bitrate given as 80 comes back as 80.0 because it is held as a floating-point value, while
    // version stays the integer 1. The unknown key is not carried over.
    EXPECT_EQ(
        readFile(store.url()),
        R"({"exportDirectory":"/home/ada/Exports","exportSettings":{"bitrateMbps":80.0,"codec":"ProRes 422 HQ",)"
        R"("frameRate":"25","includeAudio":false,"keyframeSeconds":1.0,"resolution":"1080p",)"
        R"("separateClips":true,"suffix":"_film"},"hiddenCorrectionPanels":["grain","damage"],)"
        R"("lastFolder":"/home/ada/Footage","loop":true,"previewScale":0.75,"showHistogram":true,)"
        R"("skimming":false,"version":1,"zoom":1.25})");
    EXPECT_EQ(store.load(std::nullopt), fullRecord());

    // Optional fields without a value are left out, never written as null.
    store.save(VideoPreferences());
    const json defaults = json::parse(readFile(store.url()));
    for (const char* key : {"lastFolder", "exportDirectory", "hiddenCorrectionPanels", "showHistogram"})
        EXPECT_FALSE(defaults.contains(key)) << key;
    // The file has no lastFolder, yet the folder passed in is not used to fill it: that argument
    // counts only when there is no file.
    EXPECT_EQ(store.load("/ignored when the file exists"), VideoPreferences());
}

TEST(VideoPreferences, OptionalKeysMayBeMissingOrNull)
{
    // Each key is paired with the change that makes the full record match a file without it.
    const std::pair<const char*, std::function<void(VideoPreferences&)>> optional[] = {
        {"lastFolder", [](auto& p) { p.lastFolder.reset(); }},
        {"exportDirectory", [](auto& p) { p.exportDirectory.reset(); }},
        {"hiddenCorrectionPanels", [](auto& p) { p.hiddenCorrectionPanels.reset(); }},
        {"showHistogram", [](auto& p) { p.showHistogram.reset(); }},
    };
    for (const auto& [key, clear] : optional) {
        VideoPreferences expected = fullRecord();
        clear(expected);
        json missing = fullFile();
        missing.erase(key);
        EXPECT_EQ(orvel::decodeVideoPreferences(missing), expected) << key << " missing";
        json null = fullFile();
        null[key] = nullptr;
        EXPECT_EQ(orvel::decodeVideoPreferences(null), expected) << key << " null";
    }
}

TEST(VideoPreferences, RequiredKeysAndTypesAreChecked)
{
    // For these keys null is refused just like absence, unlike the optional ones above.
    for (const char* key : {"version", "previewScale", "skimming", "loop", "zoom", "exportSettings"}) {
        json missing = fullFile();
        missing.erase(key);
        EXPECT_EQ(loadFailure(missing.dump()), "JsonDecodeError") << key << " missing";
        json null = fullFile();
        null[key] = nullptr;
        EXPECT_EQ(loadFailure(null.dump()), "JsonDecodeError") << key << " null";
    }
    // Values are not converted: 1 is no boolean, "1" no number, and 1.5 no version. In the list of
    // panels, a single element of the wrong type refuses the whole file.
    const std::pair<const char*, json> wrongTypes[] = {
        {"version", "1"},
        {"version", 1.5},
        {"lastFolder", 7},
        {"exportDirectory", true},
        {"previewScale", "0.5"},
        {"skimming", 1},
        {"loop", "false"},
        {"zoom", json::array()},
        {"exportSettings", "H.264"},
        {"hiddenCorrectionPanels", "grain"},
        {"hiddenCorrectionPanels", json{"grain", 3}},
        {"showHistogram", "yes"},
    };
    for (const auto& [key, value] : wrongTypes) {
        json broken = fullFile();
        broken[key] = value;
        EXPECT_EQ(loadFailure(broken.dump()), "JsonDecodeError") << key << " = " << value.dump();
    }
    json badCodec = fullFile();
    badCodec["exportSettings"]["codec"] = "HEVC";
    EXPECT_EQ(loadFailure(badCodec.dump()), "JsonDecodeError");
    EXPECT_EQ(loadFailure("{\"version\": 1,"), "JsonDecodeError");
    EXPECT_EQ(loadFailure("[]"), "JsonDecodeError");

    // From here the types are right and only the value is refused, which gives a RenderError with
    // its own message instead of a decode error. A bitrate of 500 is a valid number but not a
    // valid setting, whereas 80 passes.
    json version2 = fullFile();
    version2["version"] = 2;
    EXPECT_EQ(loadFailure(version2.dump()), "RenderError: Unsupported user settings version");
    json invalidExport = fullFile();
    invalidExport["exportSettings"]["bitrateMbps"] = 500;
    EXPECT_EQ(loadFailure(invalidExport.dump()), "RenderError: Invalid video export settings");
    // The unchanged file loads, so each failure above comes from the one change made to it.
    EXPECT_EQ(loadFailure(fullFile().dump()), "");
}

TEST(VideoPreferences, NoFileGivesTheDefaultsWithTheLegacyFolder)
{
    TempDir dir;
    orvel::test::ScopedEnvironment environment;
    // Must be set before the store is made, since a store built without a folder takes its
    // location from this variable.
    environment.set("ORVELLAB_DATA_DIR", dir.path().string());
    VideoPreferencesStore store;
    EXPECT_EQ(store.url(), dir / "Settings.json");

    VideoPreferences expected;
    expected.lastFolder = "/Volumes/Card/DCIM";
    EXPECT_EQ(store.load("/Volumes/Card/DCIM"), expected);
    // The folder given to the previous call was not remembered, and neither call creates a file.
    EXPECT_EQ(store.load(std::nullopt), VideoPreferences());
    EXPECT_FALSE(fs::exists(store.url()));
}

TEST(VideoPreferences, AFileThatWasNotReadIsSetAsideBeforeTheFirstSave)
{
    json version2 = fullFile();
    version2["version"] = 2;
    json badZoom = fullFile();
    badZoom["zoom"] = "wide";
    struct Case {
        const char* name;
        std::string bytes;
        bool load; // false: start-up preparation failed, so nothing was read
    };
    const Case cases[] = {
        {"a field of the wrong type", badZoom.dump(), true},
        {"a version 2 file", version2.dump(), true},
        {"text that is not JSON", "{\"version\":1,", true},
        {"a good file never read", fullFile().dump(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        VideoPreferencesStore store(dir.path());
        writeFile(store.url(), c.bytes);
        // The last case skips this step: its bytes are valid, but the store hasn't read them, so
        // the save must still keep them.
        if (c.load) {
            EXPECT_ANY_THROW(store.load(std::nullopt));
        }

        VideoPreferences current;
        current.zoom = 0.5;
        store.save(current);
        EXPECT_EQ(store.load(std::nullopt), current);
        const auto aside = setAsideFiles(dir.path());
        // Stops here if the count is wrong, since aside[0] is used next.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), c.bytes);
        ASSERT_TRUE(store.setAsideFile().has_value());
        EXPECT_EQ(*store.setAsideFile(), aside[0]);

        // Once the store has written the file, later saves simply replace it.
        current.zoom = 0.6;
        store.save(current);
        EXPECT_EQ(setAsideFiles(dir.path()).size(), 1u);
        // A new store reads the file itself, so the value can't come from anything the first store
        // remembers.
        EXPECT_EQ(VideoPreferencesStore(dir.path()).load(std::nullopt), current);
    }

    // A file that was read is replaced in place.
    TempDir dir;
    VideoPreferencesStore store(dir.path());
    writeFile(store.url(), fullFile().dump());
    // This successful read is what lets the next save replace the file without keeping a copy.
    store.load(std::nullopt);
    store.save(VideoPreferences());
    EXPECT_TRUE(setAsideFiles(dir.path()).empty());
    EXPECT_FALSE(store.setAsideFile().has_value());
}

TEST(VideoPreferences, ASaveThatCannotWriteKeepsTheOldFile)
{
    TempDir dir;
    VideoPreferencesStore store(dir.path());
    writeFile(store.url(), fullFile().dump());
    store.load(std::nullopt);
    VideoPreferences unwritable;
    // JSON has no way to write NaN, so encoding fails, and it must do so before the old file is
    // touched.
    unwritable.zoom = std::nan("");
    EXPECT_THROW(store.save(unwritable), orvel::JsonEncodeError);
    EXPECT_EQ(store.load(std::nullopt), fullRecord());
}

TEST(VideoPreferencesStore, SettingsThatAreNotARegularFileAreRefusedAndLeftAlone)
{
    for (const char* kind : {"FIFO", "device", "directory", "oversized"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const auto url = dir / "Settings.json";
        const std::string k = kind;
        // Reading the first two kinds plainly could hang: opening a FIFO waits for a writer, and
        // /dev/zero never ends. The last is a sparse file of 2^32 bytes, or 4 GiB, which takes up
        // almost no disk space; the cast comes before the shift because 1 << 32 would overflow an
        // int.
        if (k == "FIFO")
            ASSERT_EQ(::mkfifo(url.c_str(), 0600), 0);
        else if (k == "device")
            fs::create_symlink("/dev/zero", url);
        else if (k == "directory")
            fs::create_directory(url);
        else
            orvel::test::makeSparseFile(url, std::uint64_t(1) << 32);
        // Taken once the entry exists, so the comparison at the end shows that load() neither
        // removed, renamed nor added anything.
        const auto before = orvel::test::namesIn(dir.path());
        VideoPreferencesStore store(dir.path());
        try {
            store.load(std::nullopt);
            ADD_FAILURE() << "loaded";
        } catch (const orvel::FileReadError& error) {
            // Only the common start is compared, as the reason after it depends on the kind.
            EXPECT_TRUE(std::string(error.what())
                            .starts_with("The file \u201cSettings.json\u201d couldn\u2019t be read: it is "))
                << error.what();
        }
        EXPECT_EQ(orvel::test::namesIn(dir.path()), before);
    }
}

TEST(VideoPreferencesStore, LoadingRemovesWhatAKilledSaveLeft)
{
    TempDir dir;
    const std::string left = orvel::test::temporaryLeftByKilledWrite(dir / "Settings.json");
    // Without this check the test would also pass if no leftover had been made.
    ASSERT_TRUE(fs::exists(dir / left));
    VideoPreferencesStore(dir.path()).load(std::nullopt);
    EXPECT_EQ(orvel::test::namesIn(dir.path()), std::vector<std::string>{});
}
