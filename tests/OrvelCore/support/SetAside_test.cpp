/*
 * Checks that setFileAside renames a file to one carrying a UTC time stamp and ".bad", returns the
 * new path, and throws when there is no file.
 */
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/SetAside.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using orvel::test::readFile;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;

TEST(SetAside, MovesTheFileToAStampedNameWithoutReplacingAnything)
{
    TempDir dir;
    const auto file = dir / "Settings.json";
    // 2025-03-01 10:15:00 UTC
    const auto when = std::chrono::system_clock::from_time_t(1740824100);

    writeFile(file, "first");
    EXPECT_EQ(orvel::setFileAside(file, when), dir / "Settings.json.20250301T101500Z.bad");
    writeFile(file, "second");
    // The same time gives the same stamp, so the name is taken and "-2" is added; the first file
    // keeps its content.
    EXPECT_EQ(orvel::setFileAside(file, when), dir / "Settings.json.20250301T101500Z-2.bad");

    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readFile(dir / "Settings.json.20250301T101500Z.bad"), "first");
    EXPECT_EQ(readFile(dir / "Settings.json.20250301T101500Z-2.bad"), "second");

    EXPECT_THROW(orvel::setFileAside(file, when), orvel::FileWriteError) << "nothing to move";
}
