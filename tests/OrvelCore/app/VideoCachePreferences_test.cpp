/*
 * Checks how the preview cache limit is read from and saved to PreviewCacheSettings.json. Reading
 * falls back to 512 for content it cannot use and leaves the file alone, whereas saving throws:
 * RenderError for a limit that is not allowed, FileWriteError when the folder cannot be made. Both
 * take a folder, or without one use the application's data folder, which the save test redirects
 * through ORVELLAB_DATA_DIR.
 */
#include "OrvelCore/app/VideoCachePreferences.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using orvel::VideoCachePreferences;
using orvel::test::readFile;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;

TEST(VideoCachePreferences, ReadNeverFailsAndKeepsOnlyAllowedLimits)
{
    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no file at all
        std::int64_t expected;
    };
    // 512 is also the default, so the accepted rows use other limits to tell a value that was read
    // from a fallback. 2048.0 counts as a whole number, while 256.5 is refused rather than
    // rounded.
    const Case cases[] = {
        {"no file", std::nullopt, 512},
        {"allowed limit", R"({"diskLimitMB":1024})", 1024},
        {"smallest limit", R"({"diskLimitMB":128})", 128},
        {"whole number written as a float", R"({"diskLimitMB":2048.0})", 2048},
        {"extra members are ignored", R"({"diskLimitMB":256,"other":true})", 256},
        {"limit outside the list", R"({"diskLimitMB":1000})", 512},
        {"zero", R"({"diskLimitMB":0})", 512},
        {"limit as a string", R"({"diskLimitMB":"512"})", 512},
        {"fractional limit", R"({"diskLimitMB":256.5})", 512},
        {"member missing", R"({"limit":1024})", 512},
        {"null", R"({"diskLimitMB":null})", 512},
        {"not an object", "[1024]", 512},
        {"empty file", "", 512},
        {"not JSON", "diskLimitMB=1024", 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps one row's file from being read by the next.
        TempDir dir;
        if (c.file)
            writeFile(dir / "PreviewCacheSettings.json", *c.file);
        EXPECT_EQ(VideoCachePreferences::read(dir.path()).diskLimitMB, c.expected);
        if (c.file) {
            EXPECT_EQ(readFile(dir / "PreviewCacheSettings.json"), *c.file) << "reading never rewrites";
        }
    }

    TempDir dir;
    fs::create_directory(dir / "PreviewCacheSettings.json");
    EXPECT_EQ(VideoCachePreferences::read(dir.path()).diskLimitMB, 512) << "a folder in the file's place";
}

TEST(VideoCachePreferences, SaveWritesCompactJsonIntoTheDataDirectory)
{
    TempDir root;
    orvel::test::ScopedEnvironment environment;
    // The folder does not exist yet, so the save has to create it.
    environment.set("ORVELLAB_DATA_DIR", (root / "not yet there").string());

    VideoCachePreferences{2048}.save();
    const auto file = root / "not yet there" / "PreviewCacheSettings.json";
    EXPECT_EQ(readFile(file), R"({"diskLimitMB":2048})");
    EXPECT_EQ(VideoCachePreferences::read(), VideoCachePreferences{2048});

    // Caught by hand rather than with EXPECT_THROW because the message is checked too.
    try {
        VideoCachePreferences{100}.save();
        FAIL() << "expected a failure";
    } catch (const orvel::RenderError& error) {
        EXPECT_STREQ(error.what(), "Invalid preview cache limit");
    }
    // The refused limit of 100 must leave the earlier file as it was.
    EXPECT_EQ(readFile(file), R"({"diskLimitMB":2048})");
}

TEST(VideoCachePreferences, FolderThatCannotBeCreatedFailsTheSave)
{
    TempDir root;
    // A plain file where a parent folder is needed makes the creation fail whatever rights the
    // tests run with.
    writeFile(root / "file", "in the way");
    EXPECT_THROW(VideoCachePreferences{}.save(root / "file" / "data"), orvel::FileWriteError);
}

TEST(VideoCachePreferences, SettingsThatAreNotARegularFileGiveTheDefault)
{
    TempDir dir;
    const auto url = dir / std::string(VideoCachePreferences::fileName);
    // Opening a FIFO for reading normally blocks until a writer appears, so a read that did not
    // allow for this would hang here.
    ASSERT_EQ(::mkfifo(url.c_str(), 0600), 0);
    EXPECT_EQ(VideoCachePreferences::read(dir.path()).diskLimitMB, VideoCachePreferences::defaultLimitMB);
    fs::remove(url);
    // The link leads to a device that never reaches an end, so reading until end of file would not
    // finish.
    fs::create_symlink("/dev/zero", url);
    EXPECT_EQ(VideoCachePreferences::read(dir.path()).diskLimitMB, VideoCachePreferences::defaultLimitMB);
    // The link itself must survive, which shows that reading did not put a default file in its
    // place.
    EXPECT_TRUE(fs::is_symlink(url));
}
