/*
 * Builds a non-blocking file dialog for each open or save request and hands the result to the
 * caller's callback. Both entry points set only what differs between opening and saving, then pass
 * the dialog to one shared routine that parents it, connects the answer and shows it. The dialog
 * frees itself on closing, and the guarded pointer to it then turns null.
 */
#include "OrvelVideo/photoui/EditorFileDialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace orvel {

namespace {

QStringList nameFilters(const std::vector<std::string>& filters)
{
    QStringList list;
    for (const auto& filter : filters)
        list << QString::fromStdString(filter);
    return list;
}

} // namespace

FileDialogEditorDialogs::~FileDialogEditorDialogs()
{
    if (dialog_)
        dialog_->deleteLater();
}

void FileDialogEditorDialogs::chooseFilesToOpen(const FileRequest& request, Chosen done)
{
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(request.title));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.manyFiles ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    show(dialog, request, std::move(done));
}

void FileDialogEditorDialogs::chooseFileToSave(const FileRequest& request, Chosen done)
{
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(request.title));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(QString::fromStdString(request.suggestedName));
    show(dialog, request, std::move(done));
}

void FileDialogEditorDialogs::show(QFileDialog* dialog, const FileRequest& request, Chosen done)
{
    // Passing the window flags along matters: `setParent` without them would turn the dialog into
    // a plain child widget embedded in the window.
    QWidget* window = request.sheet ? QApplication::activeWindow() : nullptr;
    if (window)
        dialog->setParent(window, dialog->windowFlags());
    if (!request.message.empty())
        dialog->setLabelText(QFileDialog::LookIn, QString::fromStdString(request.message));
    if (!request.filters.empty())
        dialog->setNameFilters(nameFilters(request.filters));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // `finished` comes on cancel too, so `done` then gets an empty list. The paths are read here
    // because the dialog is deleted after it closes.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        std::vector<std::filesystem::path> chosen;
        if (result == QDialog::Accepted)
            for (const QString& file : dialog->selectedFiles())
                chosen.emplace_back(file.toStdString());
        done(std::move(chosen));
    });
    dialog_ = dialog;
    if (window) {
        dialog->open(); // window-modal
    } else {
        // Reached without a parent window: a sheet request that found no active window blocks
        // nothing, any other request blocks the whole application.
        dialog->setWindowModality(request.sheet ? Qt::NonModal : Qt::ApplicationModal);
        dialog->show();
    }
}

void FileDialogEditorDialogs::raise()
{
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
    }
}

} // namespace orvel
