#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/photomodel/FilmStripDocument.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvel {

// The series being edited (the film strip): its photographs, the parked
// editing state of each photograph that was left, the settings clipboard
// and whether the panel saving the series is shown. GUI thread only; every
// change of the photographs and of the clipboard is told through the
// matching notification.
class EditorSeries {
public:
    using Documents = std::unordered_map<std::string, FilmStripDocument>;

    struct Notifications {
        std::function<void()> urlsChanged;
        std::function<void()> copiedChanged;
    };

    explicit EditorSeries(Notifications notifications);

    const std::vector<std::filesystem::path>& urls() const { return urls_; }
    void setURLs(std::vector<std::filesystem::path> urls);

    const Documents& documents() const { return documents_; }
    const FilmStripDocument* document(const std::string& id) const;
    void park(const std::string& id, FilmStripDocument document);
    // Gives the parked photograph `id` the recipe `recipe`, keeping the one
    // it had as an undo step (at most `undoLimit`); a photograph without a
    // document gets one that starts from `base()`.
    void give(const std::string& id, const EditRecipe& recipe, const std::function<EditRecipe()>& base,
              std::size_t undoLimit);

    const std::optional<EditRecipe>& copied() const { return copied_; }
    // Every copy is told, also of the same settings.
    void copy(const EditRecipe& recipe);

    bool isSavePanelOpen() const { return savePanelOpen_; }
    void setSavePanelOpen(bool on) { savePanelOpen_ = on; }

private:
    Notifications notify_;
    std::vector<std::filesystem::path> urls_;
    Documents documents_;
    std::optional<EditRecipe> copied_;
    bool savePanelOpen_ = false;
};

} // namespace orvel
