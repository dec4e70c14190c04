/*
 * Checks how ExportPreferencesStore keeps export settings and an optional destination in
 * ExportPreferences.json inside the folder it is given. A test either writes that file itself and
 * calls restore(), or goes through save() and then looks at the file. Bad arguments make save()
 * throw RenderError at once, while the outcome of the write arrives later through a callback
 * taking an exception_ptr. Tests therefore wait for that callback, or call restore() after a save,
 * before they read the file.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/batchexport/ExportPreferencesStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <future>

#include <sys/resource.h>

using namespace orvel;
using orvel::test::readFile;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Valid settings that differ from the defaults (JPEG instead of TIFF), so a restore that worked
// can be told from a fall back to the defaults.
ExportSettings jpegSettings()
{
    ExportSettings settings;
    settings.format = ExportFormat::jpeg;
    settings.jpegQuality = 90;
    settings.suffix = "_web";
    return settings;
}

// Builds the file's text by hand, so a test can store versions and destinations that save() would
// not write. Without a destination the key is left out, which is not the same as a null value.
std::string record(const ExportSettings& settings, const std::optional<std::string>& destination, int version = 1)
{
    nlohmann::json json;
    json["version"] = version;
    json["settings"] = settings;
    if (destination)
        json["destinationPath"] = *destination;
    return json.dump();
}

// Turns the outcome of save() into text: the message of a RenderError thrown during the call, or
// "queued" if it returned. A write that fails later does not show up here.
std::string saveMessage(ExportPreferencesStore& store, const ExportSettings& settings,
                        const std::optional<std::string>& destination)
{
    try {
        store.save(settings, destination);
    } catch (const RenderError& error) {
        return error.what();
    }
    return "queued";
}

} // namespace

TEST(ExportPreferencesStore, ReadingGivesTheDefaultsForAnythingItCannotUse)
{
    TempDir folder;
    fs::create_directories(folder / "out");
    ExportSettings tooSmall = jpegSettings();
    tooSmall.longEdge = 10;
    const std::string valid = record(jpegSettings(), (folder / "out").string());
    std::string padded = valid;
    // The spaces go in just before the closing brace, where JSON allows them, so size is the one
    // thing wrong with this record. Inserting max + 1 - size characters makes the text exactly one
    // byte longer than the limit.
    padded.insert(padded.size() - 1, ExportPreferencesStore::maxFileBytes + 1 - valid.size(), ' ');
    std::string exact = valid;
    exact.insert(exact.size() - 1, ExportPreferencesStore::maxFileBytes - valid.size(), ' ');
    // `stored` says the settings come back, `destination` that the folder does too. The two differ
    // on purpose: a bad destination costs just the destination, while bad settings discard the
    // whole record, even with a good folder in it.
    struct Case {
        const char* name;
        std::optional<std::string> file;
        bool stored;
        bool destination;
    } cases[] = {
        {"no file", std::nullopt, false, false},
        {"version 2", record(jpegSettings(), std::nullopt, 2), false, false},
        {"65,537 bytes", padded, false, false},
        {"65,536 bytes", exact, true, true},
        {"a long edge of 10", record(tooSmall, (folder / "out").string()), false, false},
        {"a relative destination", record(jpegSettings(), "out"), true, false},
        {"a file as destination", record(jpegSettings(), (folder / "file").string()), true, false},
        {"a vanished destination", record(jpegSettings(), (folder / "gone").string()), true, false},
        {"a null destination", R"({"destinationPath":null,"settings":)" + nlohmann::json(jpegSettings()).dump()
                                   + R"(,"version":1})", true, false},
        {"not JSON", std::string("{\"version\":1"), false, false},
    };
    // The table above merely holds this path as text. The file has to exist before the loop runs,
    // or the case would repeat the vanished destination.
    writeFile(folder / "file", "x");
    for (const auto& c : cases) {
        TempDir data;
        if (c.file)
            writeFile(data / "ExportPreferences.json", *c.file);
        ExportPreferencesStore store(data.path());
        const auto restored = store.restore();
        EXPECT_EQ(restored.settings, c.stored ? jpegSettings() : ExportSettings{}) << c.name;
        EXPECT_EQ(restored.destination.has_value(), c.destination) << c.name;
        // Reading must not repair, rewrite or delete a file it could not use.
        if (c.file) {
            EXPECT_EQ(readFile(data / "ExportPreferences.json"), *c.file) << c.name << ": left alone";
        }
    }
    // The loop compares with ExportSettings{}, whatever that holds, so the default values
    // themselves are pinned here.
    const ExportSettings defaults;
    EXPECT_EQ(defaults.format, ExportFormat::tiff);
    EXPECT_EQ(defaults.bitDepth, 16);
    EXPECT_EQ(defaults.longEdge, 3000);
}

TEST(ExportPreferencesStore, SavesInOrderAndRestoresWhatWasSaved)
{
    TempDir folder;
    fs::create_directories(folder / "out folder");
    // Neither folder exists yet, so the first save has to create both levels.
    const auto data = folder / "not" / "yet";
    ExportPreferencesStore store(data);
    // get() blocks until the callback has run, so the file can be read right after it. A null
    // exception_ptr means the write succeeded.
    std::promise<std::exception_ptr> first;
    store.save(ExportSettings{}, std::nullopt, [&](std::exception_ptr error) { first.set_value(error); });
    EXPECT_EQ(first.get_future().get(), nullptr);
    EXPECT_EQ(readFile(data / "ExportPreferences.json").find("destinationPath"), std::string::npos);

    // The path begins with a slash, so the URL has three slashes and no host. The %20 must come
    // back as a space in the restored path.
    store.save(jpegSettings(), "file://" + (folder / "out%20folder").string());
    const auto restored = store.restore();
    EXPECT_EQ(restored.settings, jpegSettings());
    EXPECT_EQ(restored.destination, folder / "out folder");
    const auto text = readFile(data / "ExportPreferences.json");
    EXPECT_EQ(text.find(": "), std::string::npos) << "compact";
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
    // The keys are expected in alphabetical order, whatever order they were set in.
    EXPECT_LT(text.find("destinationPath"), text.find("settings"));
    EXPECT_LT(text.find("settings"), text.find("version"));
}

TEST(ExportPreferencesStore, RefusesBadArgumentsBeforeWriting)
{
    TempDir data;
    ExportPreferencesStore store(data.path());
    store.save(jpegSettings(), std::nullopt);
    // Called for its effect on timing: the save above must have reached the file before its text
    // is taken for comparison.
    store.restore();
    const auto before = readFile(data / "ExportPreferences.json");
    ExportSettings invalid;
    invalid.longEdge = 20;
    EXPECT_EQ(saveMessage(store, invalid, std::nullopt), "Invalid export settings");
    // Another scheme, a relative path, a file URL naming a host and a file URL without an absolute
    // path are all turned down before anything is queued.
    for (const char* destination : {"https://example.com/photos", "relative/folder", "file://server/share", "",
                                    "file:relative"})
        EXPECT_EQ(saveMessage(store, jpegSettings(), std::string(destination)), "Invalid export destination")
            << destination;
    // Gives a write queued by mistake the chance to land, so that the comparison would notice it.
    store.restore();
    EXPECT_EQ(readFile(data / "ExportPreferences.json"), before);
}

TEST(ExportPreferencesStore, AFailedWriteKeepsTheOldFileWhole)
{
    TempDir data;
    ExportPreferencesStore store(data / "prefs");
    store.save(jpegSettings(), std::nullopt);
    store.restore();
    const auto before = readFile(data / "prefs" / "ExportPreferences.json");
    // A folder where the file's temporary sibling would go cannot block an
    // atomic write; a file where the folder must be can.
    TempDir other;
    // A regular file holds the name the store needs for its folder, so the folder cannot be
    // created and the error reaches the callback.
    writeFile(other / "prefs", "in the way");
    ExportPreferencesStore blocked(other / "prefs");
    std::promise<std::exception_ptr> failed;
    blocked.save(jpegSettings(), std::nullopt, [&](std::exception_ptr error) { failed.set_value(error); });
    EXPECT_NE(failed.get_future().get(), nullptr);
    EXPECT_EQ(readFile(other / "prefs"), "in the way");
    EXPECT_EQ(readFile(data / "prefs" / "ExportPreferences.json"), before);
}

TEST(ExportPreferencesStore, AWriteCutShortLeavesTheOldFileAsItWas)
{
    TempDir data;
    ExportPreferencesStore store(data.path());
    store.save(jpegSettings(), std::nullopt);
    store.restore();
    const auto before = readFile(data / "ExportPreferences.json");
    // The file size limit makes the write of the new bytes fail part way.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error instead, so this has to come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // 16 bytes is less than the JSON record needs. Lowering just the soft limit lets the process
    // raise it again afterwards.
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    std::promise<std::exception_ptr> failed;
    ExportSettings changed = jpegSettings();
    changed.suffix = "_changed";
    store.save(changed, std::nullopt, [&](std::exception_ptr error) { failed.set_value(error); });
    // The limit applies to the whole process and the write may happen after save() returns, so
    // wait for the result before lifting it. The expectations follow once it is lifted, as a log
    // redirected to a file would hit it too.
    const auto error = failed.get_future().get();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(error, nullptr);
    EXPECT_EQ(readFile(data / "ExportPreferences.json"), before);
    // The refused "_changed" suffix must not show up here either: a failed save leaves the earlier
    // settings in force.
    EXPECT_EQ(store.restore().settings, jpegSettings());
    // The one entry expected is ExportPreferences.json itself.
    std::size_t leftovers = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data.path()))
        ++leftovers;
    EXPECT_EQ(leftovers, 1u) << "no temporary file left behind";
}
