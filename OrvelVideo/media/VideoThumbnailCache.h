#pragma once

#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/support/Png.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// One small still of a clip, at most 640 × 400 when it comes from inspection.
using Thumbnail = std::shared_ptr<const Rgba8Image>;

// The contact frames and poster frames of inspected movies, on disk: one file
// "<key>.orvelthumbs" per key in the folder "ContactPreviews-v1" of the data
// directory, a binary property list {"frames": [PNG data, ...]}. A file's
// modification time is its last use; the folder is trimmed oldest first to
// 128 MiB after the first store and every eighth one.
//
// load, store and clear run on the cache's own serial queue and wait for it,
// so their effects follow the order of the calls. clear() bumps an epoch, and
// a store made with an epoch read before it writes nothing.
class VideoThumbnailCache {
public:
    static constexpr std::uintmax_t maxFileSize = 33554431;  // under 32 MiB
    static constexpr std::uintmax_t folderLimit = 134217728; // 128 MiB
    static constexpr std::uint32_t maxWidth = 640;
    static constexpr std::uint32_t maxHeight = 400;
    static constexpr std::size_t maxFrames = 8;

    // The application's cache, made on first use.
    static VideoThumbnailCache& shared();

    // A cache in the data directory's folder, looked up on every call.
    VideoThumbnailCache();
    // A cache in `folder`.
    explicit VideoThumbnailCache(std::filesystem::path folder);
    VideoThumbnailCache(const VideoThumbnailCache&) = delete;
    VideoThumbnailCache& operator=(const VideoThumbnailCache&) = delete;

    // The SHA-256 (lower-case hex) of "contact-v2-640x400-8|" and the
    // movie's FileRevision key. A file that cannot be examined (gone, say)
    // throws RenderError "Cannot read <file name>", the message inspection
    // gives for a movie it cannot open.
    static std::string stamp(const std::filesystem::path& movie);

    std::filesystem::path folder() const;

    std::int64_t epoch() const;

    // The first `limit` frames stored under `key` (all when there are fewer),
    // or nothing for a missing, oversized, damaged or out-of-limits file. A
    // hit refreshes the file's modification time, also with a limit of 0.
    std::optional<std::vector<Thumbnail>> load(const std::string& key, int limit);

    // Writes the frames under `key` unless `epoch` is given and a clear()
    // came since, or any image is empty. Never fails.
    void store(const std::vector<Thumbnail>& images, const std::string& key,
               std::optional<std::int64_t> epoch);

    // Makes pending stores stale and removes every regular cache file (never
    // a symbolic link). Throws std::filesystem::filesystem_error for the
    // first removal that fails.
    void clear();

private:
    template <class Work> auto onQueue(Work work);
    void trim(const std::filesystem::path& folder);

    std::optional<std::filesystem::path> folder_;
    SerialQueue queue_;
    std::int64_t writes_ = 0; // only on queue_
    mutable std::mutex epochLock_;
    std::int64_t generation_ = 0;
};

// The first `limit` frames of a cache file's content, or nothing unless it is
// a record of 1 to 8 PNG frames whose taken frames are each at most 640 × 400
// (checked on the PNG header before decoding).
std::optional<std::vector<Thumbnail>> decodeContactFrames(std::string_view file, int limit);

// The cost in bytes of a thumbnail held in memory: 4 × width × height, or
// 4,096,000 for a missing one.
std::int64_t thumbnailCost(const Thumbnail& image);

} // namespace orvel
