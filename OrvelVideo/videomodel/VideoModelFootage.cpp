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

// Judges by name alone: "clip.MOV" gives ".mov" and passes, "clip.mov.part" gives ".part" and does
// not. What the entry is on disk is checked later, in listMovies.
bool isMovieName(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // Lowers ASCII letters only, by adding 32 ('M' is 77, 'm' is 109), so the result does not
    // depend on the locale and the bytes of other characters stay as they are.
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

// Does not descend into subfolders, and throws RenderError when the folder cannot be opened.
// Cancellation is looked at once, before the folder is opened; a cancel that comes later is caught
// by the completion in startRefresh, which then drops the list.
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
        // With an error code the call does not throw: a file that vanished since it was listed
        // counts as not regular and is skipped. Links are followed, so a link to a movie file is
        // kept.
        if (!std::filesystem::is_regular_file(path, kind))
            continue;
        movies.push_back(path);
    }
    // A directory iterator gives entries in no promised order, and the inspection keeps the order
    // it is handed, so the order of the clip list is settled here.
    filenameorder::sort(movies, [](const std::filesystem::path& path) { return path.filename().string(); });
    return movies;
}

// Matches the search text anywhere in the clip's name, ignoring case: "beach" keeps a clip named
// "Old Beach 2". The order of files_ is kept, and the clips returned are copies.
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

// Finds the entry to go back to in the file list. Matching is by standardized path, so the id
// returned is that of the listed entry, whatever id the active clip carries. Gives nothing when
// the search hides both candidates.
std::optional<Uuid> VideoModel::filesReturnTarget() const
{
    std::vector<std::filesystem::path> candidates;
    if (const VideoClip* clip = activeClip())
        candidates.push_back(clip->url);
    if (lastSelectedFileURL_)
        candidates.push_back(*lastSelectedFileURL_);
    const std::vector<VideoClip> shown = filteredFiles();
    // The candidates form the outer loop so that the active clip wins over the last selected file,
    // even when the latter stands earlier in the list.
    for (const auto& candidate : candidates) {
        const std::string wanted = DirectoryPath::standardized(candidate);
        for (const VideoClip& clip : shown)
            if (DirectoryPath::standardized(clip.url) == wanted)
                return clip.id;
    }
    return std::nullopt;
}

// Makes sure filesReturnTarget can find the active clip's file. It looks in files_ rather than the
// filtered list, so a file merely hidden by the search does not load its folder again. When the
// folder is loaded, the listing arrives later, and the remembered path still leads to the file
// then.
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
    filePanel_.present(panel, std::move(completion));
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
    // The bracketed letters accept any mix of case, such as "Clip.MoV", for the same three
    // extensions as isMovieName.
    panel->setNameFilter(QStringLiteral("Movies (*.[mM][oO][vV] *.[mM][pP]4 *.[mM]4[vV])"));
    panel->setWindowTitle(QStringLiteral("Open Videos"));
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Add Videos"));
    presentFilePanel(panel, [this](int result, const QStringList& chosen) {
        if (result != QDialog::Accepted)
            return;
        std::vector<std::filesystem::path> urls;
        for (const QString& file : chosen)
            urls.emplace_back(file.toStdString());
        // With true, finishInspection selects the clips that could be read and calls editSelection
        // on them.
        loadURLs(urls, true);
    });
}

// --- Folder ---------------------------------------------------------------------

void VideoModel::loadFolder(const std::filesystem::path& url)
{
    // Set first, because refreshFolder at the end lists whatever folderURL_ holds.
    setFolderURL(url);
    folders_->reveal(url);
    // Watching is set up before the listing starts, so that a change made while the listing runs
    // can still be noticed.
    folderWatch_.watch(url);
    schedulePreferencesSave("lastFolder");
    refreshFolder();
}

// A refresh asked for by the user replaces the load that runs, while one from the folder watch
// waits in pumpWatchRefresh.
void VideoModel::refreshFolder()
{
    if (!folderURL_)
        return;
    startRefresh(LoadKind::user);
}

// Both startRefresh and loadURLs take their task here, which makes it the one loadFinished treats
// as current. The pending mark set for a replaced watch refresh matters for loadURLs: its end then
// triggers the listing still owed. startRefresh clears the mark at once, since it lists the folder
// itself.
ModelTaskHandle VideoModel::replaceLoadTask(LoadKind kind)
{
    bool replacedWatch = false;
    ModelTaskHandle task = footageLoad_.replace(kind, replacedWatch);
    // A folder-watch refresh that is replaced still owes the folder's
    // change a listing.
    if (replacedWatch)
        folderWatch_.setPending(true);
    return task;
}

// Needs folderURL_ to be set, which both callers check. The pending mark must be cleared after
// replaceLoadTask, which may just have set it, and before the listing, so that a change noticed
// meanwhile sets it anew.
void VideoModel::startRefresh(LoadKind kind)
{
    const ModelTaskHandle task = replaceLoadTask(kind);
    // This listing shows every change seen so far.
    folderWatch_.setPending(false);
    setLoading(true);
    // The folder is copied into the job, so opening another folder meanwhile does not alter what
    // this one lists.
    ModelTask::offThread(
        this,
        [io = documentIO_, task, folder = *folderURL_] {
            return io->run(task->ioCancellation(), [&folder](IOJobCancellation& cancellation) {
                return listMovies(folder, cancellation);
            });
        },
        [this, task, kind](Outcome<std::vector<std::filesystem::path>> listed) {
            // The loading state is left alone here: a load that took this one's place has set it
            // for itself, and clearing it would show that load as over.
            if (listed.cancelled() || task->isCancelled()) {
                loadFinished(task);
                return;
            }
            if (listed.error) {
                setError(QString::fromStdString(failureMessage(listed.error)));
                // Cleared before loadFinished, which may start a waiting watch refresh at once; in
                // the other order this would wipe out the loading state of that refresh.
                setLoading(false);
                loadFinished(task);
                return;
            }
            // The listing is not added to the roll (false), and the clips now shown stay until the
            // inspection is complete (true).
            inspectURLs(task, std::move(*listed.value), false, true, kind);
        });
}

// The mark is set before the attempt, so a change that cannot be listed yet is kept for a later
// call.
void VideoModel::watcherNoticed()
{
    folderWatch_.setPending(true);
    pumpWatchRefresh();
}

// Called when the watcher reports, when the current load ends and from the callback given to the
// clock below. Each early return leaves the pending mark set, and several changes noticed in the
// meantime end in a single listing.
void VideoModel::pumpWatchRefresh()
{
    if (!folderWatch_.pending() || folderWatch_.waiting() || !folderURL_)
        return;
    // Waits behind the load that runs: a change in the folder (our own
    // export among them) cancels no import and no document opening.
    if (footageLoad_.running())
        return;
    if (!folderWatch_.start(*clock_, [this] { pumpWatchRefresh(); }))
        return;
    startRefresh(LoadKind::watcher);
}

// Every way out of a load passes through here. The task is finished first, because
// pumpWatchRefresh gives up while a load is running. A task that has been replaced starts nothing;
// the end of the current one will do so.
void VideoModel::loadFinished(const ModelTaskHandle& task)
{
    task->finish();
    if (task == footageLoad_.task())
        pumpWatchRefresh();
}

// --- Import and inspection ------------------------------------------------------------

void VideoModel::loadURLs(const std::vector<std::filesystem::path>& urls, bool addToRoll)
{
    // Unlike startRefresh, this leaves the watch's pending mark as it is: reading chosen files
    // does not list the folder, so a change still owed gets its refresh when this load ends.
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
    // The clips already in the list and the roll are noted once, at the start; inspectNext uses
    // them to skip unchanged files and to carry edits over to changed ones.
    inspection->know(files_, roll_);
    inspection->lastPublish = clock_->now();
    inspectNext(std::move(inspection));
}

// Reads one file per round: the completion advances the index and calls this again, so results
// stand in the order of the urls. A file that fails is noted and the rest go on, while a cancel
// drops the whole run.
void VideoModel::inspectNext(std::shared_ptr<Inspection> inspection)
{
    const ModelTaskHandle& task = inspection->task;
    if (task->isCancelled()) {
        loadFinished(task);
        return;
    }
    if (inspection->done()) {
        finishInspection(inspection);
        return;
    }
    const std::filesystem::path url = inspection->urls[inspection->next];
    const std::optional<VideoClip> known = inspection->knownClip(url);
    ModelTask::offThread(
        this,
        [io = documentIO_, task, url, known, inspect = inspect_]() -> VideoClip {
            // Only the stamp is read through the documentIO_ worker; the much longer inspection
            // below runs outside it and does not hold up other work queued there.
            const std::string stamp =
                io->run(task->ioCancellation(), [&url](IOJobCancellation& cancellation) {
                    cancellation.check();
                    return VideoThumbnailCache::stamp(url);
                });
            // An equal stamp means an unchanged file, so the known clip is returned with its edits
            // and the movie is not opened. A known clip without a stamp is read again.
            if (known && known->sourceStamp && *known->sourceStamp == stamp)
                return *known;
            // A cancel may have come while the stamp was read; this stops before the costly part.
            if (task->isCancelled())
                throw CancellationError();
            VideoClip clip = inspect(url, 1, task->stopToken());
            // A changed file keeps its identity and edits: the selection finds it by id, and
            // recipe and input carry on. All else comes from the new reading.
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
            const auto now = clock_->now();
            if (inspection->showsProgress(now, progressInterval)) {
                // The index is advanced only further down, hence the + 1: after the third of 12
                // files it is still 2 and the text says 3 / 12.
                setStatus(QStringLiteral("Reading clips %1 / %2\u2026")
                              .arg(inspection->next + 1)
                              .arg(inspection->urls.size()));
                // A folder refresh keeps the old list on view until the end; other loads let the
                // list grow as clips are read.
                if (!inspection->preserve)
                    setFiles(inspection->results);
                inspection->lastPublish = now;
            }
            ++inspection->next;
            inspectNext(inspection);
        });
}

// Publishes the run once every file has been tried. The roll is compared as it is now, not as it
// was at the start, since it may have been edited while files were read.
void VideoModel::finishInspection(const std::shared_ptr<Inspection>& inspection)
{
    const ModelTaskHandle task = inspection->task;
    // Roll entries whose files changed take the new reading.
    if (std::optional<std::vector<VideoClip>> roll = inspection->refreshedRoll(roll_)) {
        setRoll(std::move(*roll));
        // The composition, thumbnails and export previews were made from the old file contents, so
        // all are dropped before the composition is built again.
        composition_.dropComposition();
        presetPreviews_.renderer().invalidate();
        setPresetThumbs({});
        presetPreviews_.renew();
        setExportPreviews({});
        refreshComposition();
    }

    // Both sets are ordered by id, as set_intersection requires. With a and c selected and b and c
    // read, only c stays selected.
    const std::set<Uuid> ids = inspection->resultIDs();
    setFiles(inspection->results);
    std::set<Uuid> kept;
    std::set_intersection(selectedFiles_.begin(), selectedFiles_.end(), ids.begin(), ids.end(),
                          std::inserter(kept, kept.end()));
    setSelectedFiles(kept);
    setLoading(false);
    setStatus(inspection->summary());
    if (!inspection->failures.empty()) {
        const QString joined = inspection->failureText();
        // A folder watch that finds the same files unreadable again says
        // nothing new.
        if (folderWatch_.tellFailures(joined, inspection->kind == LoadKind::watcher))
            setError(joined);
    } else {
        // After a run without failures, the same failure turning up later counts as news again.
        folderWatch_.forgetFailures();
    }
    if (inspection->appendToRoll) {
        // Must come before editSelection, which works on the selection; it replaces the one kept
        // above. Files that could not be read are not in ids.
        setSelectedFiles(ids);
        editSelection();
    }
    // Last, because it may start a waiting watch refresh that sets the loading state again.
    loadFinished(task);
}

// --- Contact frames and memory -------------------------------------------------------------

std::int64_t VideoModel::contactCost(const VideoClip& clip)
{
    return VideoContactFrames::cost(clip, fallbackFrameCost);
}

// The roll is set only when trimming hands back a new one. An empty list, as releaseMemoryCaches
// passes, asks to keep no clip's frames in particular.
void VideoModel::trimContactFrames(const std::vector<Uuid>& keeping)
{
    if (auto roll = contacts_.trimmed(keeping, roll_, fallbackFrameCost))
        setRoll(std::move(*roll));
}

// The end of pressure only restores the normal limits; what was released is not reloaded here.
void VideoModel::memoryPressureChanged(bool underPressure)
{
    if (underPressure) {
        handleMemoryPressure();
        return;
    }
    contacts_.setBudget(normalContactSlots, normalContactByteLimit);
}

// Further warnings are ignored while a release is under way. The lower limits are set before the
// release, so that frames read afterwards already obey them, and they stay until
// memoryPressureChanged reports the end of pressure.
void VideoModel::handleMemoryPressure()
{
    if (memoryReleaseTask_)
        return;
    contacts_.setBudget(pressureContactSlots, pressureContactByteLimit);
    auto task = std::make_shared<ModelTask>();
    memoryReleaseTask_ = task;
    releaseMemoryCaches([this, task] {
        // Only the release that is still the current one clears the slot, which lets the next
        // warning start another.
        if (memoryReleaseTask_ == task)
            memoryReleaseTask_.reset();
        task->finish();
    });
}

void VideoModel::releaseMemoryCaches(std::function<void()> done)
{
    // Reading and demand stop first, so that frames on their way do not refill what is trimmed
    // next.
    contacts_.cancelReading();
    contacts_.clearDemand();
    trimContactFrames({});
    // The renderers drop theirs after this turn, and the previews shown go
    // only then: a view asks for them again as soon as they go, and what it
    // asks for must reach renderers that have already dropped the old work,
    // or it is dropped with it and the poster stays in its place.
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done)] {
            presetPreviews_.renderer().releaseMemory();
            exportPreviewRenderer_->clearMemory();
            presetPreviews_.renew();
            setPresetThumbs({});
            setExportPreviews({});
            if (done)
                done();
        },
        Qt::QueuedConnection);
}

// Reports through done exactly one of two things: a message on failure, or nothing on success.
// During an export it refuses and calls done before returning; otherwise done comes after the
// background work.
void VideoModel::clearPreviewCaches(std::function<void(std::optional<QString> failure)> done)
{
    if (exporting_) {
        done(QStringLiteral("Wait for the export to finish before clearing previews."));
        return;
    }
    // The job holds the renderer and the cache themselves and does not touch the model from the
    // other thread. Without a cache of its own, the model clears the shared one.
    ModelTask::offThread(
        this,
        [renderer = presetPreviews_.sharedRenderer(), cache = thumbnailCache_] {
            renderer->clearCache();
            (cache ? *cache : VideoThumbnailCache::shared()).clear();
            return true;
        },
        [this, done = std::move(done)](Outcome<bool> cleared) {
            if (cleared.error) {
                done(QString::fromStdString(failureMessage(cleared.error)));
                return;
            }
            // Reached only when clearing succeeded; after a failure the previews on view stay as
            // they were.
            exportPreviewRenderer_->clearMemory();
            setPresetThumbs({});
            setExportPreviews({});
            presetPreviews_.renew();
            done(std::nullopt);
        });
}

// Puts the file name in front unless the message already ends with it: for clip.mov, "Permission
// denied" becomes "clip.mov: Permission denied".
std::string VideoModel::clipFailureLine(const std::filesystem::path& url, const std::string& message)
{
    // Messages that name the file do so at their end ("No readable video
    // track in clip.mov"; a file system error ends with the path in brackets).
    const std::string name = url.filename().string();
    // The space or slash before the name keeps "clip.mov" from being found in a message that ends
    // with "myclip.mov". An empty name is ruled out first, as it would match any message ending in
    // a space.
    if (!name.empty() && (message.ends_with(" " + name) || message.ends_with("/" + name + "]")))
        return message;
    return name + ": " + message;
}

void VideoModel::applyPreviewCachePreferences()
{
    presetPreviews_.renderer().configureCache();
}

} // namespace orvel
