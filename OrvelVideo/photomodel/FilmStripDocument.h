#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/photomodel/EditorSnapshots.h"

#include <optional>
#include <string>
#include <vector>

namespace orvel {

// The parked editing state of a photograph of the series that was left.
struct FilmStripDocument {
    EditRecipe recipe;
    std::vector<EditRecipe> undo;
    std::vector<EditRecipe> redo;
    std::vector<SnapshotItem> snapshots;
    EditorSnapshots::Recipes snapshotRecipes;
    std::optional<std::string> selectedPresetID;
};

} // namespace orvel
