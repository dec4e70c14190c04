#pragma once

// Helpers shared by the fuzz targets: the input as text, and as a file for
// the readers that open a path themselves, so that they are fuzzed through
// the same opening and bounding code the application uses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace orvel::fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> bytesOf(const std::uint8_t* data, std::size_t size)
{
    return {data, size};
}

// The input as a regular file in memory (memfd), named through
// /proc/self/fd so that the readers open it as they would any file.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC))
    {
        if (fd_ < 0)
            std::abort();
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd_, data + written, size - written);
            if (n <= 0)
                std::abort();
            written += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::filesystem::path path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// One scratch folder for the whole run, for readers that take a folder and
// read a file of a fixed name in it (removed by the system's clean-up of
// temporary folders, not here: the process ends by exit()).
inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvel-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Writes the input as `name` in the scratch folder and returns the folder.
inline const std::filesystem::path& scratchFolderWith(const std::string& name, const std::uint8_t* data,
                                                      std::size_t size)
{
    const auto& folder = scratchFolder();
    FILE* file = std::fopen((folder / name).c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return folder;
}

} // namespace orvel::fuzz
