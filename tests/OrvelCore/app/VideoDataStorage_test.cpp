/*
 * Runs VideoDataStorage::prepare on real files and checks what the data folder holds afterwards.
 * LegacyFixture lays out a legacy folder and a data path in a new temporary directory, prepare
 * merges the one into the other, and tree() turns the result into a map that is compared whole, so
 * a stray file fails a test just as a missing one does. A marker file tells a finished merge from
 * a failed one, which the next run takes up again.
 */
#include "OrvelCore/app/VideoDataStorage.h"
#include "OrvelCore/support/AtomicFile.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using orvel::test::readFile;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;
namespace VideoDataStorage = orvel::VideoDataStorage;

namespace {

// Compared byte for byte with the marker file, line break included, so a change to the text that
// prepare writes has to be made here too.
constexpr const char* markerText = "Legacy files retained.\n";

// Every entry below `root` by relative path: file contents, "<dir>" or
// "<link>", so a whole tree compares in one expectation.
std::map<std::string, std::string> tree(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    // By default the iterator does not enter linked folders, so a link stays one entry and cannot
    // lead out of `root`.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto relative = fs::relative(it->path(), root).string();
        // Asked first because is_directory and is_regular_file follow links: link.txt would
        // otherwise be listed with the contents of a.txt.
        if (it->is_symlink())
            entries[relative] = "<link>";
        else if (it->is_directory())
            entries[relative] = "<dir>";
        else if (it->is_regular_file())
            entries[relative] = readFile(it->path());
        else
            entries[relative] = "<special>";
    }
    return entries;
}

// A legacy folder as an older version left it.
struct LegacyFixture {
    // Declared first because members are initialised in this order and both paths below are built
    // from it.
    TempDir root;
    fs::path legacy = root / "com.orvel.video";
    // The fixture creates neither this folder nor "Videos" above it, so prepare has to make both
    // unless a test does so first.
    fs::path data = root / "Videos" / "Orvel Video";

    LegacyFixture()
    {
        fs::create_directories(legacy / "sub" / "deeper");
        writeFile(legacy / "a.txt", "legacy a");
        writeFile(legacy / "sub" / "b.txt", "legacy b");
        writeFile(legacy / "sub" / "deeper" / "c.txt", "legacy c");
        // From here on come the entries a merge must skip: names with a leading dot at two depths,
        // a link and a pipe. Opening a pipe for reading waits for a writer, so an attempt to copy
        // it would hang the test.
        writeFile(legacy / ".hidden", "not migrated");
        writeFile(legacy / "sub" / ".DS_Store", "not migrated");
        fs::create_symlink(legacy / "a.txt", legacy / "link.txt");
        ::mkfifo((legacy / "pipe").c_str(), 0644);
    }
};

} // namespace

TEST(VideoDataStorage, MigratesIntoAnEmptyFolderAndThenNeverAgain)
{
    LegacyFixture f;
    ::chmod((f.legacy / "a.txt").c_str(), 0600);
    // Taken before the run, so that a merge which moved files instead of copying them shows up
    // below.
    const auto legacyBefore = tree(f.legacy);
    const auto legacyTime = fs::last_write_time(f.legacy / "sub" / "b.txt");

    VideoDataStorage::prepare(f.data, f.legacy);

    const std::map<std::string, std::string> expected{{"a.txt", "legacy a"},
                                                      {"sub", "<dir>"},
                                                      {"sub/b.txt", "legacy b"},
                                                      {"sub/deeper", "<dir>"},
                                                      {"sub/deeper/c.txt", "legacy c"},
                                                      {".migration-v1-complete", markerText}};
    EXPECT_EQ(tree(f.data), expected);
    EXPECT_EQ(tree(f.legacy), legacyBefore);
    // Under the usual umask a new file would get 0644, so the 0600 set above is found here only if
    // the mode was copied too.
    EXPECT_EQ(fs::status(f.data / "a.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::last_write_time(f.data / "sub" / "b.txt"), legacyTime);

    // A second start does not look at the legacy folder again.
    writeFile(f.legacy / "new.txt", "added later");
    // Deleting a migrated file has to last: a repeated merge would bring a.txt back, as the legacy
    // folder still has it.
    fs::remove(f.data / "a.txt");
    VideoDataStorage::prepare(f.data, f.legacy);
    EXPECT_FALSE(fs::exists(f.data / "new.txt"));
    EXPECT_FALSE(fs::exists(f.data / "a.txt"));
}

TEST(VideoDataStorage, FilesAlreadyInTheDataFolderWin)
{
    LegacyFixture f;
    // The merge goes file by file, not folder by folder: "sub" exists already, keeps own.txt and
    // still gains b.txt and "deeper".
    fs::create_directories(f.data / "sub");
    writeFile(f.data / "a.txt", "mine");
    writeFile(f.data / "sub" / "own.txt", "also mine");

    VideoDataStorage::prepare(f.data, f.legacy);

    const std::map<std::string, std::string> expected{{"a.txt", "mine"},
                                                      {"sub", "<dir>"},
                                                      {"sub/own.txt", "also mine"},
                                                      {"sub/b.txt", "legacy b"},
                                                      {"sub/deeper", "<dir>"},
                                                      {"sub/deeper/c.txt", "legacy c"},
                                                      {".migration-v1-complete", markerText}};
    EXPECT_EQ(tree(f.data), expected);
}

TEST(VideoDataStorage, AFailedRunLeavesNoMarkerAndTheNextOneCarriesOn)
{
    LegacyFixture f;
    writeFile(f.legacy / "z.txt", "legacy z");
    // A file where the legacy folder has a folder of that name: the merge
    // fails there, after a.txt and before z.txt.
    fs::create_directories(f.data);
    writeFile(f.data / "sub", "in the way");

    EXPECT_THROW(VideoDataStorage::prepare(f.data, f.legacy), orvel::FileWriteError);
    // The second attempt finds the a.txt that the first one copied and must fail at "sub" again,
    // not take the half-filled folder for a finished one.
    EXPECT_THROW(VideoDataStorage::prepare(f.data, f.legacy), orvel::FileWriteError);
    const std::map<std::string, std::string> halfWay{{"a.txt", "legacy a"}, {"sub", "in the way"}};
    EXPECT_EQ(tree(f.data), halfWay) << "no marker and no temporary files";

    fs::remove(f.data / "sub");
    // A file copied by the failed run counts as one already in the data folder, so the resumed run
    // leaves this edit alone and adds what is absent.
    writeFile(f.data / "a.txt", "edited since the failed run");
    VideoDataStorage::prepare(f.data, f.legacy);
    EXPECT_EQ(readFile(f.data / "a.txt"), "edited since the failed run");
    EXPECT_EQ(readFile(f.data / "z.txt"), "legacy z");
    EXPECT_EQ(readFile(f.data / "sub" / "deeper" / "c.txt"), "legacy c");
    EXPECT_EQ(readFile(f.data / ".migration-v1-complete"), markerText);
}

TEST(VideoDataStorage, CasesWithoutACopy)
{
    struct Case {
        const char* name;
        // Takes the fixture because the paths are known only once the case has its own temporary
        // directory.
        std::function<std::optional<fs::path>(const LegacyFixture&)> legacy;
        // A legacy folder that does not exist counts as a finished migration. With no folder
        // given, or the data folder given as its own source, nothing is recorded.
        bool marker;
    };
    // The second path has an extra "." and a trailing slash, so comparing the path text alone
    // would not recognise the data folder.
    const Case cases[] = {
        {"no legacy folder given", [](const auto&) { return std::nullopt; }, false},
        {"legacy names the data folder itself",
         [](const auto& f) { return std::optional(f.data.parent_path() / "." / "Orvel Video" / ""); }, false},
        {"legacy folder missing", [](const auto& f) { return std::optional(f.root / "gone"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyFixture f;
        VideoDataStorage::prepare(f.data, c.legacy(f));
        EXPECT_TRUE(fs::is_directory(f.data));
        std::map<std::string, std::string> expected;
        if (c.marker)
            expected[".migration-v1-complete"] = markerText;
        EXPECT_EQ(tree(f.data), expected);
    }
}

TEST(VideoDataStorage, ADataFolderInsideTheLegacyFolderIsNotCopiedIntoItself)
{
    LegacyFixture f;
    // The destination is part of the tree being walked, so without an exception the merge would
    // copy its own output into inner/sub/Orvel Video.
    const auto inner = f.legacy / "sub" / "Orvel Video";
    VideoDataStorage::prepare(inner, f.legacy);
    EXPECT_EQ(readFile(inner / "sub" / "b.txt"), "legacy b");
    EXPECT_FALSE(fs::exists(inner / "sub" / "Orvel Video"));
    EXPECT_TRUE(fs::exists(inner / ".migration-v1-complete"));
}

TEST(VideoDataStorage, StartingAgainRemovesWhatAKilledWriteLeft)
{
    TempDir root;
    const fs::path data = root / "Orvel Video";
    VideoDataStorage::prepare(data, std::nullopt);
    fs::create_directories(data / "Recipes");
    writeFile(data / "Recipes" / "a.json", "{}");
    const std::string left = orvel::test::temporaryLeftByKilledWrite(data / "Recipes" / "a.json");
    const std::string leftAtTop = orvel::test::temporaryLeftByKilledWrite(data / "Settings.json");
    // Makes sure there is something to remove, since the checks below would otherwise pass without
    // any cleaning.
    ASSERT_TRUE(fs::exists(data / "Recipes" / left));

    VideoDataStorage::prepare(data, std::nullopt);
    // a.json stays although the leftover beside it came from a write to the same target. No marker
    // is listed, as no legacy folder was given.
    EXPECT_EQ(tree(data),
              (std::map<std::string, std::string>{{"Recipes", "<dir>"}, {"Recipes/a.json", "{}"}}));
    EXPECT_FALSE(fs::exists(data / leftAtTop));
}
