/*
 * Keeps the contact frames of movies as PNG data in one property-list file per key, and reads them
 * back through checks that turn damaged or out-of-limits content into a plain miss. A key from
 * stamp() serves both load() and store(), and an epoch() read before the frames are made lets
 * store() notice a clear() in between. The file work of these calls goes through onQueue(), which
 * posts to the serial queue and blocks for the result. Trimming happens inside a store, already on
 * that queue.
 */
#include "OrvelVideo/media/VideoThumbnailCache.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/services/FileRevision.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Sha256.h"
#include "OrvelVideo/media/BinaryPlist.h"
#include "OrvelVideo/media/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel {
namespace {

constexpr std::string_view extension = ".orvelthumbs";

// Keys are stamps, optionally with a suffix; anything that could leave the
// folder is no key.
bool isPlainName(const std::string& key)
{
    // The key becomes part of a file name, so a slash would lead to another folder, and a NUL
    // would cut the path short in the system calls, which take C strings.
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos &&
           key.find('\0') == std::string::npos;
}

bool isEncodable(const Thumbnail& image)
{
    // The leading size_t makes the whole product size_t wide, so large dimensions do not wrap in a
    // narrower type. A 640 × 400 image must hold exactly 1,024,000 bytes.
    return image && image->width > 0 && image->height > 0 &&
           image->pixels.size() == std::size_t{4} * image->width * image->height;
}

bool hasCacheExtension(const std::filesystem::path& path)
{
    return path.extension() == extension;
}

} // namespace

VideoThumbnailCache& VideoThumbnailCache::shared()
{
    static VideoThumbnailCache cache;
    return cache;
}

VideoThumbnailCache::VideoThumbnailCache() : queue_("com.orvel.video.contact-cache", WorkPriority::utility) {}

VideoThumbnailCache::VideoThumbnailCache(std::filesystem::path folder)
    : folder_(std::move(folder)), queue_("com.orvel.video.contact-cache", WorkPriority::utility)
{
}

std::string VideoThumbnailCache::stamp(const std::filesystem::path& movie)
{
    std::string key;
    try {
        key = FileRevision(movie).key();
    } catch (const std::filesystem::filesystem_error&) {
        throw RenderError("Cannot read " + movie.filename().string());
    }
    // The prefix is hashed with the revision key, so changing it gives every movie a new stamp.
    // Files under old stamps are then no longer found and stay until trim() or clear() removes
    // them.
    return hexString(sha256("contact-v2-640x400-8|" + key));
}

std::filesystem::path VideoThumbnailCache::folder() const
{
    return folder_ ? *folder_ : AppIdentity::dataDirectory() / "ContactPreviews-v1";
}

std::int64_t VideoThumbnailCache::epoch() const
{
    // The generation has a lock of its own because clear() raises it on the caller's thread while
    // store() reads it on the queue.
    std::lock_guard lock(epochLock_);
    return generation_;
}

template <class Work> auto VideoThumbnailCache::onQueue(Work work)
{
    using Result = decltype(work());
    auto outcome = std::make_shared<std::promise<Result>>();
    auto future = outcome->get_future();
    // `work` is held by reference, which is sound only because get() below keeps the caller's
    // frame alive until the work has run. The promise is shared, since the caller may wake and
    // return while set_value is still finishing on the queue. Never call this from work already on
    // the queue: it would wait for a task that cannot start before it ends.
    queue_.post([outcome, &work] {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                outcome->set_value();
            } else {
                outcome->set_value(work());
            }
        } catch (...) {
            outcome->set_exception(std::current_exception());
        }
    });
    return future.get();
}

std::optional<std::vector<Thumbnail>> VideoThumbnailCache::load(const std::string& key, int limit)
{
    const std::filesystem::path folder = this->folder();
    return onQueue([&]() -> std::optional<std::vector<Thumbnail>> {
        if (!isPlainName(key))
            return std::nullopt;
        struct stat status {};
        FileDescriptor fd = openRegularDescriptor(folder / (key + std::string(extension)), &status);
        if (!fd || status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > maxFileSize)
            return std::nullopt;
        const std::optional<std::string> bytes = readAtMost(fd.get(), maxFileSize);
        if (!bytes)
            return std::nullopt;
        // Decoding comes before the touch below, so a damaged file keeps its old time and drifts
        // towards removal by trim() instead of looking recently used.
        std::optional<std::vector<Thumbnail>> images = decodeContactFrames(*bytes, limit);
        if (!images)
            return std::nullopt;
        // A hit is a use: the trim keeps recently used movies. A failure to
        // touch the file changes nothing else.
        (void)::futimens(fd.get(), nullptr);
        return images;
    });
}

void VideoThumbnailCache::store(const std::vector<Thumbnail>& images, const std::string& key,
                                std::optional<std::int64_t> epoch)
{
    const std::filesystem::path folder = this->folder();
    onQueue([&] {
        // Compared on the queue, not when the call is made, so a clear() that came while this
        // store waited its turn still counts. Without an epoch the store always goes ahead.
        if (epoch && *epoch != this->epoch())
            return;
        if (!isPlainName(key) || images.empty() || !std::all_of(images.begin(), images.end(), isEncodable))
            return;
        // Every frame is encoded before the file is written, so an image that fails to encode
        // leaves whatever was stored under the key as it was.
        std::vector<std::string> encoded;
        encoded.reserve(images.size());
        try {
            for (const Thumbnail& image : images)
                encoded.push_back(encodePng8(image->width, image->height, 4, image->pixels.data()));
            std::vector<PlistValue> frames;
            for (const std::string& png : encoded)
                frames.push_back(PlistValue::data(png));
            PlistValue root;
            root.kind = PlistValue::Kind::dictionary;
            root.keys = {"frames"};
            root.items.push_back(PlistValue::array(std::move(frames)));
            const std::string file = encodeBinaryPlist(root);
            std::filesystem::create_directories(folder);
            writeFileAtomically(folder / (key + std::string(extension)), file);
        } catch (const std::exception&) {
            return;
        }
        // Only stores that reached the disk count, so the trim runs after writes 1, 8, 16, 24 and
        // so on. It is called directly, being on the queue already.
        ++writes_;
        if (writes_ == 1 || writes_ % 8 == 0)
            trim(folder);
    });
}

void VideoThumbnailCache::trim(const std::filesystem::path& folder)
{
    struct Entry {
        std::filesystem::path path;
        std::uintmax_t size;
        struct timespec modified;
    };
    std::vector<Entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        const std::filesystem::path& path = it->path();
        if (!hasCacheExtension(path))
            continue;
        struct stat status {};
        // lstat: a symbolic link is neither counted nor removed.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        entries.push_back(
            {path, static_cast<std::uintmax_t>(std::max<off_t>(status.st_size, 0)), status.st_mtim});
    }
    // Oldest use first, down to the nanoseconds, so that files touched within the same second
    // still have an order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec
                                                      : a.modified.tv_nsec < b.modified.tv_nsec;
    });
    std::uintmax_t total = 0;
    for (const Entry& entry : entries)
        total += entry.size;
    // Files go until the total fits, and one that cannot be removed still counts, so the next
    // newer one is tried. With 60, 50 and 40 MiB, oldest first, the total of 150 exceeds 128;
    // removing the first leaves 90 and the loop stops.
    for (const Entry& entry : entries) {
        if (total <= folderLimit)
            break;
        if (::unlink(entry.path.c_str()) == 0)
            total -= entry.size;
    }
}

void VideoThumbnailCache::clear()
{
    {
        // Raised before the removal is queued. A store already waiting with an older epoch then
        // skips its write, and one that wrote earlier has its file removed by the work below.
        std::lock_guard lock(epochLock_);
        ++generation_;
    }
    const std::filesystem::path folder = this->folder();
    onQueue([&] {
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error);
        if (error)
            return;
        // The paths are collected first and removed afterwards, because deleting entries while a
        // directory is being read can disturb the iteration.
        std::vector<std::filesystem::path> doomed;
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            struct stat status {};
            if (hasCacheExtension(it->path()) && ::lstat(it->path().c_str(), &status) == 0 &&
                S_ISREG(status.st_mode))
                doomed.push_back(it->path());
        }
        for (const std::filesystem::path& path : doomed) {
            // A file that is already gone counts as removed. Any other failure ends the loop with
            // the later files still in place, and onQueue() carries the exception to the caller.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                throw std::filesystem::filesystem_error("Cannot remove a contact-frame file", path,
                                                        std::error_code(errno, std::generic_category()));
        }
    });
}

std::optional<std::vector<Thumbnail>> decodeContactFrames(std::string_view file, int limit)
{
    std::vector<Thumbnail> images;
    try {
        const PlistValue root = decodeBinaryPlist(file);
        const PlistValue* frames = root.find("frames");
        if (!frames || frames->kind != PlistValue::Kind::array || frames->items.empty() ||
            frames->items.size() > VideoThumbnailCache::maxFrames)
            return std::nullopt;
        // A negative limit counts as 0, which yields an empty list rather than a miss. With 8
        // frames and a limit of 3, only the first three are checked and decoded, so damage inside
        // the fifth goes unnoticed.
        const std::size_t taken =
            std::min(frames->items.size(), static_cast<std::size_t>(std::max(limit, 0)));
        for (std::size_t i = 0; i < taken; ++i) {
            const PlistValue& frame = frames->items[i];
            if (frame.kind != PlistValue::Kind::data)
                return std::nullopt;
            // The header first, so an oversized frame is never decoded.
            const PngInfo info = readPngInfo(frame.bytes);
            if (info.width == 0 || info.height == 0 || info.width > VideoThumbnailCache::maxWidth ||
                info.height > VideoThumbnailCache::maxHeight)
                return std::nullopt;
            auto image =
                std::make_shared<Rgba8Image>(decodePngRgba8(frame.bytes, VideoThumbnailCache::maxWidth));
            // The decoded image is checked again, so the result rests on the actual pixels and not
            // on the header alone.
            if (!isEncodable(image) || image->width > VideoThumbnailCache::maxWidth ||
                image->height > VideoThumbnailCache::maxHeight)
                return std::nullopt;
            images.push_back(std::move(image));
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return images;
}

std::int64_t thumbnailCost(const Thumbnail& image)
{
    // An image with a zero side is charged like a missing one, so no entry is free. A full 640 ×
    // 400 frame costs 1,024,000, a quarter of this figure.
    if (!image || image->width == 0 || image->height == 0)
        return 4096000;
    return std::int64_t{4} * image->width * image->height;
}

} // namespace orvel
