/*
 * Keeps two stores joined by snapshot id: an ordered list that is shown and a map with the recipe
 * of each entry. Changes to the list are made on a copy, which publishVia then puts in place
 * together with the callback. A thumbnail takes a round trip: withoutThumbnails() hands out ids
 * with copies of their recipes, accepts() tests a finished render against the present state, and
 * showThumbnail() stores the picture.
 */
#include "OrvelVideo/photomodel/EditorSnapshots.h"

#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/sharedmodel/Publish.h"

#include <algorithm>

namespace orvel {

EditorSnapshots::EditorSnapshots(std::function<void()> changed) : changed_(std::move(changed)) {}

// The pointer leads into the map, so it holds only until that snapshot is removed or the map is
// cleared or restored.
const EditRecipe* EditorSnapshots::recipe(const std::string& id) const
{
    const auto it = recipes_.find(id);
    return it == recipes_.end() ? nullptr : &it->second;
}

std::string EditorSnapshots::add(const EditRecipe& recipe)
{
    const std::string id = Uuid::random().text();
    // Stored before the list is published, so that whoever reacts to the new item can already find
    // its recipe.
    recipes_[id] = recipe;
    auto items = items_;
    items.push_back(SnapshotItem{id, "Snapshot " + std::to_string(items_.size() + 1), QImage()});
    publishVia<Emission::onChange>(items_, std::move(items), changed_);
    return id;
}

void EditorSnapshots::remove(const std::string& id)
{
    auto items = items_;
    std::erase_if(items, [&](const SnapshotItem& item) { return item.id == id; });
    recipes_.erase(id);
    publishVia<Emission::onChange>(items_, std::move(items), changed_);
}

void EditorSnapshots::clear()
{
    publishVia<Emission::onChange>(items_, std::vector<SnapshotItem>{}, changed_);
    recipes_.clear();
}

void EditorSnapshots::restore(std::vector<SnapshotItem> items, Recipes recipes)
{
    publishVia<Emission::onChange>(items_, std::move(items), changed_);
    recipes_ = std::move(recipes);
}

std::vector<std::pair<std::string, EditRecipe>> EditorSnapshots::withoutThumbnails() const
{
    std::vector<std::pair<std::string, EditRecipe>> result;
    for (const SnapshotItem& item : items_)
        if (item.thumbnail.isNull())
            if (const auto it = recipes_.find(item.id); it != recipes_.end())
                result.emplace_back(item.id, it->second);
    return result;
}

bool EditorSnapshots::accepts(const std::string& id, const EditRecipe& savedRecipe) const
{
    // An id alone is not enough: a render made from a different recipe than the one now kept is
    // turned down.
    const auto recipe = recipes_.find(id);
    if (recipe == recipes_.end() || recipe->second != savedRecipe)
        return false;
    return std::any_of(items_.begin(), items_.end(), [&](const SnapshotItem& item) { return item.id == id; });
}

void EditorSnapshots::showThumbnail(const std::string& id, const QImage& picture)
{
    auto items = items_;
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const SnapshotItem& snapshot) { return snapshot.id == id; });
    if (item == items.end())
        return;
    item->thumbnail = picture;
    publishVia<Emission::onChange>(items_, std::move(items), changed_);
}

} // namespace orvel
