/*
 * Checks which data folder the application picks, which legacy folder it reports beside it, and
 * its name, version and icon strings. The folder rules run as a table: each FolderCase gives the
 * environment, the user-dirs text and the bundle identifier, and the DataFolders test sets these
 * up around a temporary home and compares the answers with the expected patterns, made into real
 * paths by expand. The plain tests cover the config home, a changing environment and the name
 * fallbacks. Environment variables are process-wide state, so the tests change them through
 * ScopedEnvironment.
 */
#include "OrvelCore/app/AppIdentity.h"
#include "orvel/AppBuildInfo.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using orvel::BundleInfo;
namespace AppIdentity = orvel::AppIdentity;
using orvel::test::ScopedEnvironment;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Paths in the table are written with "~" for the test's home folder and
// "@" for the current folder.
struct FolderCase {
    const char* name;
    // No value and an empty string are separate cases, and both are expected to lead to the
    // ordinary folder.
    std::optional<std::string> testData; // ORVELLAB_DATA_DIR
    std::optional<std::string> dataHome; // XDG_DATA_HOME
    // May hold NUL bytes. The row that does gives std::string an explicit length of 84, for lines
    // of 30, 27 and 27 bytes, because a bare literal would end at the first NUL. The count must
    // change along with that text.
    std::optional<std::string> userDirs; // contents of ~/.config/user-dirs.dirs
    std::string identifier;
    std::string dataDirectory;
    // No value means that no legacy folder may be reported, as in the rows where the test folder
    // or the audit suffix decides the location.
    std::optional<std::string> legacy;
    bool usesTestData;
};

// Together the rows fix the order of the rules: a non-empty ORVELLAB_DATA_DIR first, then the data
// home for an identifier ending in ".audit", then "Orvel Video" inside the videos folder. A new
// row needs a name that stays unique once its punctuation is replaced, because the test names are
// built from it.
const FolderCase folderCases[] = {
    {"plain build, no user-dirs file",
     {},
     {},
     {},
     "com.orvel.video",
     "~/Videos/Orvel Video",
     "~/.local/share/com.orvel.video",
     false},
    {"test folder wins over everything",
     "/srv/orvel-data",
     "/xdg/data",
     {},
     "com.orvel.video.audit",
     "/srv/orvel-data",
     {},
     true},
    {"relative test folder resolves against the current folder",
     "data/test",
     {},
     {},
     "com.orvel.video",
     "@/data/test",
     {},
     true},
    {"test folder is taken literally, no tilde expansion",
     "~/x",
     {},
     {},
     "com.orvel.video",
     "@/~/x",
     {},
     true},
    {"empty test folder is ignored",
     "",
     {},
     {},
     "com.orvel.video",
     "~/Videos/Orvel Video",
     "~/.local/share/com.orvel.video",
     false},
    {"audit build keeps its data in the data home",
     {},
     "/xdg/data",
     {},
     "com.example.video.audit",
     "/xdg/data/com.example.video.audit",
     {},
     false},
    {"audit suffix is case-sensitive",
     {},
     {},
     {},
     "com.example.video.Audit",
     "~/Videos/Orvel Video",
     "~/.local/share/com.orvel.video",
     false},
    {"no identifier takes the ordinary rules",
     {},
     {},
     {},
     "",
     "~/Videos/Orvel Video",
     "~/.local/share/com.orvel.video",
     false},
    {"relative data home is ignored",
     {},
     "relative/data",
     {},
     "com.orvel.video",
     "~/Videos/Orvel Video",
     "~/.local/share/com.orvel.video",
     false},
    {"videos folder under home from user-dirs",
     {},
     "/xdg/data",
     "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n",
     "com.orvel.video",
     "~/Filme/Orvel Video",
     "/xdg/data/com.orvel.video",
     false},
    {"absolute videos folder, comments, other keys, last assignment wins",
     {},
     {},
     "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Old\"\n"
     "  XDG_VIDEOS_DIR = \"/media/films\"\n",
     "com.orvel.video",
     "/media/films/Orvel Video",
     "~/.local/share/com.orvel.video",
     false},
    {"escaped characters inside the quotes",
     {},
     {},
     "XDG_VIDEOS_DIR=\"$HOME/My \\\"Clips\\\"\"\n",
     "com.orvel.video",
     "~/My \"Clips\"/Orvel Video",
     "~/.local/share/com.orvel.video",
     false},
    {"forms the file does not support fall back to ~/Videos",
     {},
     {},
     "XDG_VIDEOS_DIR=Films\nXDG_VIDEOS_DIR=\"Films\"\nXDG_VIDEOS_DIR=\"$HOMEFilms\"\nXDG_VIDEOS_DIR=\"/open\n"
     "XDG_VIDEOS_DIRS=\"/other\"\n",
     "com.orvel.video",
     "~/Videos/Orvel Video",
     "~/.local/share/com.orvel.video",
     false},
    {"a value holding NUL names nothing, whether written or escaped",
     {},
     {},
     std::string("XDG_VIDEOS_DIR=\"/media/films\"\nXDG_VIDEOS_DIR=\"/media/\0x\"\nXDG_VIDEOS_DIR=\"$HOME/\\\0y\"\n", 84),
     "com.orvel.video",
     "/media/films/Orvel Video",
     "~/.local/share/com.orvel.video",
     false},
};

class DataFolders : public testing::TestWithParam<FolderCase> {};

// "~/Videos" becomes a path under home, and "@/~/x" one under the current folder with a real
// component called "~", because only the first mark is replaced. Other patterns pass through
// unchanged.
std::string expand(const std::string& pattern, const fs::path& home)
{
    // The slash is dropped with the mark: joining a path that begins with a slash would discard
    // home.
    if (pattern.starts_with("~/"))
        return (home / pattern.substr(2)).string();
    if (pattern.starts_with("@/"))
        return (fs::current_path() / pattern.substr(2)).string();
    return pattern;
}

} // namespace

TEST_P(DataFolders, FollowTheRulesInOrder)
{
    const auto& c = GetParam();
    TempDir home;
    ScopedEnvironment environment;
    environment.set("HOME", home.path().string());
    // With no config home the file is looked for under ~/.config, where the text is written below.
    // A value left over from the developer's own session would hide it.
    environment.set("XDG_CONFIG_HOME", std::nullopt);
    environment.set("XDG_DATA_HOME", c.dataHome);
    environment.set("ORVELLAB_DATA_DIR", c.testData);
    if (c.userDirs) {
        fs::create_directories(home / ".config");
        orvel::test::writeFile(home / ".config" / "user-dirs.dirs", *c.userDirs);
    }
    const BundleInfo info{"1.0", "Orvel Video", c.identifier, ""};

    EXPECT_EQ(AppIdentity::dataDirectory(info).string(), expand(c.dataDirectory, home.path()));
    const auto legacy = AppIdentity::legacyDataDirectory(info);
    EXPECT_EQ(legacy.has_value(), c.legacy.has_value());
    // Both must be present before the paths are compared, so a mismatch is reported by the check
    // above and an empty optional is never dereferenced.
    if (legacy && c.legacy) {
        EXPECT_EQ(legacy->string(), expand(*c.legacy, home.path()));
    }
    EXPECT_EQ(AppIdentity::usesTestDataDirectory(), c.usesTestData);
}

// GoogleTest wants unique names of letters, digits and underscores, so "plain build, no user-dirs
// file" becomes plain_build__no_user_dirs_file.
INSTANTIATE_TEST_SUITE_P(AppIdentity, DataFolders, testing::ValuesIn(folderCases), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(AppIdentity, UserDirsFileIsFoundThroughTheConfigHome)
{
    TempDir home;
    TempDir config;
    ScopedEnvironment environment;
    environment.set("HOME", home.path().string());
    environment.set("ORVELLAB_DATA_DIR", std::nullopt);
    environment.set("XDG_CONFIG_HOME", config.path().string());
    // The file lies in config and not under home, so Films can only be found through
    // XDG_CONFIG_HOME, while $HOME inside the file still stands for home.
    orvel::test::writeFile(config / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
    EXPECT_EQ(AppIdentity::dataDirectory(BundleInfo{"1.0", "", "com.orvel.video", ""}),
              home / "Films" / "Orvel Video");
}

TEST(AppIdentity, EnvironmentIsReadOnEveryCall)
{
    ScopedEnvironment environment;
    environment.set("ORVELLAB_DATA_DIR", "/first");
    EXPECT_EQ(AppIdentity::dataDirectory(), fs::path("/first"));
    // A folder remembered from the first call would fail the next check.
    environment.set("ORVELLAB_DATA_DIR", "/second");
    EXPECT_EQ(AppIdentity::dataDirectory(), fs::path("/second"));
    EXPECT_FALSE(AppIdentity::legacyDataDirectory().has_value());
}

TEST(AppIdentity, NamesFallBackWhenTheBuildGivesNone)
{
    const BundleInfo empty{};
    // The expected fallback version is written out here, so a new default has to be changed in
    // this test as well.
    EXPECT_EQ(AppIdentity::version(empty), "0.3.5");
    EXPECT_EQ(AppIdentity::displayName(empty), "Orvel Video");
    EXPECT_EQ(AppIdentity::software(empty), "Orvel Video 0.3.5");
    EXPECT_EQ(AppIdentity::iconResource(empty), "OrvelVideo");

    const BundleInfo named{"2.1.0", "Orvel Video Beta", "com.orvel.video", "Film.Icon.icns"};
    EXPECT_EQ(AppIdentity::software(named), "Orvel Video Beta 2.1.0");
    // Only the last extension is removed; the earlier dot belongs to the name.
    EXPECT_EQ(AppIdentity::iconResource(named), "Film.Icon");

    // Without an argument the values come from the build's own information, so they are compared
    // with its constants.
    EXPECT_EQ(AppIdentity::version(), orvel::build::version);
    EXPECT_EQ(AppIdentity::displayName(), orvel::build::displayName);
    EXPECT_EQ(AppIdentity::iconResource(), "OrvelVideo");
}
