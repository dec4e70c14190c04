#pragma once

#include "OrvelVideo/photomodel/EditorServices.h"

#include <QPointer>

class QFileDialog;

namespace orvel {

// The photo editor's file panels as Qt file dialogs: a sheet is window-modal
// on the active window (free-standing when there is none), any other panel
// application-modal. The answer comes after the dialog has closed.
class FileDialogEditorDialogs final : public EditorDialogs {
public:
    ~FileDialogEditorDialogs() override;

    void chooseFilesToOpen(const FileRequest& request, Chosen done) override;
    void chooseFileToSave(const FileRequest& request, Chosen done) override;
    void raise() override;

    // The dialog showing, if any (tests answer it).
    QFileDialog* dialog() const { return dialog_; }

private:
    void show(QFileDialog* dialog, const FileRequest& request, Chosen done);

    QPointer<QFileDialog> dialog_;
};

} // namespace orvel
