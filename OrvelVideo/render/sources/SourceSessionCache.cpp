/*
 * Keeps opened sources in a vector ordered by use, with the most recent at the back. load() stamps
 * the file, looks for an entry with the same path and stamp, and otherwise opens the file and
 * stamps it again to prove that it held still meanwhile.
 */
#include "OrvelVideo/render/sources/SourceSessionCache.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace orvel {

SourceSessionCache::FileStamp SourceSessionCache::FileStamp::of(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw std::filesystem::filesystem_error("Cannot examine the file", path,
                                                std::error_code(errno, std::generic_category()));
    FileStamp stamp;
    stamp.size = std::uint64_t(status.st_size);
    // Whole nanoseconds: 2 s and 5 ns give 2000000005.
    stamp.modified = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.inode = std::uint64_t(status.st_ino);
    return stamp;
}

SourceSessionCache::SourceSessionCache(std::int64_t capacity, Opener opener)
    : capacity_(std::max<std::int64_t>(1, capacity)), opener_(std::move(opener))
{
}

RenderSource SourceSessionCache::load(const std::filesystem::path& url)
{
    const std::filesystem::path standardized = std::filesystem::absolute(url).lexically_normal();
    const std::string path = standardized.string();
    auto samePath = [&](const Entry& entry) { return entry.path == path; };

    for (int attempt = 0; attempt < 2; ++attempt) {
        FileStamp before;
        try {
            before = FileStamp::of(standardized);
        } catch (...) {
            std::erase_if(entries_, samePath);
            throw;
        }
        if (auto cached = std::find_if(entries_.begin(), entries_.end(), samePath);
            cached != entries_.end()) {
            // Taken out before the stamps are compared: a match goes back in at the end as most
            // recent, a stale entry stays out. This also keeps one entry per path.
            Entry entry = std::move(*cached);
            entries_.erase(cached);
            if (entry.stamp == before) {
                RenderSource source = entry.source;
                entries_.push_back(std::move(entry));
                return source;
            }
        }
        RenderSource source = opener_(standardized);
        const FileStamp after = FileStamp::of(standardized);
        // With differing stamps the decoded source is dropped and the loop starts over with a new
        // stamp.
        if (after == before) {
            entries_.push_back({path, before, source});
            // With capacity 3 and 4 entries, the first one goes. Capacity is at least 1, so the
            // entry just added survives.
            if (std::int64_t(entries_.size()) > capacity_)
                entries_.erase(entries_.begin(), entries_.end() - capacity_);
            return source;
        }
    }
    throw SourceSessionCacheError();
}

} // namespace orvel
