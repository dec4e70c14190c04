/*
 * Finds, writes and ages out preset thumbnails. key() hashes what decides a thumbnail's look;
 * image() tries memory, then decodes the file and keeps the result in memory; store() encodes,
 * writes the file and then fills memory. The count of stores decides when trim() runs. clear() and
 * trim() share the listing helpers, but clear() throws when a step fails while trim() gives up
 * quietly.
 */
#include "OrvelVideo/media/VideoPresetCache.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/app/VideoCachePreferences.h"
#include "OrvelCore/services/FileRevision.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Sha256.h"
#include "OrvelVideo/media/RegularFile.h"
#include "OrvelVideo/render/export/ExportWriters.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace orvel {

namespace fs = std::filesystem;

namespace {

std::int64_t userDiskLimit()
{
    return VideoCachePreferences::read().diskLimitMB;
}

// The name needs at least one character before the extension, so ".jpg" alone does not match, and
// neither does "a.JPG".
bool isThumbnailName(std::string_view name)
{
    return name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
}

// closedir() also closes the descriptor that dirfd() returns, so such a descriptor must not
// outlive its Directory or be closed separately.
struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

Directory openDirectory(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* directory = fdopendir(fd);
    // On success the stream owns the descriptor; only when fdopendir() fails does it still have to
    // be closed here.
    if (!directory)
        ::close(fd);
    return Directory(directory);
}

// The names of the folder's entries that look like cache files, in listing
// order; errno is set when the listing fails.
std::optional<std::vector<std::string>> thumbnailNames(DIR* directory)
{
    std::vector<std::string> names;
    // readdir() returns null both at the end and on an error, and only errno tells them apart. It
    // is cleared before each call, since work in the loop may have set it.
    errno = 0;
    while (const dirent* entry = readdir(directory)) {
        // The name is copied because the next readdir() may overwrite the entry.
        if (isThumbnailName(entry->d_name))
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    if (errno != 0)
        return std::nullopt;
    return names;
}

fs::filesystem_error systemError(const char* what, const fs::path& path, int code)
{
    return fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

} // namespace

std::optional<Rgba8Image> decodePresetThumbnail(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    StoredPhoto photo;
    try {
        photo = decodeJpegBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } catch (const std::exception&) {
        // A file that does not decode counts as a miss, so the caller can render the thumbnail
        // again.
        return std::nullopt;
    }
    const FloatImage& pixels = photo.pixels;
    if (pixels.width() < 1 || pixels.height() < 1)
        return std::nullopt;
    Rgba8Image image;
    image.width = static_cast<std::uint32_t>(pixels.width());
    image.height = static_cast<std::uint32_t>(pixels.height());
    // Starting with a std::size_t keeps the product from being computed in 32 bits.
    image.pixels.resize(std::size_t{4} * image.width * image.height);
    std::uint8_t* out = image.pixels.data();
    for (std::int64_t y = 0; y < pixels.height(); ++y) {
        const float* row = pixels.row(y);
        for (std::int64_t x = 0; x < pixels.width(); ++x, row += 4, out += 4) {
            // Clamping keeps the rounded value within a byte: 0.5 becomes 127.5 and rounds to 128,
            // and 1.2 becomes 255.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(row[c], 0.0f, 1.0f) * 255.0f));
            out[3] = 255;
        }
    }
    return image;
}

std::string encodePresetThumbnail(const Rgba8Image& image, int quality)
{
    // A pixel buffer longer than needed is accepted; a shorter one is refused, because the copy
    // below reads four bytes for every pixel.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() < std::size_t{4} * image.width * image.height)
        return {};
    ExportRaster raster;
    raster.width = image.width;
    raster.height = image.height;
    raster.depth = 8;
    raster.samples8.resize(std::size_t{3} * image.width * image.height);
    // Packs RGBA into RGB by skipping each fourth byte: pixel 2 is read from bytes 8 to 10 and
    // written to bytes 6 to 8.
    for (std::size_t i = 0, count = std::size_t{image.width} * image.height; i < count; ++i)
        std::copy_n(image.pixels.data() + 4 * i, 3, raster.samples8.data() + 3 * i);

    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream)
        return {};
    const bool written = writeJpeg(stream, raster, quality, {});
    // The memory stream sets buffer and size reliably only once flushed or closed, so it is closed
    // before they are read. The buffer then belongs to this function and is freed even when
    // writing failed.
    std::fclose(stream);
    std::string bytes;
    if (written && buffer)
        bytes.assign(buffer, size);
    std::free(buffer);
    return bytes;
}

// readLimit_ is declared before diskLimitMB_ and so is ready when the limit is first read;
// swapping the two members would call an unconstructed function. Construction does not touch the
// folder.
VideoPresetCache::VideoPresetCache(fs::path directory, std::function<std::int64_t()> diskLimitMB)
    : directory_(std::move(directory)), readLimit_(diskLimitMB ? std::move(diskLimitMB) : &userDiskLimit),
      diskLimitMB_(readLimit_())
{
}

// key() and the preset renderer both use this, so a thumbnail is drawn with the same input its key
// describes. A new setting that should affect thumbnails must be copied here.
VideoInputSettings VideoPresetCache::referenceInput(const VideoInputSettings& input)
{
    VideoInputSettings reference;
    reference.profile = input.profile;
    reference.log2Conversion = input.log2Conversion;
    return reference;
}

std::string VideoPresetCache::key(const fs::path& source, const VideoInputSettings& input,
                                  const EditRecipe& recipe)
{
    // A changed version string gives every thumbnail a new key. Files under old keys are then no
    // longer looked up and stay until trim() or clear() removes them.
    const nlohmann::json identity{{"version", "preset-v3-" + AppIdentity::version()},
                                  {"source", FileRevision(source).key()},
                                  {"input", encodeVideoInputSettings(referenceInput(input), "input")},
                                  {"recipe", encodeEditRecipe(recipe, "recipe")}};
    // Objects keep their keys sorted; dump() writes them compactly.
    return hexString(sha256(identity.dump()));
}

VideoPresetCache::Image VideoPresetCache::image(const std::string& key)
{
    // A hit in memory leaves the file's modification time alone; only a read from disk renews it.
    if (auto held = memory_.find(key))
        return *held;
    const fs::path file = directory_ / (key + ".jpg");
    // The same descriptor serves the read and the time stamp, so the stamp goes to the file that
    // was read even if the name has been replaced meanwhile.
    const FileDescriptor fd = openRegularDescriptor(file);
    if (!fd)
        return nullptr;
    const auto bytes = readAtMost(fd.get(), maxFileSize);
    if (!bytes)
        return nullptr;
    auto decoded = decodePresetThumbnail(*bytes);
    if (!decoded)
        return nullptr;
    auto image = std::make_shared<const Rgba8Image>(std::move(*decoded));
    // The cost is the decoded size, not the JPEG's: a 640 x 360 thumbnail counts as 921,600 bytes.
    memory_.insert(key, image, std::uint64_t{4} * image->width * image->height);
    ::futimens(fd.get(), nullptr); // the last use; a failure only ages the file sooner
    return image;
}

void VideoPresetCache::store(const Image& image, const std::string& key)
{
    if (!image)
        return;
    const std::string jpeg = encodePresetThumbnail(*image);
    if (jpeg.empty())
        return;
    fs::create_directories(directory_);
    // The file comes before memory and the counter, so a write that throws leaves both unchanged.
    writeFileAtomically(directory_ / (key + ".jpg"), jpeg);
    memory_.insert(key, image, std::uint64_t{4} * image->width * image->height);
    writes_ += 1;
    // Trims at stores 1, 16, 32 and so on. Up to 15 stores in between can take the folder over its
    // limit for a while.
    if (writes_ == 1 || writes_ % 16 == 0)
        trim();
}

PresetCacheUsage VideoPresetCache::diskUsage(const fs::path& directory)
{
    return presetCacheDiskUsage(directory);
}

void VideoPresetCache::clear()
{
    memory_.clear();
    struct stat status {};
    // Only a missing folder ends quietly here, with memory already emptied; other failures go on
    // to openDirectory() and are reported there.
    if (::stat(directory_.c_str(), &status) != 0 && errno == ENOENT)
        return;
    const Directory directory = openDirectory(directory_);
    if (!directory)
        throw systemError("Cannot list the preset previews", directory_, errno);
    const auto names = thumbnailNames(directory.get());
    if (!names)
        throw systemError("Cannot list the preset previews", directory_, errno);
    // Names are resolved against the open folder, so the entries examined and removed are those of
    // the folder that was listed, even if its path changes.
    const int fd = dirfd(directory.get());
    for (const std::string& name : *names) {
        struct stat entry {};
        if (::fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            throw systemError("Cannot examine a preset preview", directory_ / name, errno);
        if (!S_ISREG(entry.st_mode))
            continue;
        if (::unlinkat(fd, name.c_str(), 0) != 0)
            throw systemError("Cannot remove a preset preview", directory_ / name, errno);
    }
}

void VideoPresetCache::configure()
{
    diskLimitMB_ = readLimit_();
    trim();
}

void VideoPresetCache::releaseMemory()
{
    // The files stay, so a later image() can decode them instead of having the thumbnail rendered
    // again.
    memory_.clear();
}

void VideoPresetCache::trim()
{
    const Directory directory = openDirectory(directory_);
    // A folder that is missing or cannot be listed leaves nothing to trim and must not fail the
    // store() that called.
    if (!directory)
        return;
    const auto names = thumbnailNames(directory.get());
    if (!names)
        return;
    const int fd = dirfd(directory.get());
    struct Entry {
        std::string name;
        std::int64_t size;
        timespec modified;
    };
    std::vector<Entry> entries;
    for (const std::string& name : *names) {
        struct stat status {};
        // Only our own files: never a folder of that name, never what a
        // symbolic link points at.
        if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        entries.push_back({name, static_cast<std::int64_t>(status.st_size), status.st_mtim});
    }
    // Oldest first; nanoseconds decide between files of the same second.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec
                                                      : a.modified.tv_nsec < b.modified.tv_nsec;
    });
    std::int64_t total = 0;
    for (const Entry& entry : entries)
        total += entry.size;
    // MiB to bytes. With a limit of 1 (1,048,576 bytes) and files of 600,000, 500,000 and 400,000
    // bytes, oldest first, removing the first leaves 900,000 and the loop stops.
    const std::int64_t limit = diskLimitMB_ * 1048576;
    for (const Entry& entry : entries) {
        if (total <= limit)
            break;
        ::unlinkat(fd, entry.name.c_str(), 0);
        total -= entry.size;
    }
}

} // namespace orvel
