/*
 * Names the preview cache's folder and adds up its .jpg files in one pass that does not enter
 * subfolders, using error codes instead of exceptions for file system failures.
 */
#include "OrvelVideo/media/PresetCacheUsage.h"

#include "OrvelCore/app/AppIdentity.h"

namespace orvel {

std::filesystem::path presetPreviewDirectory()
{
    return AppIdentity::dataDirectory() / "PresetPreviews-v1";
}

PresetCacheUsage presetCacheDiskUsage(const std::filesystem::path& directory)
{
    PresetCacheUsage usage;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error)
        return usage;
    for (auto entry = entries; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (error)
            break;
        // The comparison is case-sensitive: "a.jpg" goes on, "a.JPG" is passed over.
        if (entry->path().extension() != ".jpg")
            continue;
        std::error_code statusError;
        // A plain status() would follow a link and report its target's type, letting links
        // through.
        const auto status = entry->symlink_status(statusError);
        if (statusError || status.type() != std::filesystem::file_type::regular)
            continue;
        const auto size = entry->file_size(statusError);
        usage.bytes += statusError ? 0 : std::int64_t(size);
        usage.count += 1;
    }
    return usage;
}

} // namespace orvel
