#pragma once

#include <optional>
#include <string>

namespace orvel {

// One row of the preset browser.
struct PresetItem {
    std::string id;
    std::string name;
    std::string category;
    std::string profileID;
    std::optional<std::string> userPresetID;

    bool operator==(const PresetItem&) const = default;
};

} // namespace orvel
