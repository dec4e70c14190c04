/*
 * Shows a folder dialog without blocking and hands the outcome to a callback. choose() returns as
 * soon as the dialog is open; the dialog deletes itself on closing and the guarded pointer then
 * turns null, so raise() and the destructor act only on a dialog that still exists.
 */
#include "OrvelVideo/library/LibraryFolderChooser.h"

#include <QApplication>
#include <QFileDialog>

namespace orvel {

DialogFolderChooser::~DialogFolderChooser()
{
    if (dialog_)
        dialog_->deleteLater();
}

void DialogFolderChooser::choose(const std::filesystem::path& start,
                                 std::function<void(std::optional<std::filesystem::path>)> done)
{
    QWidget* window = QApplication::activeWindow();
    auto* dialog = new QFileDialog(window, QString::fromUtf8(message), QString::fromStdString(start.string()));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, true); // no new folders from here
    dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8(acceptLabel));
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Rejecting the dialog emits finished too, so `done` then runs with no path and the caller
    // still learns that choosing is over.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        std::optional<std::filesystem::path> chosen;
        const auto files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen = std::filesystem::path(files.front().toStdString());
        done(chosen);
    });
    dialog_ = dialog;
    dialog->open();
}

void DialogFolderChooser::raise()
{
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
    }
}

} // namespace orvel
