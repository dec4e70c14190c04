/*
 * Writes files by way of a temporary neighbour: the bytes go to a uniquely named file in the
 * destination's folder, are flushed, and are then renamed into place, after which the folder
 * itself is flushed. The temporary's name carries the writer's process id, which lets a later
 * process tell an abandoned file from one still being written. System calls report through errno,
 * which is saved before any cleanup call can overwrite it and ends up in a FileWriteError naming
 * the destination, not the temporary.
 */
#include "OrvelCore/support/AtomicFile.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel {
namespace {

std::string reason(int error) { return std::strerror(error); }

[[noreturn]] void fail(const std::filesystem::path& destination, int error)
{
    throw FileWriteError("Cannot write \"" + destination.filename().string() + "\": " + reason(error),
                         std::error_code(error, std::generic_category()));
}

} // namespace

void syncFolder(const std::filesystem::path& folder)
{
    // A bare file name has an empty parent path, which here means the current directory.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

// The first write of this process to a folder removes what killed writers
// left there before (later ones cannot have: they would be this process's).
void removeStaleTemporariesOnce(const std::filesystem::path& folder)
{
    static std::mutex lock;
    static std::set<std::string> cleaned;
    {
        std::lock_guard guard(lock);
        // The folder is marked before it is cleaned and the lock covers only the set, so other
        // writers do not wait for the scan. Temporaries they create meanwhile are kept, as their
        // process id belongs to a running process.
        if (!cleaned.insert(folder.lexically_normal().string()).second)
            return;
    }
    removeStaleTemporaryFiles(folder.empty() ? std::filesystem::path(".") : folder);
}

} // namespace

std::filesystem::path temporaryPathBeside(const std::filesystem::path& destination)
{
    removeStaleTemporariesOnce(destination.parent_path());
    static std::atomic<unsigned> counter{0};
    // For process 4100 the first name is ".orvel-tmp-4100-0" and the next ends in "-1". The atomic
    // counter keeps threads from getting the same name.
    const auto name = std::string(temporaryFilePrefix) + std::to_string(::getpid()) + "-" +
                      std::to_string(counter.fetch_add(1));
    return destination.parent_path() / name;
}

std::optional<long> temporaryFileOwner(std::string_view fileName)
{
    if (!fileName.starts_with(temporaryFilePrefix))
        return std::nullopt;
    fileName.remove_prefix(temporaryFilePrefix.size());
    long pid = 0;
    const auto [end, error] = std::from_chars(fileName.data(), fileName.data() + fileName.size(), pid);
    // The dash must follow the digits: ".orvel-tmp-4100-0" gives 4100, ".orvel-tmp-4100" gives
    // none. Zero and negative ids are refused because kill() takes them as process groups. The end
    // is tested before *end is read.
    if (error != std::errc() || pid <= 0 || end == fileName.data() + fileName.size() || *end != '-')
        return std::nullopt;
    return pid;
}

namespace {

bool processRuns(long pid)
{
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means it does exist
    // but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder, bool recursive)
{
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    std::error_code error;
    fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return 0;
    for (const fs::directory_entry& entry : entries) {
        // The status of the entry itself, not of a link's target, so the recursion does not follow
        // symbolic links out of the folder.
        const auto status = entry.symlink_status(error);
        if (error)
            continue;
        if (fs::is_directory(status)) {
            if (recursive)
                removed += removeStaleTemporaryFiles(entry.path(), true);
            continue;
        }
        const auto owner = temporaryFileOwner(entry.path().filename().string());
        if (!owner || !fs::is_regular_file(status) || processRuns(*owner))
            continue;
        if (::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

namespace {

// 0 on success, else the errno of the failed rename. renameat2 refuses to
// replace atomically; file systems without it get link + unlink, which also
// refuses an existing destination.
int renameWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // EINVAL and ENOSYS are the answers when the file system or the kernel lacks this call; any
    // other error, EEXIST included, is final.
    if (error != EINVAL && error != ENOSYS)
        return error;
    if (::link(source.c_str(), destination.c_str()) != 0)
        return errno;
    ::unlink(source.c_str());
    return 0;
}

} // namespace

void commitTemporaryFile(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                         ReplacePolicy policy)
{
    const int error = policy == ReplacePolicy::replace
                          ? (std::rename(temporary.c_str(), destination.c_str()) == 0 ? 0 : errno)
                          : renameWithoutReplacing(temporary, destination);
    // A failed commit consumes the temporary file, so the caller cannot try again with the same
    // one.
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(destination, error);
    }
    syncFolder(destination.parent_path());
}

bool moveWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    const int error = renameWithoutReplacing(source, destination);
    if (error == EEXIST)
        return false;
    if (error != 0)
        fail(destination, error);
    syncFolder(destination.parent_path());
    // A move between folders changes two directories, and each needs its own flush.
    if (source.parent_path() != destination.parent_path())
        syncFolder(source.parent_path());
    return true;
}

void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes, ReplacePolicy policy)
{
    const auto temporary = temporaryPathBeside(destination);
    // O_EXCL makes the open fail rather than write into a file that already has this name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(destination, errno);
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            fail(destination, error);
        }
        // write() may take fewer bytes than asked: if 4096 of 10000 go out, the next round starts
        // at byte 4096 with 5904 left.
        data += written;
        left -= static_cast<size_t>(written);
    }
    // The contents are flushed before the rename; otherwise a crash could leave the new name
    // pointing at incomplete data. The descriptor is closed even when the flush fails, and the
    // first error is the one reported.
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(destination, error);
    }
    commitTemporaryFile(temporary, destination, policy);
}

} // namespace orvel
