#pragma once

#include "OrvelVideo/batchexportui/ExportPanelHost.h"
#include "OrvelVideo/library/LibraryModel.h"
#include "OrvelVideo/photomodel/EditorModel.h"

namespace orvel {

// The photo editor model as the export sheet's host: the sheet reads the
// inputs, their description and the last start's settings and folder from
// it, starts the batch through it and closes itself by clearing its
// showExportPanel flag. The window makes one for each presentation.
class EditorExportPanelHost final : public ExportPanelHost {
public:
    explicit EditorExportPanelHost(EditorModel& model) : model_(model) {}

    std::vector<std::filesystem::path> exportInputs() const override { return model_.exportInputs(); }
    std::string exportRecipeDescription() const override { return model_.exportRecipeDescription(); }
    ExportSettings exportSettings() const override { return model_.exportSettings(); }
    std::optional<std::filesystem::path> exportDestination() const override { return model_.exportDestination(); }
    void startExport(const ExportSettings& settings, const std::filesystem::path& destination) override
    {
        model_.startExport(settings, destination);
    }
    void closeExportPanel() override { model_.setShowExportPanel(false); }
    std::optional<std::filesystem::path> libraryFolder() const override { return model_.library().folderURL(); }
    BatchExportModel& batch() override { return model_.batch(); }

private:
    EditorModel& model_;
};

} // namespace orvel
