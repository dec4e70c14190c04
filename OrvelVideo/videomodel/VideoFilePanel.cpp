/*
 * Shows one file panel at a time and passes its answer on through the owner's event loop, with
 * active_ marking the panel until that queued call runs.
 */
#include "OrvelVideo/videomodel/VideoFilePanel.h"

#include <QMetaObject>

namespace orvel {

void VideoFilePanel::present(QFileDialog* panel,
                             std::function<void(int result, QStringList files)> completion)
{
    if (active_) {
        active_->raise();
        active_->activateWindow();
        delete panel;
        return;
    }
    active_ = panel;
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::NonModal);
    QObject::connect(panel, &QDialog::finished, &owner_,
                     [this, panel, completion = std::move(completion)](int result) {
                         const QStringList chosen = panel->selectedFiles();
                         panel->deleteLater();
                         // Queued, so the completion runs after the dialog's signal has returned.
                         // The files are copied beforehand because the panel may be deleted by
                         // then.
                         QMetaObject::invokeMethod(
                             &owner_,
                             [this, completion, result, chosen] {
                                 active_ = nullptr;
                                 completion(result, chosen);
                             },
                             Qt::QueuedConnection);
                     });
    panel->show();
}

void VideoFilePanel::close()
{
    // Deleting the panel also clears the QPointer, so present() can show another at once.
    if (active_)
        delete active_.data();
}

} // namespace orvel
