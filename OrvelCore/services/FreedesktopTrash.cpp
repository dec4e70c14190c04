/*
 * Moves a regular file into a trash folder on its own file system, together with an info record of
 * where it came from. moveToTrash() checks the file, chooses the home trash or one at the top of
 * the file's mount, and then looks for a free name. Creating the info file exclusively reserves
 * that name; the record is written and synced before the file is renamed into place. If the write
 * or the rename fails, the info file is removed again.
 */
#include "OrvelCore/services/FreedesktopTrash.h"

#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/services/FileIdentity.h"
#include "OrvelCore/services/SystemFiles.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelCore/support/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace fs = std::filesystem;

namespace orvel {

namespace {

// Attempts at a free name in one trash before giving up.
constexpr int maxNameAttempts = 10000;

[[noreturn]] void failWithErrno(int error)
{
    throw TrashError(std::strerror(error));
}

struct stat entryStatus(const fs::path& path)
{
    struct stat status {};
    if (fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        failWithErrno(errno);
    return status;
}

// Makes a folder of the trash with mode 0700 unless it is there; a link or a
// file in its place is refused, since the trash must not lead elsewhere.
void ensureTrashFolder(const fs::path& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        failWithErrno(errno);
    // EEXIST doesn't say what is there, so the entry itself is examined without following a link.
    const auto status = entryStatus(folder);
    if (!S_ISDIR(status.st_mode))
        failWithErrno(ENOTDIR);
}

bool isPathPrefix(const std::string& top, const std::string& path)
{
    // Root ends in the separator already, so the test below would look for a slash at index 1 and
    // refuse "/home".
    if (top == "/")
        return true;
    // Matches whole components: "/mnt/a" covers "/mnt/a/x" but not "/mnt/ab".
    return path.size() >= top.size() && path.compare(0, top.size(), top) == 0
        && (path.size() == top.size() || path[top.size()] == '/');
}

// The folder at the top of the file system that holds `path`: the longest
// mount point above it on the same device, else the highest folder above it
// that is still on that device.
fs::path topFolder(const std::string& path, dev_t device, const std::string& mountTable)
{
    std::string best;
    for (const auto& entry : systemfiles::parseMountTable(mountTable)) {
        const auto point = DirectoryPath::standardized(entry.mountPoint);
        if (point.size() <= best.size() || !isPathPrefix(point, path))
            continue;
        struct stat status {};
        // A mount point can lie above the path by name and still be on another device, so the
        // device must match too.
        if (stat(point.c_str(), &status) == 0 && status.st_dev == device)
            best = point;
    }
    if (!best.empty())
        return best;
    fs::path top = fs::path(path).parent_path();
    // Reached when no mount point matched. Ancestors run from the root down, so the first one on
    // the device is the highest.
    for (const auto& ancestor : DirectoryPath::ancestors(top)) {
        struct stat status {};
        if (stat(ancestor.c_str(), &status) == 0 && status.st_dev == device)
            return ancestor;
    }
    return top;
}

// The trash for files below a top folder other than the home trash's.
fs::path topTrash(const fs::path& top, uid_t uid)
{
    const auto shared = top / ".Trash";
    struct stat status {};
    if (fstatat(AT_FDCWD, shared.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)
        && (status.st_mode & S_ISVTX) != 0) {
        // For uid 1000 this is .Trash/1000 under the top folder. A missing .Trash, a link, or one
        // without the sticky bit leads to .Trash-1000 below.
        const auto own = shared / std::to_string(uid);
        ensureTrashFolder(own);
        return own;
    }
    const auto own = top / (".Trash-" + std::to_string(uid));
    ensureTrashFolder(own);
    return own;
}

std::string percentEncoded(const std::string& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes above 127 shift to an index from 0 to 15. A space becomes %20 and
    // the two UTF-8 bytes of é become %C3%A9; slashes stay.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// "name.jpg", then "name 2.jpg", "name 3.jpg", ...
std::string candidateName(const fs::path& name, int attempt)
{
    if (attempt == 1)
        return name.string();
    // Just the last extension is split off: "a.tar.gz" becomes "a.tar 2.gz", and ".profile", which
    // is all stem, becomes ".profile 2".
    const auto stem = name.stem().string();
    const auto extension = name.extension().string();
    return stem + " " + std::to_string(attempt) + extension;
}

// 0, or the errno of the failed write.
int writeAll(int descriptor, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto count = write(descriptor, bytes.data() + written, bytes.size() - written);
        // An interrupted write is repeated; a short one continues from the count already written.
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Renames without replacing; false when something is at `destination`.
bool renameWithoutReplacing(const fs::path& source, const fs::path& destination)
{
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        failWithErrno(errno);
    // File systems without the flag: a hard link never replaces either.
    if (link(source.c_str(), destination.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        failWithErrno(errno);
    }
    if (unlink(source.c_str()) != 0) {
        // Saved because the unlink that takes back the new name may overwrite errno.
        const int error = errno;
        unlink(destination.c_str());
        failWithErrno(error);
    }
    return true;
}

} // namespace

TrashEnvironment TrashEnvironment::current()
{
    TrashEnvironment environment;
    environment.dataHome = userfolders::dataHome();
    environment.mountTable = systemfiles::read("/proc/self/mountinfo").value_or("");
    environment.uid = getuid();
    return environment;
}

fs::path FreedesktopTrash::moveToTrash(const fs::path& file, const std::optional<std::string>& expectedIdentity)
{
    return moveToTrash(file, expectedIdentity, TrashEnvironment::current());
}

fs::path FreedesktopTrash::moveToTrash(const fs::path& file, const std::optional<std::string>& expectedIdentity,
                                       const TrashEnvironment& environment)
{
    const auto path = DirectoryPath::standardized(file.is_absolute() ? file : fs::absolute(file));
    const auto status = entryStatus(path);
    // entryStatus() doesn't follow links, so a symbolic link is refused here as well as a folder.
    if (!S_ISREG(status.st_mode))
        throw TrashError(notAFileMessage);
    if (expectedIdentity && fileIdentity(status) != *expectedIdentity)
        throw TrashError(replacedMessage);

    try {
        createFolders(environment.dataHome);
    } catch (const FileWriteError&) {
        // A data home that cannot be made only rules out the home trash.
    }
    struct stat homeStatus {};
    // A rename can't cross file systems, so the home trash serves files on its own device alone.
    const bool home = stat(environment.dataHome.c_str(), &homeStatus) == 0 && homeStatus.st_dev == status.st_dev;

    fs::path trash;
    std::string recordedPath;
    if (home) {
        trash = environment.dataHome / "Trash";
        ensureTrashFolder(trash);
        recordedPath = path;
    } else {
        const auto top = topFolder(path, status.st_dev, environment.mountTable);
        trash = topTrash(top, environment.uid);
        // Recorded relative to the top folder, so it holds wherever the volume is mounted:
        // /mnt/usb/a/b.jpg under /mnt/usb gives a/b.jpg.
        recordedPath = fs::path(path).lexically_relative(top).string();
    }
    const auto files = trash / "files";
    const auto info = trash / "info";
    ensureTrashFolder(files);
    ensureTrashFolder(info);

    const std::string record =
        "[Trash Info]\nPath=" + percentEncoded(recordedPath) + "\nDeletionDate=" + deletionDate() + "\n";
    const auto name = fs::path(path).filename();
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        const auto candidate = candidateName(name, attempt);
        const auto infoFile = info / (candidate + ".trashinfo");
        // O_EXCL makes creation fail if the name exists, so two programs can't claim one name; the
        // loser tries the next.
        const int descriptor = open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            failWithErrno(errno);
        }
        const auto destination = files / candidate;
        int error = writeAll(descriptor, record);
        // The record is synced to disk before the file moves. The descriptor is closed after a
        // failure too, and the first error is the one reported.
        if (error == 0 && fsync(descriptor) != 0)
            error = errno;
        if (close(descriptor) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            unlink(infoFile.c_str());
            failWithErrno(error);
        }
        try {
            // The files folder may hold this name without a matching record; the reservation is
            // then given up and the next number tried.
            if (!renameWithoutReplacing(path, destination)) {
                unlink(infoFile.c_str());
                continue;
            }
        } catch (...) {
            unlink(infoFile.c_str());
            throw;
        }
        syncFolder(info);
        syncFolder(files);
        return destination;
    }
    // Reached after 10000 taken names.
    failWithErrno(EEXIST);
}

} // namespace orvel
