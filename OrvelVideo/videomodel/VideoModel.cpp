/*
 * Holds the state of the video workspace and tells the views about each change. Setters assign
 * through the publish helpers, and those for stored settings also schedule a save, while those
 * that alter the picture refresh the composition. Start-up reads preferences, looks and factory
 * recipes on the document worker, then applies them through the same setters, leaving alone what
 * the user has changed meanwhile. Preferences are written through their own store and the roll
 * through the workspace persistence; a flush before quitting stops a running export first, then
 * covers both.
 */
#include "OrvelVideo/videomodel/VideoModel.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/app/VideoDataStorage.h"
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/services/DirectoryWatchService.h"
#include "OrvelCore/services/MemoryPressureMonitor.h"
#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/DisplayText.h"
#include "OrvelCore/support/FileNameOrder.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelCore/support/SetAside.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"
#include "OrvelVideo/sharedmodel/Publish.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/RenderedExportPreviews.h"
#include "OrvelVideo/videomodel/WorkspacePersistence.h"

#include <QApplication>
#include <QFileDialog>
#include <QFutureWatcher>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace orvel {
namespace {

QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// --- Construction and tear-down ----------------------------------------------

VideoModel::VideoModel(bool previewEnabled) : VideoModel(previewEnabled, Options{}) {}

// Collaborators left out of the options get the default ones. A profile store passed in is held by
// address and not owned, so it must outlive the model. Several options are moved away in the
// initializer list; the body may read only those that were not.
VideoModel::VideoModel(bool previewEnabled, Options options)
    : histogramMonitor_(options.histogramMonitor ? std::move(options.histogramMonitor)
                                                 : std::make_unique<VideoHistogramMonitor>()),
      exportPreviewRenderer_(options.exportPreviewRenderer ? std::move(options.exportPreviewRenderer)
                                                           : std::make_unique<RenderedExportPreviews>()),
      previewEnabled_(previewEnabled),
      preferenceStore_(std::make_shared<VideoPreferencesStore>(AppIdentity::dataDirectory())),
      player_(options.player ? std::move(options.player) : std::make_unique<IdlePreviewPlayer>()),
      profiles_(options.profiles ? options.profiles : &NativeProfileStore::shared()),
      documentIO_(std::make_shared<SerialIOWorker>("com.orvel.video.documents", WorkPriority::userInitiated)),
      exportRun_(std::move(options.exportMovie)),
      presetPreviews_(std::move(options.presetRenderer)),
      clock_(options.clock ? std::move(options.clock) : ModelClock::system()),
      thumbnailCache_(options.thumbnailCache), inspect_(std::move(options.inspect)),
      factoryRecipesURL_(std::move(options.factoryRecipesURL))
{
    FolderTreeModel::Options treeOptions;
    treeOptions.home = options.folderTreeHome;
    folders_ = std::make_unique<FolderTreeModel>(std::move(treeOptions));
    persistence_ = std::make_unique<WorkspacePersistence>(
        this, [this](const std::string& message) { setError(qtext(message)); });
    if (!inspect_) {
        // Captures the cache by value and not the model, so a reading in progress on another
        // thread never reaches into the model.
        inspect_ = [cache = thumbnailCache_](const std::filesystem::path& url, int count,
                                             std::stop_token stop) {
            InspectOptions inspectOptions;
            inspectOptions.cache = cache;
            return VideoClip::inspect(url, count, std::move(stop), inspectOptions);
        };
    }
    // The unique_ptr owns the player. A QObject parent would delete it as well, so any parent it
    // came with is removed.
    player_->setParent(nullptr);
    installPlaybackObservers();

    buildPresets(options.filmEntries ? *options.filmEntries : profiles_->filmEntries());

    if (options.monitorMemory) {
        memoryMonitor_ = std::make_unique<MemoryPressureMonitor>([this](bool underPressure) {
            // The monitor's callback may come from another thread. The queued call moves the work
            // to the model's thread, and Qt discards it if the model is destroyed first.
            QMetaObject::invokeMethod(
                this, [this, underPressure] { memoryPressureChanged(underPressure); }, Qt::QueuedConnection);
        });
    }

    // Only an unset path falls back to the bundled file. A path that is set but empty stays empty,
    // and startUp() takes that to mean no factory recipes.
    if (!factoryRecipesURL_)
        factoryRecipesURL_ = resourceDirectory() / "FactoryRecipes.json";
    // Has to be set before startUp(), which copies it for the worker. With a test data directory
    // the older folder setting is ignored.
    legacyLastFolder_ = AppIdentity::usesTestDataDirectory() ? std::nullopt : options.legacyLastFolder;
    startUp();
}

VideoModel::~VideoModel()
{
    // Nothing reports from another thread once these are gone.
    folderWatch_.stop();
    memoryMonitor_.reset();
    footageLoad_.cancel();
    composition_.cancel();
    looks_.cancel();
    contacts_.cancelReading();
    saves_.cancel();
    if (const auto& timer = folderWatch_.timer())
        timer->cancel();
    if (memoryReleaseTask_)
        memoryReleaseTask_->cancel();
    exportRun_.cancel();
    filePanel_.close();
}

// The one list of panel ids that may be hidden, built on first use. "input" is added by hand
// because it is no tool, and the raw tool is left out. Stored ids and ids from the views are both
// checked against it.
const std::set<std::string>& VideoModel::correctionPanelIDs()
{
    static const std::set<std::string> ids = [] {
        std::set<std::string> all{"input"};
        for (const ToolDefinition& definition : ToolDefinitions::all())
            if (definition.id != ToolID::raw)
                all.insert(std::string(identifier(definition.id)));
        return all;
    }();
    return ids;
}

double VideoModel::storedPreviewScale(double scale)
{
    // Exact comparison works because these three values have exact binary forms. Any other stored
    // value, such as 0.75 or NaN, becomes 0.5.
    return scale == 0.25 || scale == 0.5 || scale == 1 ? scale : 0.5;
}

double VideoModel::storedZoom(double zoom)
{
    // NaN is tested first because every comparison with it is false, so a clamp would not bring it
    // into range. Otherwise 1.7 becomes 1 and -3 becomes 0.
    return std::isnan(zoom) ? 0.0 : std::clamp(zoom, 0.0, 1.0);
}

std::vector<std::string> VideoModel::storedHiddenPanels(const std::optional<std::vector<std::string>>& ids)
{
    // The set removes repeats and sorts, so "input", "input" and an unknown id come out as a
    // single "input". No stored list means that nothing is hidden.
    std::set<std::string> known;
    for (const std::string& id : ids.value_or(std::vector<std::string>{}))
        if (correctionPanelIDs().contains(id))
            known.insert(id);
    return {known.begin(), known.end()};
}

// Rebuilds the list from scratch in its display order: the unfilmed original, the films sorted by
// name, then the built-in looks in their own order. The original is skipped among the built-in
// looks because it already stands first.
void VideoModel::buildPresets(const std::vector<NativeProfileEntry>& filmEntries)
{
    presets_.clear();
    presets_.push_back({"original", "Rec.709 · No Film", "Original", "original", std::nullopt});
    std::vector<PresetItem> films;
    for (const NativeProfileEntry& entry : filmEntries) {
        // colorType is tested before filmType, so an entry with both set to 1 counts as black and
        // white. The "Color" prefix matters beyond display: visiblePresets() and colorFilmCount()
        // select by it.
        std::string category = "Color Negative";
        if (entry.colorType == 1)
            category = "Black & White";
        else if (entry.filmType == 1)
            category = "Color Positive";
        films.push_back({entry.id, entry.title, category, entry.id, std::nullopt});
    }
    filenameorder::sort(films, [](const PresetItem& item) { return item.name; });
    presets_.insert(presets_.end(), films.begin(), films.end());
    for (const BuiltinLook& look : BuiltinLooks::all())
        if (look.id != "original")
            presets_.push_back({look.id, look.name, look.category, look.id, std::nullopt});
}

// --- Start-up -------------------------------------------------------------

void VideoModel::startUp()
{
    auto task = std::make_shared<ModelTask>();
    // Stored before the work starts, so that waitForInitialization() and a flush have a task to
    // wait for from the beginning.
    initializationTask_ = task;
    // The worker loads into its own copy, which finishStartUp() writes back. The shared store is
    // therefore not changed from the other thread.
    VideoPreferencesStore store = *preferenceStore_;
    const std::filesystem::path directory = AppIdentity::dataDirectory();
    const std::optional<std::filesystem::path> legacy = AppIdentity::legacyDataDirectory();
    const std::filesystem::path looksURL = directory / WorkspacePersistence::looksFileName;
    const std::optional<std::filesystem::path> recipesURL =
        factoryRecipesURL_ && !factoryRecipesURL_->empty() ? factoryRecipesURL_ : std::nullopt;
    const std::optional<std::string> legacyLastFolder = legacyLastFolder_;

    ModelTask::offThread(
        this,
        [io = documentIO_, task, store, directory, legacy, looksURL, recipesURL, legacyLastFolder]() mutable {
            return io->run(task->ioCancellation(), [&](IOJobCancellation&) {
                StartUpResult result;
                // Comes first because the preferences and looks read below live in this directory.
                VideoDataStorage::prepare(directory, legacy);
                result.preferences = store.load(legacyLastFolder);
                // Copied only after the load, so that whatever the load recorded in the store
                // travels back with the result.
                result.store = store;
                if (recipesURL) {
                    try {
                        const auto json =
                            nlohmann::json::parse(VideoDocumentIO::readDocumentFile(*recipesURL));
                        result.factories = json.get<std::map<std::string, EditRecipe>>();
                    } catch (const std::exception&) {
                        // Factory recipes that cannot be read or parsed are not reported; the
                        // workspace simply starts without them.
                        result.factories.clear();
                    }
                }
                std::error_code missing;
                // symlink_status does not follow links, so a dangling link counts as present and
                // its failed read is reported, rather than looking like a first start with no
                // looks. The error_code overload keeps a missing file from throwing.
                if (std::filesystem::exists(std::filesystem::symlink_status(looksURL, missing))) {
                    try {
                        result.looks = VideoDocumentIO::readLooks(looksURL);
                    } catch (const std::exception& failure) {
                        // Kept out of the way before anything can save the
                        // (empty) list of looks over it.
                        std::string problem =
                            "Your saved looks could not be read (" + std::string(failure.what()) + ")";
                        try {
                            const auto aside = setFileAside(looksURL);
                            problem +=
                                "; the file was kept as \u201C" + aside.filename().string() + "\u201D.";
                        } catch (const std::exception& moving) {
                            problem += "; the file could not be set aside: " + std::string(moving.what());
                            // Set only when the file could neither be read nor moved. Once it has
                            // been set aside, nothing is left in its place to overwrite.
                            result.looksFileUnsafe = true;
                        }
                        result.looks.clear();
                        result.looksProblem = problem;
                    }
                }
                return result;
            });
        },
        [this](Outcome<StartUpResult> outcome) { finishStartUp(std::move(outcome)); });
}

void VideoModel::finishStartUp(Outcome<StartUpResult> outcome)
{
    const ModelTaskHandle task = initializationTask_;
    if (outcome.error) {
        setError(qtext(failureMessage(outcome.error)));
        saves_.markReady();
        publish<Emission::everyAssignment>(*this, isInitialized_, true, &VideoModel::isInitializedChanged);
        // A failed start-up finishes its task too; otherwise callers waiting for initialization,
        // and a flush, would wait forever.
        task->finish();
        return;
    }
    StartUpResult& result = *outcome.value;
    *preferenceStore_ = result.store;
    const VideoPreferences& stored = result.preferences;

    // A field the user set during the start-up keeps the user's value.
    saves_.applyingStored(true);
    // The names tested below must be the same strings that the setters pass to
    // schedulePreferencesSave(). With a mismatch, a setting the user changed early would be
    // replaced by the stored one.
    const auto untouched = [this](const char* field) { return saves_.untouched(field); };
    if (untouched("previewScale"))
        setPreviewScale(storedPreviewScale(stored.previewScale));
    if (untouched("showHistogram"))
        setShowHistogram(stored.showHistogram.value_or(true));
    if (untouched("skimming"))
        setSkimming(stored.skimming);
    if (untouched("loop"))
        setLoop(stored.loop);
    if (untouched("zoom"))
        setZoom(storedZoom(stored.zoom));
    if (untouched("exportSettings"))
        setExportSettings(stored.exportSettings);
    if (untouched("hiddenCorrectionPanels"))
        setHiddenCorrectionPanels(storedHiddenPanels(stored.hiddenCorrectionPanels));
    if (untouched("exportDirectory"))
        setExportDirectory(stored.exportDirectory
                               ? std::optional<std::filesystem::path>(*stored.exportDirectory)
                               : std::nullopt);
    // Closes the span in which the setters above ran with stored values. They schedule saves under
    // their field names just as they do for the user, and this flag is what tells the two apart.
    saves_.applyingStored(false);

    factories_ = std::move(result.factories);
    // Looks already in the model come first and win by id. If the user has a changed A and the
    // file holds A and B, the result is the changed A followed by B.
    std::vector<VideoLook> looks = VideoLookImport::merged(userLooks_, std::move(result.looks));
    if (looks != userLooks_)
        setUserLooks(std::move(looks));
    looks_.setFileUnsafe(result.looksFileUnsafe);
    if (result.looksProblem)
        setError(qtext(*result.looksProblem));

    saves_.markReady();
    // The last folder is reopened only if nothing was opened during the start-up. A load that has
    // already finished still leaves its task behind, so it blocks this as well.
    if (previewEnabled_ && !footageLoad_.task() && !folderURL_ && stored.lastFolder)
        loadFolder(*stored.lastFolder);
    // No field name is given, since this save follows from the start-up and not from a change to
    // one setting.
    schedulePreferencesSave(nullptr);
    saves_.markReady();
    // Published before the task finishes, so the model already counts as initialized when those
    // waiting on the task are called.
    publish<Emission::everyAssignment>(*this, isInitialized_, true, &VideoModel::isInitializedChanged);
    task->finish();
}

// Calls done at once, before returning, if the start-up is over, and otherwise later from the
// event loop. The watcher is a child of the model, so if the model is destroyed first, done is
// never called.
void VideoModel::waitForInitialization(std::function<void()> done)
{
    const ModelTaskHandle task = initializationTask_;
    if (!task || task->isFinished()) {
        done();
        return;
    }
    auto watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done();
    });
    // Set after the connection is made, so that a finish in between cannot be missed.
    watcher->setFuture(task->future());
}

void VideoModel::waitForLoading(std::function<void()> done)
{
    // Waits for the load that is current at the call. One that replaces it later is not waited
    // for, and a cancelled load counts as over once its task finishes.
    const ModelTaskHandle task = footageLoad_.task();
    if (!task || task->isFinished()) {
        done();
        return;
    }
    auto watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done();
    });
    watcher->setFuture(task->future());
}

// --- Preferences ----------------------------------------------------------

void VideoModel::schedulePreferencesSave(const char* field)
{
    saves_.settingChanged(*clock_, field);
}

VideoPreferences VideoModel::currentPreferences() const
{
    return preferencesSnapshot();
}

void VideoModel::savePreferences()
{
    // Through the store, which sets a file it could not read aside first.
    QPointer<VideoModel> guard(this);
    // The snapshot is taken now, on the calling thread, so later changes do not slip into this
    // write. The store is shared, which keeps it alive until the write is done even if the model
    // is gone.
    persistence_->worker().enqueue(
        [store = preferenceStore_, preferences = preferencesSnapshot()] { store->save(preferences); },
        [guard](std::exception_ptr error) {
            if (!error || !QCoreApplication::instance())
                return;
            // Posted to the application object rather than the model, which may have been
            // destroyed by now. The guard is tested only inside the posted call, on the
            // application's thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, message = failureMessage(error)] {
                    if (guard)
                        guard->setError(qtext(message));
                },
                Qt::QueuedConnection);
        });
}

// --- Persistence ------------------------------------------------------------

std::filesystem::path VideoModel::sessionURL() const
{
    return WorkspacePersistence::sessionURL();
}

// Saves per clip only its id, path, recipe and input. What was read from the movie itself is left
// out. The playhead and export settings apply to the roll as a whole.
SavedVideoRoll VideoModel::savedRoll() const
{
    SavedVideoRoll saved;
    for (const VideoClip& clip : roll_)
        saved.clips.push_back({clip.id, clip.url.string(), clip.recipe, clip.input});
    saved.playhead = playhead_;
    saved.exportSettings = exportSettings_;
    return saved;
}

void VideoModel::scheduleSave()
{
    saves_.rollChanged(*clock_);
}

void VideoModel::persist()
{
    // Before the stored preferences have been applied, the model still holds defaults, and saving
    // those would overwrite the user's settings.
    if (saves_.ready())
        savePreferences();
    // An empty roll is passed on as none rather than as a document without clips.
    persistence_->persist(std::nullopt,
                          roll_.empty() ? std::nullopt : std::optional<SavedVideoRoll>(savedRoll()));
}

void VideoModel::stopBackgroundWork()
{
    // The start-up and a look import are awaited by the flush (they lead to
    // saves); everything else only shows pictures and is dropped.
    backgroundStopped_ = true;
    contacts_.clearDemand();
    footageLoad_.cancel();
    composition_.cancel();
    contacts_.cancelReading();
    if (memoryReleaseTask_)
        memoryReleaseTask_->cancel();
    pause();
    presetPreviews_.renderer().invalidate();
    // The callback is empty because nothing here waits for the renderer to drain.
    presetPreviews_.renderer().suspendAndDrain([] {});
    exportPreviewRenderer_->pause();
}

void VideoModel::flushPersistence(std::function<void()> done)
{
    // A running export is stopped first, so no half-written movie is left.
    if (exporting_ && !exportRun_.stoppedForQuit()) {
        // Calls this method again once the export has stopped. The stoppedForQuit() test lets that
        // second pass through even if exporting_ is still set, so the two cannot call each other
        // endlessly.
        stopExportBeforeQuit([this, done = std::move(done)]() mutable { flushPersistence(std::move(done)); });
        return;
    }
    WorkspacePersistence::FlushPlan plan;
    // The plan holds callables rather than values, so each one reads the model when the flush
    // calls it and not when the plan is made. A look import begun in between is therefore still
    // found.
    plan.startUp = [this]() -> std::optional<QFuture<void>> {
        if (!initializationTask_)
            return std::nullopt;
        return initializationTask_->future();
    };
    plan.lookImport = [this]() -> std::optional<QFuture<void>> {
        if (!looks_.task())
            return std::nullopt;
        return looks_.task()->future();
    };
    plan.cancelPending = [this] {
        // The delayed saves are dropped because the settings are written directly here.
        saves_.cancel();
        // The settings go through the store (see savePreferences); only
        // once the stored ones have been applied.
        if (saves_.ready())
            savePreferences();
    };
    plan.roll = [this]() -> std::optional<SavedVideoRoll> {
        if (roll_.empty())
            return std::nullopt;
        return savedRoll();
    };
    persistence_->flush(std::move(plan), std::move(done));
}

// --- Setters -----------------------------------------------------------------

void VideoModel::setTab(const QString& tab)
{
    // Kept because the assignment overwrites it, and observeTab() needs to know which tab was
    // left.
    const QString old = tab_;
    publish<Emission::everyAssignment>(*this, tab_, tab, &VideoModel::tabChanged);
    observeTab(old);
}

void VideoModel::observeTab(const QString& old)
{
    if (tab_ == filmsTab) {
        // A player that still holds an item keeps it, so coming back to the films tab costs no
        // rebuild. During an export none is started.
        if (!player_->hasCurrentItem() && !exporting_)
            refreshComposition();
        updateHistogramMonitoring(false);
        return;
    }
    pause();
    // Only the step from films to files prepares the files list again; other tab changes just
    // pause.
    if (tab_ == filesTab && old == filmsTab)
        prepareFilesReturn();
    updateHistogramMonitoring(false);
}

void VideoModel::setFiles(std::vector<VideoClip> files)
{
    publish<Emission::everyAssignment>(*this, files_, std::move(files), &VideoModel::filesChanged);
}

void VideoModel::setSelectedFiles(const std::set<Uuid>& ids)
{
    publish<Emission::everyAssignment>(*this, selectedFiles_, ids, &VideoModel::selectedFilesChanged);
}

void VideoModel::setFolderURL(std::optional<std::filesystem::path> url)
{
    publish<Emission::everyAssignment>(*this, folderURL_, std::move(url), &VideoModel::folderURLChanged);
}

void VideoModel::setLoading(bool loading)
{
    publish<Emission::everyAssignment>(*this, loading_, loading, &VideoModel::loadingChanged);
}

void VideoModel::setSearch(const QString& search)
{
    publish<Emission::everyAssignment>(*this, search_, search, &VideoModel::searchChanged);
}

namespace {

// A path or name of any length in a message keeps the window responsive.
QString displayed(const QString& message)
{
    // Most messages are short and return here without the conversion to UTF-8 and back.
    if (std::size_t(message.size()) <= maxDisplayedRun)
        return message;
    return QString::fromStdString(shortenedForDisplay(message.toStdString()));
}

} // namespace

void VideoModel::setStatus(const QString& status)
{
    publish<Emission::everyAssignment>(*this, status_, displayed(status), &VideoModel::statusChanged);
}

void VideoModel::setError(std::optional<QString> error)
{
    // None clears the message. Any other text is shortened first, as with the status.
    publish<Emission::everyAssignment>(*this, error_, error ? std::optional<QString>(displayed(*error)) : std::nullopt, &VideoModel::errorChanged);
}

void VideoModel::setRoll(std::vector<VideoClip> roll)
{
    publish<Emission::everyAssignment>(*this, roll_, std::move(roll), &VideoModel::rollChanged);
}

void VideoModel::setActiveID(std::optional<Uuid> id)
{
    // observeActiveID() compares this with the new id. Setting the same id again still emits the
    // signal but keeps the previews.
    const std::optional<Uuid> old = activeID_;
    // The previews of the old clip go before anyone hears of the new one,
    // so that what the views ask for in return is not taken as asked already.
    publishVia<Emission::everyAssignment>(activeID_, id, [&] {
        observeActiveID(old);
        emit activeClipChanged();
    });
}

void VideoModel::setPlayhead(double seconds)
{
    // Only records the position: this setter neither seeks the player nor schedules a save.
    publish<Emission::everyAssignment>(*this, playhead_, seconds, &VideoModel::playheadChanged);
}

void VideoModel::setSkimTime(std::optional<double> seconds)
{
    publish<Emission::everyAssignment>(*this, skimTime_, seconds, &VideoModel::skimTimeChanged);
}

void VideoModel::setSkimming(bool on)
{
    publish<Emission::everyAssignment>(*this, skimming_, on, &VideoModel::skimmingChanged);
    // The name marks this setting as touched, which finishStartUp() checks before it applies a
    // stored value. The other stored settings do the same with their own names.
    schedulePreferencesSave("skimming");
}

void VideoModel::setIsPlaying(bool playing)
{
    publish<Emission::everyAssignment>(*this, isPlaying_, playing, &VideoModel::isPlayingChanged);
}

void VideoModel::setLoop(bool on)
{
    publish<Emission::everyAssignment>(*this, loop_, on, &VideoModel::loopChanged);
    schedulePreferencesSave("loop");
}

void VideoModel::setZoom(double zoom)
{
    publish<Emission::everyAssignment>(*this, zoom_, zoom, &VideoModel::zoomChanged);
    schedulePreferencesSave("zoom");
}

void VideoModel::setPreviewScale(double scale)
{
    publish<Emission::everyAssignment>(*this, previewScale_, scale, &VideoModel::previewScaleChanged);
    // Runs after the assignment, so that the rebuild sees the new scale.
    refreshComposition();
    schedulePreferencesSave("previewScale");
}

void VideoModel::setHiddenCorrectionPanels(std::vector<std::string> ids)
{
    publish<Emission::everyAssignment>(*this, hiddenCorrectionPanels_, std::move(ids), &VideoModel::hiddenCorrectionPanelsChanged);
    schedulePreferencesSave("hiddenCorrectionPanels");
}

void VideoModel::setPreparing(bool preparing)
{
    publish<Emission::everyAssignment>(*this, preparing_, preparing, &VideoModel::preparingChanged);
}

void VideoModel::setVideoReady(bool ready)
{
    publish<Emission::everyAssignment>(*this, videoReady_, ready, &VideoModel::videoReadyChanged);
}

void VideoModel::setShowHistogram(bool shown)
{
    publish<Emission::everyAssignment>(*this, showHistogram_, shown, &VideoModel::showHistogramChanged);
    updateHistogramMonitoring(false);
    schedulePreferencesSave("showHistogram");
}

void VideoModel::setActualSize(bool actual)
{
    publish<Emission::everyAssignment>(*this, actualSize_, actual, &VideoModel::actualSizeChanged);
    // Changes the picture but is not among the stored preferences, so no save follows.
    refreshComposition();
}

void VideoModel::setCopiedEdits(std::optional<VideoClipEditState> edits)
{
    publish<Emission::everyAssignment>(*this, copiedEdits_, std::move(edits), &VideoModel::copiedEditsChanged);
}

void VideoModel::setCompareOriginal(bool on)
{
    publish<Emission::everyAssignment>(*this, compareOriginal_, on, &VideoModel::compareOriginalChanged);
    refreshComposition();
}

void VideoModel::setPresetSearch(const QString& text)
{
    publish<Emission::everyAssignment>(*this, presetSearch_, text, &VideoModel::presetSearchChanged);
}

void VideoModel::setCategory(const QString& category)
{
    publish<Emission::everyAssignment>(*this, category_, category, &VideoModel::categoryChanged);
}

void VideoModel::setPresetLibrary(const QString& library)
{
    publish<Emission::everyAssignment>(*this, presetLibrary_, library, &VideoModel::presetLibraryChanged);
}

void VideoModel::setPresetThumbs(std::map<std::string, Thumbnail> thumbs)
{
    publish<Emission::everyAssignment>(*this, presetThumbs_, std::move(thumbs), &VideoModel::presetThumbsChanged);
}

void VideoModel::setExportPreviews(std::map<Uuid, VideoExportPreviewState> previews)
{
    publish<Emission::everyAssignment>(*this, exportPreviews_, std::move(previews), &VideoModel::exportPreviewsChanged);
}

void VideoModel::setSelectedPreset(std::string id)
{
    publish<Emission::everyAssignment>(*this, selectedPreset_, std::move(id), &VideoModel::selectedPresetChanged);
}

void VideoModel::setUserLooks(std::vector<VideoLook> looks)
{
    publish<Emission::everyAssignment>(*this, userLooks_, std::move(looks), &VideoModel::userLooksChanged);
}

void VideoModel::setSaveLookSheet(bool shown)
{
    publish<Emission::everyAssignment>(*this, saveLookSheet_, shown, &VideoModel::saveLookSheetChanged);
}

void VideoModel::setLookName(const QString& name)
{
    publish<Emission::everyAssignment>(*this, lookName_, name, &VideoModel::lookNameChanged);
}

void VideoModel::setExportSettings(VideoExportSettings settings)
{
    publish<Emission::everyAssignment>(*this, exportSettings_, std::move(settings), &VideoModel::exportSettingsChanged);
    // Schedules the preferences only, though savedRoll() also writes these settings along with the
    // roll.
    schedulePreferencesSave("exportSettings");
}

void VideoModel::setExportDirectory(std::optional<std::filesystem::path> folder)
{
    publish<Emission::everyAssignment>(*this, exportDirectory_, std::move(folder), &VideoModel::exportDirectoryChanged);
    schedulePreferencesSave("exportDirectory");
}

void VideoModel::setExporting(bool exporting)
{
    publish<Emission::everyAssignment>(*this, exporting_, exporting, &VideoModel::exportingChanged);
    // canUndo() and canRedo() are false during an export, so the views must ask again whenever it
    // starts or stops, even though the history itself is the same.
    emit historyChanged();
    updateHistogramMonitoring(false);
}

void VideoModel::setExportProgress(double progress)
{
    publish<Emission::everyAssignment>(*this, exportProgress_, progress, &VideoModel::exportProgressChanged);
}

void VideoModel::setExportMessage(const QString& message)
{
    publish<Emission::everyAssignment>(*this, exportMessage_, message, &VideoModel::exportMessageChanged);
}

void VideoModel::setExportedURLs(std::vector<std::filesystem::path> urls)
{
    publish<Emission::everyAssignment>(*this, exportedURLs_, std::move(urls), &VideoModel::exportedURLsChanged);
}

void VideoModel::setEditHistory(VideoEditHistory history)
{
    // The history is replaced as a whole: a caller copies it, changes the copy and hands it back,
    // so that the signal is never missed.
    publish<Emission::everyAssignment>(*this, editHistory_, std::move(history), &VideoModel::historyChanged);
}

void VideoModel::setEditingText(bool editing)
{
    publish<Emission::everyAssignment>(*this, editingText_, editing, &VideoModel::editingTextChanged);
}

// --- Active clip and accessors -------------------------------------------------

std::optional<std::size_t> VideoModel::activeIndex() const
{
    // None is returned both when no clip is active and when the active id is not in the roll. The
    // index holds only until the roll changes.
    if (!activeID_)
        return std::nullopt;
    for (std::size_t index = 0; index < roll_.size(); ++index)
        if (roll_[index].id == *activeID_)
            return index;
    return std::nullopt;
}

const VideoClip* VideoModel::activeClip() const
{
    const auto index = activeIndex();
    // Points into roll_, so it must not be kept across setRoll() or any other change to the roll.
    return index ? &roll_[*index] : nullptr;
}

EditRecipe VideoModel::recipe() const
{
    const VideoClip* clip = activeClip();
    // Without an active clip the views get the initial recipe, so they need no case of their own
    // for an empty workspace.
    return clip ? clip->recipe : EditRecipe::initial();
}

VideoInputSettings VideoModel::input() const
{
    const VideoClip* clip = activeClip();
    return clip ? clip->input : VideoInputSettings{};
}

void VideoModel::observeActiveID(const std::optional<Uuid>& old)
{
    if (old == activeID_)
        return;
    // The renderer is told to drop the old clip's work before the thumbnails are emptied, so that
    // the cleared map belongs to the new clip.
    presetPreviews_.renderer().invalidate();
    setPresetThumbs({});
    presetPreviews_.renew();
    const VideoClip* clip = activeClip();
    presetPreviews_.follow(clip);
    // Follows the film profile of the clip's recipe. If the id is not in the roll, there is no
    // clip and the choice falls back to "original", so a new roll has to be set before its active
    // id.
    setSelectedPreset(clip ? clip->recipe.option(ToolID::film, "profileID") : "original");
}

bool VideoModel::canUndo() const
{
    return editHistory_.undoName().has_value() && !exporting_;
}

bool VideoModel::canRedo() const
{
    return editHistory_.redoName().has_value() && !exporting_;
}

QString VideoModel::undoTitle() const
{
    const auto name = editHistory_.undoName();
    return name ? QStringLiteral("Undo ") + qtext(*name) : QStringLiteral("Undo");
}

QString VideoModel::redoTitle() const
{
    const auto name = editHistory_.redoName();
    return name ? QStringLiteral("Redo ") + qtext(*name) : QStringLiteral("Redo");
}

bool VideoModel::correctionPanelVisible(const QString& id) const
{
    const std::string key = id.toStdString();
    // The list names hidden panels only, so an id it does not hold, even an unknown one, counts as
    // visible.
    return std::find(hiddenCorrectionPanels_.begin(), hiddenCorrectionPanels_.end(), key) ==
           hiddenCorrectionPanels_.end();
}

void VideoModel::setCorrectionPanelVisible(const QString& id, bool visible)
{
    const std::string key = id.toStdString();
    if (!correctionPanelIDs().contains(key))
        return;
    // Working on a set makes hiding a hidden panel or showing a visible one harmless, and leaves
    // the list sorted and without repeats.
    std::set<std::string> hidden(hiddenCorrectionPanels_.begin(), hiddenCorrectionPanels_.end());
    if (visible)
        hidden.erase(key);
    else
        hidden.insert(key);
    std::vector<std::string> known;
    // Filters the whole list and not just the new id, because setHiddenCorrectionPanels() takes
    // ids unchecked.
    for (const std::string& panel : hidden)
        if (correctionPanelIDs().contains(panel))
            known.push_back(panel);
    setHiddenCorrectionPanels(std::move(known)); // schedules the save
}

std::vector<PresetItem> VideoModel::visiblePresets() const
{
    std::vector<PresetItem> candidates;
    // The user's looks go in first, so they head the list. Each takes its look id as the preset id
    // but points to the film profile its recipe uses.
    for (const VideoLook& look : userLooks_)
        candidates.push_back({look.id.text(), look.name, "My Presets",
                              look.recipe.option(ToolID::film, "profileID"), std::nullopt});
    if (presetLibrary_ != QStringLiteral("My Presets"))
        candidates.insert(candidates.end(), presets_.begin(), presets_.end());
    const std::string category = category_.toStdString();
    std::vector<PresetItem> rows;
    for (PresetItem& item : candidates) {
        // "Color Films" is a group and not a category of its own: it admits "Color Negative" and
        // "Color Positive" but neither "Black & White" nor "My Presets". The original passes every
        // category, yet the search below can still remove it.
        const bool inCategory = category == "All Films" ||
                                (category == "Color Films" && item.category.starts_with("Color")) ||
                                item.category == category || item.id == "original";
        if (!inCategory)
            continue;
        if (!presetSearch_.isEmpty() && !qtext(item.name).contains(presetSearch_, Qt::CaseInsensitive))
            continue;
        rows.push_back(std::move(item));
    }
    return rows;
}

int VideoModel::colorFilmCount() const
{
    // Counts films and built-in looks by the category prefix. The user's looks are not in
    // presets_, so they are not counted.
    return static_cast<int>(std::count_if(presets_.begin(), presets_.end(), [](const PresetItem& item) {
        return item.category.starts_with("Color");
    }));
}

void VideoModel::editSelection()
{
    endTextEditing();
    std::vector<VideoClip> chosen;
    // filteredFiles() decides both the order and the choice: a selected clip that the current
    // filter hides does not reach the roll.
    for (VideoClip& clip : filteredFiles())
        if (selectedFiles_.contains(clip.id))
            chosen.push_back(std::move(clip));
    // With nothing chosen, the present roll, its history and the tab stay as they are.
    if (chosen.empty())
        return;
    pause();
    VideoEditHistory history = editHistory_;
    // The undo steps belong to the roll that is about to be replaced and would not fit the new
    // one.
    history.clear();
    setEditHistory(std::move(history));
    // Taken now, because the vector is moved away in the next step.
    const Uuid first = chosen.front().id;
    // The roll goes before the active id, since observeActiveID() looks the clip up in roll_ to
    // choose its previews and preset.
    setRoll(std::move(chosen));
    setActiveID(first);
    setPlayhead(0);
    setSkimTime(std::nullopt);
    // Dropped before the tab changes, because setTab() may refresh the composition itself and must
    // not meet one prepared for the old roll.
    composition_.dropPrepared();
    setTab(filmsTab);
    // Needed even after setTab(), which refreshes only when the player is empty. A player still
    // holding the old roll would otherwise keep it.
    refreshComposition();
    scheduleSave();
}

} // namespace orvel
