#include "OrvelCore/support/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using orvel::ReplacePolicy;
using orvel::test::TempDir;
using orvel::test::readFile;
using orvel::test::writeFile;

namespace {

size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary)
{
    TempDir dir;
    const auto target = dir / "Settings.json";
    writeFile(target, "old contents that are longer");
    orvel::writeFileAtomically(target, "{}");
    EXPECT_EQ(readFile(target), "{}");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, NeverReplaceKeepsAnExistingFile)
{
    TempDir dir;
    const auto target = dir / "photo.jpg";
    writeFile(target, "existing");
    try {
        orvel::writeFileAtomically(target, "new", ReplacePolicy::neverReplace);
        FAIL() << "expected a failure";
    } catch (const orvel::FileWriteError& error) {
        // The system's reason travels with the message, for callers that
        // tell a taken name from other failures.
        EXPECT_EQ(error.code(), std::errc::file_exists);
        EXPECT_EQ(error.code().message(), "File exists");
    }
    EXPECT_EQ(readFile(target), "existing");
    EXPECT_EQ(entriesIn(dir.path()), 1u);

    const auto fresh = dir / "fresh.jpg";
    orvel::writeFileAtomically(fresh, "new", ReplacePolicy::neverReplace);
    EXPECT_EQ(readFile(fresh), "new");
}

TEST(AtomicFile, FailedWriteLeavesOldFileIntact)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    TempDir dir;
    const auto target = dir / "Settings.json";
    writeFile(target, "precious");
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_THROW(orvel::writeFileAtomically(target, "new"), orvel::FileWriteError);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(readFile(target), "precious");
}

TEST(AtomicFile, MissingFolderIsReportedWithTheFileName)
{
    TempDir dir;
    try {
        orvel::writeFileAtomically(dir / "missing" / "Updates.json", "{}");
        FAIL() << "expected a failure";
    } catch (const orvel::FileWriteError& error) {
        EXPECT_NE(std::string(error.what()).find("\"Updates.json\""), std::string::npos) << error.what();
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}
