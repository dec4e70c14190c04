#pragma once

#include "OrvelCore/export/ExportSettings.h"
#include "OrvelVideo/batchexport/BatchExportModel.h"
#include "OrvelVideo/batchexport/ExportPreferencesStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace orvel {

// What the export panel shows and starts from: whether it is shown, the
// photographs it exports (with their own saved recipes when they were
// prepared one by one), the settings and folder of the last export, kept in
// the preferences store between sessions. GUI thread only; every change is
// told through the matching notification.
class EditorExportState {
public:
    struct Notifications {
        std::function<void()> showPanelChanged;
        std::function<void()> settingsChanged;
        std::function<void()> destinationChanged;
        std::function<void()> inputsChanged;
        std::function<void()> recipeDescriptionChanged;
    };

    // Restores the settings and folder from `store` (none: the default store).
    EditorExportState(std::shared_ptr<ExportPreferencesStore> store, Notifications notifications);

    bool showPanel() const { return showPanel_; }
    void setShowPanel(bool on);
    const ExportSettings& settings() const { return settings_; }
    const std::optional<std::filesystem::path>& destination() const { return destination_; }
    const std::vector<std::filesystem::path>& inputs() const { return inputs_; }
    const std::string& recipeDescription() const { return recipeDescription_; }
    // Inputs prepared one by one, each with its own recipe; none when the
    // inputs share the editor's current recipe.
    const std::optional<std::vector<BatchRenderInput>>& preparedItems() const { return preparedItems_; }

    // The open photograph with the editor's current settings.
    void prepareCurrent(const std::filesystem::path& url);
    // Photographs each with its saved settings.
    void prepareItems(std::vector<BatchRenderInput> items);
    // Keeps the settings and folder an export started with, and saves them
    // for the next session; `saveFailed` gets the reason a save failed, on
    // the GUI thread, while `owner` lives.
    void started(const ExportSettings& settings, const std::filesystem::path& destination, QObject& owner,
                 std::function<void(const std::string&)> saveFailed);

private:
    std::shared_ptr<ExportPreferencesStore> store_;
    Notifications notify_;
    bool showPanel_ = false;
    ExportSettings settings_;
    std::optional<std::filesystem::path> destination_;
    std::vector<std::filesystem::path> inputs_;
    std::optional<std::vector<BatchRenderInput>> preparedItems_;
    std::string recipeDescription_ = "current editor settings";
};

} // namespace orvel
