#pragma once

#include "OrvelVideo/media/VideoExportSettings.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// The video workspace's user settings, stored as "Settings.json" in the data
// directory.
struct VideoPreferences {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::optional<std::string> lastFolder;      // the folder open in the Files tab
    std::optional<std::string> exportDirectory; // the chosen export folder
    double previewScale = 0.5;
    bool skimming = true;
    bool loop = false;
    double zoom = 0.35;
    VideoExportSettings exportSettings;
    std::optional<std::vector<std::string>> hiddenCorrectionPanels;
    std::optional<bool> showHistogram;

    bool operator==(const VideoPreferences&) const = default;
};

// The file form, keys sorted when dumped: optional fields without a value are
// left out. On reading, "version", "previewScale", "skimming", "loop", "zoom"
// and "exportSettings" are required with their JSON types; the optional ones
// may be absent or null; other keys are ignored (JsonDecodeError otherwise).
nlohmann::json encodeVideoPreferences(const VideoPreferences& preferences);
VideoPreferences decodeVideoPreferences(const nlohmann::json& value);

// Reads and writes "Settings.json" in one folder.
//
// A file that this store could not read is never overwritten: the first
// save() after a failed load(), or without any load() (as after a failed
// start-up preparation), first moves whatever is at the path aside to a
// timestamped ".bad" file beside it, so the user's file survives the
// defaults the workspace fell back to.
class VideoPreferencesStore {
public:
    static constexpr std::string_view fileName = "Settings.json";

    // The data directory by default.
    VideoPreferencesStore();
    explicit VideoPreferencesStore(std::filesystem::path directory);

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path url() const { return directory_ / fileName; }

    // The stored settings. With no file, the defaults with `lastFolder` set
    // to `legacyLastFolder` (the file is not created). Throws FileReadError,
    // JsonDecodeError, RenderError "Unsupported user settings version" for a
    // version other than 1, or the export settings' validation error.
    VideoPreferences load(const std::optional<std::string>& legacyLastFolder);

    // Writes the whole file atomically, compact with sorted keys, after
    // creating the folder. Throws FileWriteError (nothing is replaced then),
    // or JsonEncodeError for a number JSON cannot hold.
    void save(const VideoPreferences& preferences);

    // Where the last save() moved an unreadable file, if it did.
    const std::optional<std::filesystem::path>& setAsideFile() const { return setAsideFile_; }

private:
    std::filesystem::path directory_;
    // The file at url() was read successfully, was absent, or was written by
    // this store; until then a save must not replace it.
    bool fileKnown_ = false;
    std::optional<std::filesystem::path> setAsideFile_;
};

} // namespace orvel
