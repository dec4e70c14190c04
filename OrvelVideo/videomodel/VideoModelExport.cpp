// Export of the Film Roll as one movie or one per clip, and the export
// panel's processed previews of each clip.
#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelVideo/media/VideoExportPreviewRenderer.h"
#include "OrvelVideo/media/VideoExporter.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videomodel/WorkspacePersistence.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <algorithm>

namespace orvel {
namespace {

constexpr const char* takenNameMessage = "Choose a new output filename";

// Runs `step` on the GUI thread unless the model is gone by then; callable
// from any thread.
void onModel(const QPointer<VideoModel>& guard, std::function<void()> step)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [guard, step = std::move(step)] {
            if (guard)
                step();
        },
        Qt::QueuedConnection);
}

} // namespace

// What one export took at its start: later edits of the roll or of the
// settings do not reach it.
struct VideoModel::ExportJob {
    ModelTaskHandle task;
    std::shared_ptr<VideoExportCancellation> cancellation;
    VideoExportSettings settings;
    std::vector<std::vector<VideoClip>> groups;
    VideoClip reference; // the roll's first clip, for matched frame rates
    std::filesystem::path destination;
    std::size_t index = 0;
    // The name found for the current movie was taken before the exporter
    // created it, and a new one has been looked for.
    bool searchedAgain = false;
};

// --- Folder, canvas and cadence -------------------------------------------------

void VideoModel::chooseExportDirectory()
{
    auto* panel = new QFileDialog(nullptr);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setOption(QFileDialog::ReadOnly, false); // folders can be made in it
    panel->setWindowTitle(QStringLiteral("Choose Output Folder"));
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Export Here"));
    QPointer<VideoModel> guard(this);
    presentFilePanel(panel, [guard](int result, const QStringList& chosen) {
        if (!guard || result != QDialog::Accepted || chosen.isEmpty())
            return;
        guard->setExportDirectory(std::filesystem::path(chosen.first().toStdString())); // schedules the save
    });
}

SizeD VideoModel::exportCanvas(const VideoClip& clip) const
{
    // One movie puts every clip on the first clip's canvas.
    const VideoClip& reference = exportSettings_.separateClips || roll_.empty() ? clip : roll_.front();
    return exportSettings_.size(reference.size);
}

MediaTime VideoModel::exportCadence(const VideoClip& clip) const
{
    const VideoClip& first = roll_.empty() ? clip : roll_.front();
    return exportSettings_.resolved(clip.frameDuration, first.frameDuration).cadence(clip.frameDuration);
}

std::filesystem::path VideoModel::freeExportURL(const std::filesystem::path& folder, const std::string& name,
                                                const std::string& extension,
                                                const IOJobCancellation& cancellation)
{
    // The entry itself, not what a link points to: a dangling link is a
    // taken name (writing through it would create its target elsewhere).
    // An entry that cannot be examined is left to the exporter to refuse.
    const auto taken = [](const std::filesystem::path& candidate) {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(candidate, error);
        return status.type() != std::filesystem::file_type::not_found &&
               status.type() != std::filesystem::file_type::none;
    };
    std::filesystem::path candidate = folder / (name + "." + extension);
    for (std::int64_t k = 1; taken(candidate); ++k) {
        cancellation.check();
        candidate = folder / (name + " " + std::to_string(k) + "." + extension);
    }
    return candidate;
}

// --- Starting, running and ending an export ---------------------------------------

void VideoModel::startExport()
{
    if (exporting_ || roll_.empty() || !exportDirectory_)
        return;
    try {
        exportSettings_.validate();
    } catch (const std::exception& invalid) {
        setError(QString::fromUtf8(invalid.what()));
        return;
    }
    contacts_.cancelReading();
    contacts_.clearDemand();
    pause();
    persist();
    setExporting(true); // the scopes detach with it
    exportPreviewRenderer_->pause();
    setExportProgress(0);
    setExportedURLs({});
    setExportMessage(QStringLiteral("Preparing export\u2026"));
    histogramMonitor_->detach(true);
    // The preview gives way: a composition still being built is discarded.
    composition_.invalidate();
    setPreparing(false);
    setVideoReady(false);
    emptyPreview();
    exportRun_.renew();

    auto job = std::make_shared<ExportJob>();
    job->task = std::make_shared<ModelTask>();
    job->cancellation = exportRun_.cancellation();
    job->settings = exportSettings_;
    if (job->settings.separateClips)
        for (const VideoClip& clip : roll_)
            job->groups.push_back({clip});
    else
        job->groups.push_back(roll_);
    job->reference = roll_.front();
    job->destination = *exportDirectory_;
    exportRun_.begin(job->task);

    // No preview rendering competes with the export.
    QPointer<VideoModel> guard(this);
    exportPreviewRenderer_->drain([guard, job] {
        onModel(guard, [guard, job] {
            guard->presetPreviews_.renderer().suspendAndDrain(
                [guard, job] { onModel(guard, [guard, job] { guard->exportGroup(job); }); });
        });
    });
}

void VideoModel::exportGroup(const std::shared_ptr<ExportJob>& job)
{
    if (job->index == job->groups.size()) {
        endExport(job, nullptr);
        return;
    }
    if (job->cancellation->isCancelled()) {
        endExport(job, std::make_exception_ptr(CancellationError()));
        return;
    }
    const std::vector<VideoClip>& clips = job->groups[job->index];
    const std::string base = job->settings.separateClips ? clips.front().url.stem().string() : "Film Roll";
    const std::string name = base + job->settings.suffix;
    const std::string extension(fileExtension(job->settings.codec));
    ModelTask::offThread(
        this,
        [io = documentIO_, task = job->task, folder = job->destination, name, extension] {
            return io->run(task->ioCancellation(), [&](IOJobCancellation& cancellation) {
                return freeExportURL(folder, name, extension, cancellation);
            });
        },
        [this, job](Outcome<std::filesystem::path> found) {
            if (found.error) {
                endExport(job, found.error);
                return;
            }
            writeExportGroup(job, std::move(*found.value));
        });
}

void VideoModel::writeExportGroup(const std::shared_ptr<ExportJob>& job, std::filesystem::path url)
{
    const std::vector<VideoClip>& clips = job->groups[job->index];
    setExportMessage(QStringLiteral("Exporting ") + QString::fromStdString(url.filename().string()));
    exportRun_.writing(job->index);
    const VideoExportSettings settings =
        job->settings.resolved(clips.front().frameDuration, job->reference.frameDuration);
    QPointer<VideoModel> guard(this);
    const std::size_t group = job->index;
    const std::size_t groups = job->groups.size();
    auto progress = [guard, task = job->task, group, groups](double fraction) {
        onModel(guard, [guard, task, group, groups, fraction] {
            guard->applyExportProgress(task, group, groups, fraction);
        });
    };
    auto write = exportRun_.writer();
    ModelTask::offThread(
        this,
        [write, clips, settings, url, cancellation = job->cancellation, progress] {
            write(clips, settings, url, *cancellation, progress);
            return url;
        },
        [this, job](Outcome<std::filesystem::path> written) {
            if (written.error) {
                // The name was free when looked for but taken before the
                // exporter created its file: look once more.
                if (!job->searchedAgain && !written.cancelled() &&
                    failureMessage(written.error) == takenNameMessage) {
                    job->searchedAgain = true;
                    exportGroup(job);
                    return;
                }
                endExport(job, written.error);
                return;
            }
            std::vector<std::filesystem::path> urls = exportedURLs_;
            urls.push_back(std::move(*written.value));
            setExportedURLs(std::move(urls));
            ++job->index;
            job->searchedAgain = false;
            exportGroup(job);
        });
}

void VideoModel::applyExportProgress(const ModelTaskHandle& task, std::size_t group, std::size_t groups,
                                     double fraction)
{
    // Reports arrive one by one from the exporter's thread: one for another
    // export or an earlier movie, or one that would lower the value, is late.
    if (!exporting_ || !exportRun_.isCurrent(task, group))
        return;
    const double value = (static_cast<double>(group) + std::clamp(fraction, 0.0, 0.999)) /
                         static_cast<double>(groups);
    if (value > exportProgress_)
        setExportProgress(value);
}

void VideoModel::endExport(const std::shared_ptr<ExportJob>& job, std::exception_ptr error)
{
    if (!error) {
        const std::size_t count = exportedURLs_.size();
        setExportProgress(1.0);
        setExportMessage(QStringLiteral("Export complete \u00B7 %1 %2")
                             .arg(count)
                             .arg(count == 1 ? QStringLiteral("movie") : QStringLiteral("movies")));
    } else {
        bool cancelled = false;
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (...) {
        }
        if (cancelled) {
            setExportMessage(QStringLiteral("Export cancelled"));
        } else {
            setExportMessage(QStringLiteral("Export failed"));
            setError(QString::fromStdString(failureMessage(error)));
        }
    }
    presetPreviews_.renderer().resume();
    exportPreviewRenderer_->resume();
    setExporting(false); // the scopes may attach again
    if (tab_ == filmsTab)
        refreshComposition();
    job->task->finish();
    exportRun_.ended();
}

void VideoModel::cancelExport()
{
    if (!exporting_)
        return;
    exportRun_.cancel();
    setExportMessage(QStringLiteral("Finishing the current frame\u2026"));
}

void VideoModel::stopExportBeforeQuit(std::function<void()> done)
{
    cancelExport();
    // Whichever comes first: the end of the export (its partly written movie
    // removed) or the wait limit.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    const auto finish = [this, once] {
        if (!*once)
            return;
        exportRun_.markStoppedForQuit();
        std::exchange(*once, {})();
    };
    exportRun_.whenEnded(finish);
    // How long the quit waits for a running export to stop and remove its
    // partly written movie before it saves.
    constexpr std::chrono::milliseconds exportStopLimit{3000};
    clock_->after(this, exportStopLimit, finish);
}

// --- Export previews -------------------------------------------------------------

std::string VideoModel::exportPreviewKey(const VideoClip& clip) const
{
    // A clip without a stamp (its file was gone when read) keeps one key,
    // and its render fails with the file's message.
    const std::string stamp = clip.sourceStamp ? *clip.sourceStamp : "unstamped-" + clip.id.text();
    return VideoExportPreviewRenderer::key(clip, exportCanvas(clip), exportCadence(clip), stamp);
}

ModelTaskHandle VideoModel::loadExportPreview(const VideoClip& clip, const std::string& key)
{
    if (exporting_)
        return nullptr;
    if (const auto found = exportPreviews_.find(clip.id);
        found != exportPreviews_.end() && found->second.kind == VideoExportPreviewState::Kind::ready &&
        found->second.key == key)
        return nullptr;
    auto previews = exportPreviews_;
    previews.insert_or_assign(clip.id, VideoExportPreviewState::loading(key));
    setExportPreviews(std::move(previews));

    auto task = std::make_shared<ModelTask>();
    QPointer<VideoModel> guard(this);
    const Uuid id = clip.id;
    // The result counts only while the roll's clip still has this key.
    const auto current = [this, id, key] {
        const auto clip = std::find_if(roll_.begin(), roll_.end(), [&](const VideoClip& c) { return c.id == id; });
        return clip != roll_.end() && exportPreviewKey(*clip) == key;
    };
    exportPreviewRenderer_->image(
        clip, exportCanvas(clip), exportCadence(clip), key, task->stopToken(),
        [guard, task, id, key, current](std::shared_ptr<const Rgba8Image> image, std::exception_ptr error) {
            onModel(guard, [guard, task, id, key, current, image = std::move(image), error] {
                task->finish();
                if (task->isCancelled())
                    return;
                auto previews = guard->exportPreviews_;
                if (error) {
                    Outcome<bool> failed{std::nullopt, error};
                    if (failed.cancelled() || !current())
                        return;
                    previews.insert_or_assign(
                        id, VideoExportPreviewState::failed(key, QString::fromStdString(failureMessage(error))));
                    guard->setExportPreviews(std::move(previews));
                    return;
                }
                const auto entry = previews.find(id);
                if (entry == previews.end() || entry->second.kind != VideoExportPreviewState::Kind::loading ||
                    entry->second.key != key || !current())
                    return;
                entry->second = VideoExportPreviewState::ready(key, image);
                guard->setExportPreviews(std::move(previews));
            });
        });
    return task;
}

const NativeProfileStore& VideoModel::exportProfiles() const
{
    return *profiles_;
}

void VideoModel::observeExportState(QObject* context, std::function<void()> changed)
{
    using Signal = void (VideoModel::*)();
    const std::initializer_list<Signal> changes = {
        &VideoModel::rollChanged,           &VideoModel::exportingChanged,
        &VideoModel::exportSettingsChanged, &VideoModel::exportDirectoryChanged,
        &VideoModel::exportProgressChanged, &VideoModel::exportMessageChanged,
        &VideoModel::exportedURLsChanged,   &VideoModel::exportPreviewsChanged};
    for (const Signal signal : changes)
        connect(this, signal, context, changed);
}

void VideoModel::releaseExportPreview(const Uuid& id)
{
    auto previews = exportPreviews_;
    if (previews.erase(id) == 0)
        return;
    setExportPreviews(std::move(previews));
}

} // namespace orvel
