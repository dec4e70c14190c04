/*
 * Each setter passes its new value to publishVia with the matching callback, so that a change and
 * its notification go together.
 */
#include "OrvelVideo/photomodel/EditorPresetChoice.h"

#include "OrvelVideo/sharedmodel/Publish.h"

namespace orvel {

EditorPresetChoice::EditorPresetChoice(Notifications notifications) : notify_(std::move(notifications)) {}

void EditorPresetChoice::select(std::optional<std::string> id)
{
    publishVia<Emission::onChange>(selectedID_, std::move(id), notify_.selectedChanged);
}

void EditorPresetChoice::toggleFavorite(const std::string& id)
{
    // Edited as a copy, so that publishing can still compare with the old set; erase returns 0
    // when the look was no favourite yet.
    std::set<std::string> favorites = favoriteIDs_;
    if (!favorites.erase(id))
        favorites.insert(id);
    publishVia<Emission::onChange>(favoriteIDs_, std::move(favorites), notify_.favoritesChanged);
}

void EditorPresetChoice::setShowSave(bool on)
{
    publishVia<Emission::onChange>(showSave_, on, notify_.showSaveChanged);
}

} // namespace orvel
