#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orvel {

// The disk budget of the preset preview cache, kept in
// "PreviewCacheSettings.json" in the data directory as {"diskLimitMB":512}.
struct VideoCachePreferences {
    // The only allowed limits, in the order the settings picker shows them.
    static constexpr std::array<std::int64_t, 5> limits{128, 256, 512, 1024, 2048};
    static constexpr std::int64_t defaultLimitMB = 512;
    static constexpr std::string_view fileName = "PreviewCacheSettings.json";

    // In units of 1,048,576 bytes.
    std::int64_t diskLimitMB = defaultLimitMB;

    bool operator==(const VideoCachePreferences&) const = default;

    static bool isAllowed(std::int64_t limitMB);

    // The stored limit; the default for a missing, unreadable or invalid file
    // or a limit outside `limits`. Never fails and never writes.
    static VideoCachePreferences read();
    static VideoCachePreferences read(const std::filesystem::path& directory);

    // Writes the file atomically, creating its folder first. Throws
    // RenderError "Invalid preview cache limit" (writing nothing) for a limit
    // outside `limits`, FileWriteError when the folder or file cannot be written.
    void save() const;
    void save(const std::filesystem::path& directory) const;
};

} // namespace orvel
