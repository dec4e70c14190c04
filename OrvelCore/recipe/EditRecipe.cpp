/*
 * Implements the forgiving reads of a recipe, where the typed getters go through state() and fall
 * back to a fixed value if the tool or key is absent.
 */
#include "OrvelCore/recipe/EditRecipe.h"

namespace orvel {

// The pointer refers into the map, so it lasts until that tool's entry is erased; adding other
// tools does not move it.
const ToolState* EditRecipe::state(ToolID tool) const
{
    const auto found = tools.find(identifier(tool));
    return found == tools.end() ? nullptr : &found->second;
}

ToolState* EditRecipe::state(ToolID tool)
{
    const auto found = tools.find(identifier(tool));
    return found == tools.end() ? nullptr : &found->second;
}

bool EditRecipe::enabled(ToolID tool) const
{
    const ToolState* found = state(tool);
    return found != nullptr && found->enabled;
}

double EditRecipe::value(ToolID tool, std::string_view key) const
{
    // The fallback is 0 even where a slider's default differs, such as 100 for the optical zoom.
    if (const ToolState* found = state(tool)) {
        if (const auto entry = found->values.find(key); entry != found->values.end())
            return entry->second;
    }
    return 0.0;
}

std::string EditRecipe::option(ToolID tool, std::string_view key) const
{
    if (const ToolState* found = state(tool)) {
        if (const auto entry = found->options.find(key); entry != found->options.end())
            return entry->second;
    }
    return {};
}

bool EditRecipe::flag(ToolID tool, std::string_view key) const
{
    if (const ToolState* found = state(tool)) {
        if (const auto entry = found->flags.find(key); entry != found->flags.end())
            return entry->second;
    }
    return false;
}

} // namespace orvel
