#pragma once

#include "OrvelVideo/render/sources/RenderSource.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvel {

// The file kept changing while it was decoded.
class SourceSessionCacheError : public std::runtime_error {
public:
    SourceSessionCacheError()
        : std::runtime_error("The photograph changed while it was being opened. Try opening it again.")
    {
    }
};

// The last few opened sources, so that moving back and forth between
// photographs does not decode them again; a file that changed since it was
// cached, or while it was being decoded, is decoded anew. No lock: its owner
// uses it from one queue.
class SourceSessionCache {
public:
    // A file's identity: two stamps are equal when size, modification time
    // (both absent or both equal) and file number are equal.
    struct FileStamp {
        std::uint64_t size = 0;
        std::optional<std::int64_t> modified; // nanoseconds since the epoch
        std::uint64_t inode = 0;

        // Throws std::filesystem::filesystem_error when the file cannot be examined.
        static FileStamp of(const std::filesystem::path& path);
        bool operator==(const FileStamp&) const = default;
    };

    struct Entry {
        std::string path; // the standardized path
        FileStamp stamp;
        RenderSource source;
    };

    using Opener = std::function<RenderSource(const std::filesystem::path&)>;

    // Capacities below 1 become 1. `opener` decodes a file (RenderSource::open
    // unless a test stands in for it).
    explicit SourceSessionCache(
        std::int64_t capacity = 3,
        Opener opener = [](const std::filesystem::path& url) { return RenderSource::open(url); });

    // The source of the file: the cached one when its stamp still matches,
    // else freshly decoded and cached (least recently used entries beyond the
    // capacity are dropped). Decoding is tried twice when the file changes
    // meanwhile; then SourceSessionCacheError. A file that cannot be examined
    // loses its entry and the file system's error passes on; decoding errors
    // pass on.
    RenderSource load(const std::filesystem::path& url);

    const std::vector<Entry>& entries() const { return entries_; }
    std::int64_t capacity() const { return capacity_; }

private:
    std::vector<Entry> entries_; // least recently used first
    std::int64_t capacity_;
    Opener opener_;
};

} // namespace orvel
