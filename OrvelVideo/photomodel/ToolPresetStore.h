#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/ToolID.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// The named settings some tools offer in a pop-up ("tool profiles"), from
// the read-only catalogue "OwnToolPresets.json" in the resource folder.
// Loaded once and never changed; a catalogue that cannot be used leaves the
// store empty with the reason in loadError, and every tool then offers only
// "Custom".
class ToolPresetStore {
public:
    struct Record {
        std::string id;
        std::string title;
        bool enabled = false;
        std::vector<std::string> aliases;
        ToolValues values;
        ToolOptions options;
        ToolFlags flags;
        bool operator==(const Record&) const = default;
    };

    struct Group {
        std::string tool;
        std::string defaultID;
        std::string sourcePath;
        std::string sourceSHA256;
        std::vector<Record> profiles;
        bool operator==(const Group&) const = default;
    };

    static constexpr std::string_view catalogName = "OwnToolPresets.json";
    static constexpr std::string_view loadErrorPrefix = "Named tool presets could not be loaded: ";

    // Reads `catalogURL`, or the catalogue in the resource folder without
    // one. Never throws.
    explicit ToolPresetStore(std::optional<std::filesystem::path> catalogURL = std::nullopt);

    const std::map<std::string, Group, std::less<>>& groups() const { return groups_; }
    const std::optional<std::string>& loadError() const { return loadError_; }

    // "Custom" and then the titles of the tool's presets in catalogue order.
    std::vector<std::string> names(ToolID tool) const;
    // The first preset whose id, title or one of whose aliases is `name`
    // exactly; "Custom" selects none.
    const Record* record(ToolID tool, std::string_view name) const;
    // The tool state applying the preset gives: its values, options and flags
    // with "toolProfile" and "nativeToolProfileID" naming it, and for the
    // damage tool the jitter and freeze switches it leaves open at their
    // usual values.
    std::optional<ToolState> state(ToolID tool, std::string_view name) const;

    // The catalogue's groups, decoded strictly (every key required, types
    // checked, "schemaVersion" 1). A tool listed twice keeps its first group.
    // Throws std::runtime_error with the fixed text of the failure kind.
    static std::map<std::string, Group, std::less<>> decodeCatalog(std::string_view text);

private:
    std::map<std::string, Group, std::less<>> groups_;
    std::optional<std::string> loadError_;
};

} // namespace orvel
