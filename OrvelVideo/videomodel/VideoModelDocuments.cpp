// Film Roll documents: saving the roll under a name the user picks and
// opening such a document again, all of it or nothing.
#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelVideo/media/FilmRollMath.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videomodel/WorkspacePersistence.h"

#include <QFileDialog>
#include <algorithm>
#include <map>

namespace orvel {
void VideoModel::saveProject()
{
    // Nothing is written until the user answers the panel. The callback then does the saving, and
    // a cancelled panel or an empty choice ends without a file.
    auto* panel = new QFileDialog(nullptr);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(QStringLiteral("Film Roll (*.orvelroll)"));
    // Qt adds this suffix to a name typed without one, so "Holiday" is saved as
    // "Holiday.orvelroll".
    panel->setDefaultSuffix(QStringLiteral("orvelroll"));
    panel->setWindowTitle(QStringLiteral("Save Film Roll"));
    panel->selectFile(documentDefaultName);
    // The model can be destroyed while the panel is still open. The QPointer then reads as null,
    // and the callback returns before it touches any member.
    QPointer<VideoModel> guard(this);
    presentFilePanel(panel, [guard](int result, const QStringList& chosen) {
        if (!guard || result != QDialog::Accepted || chosen.isEmpty())
            return;
        // The roll is captured here, after the user accepts, so changes made while the panel was
        // open are part of the document.
        guard->persistence_->writeSnapshot(guard->savedRoll(), std::filesystem::path(chosen.first().toStdString()));
    });
}

void VideoModel::openProject(const std::optional<std::filesystem::path>& document)
{
    // Without a path this call only shows the panel. Its callback calls openProject again with the
    // chosen path, and that second call skips this branch and loads.
    if (!document) {
        auto* panel = new QFileDialog(nullptr);
        panel->setFileMode(QFileDialog::ExistingFile);
        panel->setNameFilter(QStringLiteral("Film Roll (*.orvelroll *.json)"));
        panel->setWindowTitle(QStringLiteral("Open Film Roll"));
        QPointer<VideoModel> guard(this);
        presentFilePanel(panel, [guard](int result, const QStringList& chosen) {
            if (guard && result == QDialog::Accepted && !chosen.isEmpty())
                guard->openProject(std::filesystem::path(chosen.first().toStdString()));
        });
        return;
    }

    const ModelTaskHandle task = replaceLoadTask(LoadKind::user);
    setLoading(true);
    ModelTask::offThread(
        this,
        [io = documentIO_, task, url = *document, inspect = inspect_] {
            if (task->isCancelled())
                throw CancellationError();
            // Each file once, however often the roll holds it; every entry
            // keeps its own saved id, recipe and input.
            SavedVideoRoll saved = io->run(task->ioCancellation(), [&url](IOJobCancellation& cancellation) {
                return VideoDocumentIO::read(url, cancellation);
            });
            VideoDocumentIO::OpenedRoll opened = VideoDocumentIO::inspectRoll(
                std::move(saved),
                [&task] {
                    if (task->isCancelled())
                        throw CancellationError();
                },
                [&](const std::string& path) {
                    try {
                        return inspect(path, 1, task->stopToken());
                    } catch (const CancellationError&) {
                        // Cancellation is passed on as it is. Only real failures are wrapped with
                        // the name of the clip's file.
                        throw;
                    } catch (const std::exception& failure) {
                        // Which of the roll's files it was.
                        throw RenderError(clipFailureLine(path, failure.what()));
                    }
                });
            if (task->isCancelled())
                throw CancellationError();
            return opened;
        },
        [this, task](Outcome<VideoDocumentIO::OpenedRoll> outcome) {
            // Both tests are needed: the task can be cancelled after the work has finished but
            // before this callback runs. A cancelled load leaves the current roll alone and shows
            // no error.
            if (outcome.cancelled() || task->isCancelled()) {
                loadFinished(task);
                return;
            }
            if (outcome.error) {
                setLoading(false);
                setError(QString::fromStdString(failureMessage(outcome.error)));
                loadFinished(task);
                return;
            }
            VideoDocumentIO::OpenedRoll& opened = *outcome.value;
            setLoading(false);
            pause();
            // The history is cleared while the old roll is still in place, because closing an open
            // gesture takes a snapshot of roll_. The roll is replaced before the playhead and the
            // active id, which refer to its clips.
            clearHistory();
            setRoll(std::move(opened.clips));
            setPlayhead(opened.playhead);
            setActiveID(opened.activeID);
            setSkimTime(std::nullopt);
            setExportSettings(opened.saved.exportSettings); // schedules the preferences save
            setTab(filmsTab);
            composition_.dropPrepared();
            refreshComposition();
            scheduleSave();
            loadFinished(task);
        });
}

} // namespace orvel
