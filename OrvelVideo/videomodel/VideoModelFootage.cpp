// The footage side of the workspace model: the open folder, its listing and
// watching, clip import and inspection, and the one panel shown at a time.
#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/services/DirectoryWatchService.h"
#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/FileNameOrder.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"
#include "OrvelVideo/videomodel/VideoModel.h"

#include <QFileDialog>
#include <algorithm>

namespace orvel {
namespace {

bool isMovieName(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".mov" || extension == ".mp4" || extension == ".m4v";
}

std::string folderProblem(const std::filesystem::path& folder, const std::error_code& error)
{
    return "The folder \u201C" + folder.filename().string() +
           "\u201D couldn\u2019t be read: " + error.message() + ".";
}

} // namespace

std::vector<std::filesystem::path> VideoModel::listMovies(const std::filesystem::path& folder,
                                                          const IOJobCancellation& cancellation)
{
    cancellation.check();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        throw RenderError(folderProblem(folder, error));
    std::vector<std::filesystem::path> movies;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error)
            throw RenderError(folderProblem(folder, error));
        const std::filesystem::path& path = entries->path();
        if (path.filename().string().starts_with('.') || !isMovieName(path))
            continue;
        // Only movie files: a folder named like one, a FIFO or a device
        // would fail (or block) the inspection.
        std::error_code kind;
        if (!std::filesystem::is_regular_file(path, kind))
            continue;
        movies.push_back(path);
    }
    filenameorder::sort(movies, [](const std::filesystem::path& path) { return path.filename().string(); });
    return movies;
}

std::vector<VideoClip> VideoModel::filteredFiles() const
{
    if (search_.isEmpty())
        return files_;
    std::vector<VideoClip> shown;
    for (const VideoClip& clip : files_)
        if (QString::fromStdString(clip.name()).contains(search_, Qt::CaseInsensitive))
            shown.push_back(clip);
    return shown;
}

std::vector<Uuid> VideoModel::filteredFileIDs() const
{
    std::vector<Uuid> ids;
    for (const VideoClip& clip : filteredFiles())
        ids.push_back(clip.id);
    return ids;
}

std::optional<Uuid> VideoModel::filesReturnTarget() const
{
    std::vector<std::filesystem::path> candidates;
    if (const VideoClip* clip = activeClip())
        candidates.push_back(clip->url);
    if (lastSelectedFileURL_)
        candidates.push_back(*lastSelectedFileURL_);
    const std::vector<VideoClip> shown = filteredFiles();
    for (const auto& candidate : candidates) {
        const std::string wanted = DirectoryPath::standardized(candidate);
        for (const VideoClip& clip : shown)
            if (DirectoryPath::standardized(clip.url) == wanted)
                return clip.id;
    }
    return std::nullopt;
}

void VideoModel::prepareFilesReturn()
{
    const VideoClip* clip = activeClip();
    if (!clip)
        return;
    const std::filesystem::path url = clip->url;
    lastSelectedFileURL_ = url;
    const std::string wanted = DirectoryPath::standardized(url);
    for (const VideoClip& file : files_)
        if (DirectoryPath::standardized(file.url) == wanted)
            return;
    loadFolder(url.parent_path());
}

// --- Panels -----------------------------------------------------------------------

void VideoModel::presentFilePanel(QFileDialog* panel,
                                  std::function<void(int result, QStringList files)> completion)
{
    if (activeFilePanel_) {
        activeFilePanel_->raise();
        activeFilePanel_->activateWindow();
        delete panel;
        return;
    }
    activeFilePanel_ = panel;
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::NonModal);
    connect(panel, &QDialog::finished, this, [this, panel, completion = std::move(completion)](int result) {
        const QStringList chosen = panel->selectedFiles();
        panel->deleteLater();
        QMetaObject::invokeMethod(
            this,
            [this, completion, result, chosen] {
                activeFilePanel_ = nullptr;
                completion(result, chosen);
            },
            Qt::QueuedConnection);
    });
    panel->show();
}

void VideoModel::chooseFolder()
{
    auto* panel = new QFileDialog(nullptr);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setWindowTitle(QStringLiteral("Choose Folder"));
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Choose Folder"));
    presentFilePanel(panel, [this](int result, const QStringList& chosen) {
        if (result == QDialog::Accepted && !chosen.isEmpty())
            loadFolder(chosen.first().toStdString());
    });
}

void VideoModel::openClips()
{
    auto* panel = new QFileDialog(nullptr);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilter(QStringLiteral("Movies (*.[mM][oO][vV] *.[mM][pP]4 *.[mM]4[vV])"));
    panel->setWindowTitle(QStringLiteral("Open Videos"));
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Add Videos"));
    presentFilePanel(panel, [this](int result, const QStringList& chosen) {
        if (result != QDialog::Accepted)
            return;
        std::vector<std::filesystem::path> urls;
        for (const QString& file : chosen)
            urls.emplace_back(file.toStdString());
        loadURLs(urls, true);
    });
}

// --- Folder ---------------------------------------------------------------------

void VideoModel::loadFolder(const std::filesystem::path& url)
{
    setFolderURL(url);
    folders_->reveal(url);
    folderWatch_.watch(url);
    schedulePreferencesSave("lastFolder");
    refreshFolder();
}

void VideoModel::refreshFolder()
{
    if (!folderURL_)
        return;
    startRefresh(LoadKind::user);
}

ModelTaskHandle VideoModel::replaceLoadTask(LoadKind kind)
{
    if (loadTask_ && !loadTask_->isFinished()) {
        // A folder-watch refresh that is replaced still owes the folder's
        // change a listing.
        if (loadKind_ == LoadKind::watcher)
            folderWatch_.setPending(true);
        loadTask_->cancel();
    }
    auto task = std::make_shared<ModelTask>();
    loadTask_ = task;
    loadKind_ = kind;
    return task;
}

void VideoModel::startRefresh(LoadKind kind)
{
    const ModelTaskHandle task = replaceLoadTask(kind);
    // This listing shows every change seen so far.
    folderWatch_.setPending(false);
    setLoading(true);
    ModelTask::offThread(
        this,
        [io = documentIO_, task, folder = *folderURL_] {
            return io->run(task->ioCancellation(), [&folder](IOJobCancellation& cancellation) {
                return listMovies(folder, cancellation);
            });
        },
        [this, task, kind](Outcome<std::vector<std::filesystem::path>> listed) {
            if (listed.cancelled() || task->isCancelled()) {
                loadFinished(task);
                return;
            }
            if (listed.error) {
                setError(QString::fromStdString(failureMessage(listed.error)));
                setLoading(false);
                loadFinished(task);
                return;
            }
            inspectURLs(task, std::move(*listed.value), false, true, kind);
        });
}

void VideoModel::watcherNoticed()
{
    folderWatch_.setPending(true);
    pumpWatchRefresh();
}

void VideoModel::pumpWatchRefresh()
{
    if (!folderWatch_.pending() || folderWatch_.waiting() || !folderURL_)
        return;
    // Waits behind the load that runs: a change in the folder (our own
    // export among them) cancels no import and no document opening.
    if (loadTask_ && !loadTask_->isFinished())
        return;
    if (!folderWatch_.start(*clock_, [this] { pumpWatchRefresh(); }))
        return;
    startRefresh(LoadKind::watcher);
}

void VideoModel::loadFinished(const ModelTaskHandle& task)
{
    task->finish();
    if (task == loadTask_)
        pumpWatchRefresh();
}

// --- Import and inspection ------------------------------------------------------------

void VideoModel::loadURLs(const std::vector<std::filesystem::path>& urls, bool addToRoll)
{
    const ModelTaskHandle task = replaceLoadTask(LoadKind::user);
    setLoading(true);
    inspectURLs(task, urls, addToRoll, false, LoadKind::user);
}

void VideoModel::inspectURLs(ModelTaskHandle task, std::vector<std::filesystem::path> urls, bool appendToRoll,
                             bool preserve, LoadKind kind)
{
    auto inspection = std::make_shared<Inspection>();
    inspection->task = std::move(task);
    inspection->urls = std::move(urls);
    inspection->appendToRoll = appendToRoll;
    inspection->preserve = preserve;
    inspection->kind = kind;
    for (const VideoClip& clip : files_)
        inspection->known.insert_or_assign(clip.url, clip);
    for (const VideoClip& clip : roll_)
        inspection->known.insert_or_assign(clip.url, clip);
    inspection->lastPublish = clock_->now();
    inspectNext(std::move(inspection));
}

void VideoModel::inspectNext(std::shared_ptr<Inspection> inspection)
{
    const ModelTaskHandle& task = inspection->task;
    if (task->isCancelled()) {
        loadFinished(task);
        return;
    }
    if (inspection->next == inspection->urls.size()) {
        finishInspection(inspection);
        return;
    }
    const std::filesystem::path url = inspection->urls[inspection->next];
    std::optional<VideoClip> known;
    if (const auto found = inspection->known.find(url); found != inspection->known.end())
        known = found->second;
    ModelTask::offThread(
        this,
        [io = documentIO_, task, url, known, inspect = inspect_]() -> VideoClip {
            const std::string stamp =
                io->run(task->ioCancellation(), [&url](IOJobCancellation& cancellation) {
                    cancellation.check();
                    return VideoThumbnailCache::stamp(url);
                });
            if (known && known->sourceStamp && *known->sourceStamp == stamp)
                return *known;
            if (task->isCancelled())
                throw CancellationError();
            VideoClip clip = inspect(url, 1, task->stopToken());
            if (known) {
                clip.id = known->id;
                clip.recipe = known->recipe;
                clip.input = known->input;
            }
            return clip;
        },
        [this, inspection, url](Outcome<VideoClip> read) {
            const ModelTaskHandle& task = inspection->task;
            if (read.cancelled() || task->isCancelled()) {
                loadFinished(task);
                return;
            }
            if (read.error)
                inspection->failures.push_back(
                    QString::fromStdString(clipFailureLine(url, failureMessage(read.error))));
            else
                inspection->results.push_back(std::move(*read.value));
            const std::size_t index = inspection->next;
            const auto now = clock_->now();
            if (index == 0 || now - inspection->lastPublish >= progressInterval) {
                setStatus(QStringLiteral("Reading clips %1 / %2\u2026")
                              .arg(index + 1)
                              .arg(inspection->urls.size()));
                if (!inspection->preserve)
                    setFiles(inspection->results);
                inspection->lastPublish = now;
            }
            ++inspection->next;
            inspectNext(inspection);
        });
}

void VideoModel::finishInspection(const std::shared_ptr<Inspection>& inspection)
{
    const ModelTaskHandle task = inspection->task;
    std::map<std::filesystem::path, const VideoClip*> byURL;
    for (const VideoClip& clip : inspection->results)
        byURL.insert_or_assign(clip.url, &clip);

    // Roll entries whose files changed take the new reading. Each entry
    // keeps its own id, recipe and input: a file may stand in the roll more
    // than once, and the document of that roll needs distinct ids.
    std::vector<VideoClip> roll = roll_;
    bool rollChangedOnDisk = false;
    for (VideoClip& entry : roll) {
        const auto found = byURL.find(entry.url);
        if (found == byURL.end() || found->second->sourceStamp == entry.sourceStamp)
            continue;
        VideoClip fresh = *found->second;
        fresh.id = entry.id;
        fresh.recipe = entry.recipe;
        fresh.input = entry.input;
        entry = std::move(fresh);
        rollChangedOnDisk = true;
    }
    if (rollChangedOnDisk) {
        setRoll(std::move(roll));
        prepared_.reset();
        presetRenderer_->invalidate();
        setPresetThumbs({});
        presetPreviewGeneration_ = Uuid::random();
        setExportPreviews({});
        refreshComposition();
    }

    std::set<Uuid> ids;
    for (const VideoClip& clip : inspection->results)
        ids.insert(clip.id);
    setFiles(inspection->results);
    std::set<Uuid> kept;
    std::set_intersection(selectedFiles_.begin(), selectedFiles_.end(), ids.begin(), ids.end(),
                          std::inserter(kept, kept.end()));
    setSelectedFiles(kept);
    setLoading(false);
    QString summary = QStringLiteral("%1 clips").arg(inspection->results.size());
    if (!inspection->failures.empty())
        summary += QStringLiteral(" \u00B7 %1 could not be read").arg(inspection->failures.size());
    setStatus(summary);
    if (!inspection->failures.empty()) {
        QStringList lines(inspection->failures.begin(), inspection->failures.end());
        const QString joined = lines.join(QLatin1Char('\n'));
        // A folder watch that finds the same files unreadable again says
        // nothing new.
        if (folderWatch_.tellFailures(joined, inspection->kind == LoadKind::watcher))
            setError(joined);
    } else {
        folderWatch_.forgetFailures();
    }
    if (inspection->appendToRoll) {
        setSelectedFiles(ids);
        editSelection();
    }
    loadFinished(task);
}

// --- Contact frames and memory -------------------------------------------------------------

std::int64_t VideoModel::contactCost(const VideoClip& clip)
{
    return VideoContactFrames::cost(clip, fallbackFrameCost);
}

void VideoModel::trimContactFrames(const std::vector<Uuid>& keeping)
{
    if (auto roll = contacts_.trimmed(keeping, roll_, fallbackFrameCost))
        setRoll(std::move(*roll));
}

void VideoModel::memoryPressureChanged(bool underPressure)
{
    if (underPressure) {
        handleMemoryPressure();
        return;
    }
    contacts_.setBudget(normalContactSlots, normalContactByteLimit);
}

void VideoModel::handleMemoryPressure()
{
    if (memoryReleaseTask_)
        return;
    contacts_.setBudget(pressureContactSlots, pressureContactByteLimit);
    auto task = std::make_shared<ModelTask>();
    memoryReleaseTask_ = task;
    releaseMemoryCaches([this, task] {
        if (memoryReleaseTask_ == task)
            memoryReleaseTask_.reset();
        task->finish();
    });
}

void VideoModel::releaseMemoryCaches(std::function<void()> done)
{
    if (thumbTask_)
        thumbTask_->cancel();
    contacts_.clearDemand();
    trimContactFrames({});
    // The renderers drop theirs after this turn, and the previews shown go
    // only then: a view asks for them again as soon as they go, and what it
    // asks for must reach renderers that have already dropped the old work,
    // or it is dropped with it and the poster stays in its place.
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done)] {
            presetRenderer_->releaseMemory();
            exportPreviewRenderer_->clearMemory();
            presetPreviewGeneration_ = Uuid::random();
            setPresetThumbs({});
            setExportPreviews({});
            if (done)
                done();
        },
        Qt::QueuedConnection);
}

void VideoModel::clearPreviewCaches(std::function<void(std::optional<QString> failure)> done)
{
    if (exporting_) {
        done(QStringLiteral("Wait for the export to finish before clearing previews."));
        return;
    }
    ModelTask::offThread(
        this,
        [renderer = presetRenderer_, cache = thumbnailCache_] {
            renderer->clearCache();
            (cache ? *cache : VideoThumbnailCache::shared()).clear();
            return true;
        },
        [this, done = std::move(done)](Outcome<bool> cleared) {
            if (cleared.error) {
                done(QString::fromStdString(failureMessage(cleared.error)));
                return;
            }
            exportPreviewRenderer_->clearMemory();
            setPresetThumbs({});
            setExportPreviews({});
            presetPreviewGeneration_ = Uuid::random();
            done(std::nullopt);
        });
}

std::string VideoModel::clipFailureLine(const std::filesystem::path& url, const std::string& message)
{
    // Messages that name the file do so at their end ("No readable video
    // track in clip.mov"; a file system error ends with the path in brackets).
    const std::string name = url.filename().string();
    if (!name.empty() && (message.ends_with(" " + name) || message.ends_with("/" + name + "]")))
        return message;
    return name + ": " + message;
}

void VideoModel::applyPreviewCachePreferences()
{
    presetRenderer_->configureCache();
}

} // namespace orvel
