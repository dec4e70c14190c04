#pragma once

#include "OrvelCore/recipe/EditRecipe.h"

#include <QImage>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvel {

// One snapshot of the photograph being edited.
struct SnapshotItem {
    std::string id;
    std::string name;
    QImage thumbnail; // null until rendered
    bool operator==(const SnapshotItem& other) const
    {
        return id == other.id && name == other.name && thumbnail.cacheKey() == other.thumbnail.cacheKey();
    }
};

// The snapshots of the photograph being edited, in the order added, with
// the recipe each keeps and its thumbnail once rendered. Every change of
// the list is told through `changed`. GUI thread only.
class EditorSnapshots {
public:
    using Recipes = std::map<std::string, EditRecipe, std::less<>>;

    explicit EditorSnapshots(std::function<void()> changed);

    const std::vector<SnapshotItem>& items() const { return items_; }
    const Recipes& recipes() const { return recipes_; }
    const EditRecipe* recipe(const std::string& id) const;

    // Keeps `recipe` under a new id; returns the id.
    std::string add(const EditRecipe& recipe);
    void remove(const std::string& id);
    void clear();
    // The snapshots of a photograph returned to.
    void restore(std::vector<SnapshotItem> items, Recipes recipes);
    // Those without a thumbnail, with their recipes.
    std::vector<std::pair<std::string, EditRecipe>> withoutThumbnails() const;
    // Whether a thumbnail rendered from `savedRecipe` still belongs here.
    bool accepts(const std::string& id, const EditRecipe& savedRecipe) const;
    void showThumbnail(const std::string& id, const QImage& picture);

private:
    std::function<void()> changed_;
    std::vector<SnapshotItem> items_;
    Recipes recipes_;
};

} // namespace orvel
