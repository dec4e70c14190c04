#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace orvel {

// An open file descriptor, closed when the object goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// Opens an existing regular file for reading without waiting on it (the
// non-throwing form of openRegularFile, for callers that want errno): the open
// uses O_RDONLY|O_CLOEXEC|O_NOCTTY|O_NONBLOCK, so a FIFO or a device put where
// a file is expected cannot block; the descriptor is then checked with fstat
// and put back into blocking mode. Symbolic links are followed. Gives an empty
// descriptor with errno set on any failure (EINVAL for something that is not
// a regular file); `status` receives the file's status when given.
FileDescriptor openRegularDescriptor(const std::filesystem::path& path, struct stat* status = nullptr);

// The whole remaining content of `fd`, or nothing when reading fails or more
// than `limit` bytes are there.
std::optional<std::string> readAtMost(int fd, std::size_t limit);

} // namespace orvel
