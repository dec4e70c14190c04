#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace orvel {

// The film tiles' choice: the look the recipe was made from (none once it
// is edited by hand; "original" for a photograph as it came), the
// favourite looks and whether the sheet saving a user preset is shown. GUI
// thread only; every change is told through the matching notification.
class EditorPresetChoice {
public:
    struct Notifications {
        std::function<void()> selectedChanged;
        std::function<void()> favoritesChanged;
        std::function<void()> showSaveChanged;
    };

    explicit EditorPresetChoice(Notifications notifications);

    const std::optional<std::string>& selectedID() const { return selectedID_; }
    void select(std::optional<std::string> id);
    const std::set<std::string>& favoriteIDs() const { return favoriteIDs_; }
    void toggleFavorite(const std::string& id);
    bool showSave() const { return showSave_; }
    void setShowSave(bool on);

private:
    Notifications notify_;
    std::optional<std::string> selectedID_ = "original";
    std::set<std::string> favoriteIDs_;
    bool showSave_ = false;
};

} // namespace orvel
