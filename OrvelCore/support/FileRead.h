#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace orvel {

// Thrown when a file cannot be read; what() is a sentence for the user that
// names the file and the system's reason.
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of a regular file (or anything readable as a stream of
// bytes). Throws FileReadError.
std::string readFileBytes(const std::filesystem::path& path);

// The error for a file that was read but cannot be used as it stands (for
// example text that is not UTF-8), worded like the read failures.
FileReadError unreadableFileError(const std::filesystem::path& path, const std::string& reason);

} // namespace orvel
