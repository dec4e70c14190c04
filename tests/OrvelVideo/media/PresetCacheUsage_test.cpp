/*
 * Fills a folder with files that should and should not count towards the preset cache's disk
 * usage, then checks the byte total and file count.
 */
#include "OrvelVideo/media/PresetCacheUsage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using orvel::presetCacheDiskUsage;
using orvel::PresetCacheUsage;
using orvel::test::TempDir;
using orvel::test::writeFile;

TEST(PresetCacheUsage, CountsOnlyDirectJpegFilesThatAreNotLinks)
{
    TempDir folder;
    writeFile(folder / "a.jpg", std::string(1000, 'a'));
    writeFile(folder / "b.jpg", std::string(24, 'b'));
    writeFile(folder / "c.JPG", std::string(50, 'c'));
    writeFile(folder / "d.png", std::string(70, 'd'));
    std::filesystem::create_directory(folder / "sub.jpg");
    writeFile(folder / "sub.jpg" / "e.jpg", std::string(90, 'e'));
    std::filesystem::create_symlink(folder / "a.jpg", folder / "link.jpg");
    // 1000 + 24 bytes in two files: the upper-case extension, the PNG, the directory with its
    // contents and the link add nothing.
    EXPECT_EQ(presetCacheDiskUsage(folder.path()), (PresetCacheUsage{1024, 2}));
    EXPECT_EQ(presetCacheDiskUsage(folder / "missing"), (PresetCacheUsage{0, 0}));
    // A path that is not a folder counts as empty.
    EXPECT_EQ(presetCacheDiskUsage(folder / "a.jpg"), (PresetCacheUsage{0, 0}));
}
