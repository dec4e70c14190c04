/*
 * Checks that a revision key is made from a file's normalized path and its status, and that it
 * changes when the file does. The tests make real files in a temporary folder, change them through
 * system calls and compare the revisions taken before and after. Times matter as much as content
 * here, so the tests set them explicitly or wait for the file clock.
 */
#include "OrvelCore/services/FileRevision.h"
#include "tests/support/FileClock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using orvel::FileRevision;
using orvel::test::TempDir;
using orvel::test::waitForTheFileClockToTick;
using orvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Follows symbolic links, as stat does. A failed call is recorded as a test failure and still
// returns the zeroed structure.
struct stat statusOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

void overwriteInPlace(const fs::path& path, std::string_view bytes)
{
    // Opening for both reading and writing keeps the existing content; opening for writing alone
    // would first cut the file to zero length.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file) << path;
}

} // namespace

TEST(FileRevision, KeyJoinsPathIdentitySizeAndTimesWithUnpaddedNanoseconds)
{
    TempDir dir;
    const auto movie = dir / "a.mov";
    writeFile(movie, std::string(900, 'x'));
    // The first entry leaves the access time alone, the second sets the modification time to 100 s
    // and 5 ns. The key shows it as "100.5", not "100.000000005".
    const timespec times[2] = {{0, UTIME_OMIT}, {100, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, movie.c_str(), times, 0), 0);
    // Read only after the times are set, because setting them also moves the status change time
    // that goes into the key.
    const auto status = statusOf(movie);
    const std::string expected =
        movie.string() + "|" + std::to_string(status.st_dev) + "|" + std::to_string(status.st_ino) +
        "|900|100.5|" + std::to_string(status.st_ctim.tv_sec) + "." + std::to_string(status.st_ctim.tv_nsec);
    EXPECT_EQ(FileRevision(movie).key(), expected);
}

TEST(FileRevision, ChangesWithEveryChangeOfTheFileAndOnlyThen)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool keyChanges;
    };
    const std::vector<Case> cases{
        {"left alone", [](const fs::path&) {}, false},
        {"rewritten in place with the same size", [](const fs::path& p) { overwriteInPlace(p, "ABCDEFGH"); },
         true},
        {"replaced through a rename",
         [](const fs::path& p) {
             // Same bytes and size, but another file: both exist until the rename, so their inode
             // numbers differ.
             writeFile(p.string() + ".new", "abcdefgh");
             fs::rename(p.string() + ".new", p);
         },
         true},
        {"resized", [](const fs::path& p) { writeFile(p, "abcdefghi"); }, true},
        {"touched", [](const fs::path& p) { ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0); },
         true},
        {"permissions changed", [](const fs::path& p) { fs::permissions(p, fs::perms::owner_read); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto clip = dir / "clip.mov";
        writeFile(clip, "abcdefgh");
        const FileRevision before(clip);
        // File times advance in ticks. A change in the same tick as the first write could leave
        // equal times, and an overwrite of equal size would then give an equal key.
        waitForTheFileClockToTick(clip);
        c.change(clip);
        const FileRevision after(clip);
        EXPECT_EQ(before != after, c.keyChanges) << before.key() << "\n" << after.key();
    }
}

TEST(FileRevision, SpellingsOfOnePathShareAKeyButALinkHasItsOwn)
{
    TempDir dir;
    fs::create_directory(dir / "sub");
    const auto clip = dir / "clip.mov";
    writeFile(clip, "frames");
    const FileRevision plain(clip);
    for (const auto& spelling : {dir.path().string() + "/./clip.mov", dir.path().string() + "//clip.mov",
                                 dir.path().string() + "/sub/../clip.mov"})
        EXPECT_EQ(FileRevision(spelling), plain) << spelling;

    const auto link = dir / "link.mov";
    fs::create_symlink(clip, link);
    const FileRevision throughLink(link);
    EXPECT_NE(throughLink, plain);
    // Cuts off the path before the first "|", leaving device, inode, size and times. This relies
    // on the temporary path holding no "|" itself.
    const auto statusPart = [](const std::string& key) { return key.substr(key.find('|')); };
    EXPECT_EQ(statusPart(throughLink.key()), statusPart(plain.key())) << "a link reports its target's status";
}

TEST(FileRevision, MissingFileThrowsNotFoundWithThePath)
{
    TempDir dir;
    const auto missing = dir / "gone.mov";
    try {
        // Spelled with "/./" so that the error's path, compared below, must be the normalized one.
        FileRevision revision(dir.path().string() + "/./gone.mov");
        FAIL() << "no error for " << revision.key();
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), missing);
    }
}
