#include "OrvelCore/app/VideoDataStorage.h"

#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvel::VideoDataStorage {
namespace {

namespace fs = std::filesystem;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // 0, or the errno of a failed close (which can report a lost write).
    int close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

// A file URL's standardized form: absolute, without "." and ".." components
// or a trailing separator.
std::string standardized(const fs::path& path)
{
    std::error_code ignored;
    return DirectoryPath::standardized(fs::absolute(path, ignored));
}

[[noreturn]] void cannotCopy(const fs::path& source, int error)
{
    throw FileWriteError("Cannot copy \"" + source.string() +
                         "\" into the data folder: " + std::strerror(error));
}

// The entries of a legacy folder that are migrated, by name: hidden entries
// are left behind at every level.
std::vector<fs::path> visibleEntries(const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    std::vector<fs::path> entries;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (!it->path().filename().string().starts_with('.'))
            entries.push_back(it->path());
    }
    if (error)
        throw unreadableFileError(folder, error.message());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Copies the bytes, permissions and times of an open regular file into a new
// file at `temporary` and flushes it to disk.
void copyInto(const fs::path& source, int sourceFd, const struct stat& info, const fs::path& temporary)
{
    Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
    if (out.get() < 0)
        cannotCopy(source, errno);
    off_t offset = 0;
    while (offset < info.st_size) {
        const ssize_t sent =
            ::sendfile(out.get(), sourceFd, &offset, static_cast<std::size_t>(info.st_size - offset));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            cannotCopy(source, errno);
        if (sent == 0)
            break; // the file shrank while it was copied; take what is there
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out.get(), times);
    if (::fsync(out.get()) != 0)
        cannotCopy(source, errno);
    if (const int error = out.close())
        cannotCopy(source, error);
}

void mergeFile(const fs::path& source, const fs::path& destination)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(destination, error)))
        return; // the file already in the data folder wins

    // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO swapped in since the
    // listing is neither followed nor waited on.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (in.get() < 0) {
        if (errno == ELOOP)
            return;
        throw unreadableFileError(source, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        throw unreadableFileError(source, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return;

    const fs::path temporary = temporaryPathBeside(destination);
    try {
        copyInto(source, in.get(), info, temporary);
        if (!moveWithoutReplacing(temporary, destination))
            ::unlink(temporary.c_str()); // appeared meanwhile: it wins
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void merge(const fs::path& source, const fs::path& destination, const std::string& dataDirectory)
{
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0)
        throw unreadableFileError(source, std::strerror(errno));
    if (S_ISLNK(info.st_mode))
        return;
    if (S_ISDIR(info.st_mode)) {
        // A data folder inside the legacy folder is not copied into itself.
        if (standardized(source) == dataDirectory)
            return;
        createFolders(destination);
        syncFolder(destination.parent_path());
        for (const auto& child : visibleEntries(source))
            merge(child, destination / child.filename(), dataDirectory);
        return;
    }
    if (S_ISREG(info.st_mode))
        mergeFile(source, destination);
}

} // namespace

void prepare(const std::filesystem::path& directory, const std::optional<std::filesystem::path>& legacy)
{
    createFolders(directory);
    removeStaleTemporaryFiles(directory, true);
    if (!legacy)
        return;
    const std::string dataDirectory = standardized(directory);
    if (standardized(*legacy) == dataDirectory)
        return;
    const fs::path marker = directory / migrationMarkerName;
    std::error_code error;
    if (fs::exists(fs::symlink_status(marker, error)))
        return;

    if (fs::exists(*legacy, error)) {
        for (const auto& entry : visibleEntries(*legacy))
            merge(entry, directory / entry.filename(), dataDirectory);
    }
    writeFileAtomically(marker, "Legacy files retained.\n");
}

} // namespace orvel::VideoDataStorage
