#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace orvel {

// Thrown when a file cannot be read; what() is a sentence for the user that
// names the file and the system's reason.
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An open, readable regular file: the one way this code base opens a path a
// user or a document supplied (photographs, tables, packages, settings,
// catalogues, folders being migrated).
//
// openRegularFile opens with O_RDONLY | O_NONBLOCK | O_CLOEXEC, so that a
// FIFO without a writer or a device cannot block the open, and then checks
// S_ISREG on the open descriptor itself (fstat, never a second lookup of the
// name, so the name cannot be swapped between check and read). A symbolic
// link to a regular file is a regular file. A FIFO, device, socket or
// directory is refused at once. Readers that need a FILE* or a descriptor
// take it from here (stdio(), release()).
class RegularFile {
public:
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int descriptor() const { return fd_; }
    // The size fstat reported when the file was opened.
    std::int64_t size() const { return size_; }
    // Hands the descriptor over to the caller, who then closes it.
    int release();

private:
    friend RegularFile openRegularFile(const std::filesystem::path& path);
    RegularFile(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// Throws FileReadError (unreadableFileError's wording) when the path cannot
// be opened or is not a regular file.
RegularFile openRegularFile(const std::filesystem::path& path);

struct StdioCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

// openRegularFile as a stdio stream for readers built on FILE* (libjpeg,
// libpng). Throws FileReadError like openRegularFile.
StdioFile openRegularStdioFile(const std::filesystem::path& path);

// The whole content of a regular file of at most maxBytes. The file is
// opened with openRegularFile; a larger file is refused before anything is
// read, and a file that grows past the limit while it is read is refused
// too. Each reader of outside input states its own limit beside itself; the
// default is for test fixtures and tools reading files they made. Throws
// FileReadError.
inline constexpr std::size_t defaultMaxFileBytes = std::size_t(64) << 20;
std::string readFileBytes(const std::filesystem::path& path, std::size_t maxBytes = defaultMaxFileBytes);

// The same from an already opened file; `path` names it in messages.
std::string readFileBytes(RegularFile& file, const std::filesystem::path& path, std::size_t maxBytes);

// A regular file mapped read-only, for libraries that read a whole file
// from memory (libheif, LibRaw, Exiv2) without a copy of it in memory.
class MappedFile {
public:
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    friend MappedFile mapRegularFile(const std::filesystem::path& path, std::size_t maxBytes);
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Opens with openRegularFile and maps the whole file; refuses a file larger
// than maxBytes, and an empty one (there is nothing to map). Throws
// FileReadError.
MappedFile mapRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// A regular file's whole content read into memory, for decoders that read
// every byte of it from memory anyway (LibRaw, libheif). Read rather than
// mapped: a mapped page faults, and the process ends with SIGBUS, when
// another program shortens the file while it is being decoded.
class FileContent {
public:
    const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(bytes_->data()); }
    std::size_t size() const { return bytes_->size(); }

private:
    friend FileContent loadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);
    explicit FileContent(std::string bytes) : bytes_(std::make_unique<const std::string>(std::move(bytes))) {}
    // Held apart, so the bytes stay where a decoder was given them when the
    // content is moved (a short string would move with it).
    std::unique_ptr<const std::string> bytes_;
};

// readFileBytes for such a decoder; refuses an empty file too (or one
// emptied before it is read). Throws FileReadError.
FileContent loadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// A stream over a regular file for readers that parse as they read. It
// refuses a file larger than maxBytes when opened (throwing FileReadError),
// and counts what it hands out: it ends after maxBytes bytes, with
// exceededLimit() true when the file had more, so a file growing while read
// is still bounded. A parser reading it then sees a document cut short.
class BoundedFileStream : public std::istream {
public:
    BoundedFileStream(const std::filesystem::path& path, std::size_t maxBytes);
    ~BoundedFileStream() override;
    bool exceededLimit() const;
    // A read error of the system (as opposed to the end of the file).
    bool readFailed() const;

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
};

// The error for a file that was read but cannot be used as it stands (for
// example text that is not UTF-8), worded like the read failures.
FileReadError unreadableFileError(const std::filesystem::path& path, const std::string& reason);

// The reason given for a file larger than what its reader accepts.
std::string fileTooLargeReason(std::size_t maxBytes);

} // namespace orvel
