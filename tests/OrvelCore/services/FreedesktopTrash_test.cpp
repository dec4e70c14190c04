/*
 * Moves real files into trash folders and checks what ends up on disk: the file, its info record,
 * the folder modes and, after a refusal, that nothing was left behind. An environment value passed
 * to each move names the data folder, so the home trash lies inside the test's temporary folder.
 * The mount table in it is the machine's own, which lets the last test reach a trash on another
 * file system.
 */
#include "OrvelCore/services/FileIdentity.h"
#include "OrvelCore/services/FreedesktopTrash.h"
#include "OrvelCore/services/SystemFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>

using orvel::FreedesktopTrash;
using orvel::TrashEnvironment;
using orvel::TrashError;
using orvel::test::readFile;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// The temporary folder must outlive the moves made with the result, which names a data folder
// inside it. That folder is not created here.
TrashEnvironment homeEnvironment(const TempDir& folder)
{
    TrashEnvironment environment;
    environment.dataHome = folder / "data";
    environment.mountTable = orvel::systemfiles::read("/proc/self/mountinfo").value_or("");
    environment.uid = getuid();
    return environment;
}

// Turns the outcome into text so that cases can be compared in a table. Only a TrashError is
// caught; any other exception goes on to the test and fails it.
std::string trashMessage(const fs::path& file, const std::optional<std::string>& identity,
                         const TrashEnvironment& environment)
{
    try {
        FreedesktopTrash::moveToTrash(file, identity, environment);
    } catch (const TrashError& error) {
        return error.what();
    }
    return "moved";
}

// Counts direct entries only, and a missing folder counts as empty, so a check for 0 holds whether
// or not the trash was ever set up.
std::size_t entriesIn(const fs::path& folder)
{
    if (!fs::exists(folder))
        return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

TEST(FreedesktopTrash, MovesIntoTheHomeTrashWithItsInfoRecord)
{
    TempDir folder;
    const auto environment = homeEnvironment(folder);
    fs::create_directories(folder / "photos");
    const auto photo = folder / "photos" / "Café 1%.jpg";
    writeFile(photo, "pixels");
    const auto identity = orvel::fileIdentity(photo);

    // The identity is taken from the file just before, so it matches and the move goes ahead.
    const auto moved = FreedesktopTrash::moveToTrash(photo, identity, environment);

    const auto trash = environment.dataHome / "Trash";
    EXPECT_EQ(moved, trash / "files" / "Café 1%.jpg");
    EXPECT_FALSE(fs::exists(photo));
    EXPECT_EQ(readFile(moved), "pixels");
    const auto info = readFile(trash / "info" / "Café 1%.jpg.trashinfo");
    // Escapes work on UTF-8 bytes: "é" becomes %C3%A9, the space %20 and the percent sign %25,
    // while slashes stay. The name of the file in the trash is not escaped.
    const std::string encodedPath = (folder / "photos").string() + "/Caf%C3%A9%201%25.jpg";
    // The whole record must match, so an extra line or a missing final newline fails. The date is
    // checked for its shape only, since it depends on when the test runs.
    EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=" + encodedPath
                                                  + "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
    for (const auto* sub : {"", "/files", "/info"}) {
        struct stat status {};
        ASSERT_EQ(stat((trash.string() + sub).c_str(), &status), 0);
        // The mask drops the file type bits. Only the owner may enter the trash and both its
        // folders.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << sub;
    }
}

TEST(FreedesktopTrash, TakenNamesGetANumberAndNothingIsReplaced)
{
    TempDir folder;
    const auto environment = homeEnvironment(folder);
    const auto trash = environment.dataHome / "Trash";
    for (const auto* sub : {"a", "b"}) {
        fs::create_directories(folder / sub);
        writeFile(folder / sub / "IMG_7.jpg", sub);
    }
    // A leftover in files/ without its info record, under the third name.
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    // Occupies a name in files/ alone, so looking only at the info records would not show it as
    // taken.
    writeFile(trash / "files" / "IMG_7 2.jpg", "orphan");
    writeFile(folder / "c.jpg", "c");

    EXPECT_EQ(FreedesktopTrash::moveToTrash(folder / "a" / "IMG_7.jpg", std::nullopt, environment).filename(),
              "IMG_7.jpg");
    // The plain name went to the file from "a" and "IMG_7 2.jpg" is held by the orphan, so the
    // number goes on to 3, before the extension.
    EXPECT_EQ(FreedesktopTrash::moveToTrash(folder / "b" / "IMG_7.jpg", std::nullopt, environment).filename(),
              "IMG_7 3.jpg");
    EXPECT_EQ(readFile(trash / "files" / "IMG_7.jpg"), "a");
    EXPECT_EQ(readFile(trash / "files" / "IMG_7 2.jpg"), "orphan");
    EXPECT_EQ(readFile(trash / "files" / "IMG_7 3.jpg"), "b");
    // The orphan's name has no info record left behind by the failed attempt.
    EXPECT_FALSE(fs::exists(trash / "info" / "IMG_7 2.jpg.trashinfo"));
    EXPECT_TRUE(fs::exists(trash / "info" / "IMG_7 3.jpg.trashinfo"));
}

TEST(FreedesktopTrash, RefusesWhatItMustNotMove)
{
    TempDir folder;
    const auto environment = homeEnvironment(folder);
    fs::create_directories(folder / "album.jpg");
    writeFile(folder / "target.jpg", "t");
    fs::create_symlink(folder / "target.jpg", folder / "link.jpg");
    writeFile(folder / "replaced.jpg", "old");
    // Taken before the rename below puts another file at this path, so path and name stay the same
    // while the identity no longer fits.
    const auto oldIdentity = orvel::fileIdentity(folder / "replaced.jpg");
    writeFile(folder / "other.jpg", "new");
    fs::rename(folder / "other.jpg", folder / "replaced.jpg");

    struct Case {
        const char* name;
        std::optional<std::string> identity;
        std::string message;
    } cases[] = {
        {"album.jpg", std::nullopt, FreedesktopTrash::notAFileMessage},
        {"link.jpg", std::nullopt, FreedesktopTrash::notAFileMessage},
        {"missing.jpg", std::nullopt, std::strerror(ENOENT)},
        {"replaced.jpg", oldIdentity, FreedesktopTrash::replacedMessage},
    };
    // The other cases pass no identity, so their refusals come from what is found at the path: a
    // folder, a link or nothing.
    for (const auto& c : cases)
        EXPECT_EQ(trashMessage(folder / c.name, c.identity, environment), c.message) << c.name;
    // A refusal must also leave things as they were: the folder, the link and the newer content
    // are still in place.
    EXPECT_TRUE(fs::is_directory(folder / "album.jpg"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.jpg"));
    EXPECT_EQ(readFile(folder / "replaced.jpg"), "new");
    EXPECT_EQ(entriesIn(environment.dataHome / "Trash" / "files"), 0u);
    EXPECT_EQ(entriesIn(environment.dataHome / "Trash" / "info"), 0u);
}

TEST(FreedesktopTrash, AFailedMoveLeavesNoInfoRecord)
{
    TempDir folder;
    const auto environment = homeEnvironment(folder);
    const auto trash = environment.dataHome / "Trash";
    fs::create_directories(trash / "info");
    // A file where the files/ folder must be: the move cannot go there.
    writeFile(trash / "files", "in the way");
    writeFile(folder / "a.jpg", "a");

    // The info folder exists and is usable, so the failure comes from the move into files/, which
    // is no directory. The count below shows that no record remains for a file that never arrived.
    EXPECT_EQ(trashMessage(folder / "a.jpg", std::nullopt, environment), std::strerror(ENOTDIR));
    EXPECT_TRUE(fs::exists(folder / "a.jpg"));
    EXPECT_EQ(entriesIn(trash / "info"), 0u);
}

// A file on another file system goes to the trash at the top of that file
// system, with its path recorded relative to it. Needs a writable mount on
// another device than the temporary folder (the shared-memory folder on most
// machines).
TEST(FreedesktopTrash, FilesOnAnotherVolumeGoToThatVolumesTrash)
{
    TempDir folder;
    const auto environment = homeEnvironment(folder);
    struct stat home {}, shared {};
    // Created first, because stat needs an existing path to tell which device the home trash is
    // on.
    fs::create_directories(environment.dataHome);
    if (stat(environment.dataHome.c_str(), &home) != 0 || stat("/dev/shm", &shared) != 0
        || home.st_dev == shared.st_dev || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable file system besides the temporary folder's";

    const fs::path top = "/dev/shm";
    // The process id keeps runs that share this folder at the same time apart.
    const auto sub = top / ("orvel-trash-test-" + std::to_string(getpid()));
    fs::create_directories(sub);
    writeFile(sub / "a b.jpg", "a");
    const auto trash = top / (".Trash-" + std::to_string(environment.uid));
    // Noted before the move, which may create this folder; afterwards one could not tell whether
    // it had been there.
    const bool trashExisted = fs::exists(trash);

    const auto moved = FreedesktopTrash::moveToTrash(sub / "a b.jpg", std::nullopt, environment);
    // Only the folder is compared, as a trash that already holds "a b.jpg" would give the file a
    // numbered name. The record is looked up under the name actually given.
    EXPECT_EQ(moved.parent_path(), trash / "files");
    const auto info = readFile(trash / "info" / (moved.filename().string() + ".trashinfo"));
    // For process 4321 the line reads "Path=orvel-trash-test-4321/a%20b.jpg", without the leading
    // "/dev/shm/".
    EXPECT_NE(info.find("\nPath=" + sub.filename().string() + "/a%20b.jpg\n"), std::string::npos) << info;
    EXPECT_FALSE(fs::exists(environment.dataHome / "Trash" / "files" / "a b.jpg"));

    fs::remove_all(sub);
    // A trash that was there before may hold the user's files, so only this test's file and record
    // are removed from it.
    if (trashExisted) {
        fs::remove(moved);
        fs::remove(trash / "info" / (moved.filename().string() + ".trashinfo"));
    } else {
        fs::remove_all(trash);
    }
}
