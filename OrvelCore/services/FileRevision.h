#pragma once

#include <filesystem>
#include <string>

namespace orvel {

// A file's identity stamp. The key changes whenever the file is replaced
// (inode), resized, rewritten or touched (modification and status-change times
// to the nanosecond), so caches made from an older state are not reused:
//
//   path|device|inode|size|mtime seconds.nanoseconds|ctime seconds.nanoseconds
//
// all in plain decimal; the nanoseconds are a number, not a fixed-width
// fraction (100 s + 5 ns is "100.5"). The path is standardized (DirectoryPath)
// but not resolved: a symbolic link gives its own path with its target's
// status values.
class FileRevision {
public:
    // Throws std::filesystem::filesystem_error carrying errno (generic
    // category) and the standardized path when the file cannot be examined.
    explicit FileRevision(const std::filesystem::path& path);

    const std::string& key() const { return key_; }

    friend bool operator==(const FileRevision&, const FileRevision&) = default;

private:
    std::string key_;
};

} // namespace orvel
