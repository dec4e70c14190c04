/*
 * Keeps the film strip's photographs, their parked documents by ID and the copied settings.
 * Changes to the documents are not told through a notification, unlike those of the photographs
 * and the clipboard.
 */
#include "OrvelVideo/photomodel/EditorSeries.h"

#include "OrvelVideo/sharedmodel/Publish.h"

namespace orvel {

namespace fs = std::filesystem;

EditorSeries::EditorSeries(Notifications notifications) : notify_(std::move(notifications)) {}

void EditorSeries::setURLs(std::vector<fs::path> urls)
{
    publishVia<Emission::onChange>(urls_, std::move(urls), notify_.urlsChanged);
}

const FilmStripDocument* EditorSeries::document(const std::string& id) const
{
    const auto it = documents_.find(id);
    return it == documents_.end() ? nullptr : &it->second;
}

void EditorSeries::park(const std::string& id, FilmStripDocument document)
{
    documents_[id] = std::move(document);
}

void EditorSeries::give(const std::string& id, const EditRecipe& recipe,
                        const std::function<EditRecipe()>& base, std::size_t undoLimit)
{
    auto found = documents_.find(id);
    // `base` is called only when there is no document yet, so its cost is spared otherwise.
    if (found == documents_.end())
        found = documents_.emplace(id, FilmStripDocument{base(), {}, {}, {}, {}, std::nullopt}).first;
    FilmStripDocument& document = found->second;
    // An equal recipe adds no undo step, though redo and the selected preset are still cleared
    // below. With a limit of 2, undo A, B and recipe C, giving D leaves undo B, C.
    if (document.recipe != recipe) {
        document.undo.push_back(document.recipe);
        if (document.undo.size() > undoLimit)
            document.undo.erase(document.undo.begin());
    }
    document.recipe = recipe;
    document.redo.clear();
    document.selectedPresetID.reset();
}

void EditorSeries::copy(const EditRecipe& recipe)
{
    publishVia<Emission::everyAssignment>(copied_, std::optional<EditRecipe>(recipe), notify_.copiedChanged);
}

} // namespace orvel
