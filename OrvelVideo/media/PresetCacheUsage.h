#pragma once

#include <cstdint>
#include <filesystem>

namespace orvel {

// What the preset preview disk cache takes on disk.
struct PresetCacheUsage {
    std::int64_t bytes = 0;
    std::int64_t count = 0;
    bool operator==(const PresetCacheUsage&) const = default;
};

// The preset preview cache's folder: the data directory plus "PresetPreviews-v1".
std::filesystem::path presetPreviewDirectory();

// The total size and number of the folder's direct entries named "*.jpg" that
// are regular files and not symbolic links. A missing or unreadable folder,
// or an entry whose attributes cannot be read, adds nothing. Never fails,
// takes no lock, runs on the caller's thread.
PresetCacheUsage presetCacheDiskUsage(const std::filesystem::path& directory = presetPreviewDirectory());

} // namespace orvel
