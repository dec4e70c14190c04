#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/LruCache.h"
#include "OrvelCore/support/Png.h"
#include "OrvelVideo/media/PresetCacheUsage.h"
#include "OrvelVideo/media/VideoInputSettings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// The rendered thumbnails of look presets, in memory (96 images, 64 MiB) in
// front of a folder of JPEG files "<key>.jpg", kept below the disk limit the
// user chooses. A file's modification time is its last use; trimming removes
// the least recently used first. Only regular files named "*.jpg" directly in
// the folder belong to the cache: nothing else there is ever counted or
// removed, and symbolic links are never followed.
//
// No lock of its own: the preset renderer uses an instance from its one
// queue. diskUsage touches no instance and runs on any thread.
class VideoPresetCache {
public:
    using Image = std::shared_ptr<const Rgba8Image>;

    static constexpr std::size_t memoryCountLimit = 96;
    static constexpr std::uint64_t memoryCostLimit = 67108864; // 64 MiB
    static constexpr int jpegQuality = 86;
    // Larger files are not thumbnails of ours and read as a miss.
    static constexpr std::size_t maxFileSize = 16u << 20;

    // `diskLimitMB` reads the limit (in MiB) at construction and on every
    // configure(); by default the user's setting, VideoCachePreferences.
    explicit VideoPresetCache(std::filesystem::path directory = presetPreviewDirectory(),
                              std::function<std::int64_t()> diskLimitMB = {});
    VideoPresetCache(const VideoPresetCache&) = delete;
    VideoPresetCache& operator=(const VideoPresetCache&) = delete;

    // The SHA-256 (lower-case hex) of the compact sorted-key JSON of
    // {"input": the reference input, "recipe": the recipe, "source": the
    // movie's FileRevision key, "version": "preset-v3-" + the application
    // version}. Throws FileRevision's error when the movie cannot be
    // examined, JsonEncodeError when the recipe cannot be written.
    static std::string key(const std::filesystem::path& source, const VideoInputSettings& input,
                           const EditRecipe& recipe);
    // The camera input profile and log-2 conversion of `input`, every
    // adjustment at its default: a clip's own exposure, white balance and
    // tone never reach a thumbnail or its key.
    static VideoInputSettings referenceInput(const VideoInputSettings& input);

    // From memory, else from the file (which then counts as used now); none
    // for a missing, unreadable, oversized or undecodable file.
    Image image(const std::string& key);
    // Writes the thumbnail atomically and keeps it in memory; trims after
    // the first store and every sixteenth. An empty image is skipped.
    // Throws std::filesystem::filesystem_error or FileWriteError when the
    // folder or the file cannot be written.
    void store(const Image& image, const std::string& key);

    static PresetCacheUsage diskUsage(const std::filesystem::path& directory = presetPreviewDirectory());
    // Empties memory and removes every cache file; a missing folder is
    // fine. Throws std::filesystem::filesystem_error for the first listing,
    // status or removal that fails (files removed before stay removed).
    void clear();
    // Reads the disk limit again and trims.
    void configure();
    void releaseMemory();

    const std::filesystem::path& directory() const { return directory_; }
    std::int64_t diskLimitMB() const { return diskLimitMB_; }
    std::int64_t writes() const { return writes_; }

private:
    void trim();

    std::filesystem::path directory_;
    LruCache<std::string, Image> memory_{memoryCountLimit, memoryCostLimit};
    std::int64_t writes_ = 0;
    std::function<std::int64_t()> readLimit_;
    std::int64_t diskLimitMB_ = 0;
};

// A thumbnail file's bytes as 8-bit RGBA (opaque), or none when they are not
// a JPEG that decodes to a picture of at least one pixel.
std::optional<Rgba8Image> decodePresetThumbnail(std::string_view bytes);
// The picture as a baseline JPEG of `quality` (its alpha dropped); empty
// when the picture is empty or libjpeg fails.
std::string encodePresetThumbnail(const Rgba8Image& image, int quality = VideoPresetCache::jpegQuality);

} // namespace orvel
