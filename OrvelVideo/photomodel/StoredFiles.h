#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Reading the photo workspace's own stored files and the files a user hands
// it: regular files only (a FIFO or device swapped in is refused without
// being waited on), and never more than a stated number of bytes.
namespace orvel::storedfiles {

// The largest stored document that embeds lookup tables: three 128-point
// tables written out as text stay well below it.
inline constexpr std::uint64_t documentLimit = 1ull << 30;
// Small records and indexes.
inline constexpr std::uint64_t recordLimit = 64ull << 20;

// An open regular file with its status.
struct RegularFile {
    int descriptor = -1;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    ~RegularFile();
    RegularFile() = default;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
};

// Opens `path` for reading (O_NONBLOCK, O_CLOEXEC) and checks that it is a
// regular file of at most `limit` bytes. Throws FileReadError naming the file.
std::unique_ptr<RegularFile> openRegular(const std::filesystem::path& path, std::uint64_t limit);

// The whole file, opened as above; also refuses a file that grows past the
// limit while it is read.
std::string readRegular(const std::filesystem::path& path, std::uint64_t limit);
// The same from a file already opened with openRegular.
std::string readRegular(const std::filesystem::path& path, std::unique_ptr<RegularFile> file,
                        std::uint64_t limit);

// Whether something exists at the path (a dangling link counts).
bool exists(const std::filesystem::path& path);

} // namespace orvel::storedfiles
