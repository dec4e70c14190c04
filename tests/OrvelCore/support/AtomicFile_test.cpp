/*
 * Checks that an atomic write either replaces the whole target or leaves it as it was, and that
 * failures carry the file's name and the system's error code. Further tests cover the hidden
 * temporary files behind such writes: their names carry the writer's process id, which is how
 * leftovers of ended processes are told from writes still going on. Everything that touches files
 * works in a temporary folder of its own.
 */
#include "OrvelCore/support/AtomicFile.h"
#include "tests/support/HostileFiles.h"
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
    // A default-made iterator marks the end. Names that start with a dot are counted as well, so a
    // forgotten temporary raises the number.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary)
{
    TempDir dir;
    const auto target = dir / "Settings.json";
    // Longer than the new text, so that overwriting in place without cutting the file would leave
    // a visible tail.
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
    // One entry means that the refused write also took its temporary file away.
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
    // The folder has no write permission at this point, so no temporary can be created beside the
    // target, although the target itself could still be opened for writing.
    EXPECT_THROW(orvel::writeFileAtomically(target, "new"), orvel::FileWriteError);
    ::chmod(dir.path().c_str(), 0755);
    // Read only after the folder's permissions are back, which the removal of the temporary folder
    // needs as well.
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

TEST(AtomicFile, StaleTemporaryFilesOfGoneProcessesAreRemoved)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "Recipes");
    // The helper gives back a bare file name, so it is joined with its folder again wherever the
    // file is looked up.
    const std::string stale = orvel::test::temporaryLeftByKilledWrite(dir / "Settings.json");
    const std::string staleInside = orvel::test::temporaryLeftByKilledWrite(dir / "Recipes" / "a.json");
    ASSERT_TRUE(stale.starts_with(orvel::temporaryFilePrefix));
    ASSERT_TRUE(std::filesystem::exists(dir / stale));
    // Kept: a write of a running process, names that only look alike, and a
    // folder.
    const std::string live = std::string(orvel::temporaryFilePrefix) + std::to_string(::getpid()) + "-999";
    // The live name carries this test's own process id, which is certainly running. The others
    // lack the numbers, have letters among them or do not start with the prefix.
    for (const std::string& name : {live, std::string(".orvel-tmp-"), std::string(".orvel-tmp-12ab"),
                                    std::string("Settings.json"), std::string(".Settings.json.tmp-1-0")})
        writeFile(dir / name, "");
    std::filesystem::create_directory(dir / ".orvel-tmp-1-0");

    EXPECT_EQ(orvel::removeStaleTemporaryFiles(dir.path()), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / stale));
    EXPECT_TRUE(std::filesystem::exists(dir / "Recipes" / staleInside)); // not recursive
    // The first call has already removed the stale file at the top, so the 1 counted here is the
    // one inside Recipes.
    EXPECT_EQ(orvel::removeStaleTemporaryFiles(dir.path(), true), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "Recipes" / staleInside));
    for (const std::string& name : {live, std::string(".orvel-tmp-"), std::string(".orvel-tmp-12ab"),
                                    std::string("Settings.json"), std::string(".Settings.json.tmp-1-0"),
                                    std::string(".orvel-tmp-1-0")})
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

TEST(AtomicFile, TheFirstWriteToAFolderRemovesWhatKilledWritersLeftThere)
{
    // An export killed while it wrote its hidden temporary file: the next
    // export or save to that folder takes it away, whatever it writes.
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "a streaming writer's temporary" : "an atomic write");
        // A new folder for each pass, so that the call below is the first one made for it.
        TempDir dir;
        const std::string stale = orvel::test::temporaryLeftByKilledWrite(dir / "Film Roll.mov");
        const std::string live = std::string(orvel::temporaryFilePrefix) + std::to_string(::getpid()) + "-999";
        writeFile(dir / live, "");
        ASSERT_TRUE(std::filesystem::exists(dir / stale));
        // The streaming case only asks for a temporary path and writes nothing, so asking alone
        // must already clear the leftover.
        if (streamed)
            EXPECT_EQ(orvel::temporaryPathBeside(dir / "Other.mov").parent_path(), dir.path());
        else
            orvel::writeFileAtomically(dir / "Other.json", "{}");
        EXPECT_FALSE(std::filesystem::exists(dir / stale));
        EXPECT_TRUE(std::filesystem::exists(dir / live)) << "this process's own writes are left alone";
    }
}

TEST(AtomicFile, TemporaryNamesCarryTheWritersProcess)
{
    const auto name = orvel::temporaryPathBeside("/data/Settings.json").filename().string();
    EXPECT_EQ(orvel::temporaryFileOwner(name), long(::getpid()));
    EXPECT_EQ(orvel::temporaryPathBeside("/data/Settings.json").parent_path(), "/data");
    // The first number is the process and the second only tells its files apart, so 42-7 belongs
    // to process 42.
    EXPECT_EQ(orvel::temporaryFileOwner(".orvel-tmp-42-7"), 42L);
    // No owner is given when the second number is missing, the process id is negative or zero, or
    // the leading dot is absent.
    for (const char* other : {".orvel-tmp-42", ".orvel-tmp--1-0", ".orvel-tmp-0-1", "orvel-tmp-42-7", ".x"})
        EXPECT_EQ(orvel::temporaryFileOwner(other), std::nullopt) << other;
}
