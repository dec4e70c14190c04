#pragma once

#include "OrvelVideo/library/LibraryModel.h"

#include <QPointer>

class QFileDialog;

namespace orvel {

// The folder chooser users see: a folder dialog, window-modal on the active
// window (free-standing without one), that can create no folder.
class DialogFolderChooser : public LibraryFolderChooser {
public:
    static constexpr const char* acceptLabel = "Choose Folder";
    static constexpr const char* message = "Choose a photograph folder to browse in Orvel.";

    ~DialogFolderChooser() override;
    void choose(const std::filesystem::path& start,
                std::function<void(std::optional<std::filesystem::path>)> done) override;
    void raise() override;

private:
    QPointer<QFileDialog> dialog_;
};

} // namespace orvel
