/*
 * Opens a path once, checks the open descriptor rather than the path, and returns the bytes of a
 * regular file up to the caller's limit. openRegular does the open and the checks, and both
 * readRegular overloads end in the same loop. That loop owns the handle, so the file is closed on
 * return and on a throw alike.
 */
#include "OrvelVideo/photomodel/StoredFiles.h"

#include "OrvelCore/support/FileRead.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel::storedfiles {
namespace {

std::string tooLarge(std::uint64_t limit)
{
    // Shifting by 20 divides by 1048576 and drops the rest, so 64ull << 20 prints as 64.
    return "it is larger than " + std::to_string(limit >> 20) + " MB.";
}

} // namespace

RegularFile::~RegularFile()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

std::unique_ptr<RegularFile> openRegular(const std::filesystem::path& path, std::uint64_t limit)
{
    // The handle owns the descriptor before any check runs, so each throw below also closes it.
    auto file = std::make_unique<RegularFile>();
    // With O_NONBLOCK, opening a FIFO for reading returns without waiting for a writer.
    file->descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file->descriptor < 0)
        throw unreadableFileError(path, std::strerror(errno));
    struct stat info {};
    // fstat asks about the file already open, so a path replaced in the meantime cannot change
    // what is checked.
    if (::fstat(file->descriptor, &info) != 0)
        throw unreadableFileError(path, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw unreadableFileError(path, "it is not a regular file.");
    file->size = static_cast<std::uint64_t>(info.st_size);
    file->inode = static_cast<std::uint64_t>(info.st_ino);
    file->modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    file->modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    if (file->size > limit)
        throw unreadableFileError(path, tooLarge(limit));
    // Regular files never block; reads go back to the ordinary mode.
    ::fcntl(file->descriptor, F_SETFL, ::fcntl(file->descriptor, F_GETFL) & ~O_NONBLOCK);
    return file;
}

std::string readRegular(const std::filesystem::path& path, std::uint64_t limit)
{
    return readRegular(path, openRegular(path, limit), limit);
}

std::string readRegular(const std::filesystem::path& path, std::unique_ptr<RegularFile> file,
                        std::uint64_t limit)
{
    std::string bytes;
    // The size noted at opening only reserves memory; the loop counts the bytes really read
    // against the limit.
    bytes.reserve(static_cast<std::size_t>(file->size));
    char buffer[1 << 16];
    for (;;) {
        // A read interrupted by a signal fails with EINTR, matches no branch and is tried again.
        const ssize_t got = ::read(file->descriptor, buffer, sizeof buffer);
        if (got > 0) {
            if (bytes.size() + static_cast<std::size_t>(got) > limit)
                throw unreadableFileError(path, tooLarge(limit));
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return bytes;
        } else if (errno != EINTR) {
            throw unreadableFileError(path, std::strerror(errno));
        }
    }
}

bool exists(const std::filesystem::path& path)
{
    // symlink_status looks at the link itself, and the error argument keeps a failed lookup from
    // throwing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace orvel::storedfiles
