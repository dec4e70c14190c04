#pragma once

#include "OrvelCore/export/ExportSettings.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

class BatchExportModel;

// What the export sheet needs of the photo editor: the photographs to
// export and whose edits they carry, the settings and folder of the last
// start, the start itself and the sheet's visibility. The editor model is
// one; tests give their own.
class ExportPanelHost {
public:
    virtual ~ExportPanelHost() = default;

    virtual std::vector<std::filesystem::path> exportInputs() const = 0;
    // "current photograph settings" or "saved settings for each photograph".
    virtual std::string exportRecipeDescription() const = 0;
    virtual ExportSettings exportSettings() const = 0;
    virtual std::optional<std::filesystem::path> exportDestination() const = 0;
    // Starts the batch and keeps the settings and folder, or throws with the
    // user's message.
    virtual void startExport(const ExportSettings& settings, const std::filesystem::path& destination) = 0;
    // Closes the sheet (the model's showExportPanel := false).
    virtual void closeExportPanel() = 0;
    // The library's current folder, where the folder chooser starts when no
    // destination is known.
    virtual std::optional<std::filesystem::path> libraryFolder() const = 0;
    virtual BatchExportModel& batch() = 0;
};

// The desktop the sheet hands folders and files to; tests give their own.
struct ExportPanelDesktop {
    // Opens a folder in the file manager.
    std::function<void(const std::filesystem::path&)> openFolder;
    // Shows a file selected in the file manager (its folder when the file
    // manager cannot select it).
    std::function<void(const std::filesystem::path&)> revealFile;
    // Asks for a folder, starting in `start`; calls back with the choice or
    // none.
    std::function<void(const std::optional<std::filesystem::path>& start,
                       std::function<void(std::optional<std::filesystem::path>)> done)>
        chooseFolder;
};

} // namespace orvel
