#pragma once

#include <optional>
#include <string>

namespace orvel {

// One row of a preset browser (the video workspace's and the photo editor's).
struct PresetItem {
    std::string id;
    std::string name;
    std::string category;
    std::string profileID;
    std::optional<std::string> userPresetID;

    bool operator==(const PresetItem&) const = default;
};

} // namespace orvel
