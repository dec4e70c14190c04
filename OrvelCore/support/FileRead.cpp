/*
 * Opens paths as regular files and offers their content as a descriptor, a stdio stream, a string,
 * a mapping or a bounded stream. All of these start in openRegularFile, whose RegularFile owns the
 * descriptor and closes it unless release hands it on. Functions that take a limit compare it with
 * the size found at opening; those that then read in pieces also count the bytes that arrive,
 * since the file may grow meanwhile. System failures become FileReadError, except while a
 * BoundedFileStream is being read: it ends early and records the cause in a flag.
 */
#include "OrvelCore/support/FileRead.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvel {

FileReadError unreadableFileError(const std::filesystem::path& path, const std::string& reason)
{
    // Only the last part of the path is named, without its folders.
    return FileReadError("The file \u201c" + path.filename().string() +
                         "\u201d couldn\u2019t be read: " + reason);
}

std::string fileTooLargeReason(std::size_t maxBytes)
{
    // The shift rounds down: a limit of 1.5 MiB is reported as 1 MB, and one below 1 MiB is given
    // in bytes.
    if (maxBytes >= (std::size_t(1) << 20))
        return "it is larger than the " + std::to_string(maxBytes >> 20) + " MB such a file may have.";
    return "it is larger than the " + std::to_string(maxBytes) + " bytes such a file may have.";
}

namespace {

constexpr const char* notRegularReason = "it is not a regular file.";

// read() with EINTR retried; -1 with errno set on failure.
ssize_t readSome(int fd, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner. Its size stays as it was.
RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_)
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    // Without this check a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int RegularFile::release()
{
    return std::exchange(fd_, -1);
}

RegularFile openRegularFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw unreadableFileError(path, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // close may change errno, so the reason is saved before it.
        const int error = errno;
        ::close(fd);
        throw unreadableFileError(path, std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw unreadableFileError(path, notRegularReason);
    }
    // Regular files ignore O_NONBLOCK; clear it all the same so that
    // nothing handed the descriptor sees a surprising flag.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return RegularFile(fd, static_cast<std::int64_t>(info.st_size));
}

StdioFile openRegularStdioFile(const std::filesystem::path& path)
{
    RegularFile file = openRegularFile(path);
    StdioFile stream(::fdopen(file.descriptor(), "rb"));
    if (!stream)
        throw unreadableFileError(path, std::strerror(errno));
    // The stream owns the descriptor from here on. Releasing it before fdopen succeeded would leak
    // it on failure; not releasing it would close it twice.
    file.release();
    return stream;
}

std::string readFileBytes(RegularFile& file, const std::filesystem::path& path, std::size_t maxBytes)
{
    // The sign is tested first because a negative size would turn into a huge unsigned number.
    if (file.size() < 0 || static_cast<std::uint64_t>(file.size()) > maxBytes)
        throw unreadableFileError(path, fileTooLargeReason(maxBytes));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file.size()));
    std::array<char, 1 << 16> buffer;
    // Reading goes on to the end of the file and not to size(), which is only a reservation here:
    // the file may have grown or shrunk since it was opened.
    for (;;) {
        const ssize_t got = readSome(file.descriptor(), buffer.data(), buffer.size());
        if (got < 0)
            throw unreadableFileError(path, std::strerror(errno));
        if (got == 0)
            return bytes;
        // Checked before the append, so the string never holds more than maxBytes.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
            throw unreadableFileError(path, fileTooLargeReason(maxBytes));
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

std::string readFileBytes(const std::filesystem::path& path, std::size_t maxBytes)
{
    RegularFile file = openRegularFile(path);
    return readFileBytes(file, path, maxBytes);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        // munmap needs the mapped length, so the old mapping goes before size_ is overwritten.
        if (data_)
            ::munmap(const_cast<std::uint8_t*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile()
{
    if (data_)
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

MappedFile mapRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    RegularFile file = openRegularFile(path);
    if (file.size() < 0 || static_cast<std::uint64_t>(file.size()) > maxBytes)
        throw unreadableFileError(path, fileTooLargeReason(maxBytes));
    // mmap rejects a length of zero, so this case gets its own message first.
    if (file.size() == 0)
        throw unreadableFileError(path, "the file is empty.");
    const auto size = static_cast<std::size_t>(file.size());
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
    // mmap reports failure as MAP_FAILED, which is not a null pointer.
    if (data == MAP_FAILED)
        throw unreadableFileError(path, std::strerror(errno));
    // The mapping outlives the descriptor, which file closes on return.
    return MappedFile(static_cast<const std::uint8_t*>(data), size);
}

FileContent loadRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    std::string bytes = readFileBytes(path, maxBytes);
    // The bytes actually read are tested, not the size at opening.
    if (bytes.empty())
        throw unreadableFileError(path, "the file is empty.");
    return FileContent(std::move(bytes));
}

// Feeds the stream one block at a time. Either flag, once set, ends the stream for good, and left_
// holds how many bytes may still be handed out.
class BoundedFileStream::Buffer : public std::streambuf {
public:
    Buffer(RegularFile file, std::size_t maxBytes) : file_(std::move(file)), left_(maxBytes) {}

    bool exceeded = false;
    bool failed = false;

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (exceeded || failed)
            return traits_type::eof();
        // At the limit one more byte is asked for, to tell "exactly at the
        // limit" from "beyond it".
        const std::size_t want = left_ == 0 ? 1 : std::min(buffer_.size(), left_);
        const ssize_t got = readSome(file_.descriptor(), buffer_.data(), want);
        if (got < 0) {
            failed = true;
            return traits_type::eof();
        }
        if (got == 0)
            return traits_type::eof();
        // This byte is only a probe and is dropped. With a limit of 10, a file of 10 bytes gives 0
        // here and ends normally; one of 11 gives 1 and sets exceeded.
        if (left_ == 0) {
            exceeded = true;
            return traits_type::eof();
        }
        left_ -= static_cast<std::size_t>(got);
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    RegularFile file_;
    std::size_t left_;
    std::array<char, 1 << 16> buffer_{};
};

namespace {

RegularFile openBounded(const std::filesystem::path& path, std::size_t maxBytes)
{
    RegularFile file = openRegularFile(path);
    if (file.size() < 0 || static_cast<std::uint64_t>(file.size()) > maxBytes)
        throw unreadableFileError(path, fileTooLargeReason(maxBytes));
    return file;
}

} // namespace

// The buffer ends the stream early rather than throwing: parsers read the
// buffer directly, and see a document cut short.
BoundedFileStream::BoundedFileStream(const std::filesystem::path& path, std::size_t maxBytes)
    : std::istream(nullptr), buffer_(std::make_unique<Buffer>(openBounded(path, maxBytes), maxBytes))
{
    // The base is built before buffer_ exists, so it starts with a null buffer and badbit set;
    // rdbuf clears that state as it installs the real one.
    rdbuf(buffer_.get());
}

// Defined here, where Buffer is complete, because unique_ptr must be able to delete it.
BoundedFileStream::~BoundedFileStream() = default;

bool BoundedFileStream::exceededLimit() const
{
    // Stays false until a reader asks for data beyond the limit.
    return buffer_->exceeded;
}

bool BoundedFileStream::readFailed() const
{
    return buffer_->failed;
}

} // namespace orvel
