/*
 * Opens regular files behind a FileDescriptor, which closes itself on every early return, and
 * reads a descriptor to its end under a size limit. readAtMost only borrows the descriptor;
 * closing stays with its owner.
 */
#include "OrvelVideo/media/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvel {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this check a self-move would close the descriptor and keep -1.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

FileDescriptor openRegularDescriptor(const std::filesystem::path& path, struct stat* status)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return {};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return {};
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return {};
    }
    // F_SETFL replaces the status flags as a whole, so the present ones are read first.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return {};
    if (status)
        *status = info;
    return fd;
}

std::optional<std::string> readAtMost(int fd, std::size_t limit)
{
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        // bytes never grows past limit, so the subtraction cannot wrap: with a limit of 100000, a
        // first read of 65536 leaves room for 34464.
        if (static_cast<std::size_t>(got) > limit - bytes.size())
            return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace orvel
