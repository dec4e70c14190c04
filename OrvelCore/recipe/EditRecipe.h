#pragma once

#include "OrvelCore/recipe/ToolID.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace orvel {

// Maps are ordered by key (so equality and stored JSON do not depend on the
// order entries were written in) and take string_view keys for look-ups.
using ToolValues = std::map<std::string, double, std::less<>>;
using ToolOptions = std::map<std::string, std::string, std::less<>>;
using ToolFlags = std::map<std::string, bool, std::less<>>;

// One tool's state: whether it renders, its slider values, its named choices
// (stored as the display strings themselves) and its switches.
struct ToolState {
    ToolState() = default;
    explicit ToolState(bool enabled, ToolValues values = {}, ToolOptions options = {}, ToolFlags flags = {})
        : enabled(enabled), values(std::move(values)), options(std::move(options)), flags(std::move(flags))
    {
    }

    bool enabled = false;
    ToolValues values;
    ToolOptions options;
    ToolFlags flags;

    // Values compare with ordinary floating-point equality (NaN never equals).
    bool operator==(const ToolState&) const = default;
};

// Everything a user has set for one photograph, clip, look or preset. `tools`
// is keyed by tool identifier; a recipe read from a file may carry other keys
// until its defaults are filled.
struct EditRecipe {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::map<std::string, ToolState, std::less<>> tools;

    bool operator==(const EditRecipe&) const = default;

    // Typed reads that never fail: a missing tool or key reads false, 0, the
    // empty string and false.
    bool enabled(ToolID tool) const;
    double value(ToolID tool, std::string_view key) const;
    std::string option(ToolID tool, std::string_view key) const;
    bool flag(ToolID tool, std::string_view key) const;

    // The stored state of a tool, or null when the recipe has none; writing
    // through it is how editors change one tool without creating others.
    const ToolState* state(ToolID tool) const;
    ToolState* state(ToolID tool);

    // The recipe every new photograph and clip starts from, and that a tool
    // reset takes its state from: every tool of the definition table present,
    // only source and output switched on, values at their defaults, and every
    // tool's "toolProfile" option "Custom". Built afresh on every call.
    static EditRecipe initial();

    // A copy completed against the current tool table: every tool and every
    // default key present (stored entries win), entries under keys that are
    // not tools dropped, version set to the current one.
    EditRecipe fillingDefaults() const;

    // Refuses, with a RenderError carrying the user's message, a recipe whose
    // version, optical options, stored slider values or grain reference canvas
    // cannot be rendered. Changes nothing.
    void validate() const;
};

// The JSON form of every store that keeps a recipe: all members always
// written; all required on reading (JsonDecodeError otherwise); members of
// other names ignored.
// A stored recipe is a few kilobytes of JSON; readers of recipe files refuse
// larger ones before reading them.
inline constexpr std::size_t maxRecipeFileBytes = std::size_t(4) << 20;

void to_json(nlohmann::json& json, ToolID tool);
void from_json(const nlohmann::json& json, ToolID& tool);
void to_json(nlohmann::json& json, const ToolState& state);
void from_json(const nlohmann::json& json, ToolState& state);
void to_json(nlohmann::json& json, const EditRecipe& recipe);
void from_json(const nlohmann::json& json, EditRecipe& recipe);
// The same forms for a recipe nested in another record: messages name its
// members by their dotted paths below `path`.
nlohmann::json encodeEditRecipe(const EditRecipe& recipe, std::string_view path);
EditRecipe decodeEditRecipe(const nlohmann::json& json, std::string_view path);

} // namespace orvel
