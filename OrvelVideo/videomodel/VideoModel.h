#pragma once

#include "OrvelVideo/videomodel/VideoModelInterface.h"

// moc cannot read <compare>, which Uuid (and so every record here) needs.
#ifndef Q_MOC_RUN
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/ToolDefinition.h"
#include "OrvelCore/support/Png.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoExportCancellation.h"
#include "OrvelVideo/media/VideoExportSettings.h"
#include "OrvelVideo/media/VideoInputSettings.h"
#include "OrvelVideo/preferences/VideoPreferences.h"
#include "OrvelVideo/sharedmodel/ModelClock.h"
#include "OrvelVideo/sharedmodel/PresetItem.h"
#include "OrvelVideo/videomodel/Binding.h"
#include "OrvelVideo/videomodel/ModelTask.h"
#include "OrvelVideo/videomodel/PreviewServices.h"
#include "OrvelVideo/videomodel/VideoCompositionRefresh.h"
#include "OrvelVideo/videomodel/VideoContactFrames.h"
#include "OrvelVideo/videomodel/VideoDocument.h"
#include "OrvelVideo/videomodel/VideoEditHistory.h"
#include "OrvelVideo/videomodel/VideoExportRun.h"
#include "OrvelVideo/videomodel/VideoFilePanel.h"
#include "OrvelVideo/videomodel/VideoFolderWatch.h"
#include "OrvelVideo/videomodel/VideoFootageLoad.h"
#include "OrvelVideo/videomodel/VideoLookImport.h"
#include "OrvelVideo/videomodel/VideoPresetPreviews.h"
#include "OrvelVideo/videomodel/VideoSaveSchedule.h"
#endif

#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace orvel {

class DirectoryWatchService;
class FolderTreeModel;
class MemoryPressureMonitor;
class NativeProfileStore;
class PreviewPlayer;
class SerialIOWorker;
class VideoThumbnailCache;
class WorkspacePersistence;
struct BuiltinLook;
struct NativeProfileEntry;

// The state of one export-panel preview, for the preview key it was asked
// with: it counts only while that key is the clip's current one.
struct VideoExportPreviewState {
    enum class Kind { loading, ready, failed };
    Kind kind = Kind::loading;
    std::string key;
    std::shared_ptr<const Rgba8Image> image; // ready
    QString message;                         // failed

    static VideoExportPreviewState loading(std::string key) { return {Kind::loading, std::move(key), {}, {}}; }
    static VideoExportPreviewState ready(std::string key, std::shared_ptr<const Rgba8Image> image)
    {
        return {Kind::ready, std::move(key), std::move(image), {}};
    }
    static VideoExportPreviewState failed(std::string key, QString message)
    {
        return {Kind::failed, std::move(key), {}, std::move(message)};
    }
};


// The one object that holds the state of the video workspace: the footage
// browser ("Files"), the Film Roll with its corrections and edit history, the
// preset and look browser, playback, export and the user's video settings.
// The application makes one, VideoModel(previewEnabled: true), for the life
// of the process. GUI thread only: every published value has a getter, a
// setter and a change signal; a setter runs its value's work on every
// assignment, also when the value does not change.
//
// Construction returns at once. The stored settings, factory recipes and
// looks are read by the start-up task on the documents worker and applied
// when it ends (waitForInitialization). Blocking work (listing, inspection)
// runs on pool threads and the documents worker, never on the GUI thread.
//
// Each concern keeps its state and its tasks in a collaborator of its own:
// the footage load (VideoFootageLoad), the folder watch, the composition on
// the player (VideoCompositionRefresh), the preset tiles' previews, the
// contact frames, the look import, the settings and autosave timers
// (VideoSaveSchedule), the file panel and the export run. The model drives
// them and publishes what they change: every setter through Publish.h; an
// edit made in place (a clip's corrections, a step of the history) sends
// its value's signal itself.
class VideoModel : public VideoModelInterface {
    Q_OBJECT
public:
    // Published fields and their defaults.
    static inline const QString filesTab = QStringLiteral("Files");
    static inline const QString filmsTab = QStringLiteral("Films");
    static inline const QString initialStatus = QStringLiteral("Choose a folder or open video clips.");
    static constexpr std::int64_t normalContactSlots = 9;
    static constexpr std::int64_t normalContactByteLimit = 67108864;
    static constexpr std::int64_t pressureContactSlots = 2;
    static constexpr std::int64_t pressureContactByteLimit = 16777216;
    // A contact frame without a measured cost: 640 x 400 at 16 bytes a pixel.
    static constexpr std::int64_t fallbackFrameCost = 4096000;
    static constexpr std::chrono::milliseconds preferencesDelay{300};
    static constexpr std::chrono::milliseconds autosaveDelay{500};
    static constexpr std::chrono::milliseconds progressInterval{100};
    static constexpr std::chrono::milliseconds watchRefreshInterval{1000};

    // Where the model's collaborators come from; the defaults are the
    // application's own.
    struct Options {
        std::shared_ptr<ModelClock> clock;     // none: the system clock
        std::unique_ptr<PreviewPlayer> player; // none: an idle player
        std::unique_ptr<VideoHistogramMonitor> histogramMonitor;
        std::unique_ptr<PresetPreviewService> presetRenderer;
        std::unique_ptr<ExportPreviewService> exportPreviewRenderer;
        NativeProfileStore* profiles = nullptr;                     // none: the shared store
        std::optional<std::vector<NativeProfileEntry>> filmEntries; // none: the store's
        VideoThumbnailCache* thumbnailCache = nullptr;              // none: the shared cache
        // How a movie is read; none: VideoClip::inspect.
        std::function<VideoClip(const std::filesystem::path&, int thumbnailCount, std::stop_token)> inspect;
        // How a movie is written (VideoExporter::exportMovie's contract); none:
        // VideoExporter::exportMovie.
        std::function<void(const std::vector<VideoClip>&, const VideoExportSettings&, const std::filesystem::path&,
                           const VideoExportCancellation&, const std::function<void(double)>&)>
            exportMovie;
        // none: the resource folder's "FactoryRecipes.json"; an empty path: none.
        std::optional<std::filesystem::path> factoryRecipesURL;
        bool monitorMemory = true;
        // The legacy last folder handed to the settings store (none on Linux).
        std::optional<std::string> legacyLastFolder;
        std::filesystem::path folderTreeHome; // empty: the user's home
    };

    explicit VideoModel(bool previewEnabled);
    VideoModel(bool previewEnabled, Options options);
    ~VideoModel() override;

    // The ids of the correction panels: "input" and the treatment's tools
    // (the RAW tool has no panel in the video workspace).
    static const std::set<std::string>& correctionPanelIDs();
    // Why a movie could not be read, as one line: the file's name, ": " and
    // the message, or the message alone when it ends by naming the file.
    static std::string clipFailureLine(const std::filesystem::path& url, const std::string& message);
    // Stored settings brought into range at start: a scale other than 0.25,
    // 0.5 or 1 is 0.5; the zoom is limited to 0 ... 1 (not a number: 0); the
    // panel ids keep the known ones, each once, sorted.
    static double storedPreviewScale(double scale);
    static double storedZoom(double zoom);
    static std::vector<std::string> storedHiddenPanels(const std::optional<std::vector<std::string>>& ids);

    // --- Published state -------------------------------------------------
    QString tab() const override { return tab_; }
    void setTab(const QString& tab) override;
    const std::vector<VideoClip>& files() const { return files_; }
    void setFiles(std::vector<VideoClip> files);
    const std::set<Uuid>& selectedFiles() const { return selectedFiles_; }
    void setSelectedFiles(const std::set<Uuid>& ids) override;
    const std::optional<std::filesystem::path>& folderURL() const { return folderURL_; }
    void setFolderURL(std::optional<std::filesystem::path> url);
    bool loading() const override { return loading_; }
    void setLoading(bool loading);
    // Where the model and its views take the time from and arm their timers.
    const std::shared_ptr<ModelClock>& clock() const { return clock_; }
    // A change the folder watch saw in the open folder waits for its listing
    // (behind the load that runs, or the once-a-second limit).
    bool folderRefreshPending() const { return folderWatch_.pending(); }
    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    const QString& status() const { return status_; }
    void setStatus(const QString& status);
    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> error);
    const std::vector<VideoClip>& roll() const { return roll_; }
    void setRoll(std::vector<VideoClip> roll);
    std::optional<Uuid> activeID() const override { return activeID_; }
    void setActiveID(std::optional<Uuid> id);
    double playhead() const { return playhead_; }
    void setPlayhead(double seconds);
    std::optional<double> skimTime() const { return skimTime_; }
    void setSkimTime(std::optional<double> seconds);
    bool skimming() const override { return skimming_; }
    void setSkimming(bool on) override;
    bool isPlaying() const { return isPlaying_; }
    void setIsPlaying(bool playing);
    bool loop() const override { return loop_; }
    void setLoop(bool on) override;
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    double previewScale() const override { return previewScale_; }
    void setPreviewScale(double scale) override;
    const std::vector<std::string>& hiddenCorrectionPanels() const { return hiddenCorrectionPanels_; }
    void setHiddenCorrectionPanels(std::vector<std::string> ids);
    bool preparing() const { return preparing_; }
    void setPreparing(bool preparing);
    bool videoReady() const { return videoReady_; }
    void setVideoReady(bool ready);
    bool showHistogram() const override { return showHistogram_; }
    void setShowHistogram(bool shown) override;
    bool actualSize() const override { return actualSize_; }
    void setActualSize(bool actual) override;
    const std::optional<VideoClipEditState>& copiedEdits() const { return copiedEdits_; }
    void setCopiedEdits(std::optional<VideoClipEditState> edits);
    bool compareOriginal() const { return compareOriginal_; }
    void setCompareOriginal(bool on);
    const QString& presetSearch() const { return presetSearch_; }
    void setPresetSearch(const QString& text);
    const QString& category() const { return category_; }
    void setCategory(const QString& category);
    const QString& presetLibrary() const { return presetLibrary_; }
    void setPresetLibrary(const QString& library);
    const std::map<std::string, Thumbnail>& presetThumbs() const { return presetThumbs_; }
    void setPresetThumbs(std::map<std::string, Thumbnail> thumbs);
    const std::map<Uuid, VideoExportPreviewState>& exportPreviews() const { return exportPreviews_; }
    void setExportPreviews(std::map<Uuid, VideoExportPreviewState> previews);
    const std::string& selectedPreset() const { return selectedPreset_; }
    void setSelectedPreset(std::string id);
    const std::vector<VideoLook>& userLooks() const { return userLooks_; }
    void setUserLooks(std::vector<VideoLook> looks);
    bool saveLookSheet() const { return saveLookSheet_; }
    void setSaveLookSheet(bool shown);
    const QString& lookName() const { return lookName_; }
    void setLookName(const QString& name);
    const VideoExportSettings& exportSettings() const { return exportSettings_; }
    void setExportSettings(VideoExportSettings settings);
    const std::optional<std::filesystem::path>& exportDirectory() const { return exportDirectory_; }
    void setExportDirectory(std::optional<std::filesystem::path> folder);
    bool exporting() const override { return exporting_; }
    void setExporting(bool exporting);
    double exportProgress() const { return exportProgress_; }
    void setExportProgress(double progress);
    const QString& exportMessage() const { return exportMessage_; }
    void setExportMessage(const QString& message);
    const std::vector<std::filesystem::path>& exportedURLs() const { return exportedURLs_; }
    void setExportedURLs(std::vector<std::filesystem::path> urls);
    const VideoEditHistory& editHistory() const { return editHistory_; }
    void setEditHistory(VideoEditHistory history);
    bool editingText() const override { return editingText_; }
    void setEditingText(bool editing);
    bool isInitialized() const { return isInitialized_; }

    // --- Constants and plain state ---------------------------------------
    bool previewEnabled() const { return previewEnabled_; }
    PreviewPlayer& player() const { return *player_; }
    FolderTreeModel& folders() const { return *folders_; }
    const std::vector<PresetItem>& presets() const { return presets_; }
    const std::map<std::string, EditRecipe>& factories() const { return factories_; }
    // The native film and print profiles the correction pickers list.
    const NativeProfileStore& profiles() const { return *profiles_; }
    const VideoPreferencesStore& preferenceStore() const { return *preferenceStore_; }
    bool preferencesReady() const { return saves_.ready(); }
    std::int64_t settingsRevision() const { return saves_.revision(); }
    std::int64_t contactSlots() const { return contacts_.stripSlots(); }
    std::int64_t contactByteLimit() const { return contacts_.byteLimit(); }
    const std::vector<Uuid>& contactRecency() const { return contacts_.recency(); }
    const Uuid& presetPreviewGeneration() const { return presetPreviews_.generation(); }
    const std::optional<VideoInputSettings>& presetPreviewInput() const { return presetPreviews_.input(); }
    const std::optional<std::filesystem::path>& lastSelectedFileURL() const { return lastSelectedFileURL_; }
    void setLastSelectedFileURL(std::optional<std::filesystem::path> url)
    {
        lastSelectedFileURL_ = std::move(url);
    }
    const std::vector<Uuid>& preparedIDs() const { return composition_.preparedIDs(); }
    const std::vector<Uuid>& contactDemand() const { return contacts_.demand(); }
    ModelTaskHandle initializationTask() const { return initializationTask_; }
    ModelTaskHandle loadTask() const { return footageLoad_.task(); }
    ModelTaskHandle memoryReleaseTask() const { return memoryReleaseTask_; }
    std::shared_ptr<VideoExportCancellation> exportCancellation() const { return exportRun_.cancellation(); }
    // The scopes' monitor the model attaches and detaches; the Films tab's
    // scopes panel shows what it measures.
    VideoHistogramMonitor& histogramMonitor() const { return *histogramMonitor_; }
    // The open or save panel shown, or null.
    QFileDialog* activeFilePanel() const { return filePanel_.active(); }
    // How often the playback operations were called.
    struct PlaybackCalls {
        int refreshComposition = 0;
        int pause = 0;
        int seek = 0;
        int updateHistogramMonitoring = 0;
    };
    const PlaybackCalls& playbackCalls() const { return playbackCalls_; }

    // Runs `done` on the GUI thread once the start-up (the load running now)
    // has finished; at once when there is none or it is over.
    void waitForInitialization(std::function<void()> done);
    void waitForLoading(std::function<void()> done);

    // --- Active clip and accessors ----------------------------------------
    std::optional<std::size_t> activeIndex() const;
    const VideoClip* activeClip() const;
    EditRecipe recipe() const;
    VideoInputSettings input() const;
    bool hasCopiedEdits() const override { return copiedEdits_.has_value(); }
    bool canUndo() const override;
    bool canRedo() const override;
    QString undoTitle() const override;
    QString redoTitle() const override;
    bool correctionPanelVisible(const QString& id) const override;
    void setCorrectionPanelVisible(const QString& id, bool visible) override;
    std::vector<PresetItem> visiblePresets() const;
    int colorFilmCount() const;
    // The selected Files-tab clips that pass the search become the Film Roll.
    void editSelection();
    bool rollIsEmpty() const override { return roll_.empty(); }
    std::filesystem::path sessionURL() const override;

    // --- Footage --------------------------------------------------------
    std::vector<VideoClip> filteredFiles() const;
    std::vector<Uuid> filteredFileIDs() const override;
    std::optional<Uuid> filesReturnTarget() const;
    void chooseFolder() override;
    void loadFolder(const std::filesystem::path& url);
    void refreshFolder();
    void openClips() override;
    void loadURLs(const std::vector<std::filesystem::path>& urls, bool addToRoll) override;
    // The movie files of a folder in file-browser order: regular files
    // (links followed) whose extension is mov, mp4 or m4v in any case, hidden
    // entries left out. Throws RenderError with the user's message.
    static std::vector<std::filesystem::path> listMovies(const std::filesystem::path& folder,
                                                         const IOJobCancellation& cancellation);

    // --- Contact frames and memory -----------------------------------------
    void trimContactFrames(const std::vector<Uuid>& keeping);
    static std::int64_t contactCost(const VideoClip& clip);
    void handleMemoryPressure();
    // A memory-pressure notice: true for warning or critical, false for normal.
    void memoryPressureChanged(bool underPressure);
    // Drops every contact frame and in-memory preview; `done` after the
    // renderers have dropped theirs.
    void releaseMemoryCaches(std::function<void()> done = {});
    void clearPreviewCaches(std::function<void(std::optional<QString> failure)> done) override;
    void applyPreviewCachePreferences() override;

    // --- Persistence -----------------------------------------------------
    void scheduleSave();
    void persist();
    void flushPersistence(std::function<void()> done) override;
    void stopBackgroundWork() override;
    SavedVideoRoll savedRoll() const;
    VideoPreferences currentPreferences() const;

    // --- Files selection and the Film Roll -------------------------------
    // A click on a file of the Files tab: Ctrl toggles it (also with Shift);
    // Shift adds the range from the topmost selected file of the filtered
    // list to it; otherwise, or when that range has no end, it alone is
    // selected. Callers without an event pass
    // QGuiApplication::keyboardModifiers().
    void selectFile(const VideoClip& clip, Qt::KeyboardModifiers modifiers);
    // That rule: the selection after a click on `clicked` among `visible`.
    static std::set<Uuid> selectionAfterClick(const std::vector<Uuid>& visible, const std::set<Uuid>& selected,
                                              const Uuid& clicked, Qt::KeyboardModifiers modifiers);
    // The selected files that pass the search and are not in the roll yet,
    // appended in listing order. Clears the undo history.
    void appendSelection();
    // Pauses, clears the undo history and takes the clip out of the roll;
    // the roll's first clip becomes active when the active one went.
    void removeClip(const Uuid& id);
    // Exchanges the clip with the one `offset` places away; a move past
    // either end does nothing at all.
    void moveClip(const Uuid& id, int offset);

    // --- Correction edits and undo ----------------------------------------
    // Bindings to the active clip's recipe (the initial recipe without an
    // active clip); each setter is one recorded edit.
    Binding<double> value(ToolID tool, const std::string& key);
    Binding<bool> flag(ToolID tool, const std::string& key);
    Binding<std::string> option(ToolID tool, const std::string& key);
    Binding<bool> enabled(ToolID tool);
    // A recorded edit of the active clip's camera input settings.
    void changeInput(const std::string& name, const std::function<void(VideoInputSettings&)>& change);
    void changeInput(const std::function<void(VideoInputSettings&)>& change)
    {
        changeInput("Input", change);
    }
    // The tool back to its state in the initial recipe (removed when that
    // has none), as one step.
    void reset(ToolID tool);
    // A slider gesture starts (true) or ends (false): the whole drag is one
    // step, named after its last change.
    void parameterEditing(bool editing);
    // Serve a text field being edited in the active window first, then the
    // edit history; the history is left alone during an export.
    void undoEdit() override;
    void redoEdit() override;
    // Commits a field being edited in the active window (its binding takes
    // the value when it loses the focus).
    void endTextEditing();
    // The step name of a change of the tool (and of one of its numbers):
    // "<tool title> · <parameter title>", the tool's title alone, or the
    // capitalised tool name when the definitions lack the tool.
    static std::string editName(ToolID tool, const std::optional<std::string>& key);
    static std::string editName(const std::vector<ToolDefinition>& definitions, ToolID tool,
                                const std::optional<std::string>& key);

    // --- Looks and presets ------------------------------------------------
    // What applying the item gives: a user look's recipe (its id text), else
    // the factory recipe of its id or film profile, else the initial recipe,
    // with the film tool set to the item's profile.
    EditRecipe preparedRecipe(const PresetItem& item) const;
    // Replace every tool of the active clip but the crop, as one step
    // "Preset · <name>"; the input settings stay.
    void applyPreset(const PresetItem& item);
    void applyLook(const VideoLook& look);
    // Stores the active clip's recipe as a look named by the trimmed
    // `lookName` (a blank name does nothing) and writes the looks file.
    void saveLook();
    // Imports the photo editor's preset files as looks; a new import cancels
    // the running one.
    void importOrvelLooks(bool selectLibrary) override;
    // The photo editor's preset folders, in the order they are read.
    static std::vector<std::filesystem::path> orvelPresetFolders() { return VideoLookImport::presetFolders(); }
    ModelTaskHandle importTask() const { return looks_.task(); }

    // --- Copying and applying edits ----------------------------------------
    void copyCurrentEdits() override;
    void copyEdits(const Uuid& from);
    // Each one step; nothing during an export or when no clip changes.
    void pasteEdits(const std::set<Uuid>& clips) override;
    void applyToRoll();
    // The active clip back to the initial recipe and the default input,
    // keeping its camera input and log conversion.
    void clearCurrentEdits();

    // --- Film Roll documents, export and export previews -------------------
    void openProject(const std::optional<std::filesystem::path>& document) override;
    void saveProject() override;
    // --- Film Roll documents, export and export previews -------------------
    // saveProject() and openProject() (above) save and open documents. The
    // Export panel calls the export operations and shows exporting,
    // exportProgress, exportMessage, exportedURLs and exportPreviews.
    static constexpr const char* documentTypeIdentifier = "com.orvel.video.roll";
    static inline const QString documentDefaultName = QStringLiteral("Film Roll.orvelroll");
    // Asks for the export folder in a panel ("Export Here").
    void chooseExportDirectory();
    // The canvas and the frame duration the clip has in an export under the
    // current settings and roll.
    SizeD exportCanvas(const VideoClip& clip) const;
    MediaTime exportCadence(const VideoClip& clip) const;
    // Exports the roll as one movie or one per clip; outcomes are published.
    void startExport();
    // Asks the running export to stop at its next frame; nothing when none runs.
    void cancelExport();
    ModelTaskHandle exportTask() const { return exportRun_.task(); }
    // The name of the clip's export preview under the current settings and
    // roll. Reads no file: a clip without a stamp stands in with its id.
    std::string exportPreviewKey(const VideoClip& clip) const;
    // Makes the clip's entry ready or failed for `key`, unless the request
    // goes stale; the returned task (none when nothing was asked) stops the
    // render when cancelled.
    ModelTaskHandle loadExportPreview(const VideoClip& clip, const std::string& key);
    void releaseExportPreview(const Uuid& id);
    // The film profiles whose titles name a clip's look in the Export panel.
    const NativeProfileStore& exportProfiles() const;
    // Calls `changed` in `context`'s thread, while `context` lives, whenever
    // the roll, the export settings or folder, the published export state or
    // the export previews change.
    void observeExportState(QObject* context, std::function<void()> changed);
    // The first free name in `folder`: name + "." + extension, else name +
    // " 1", " 2"... Any entry counts as taken, a dangling link too.
    static std::filesystem::path freeExportURL(const std::filesystem::path& folder, const std::string& name,
                                               const std::string& extension,
                                               const IOJobCancellation& cancellation);


    // --- Preset thumbnails, contact frames and the autosave ---------------
    // A preset tile is shown: its look over the active clip's poster, which
    // stands in (and marks the request) until the render comes back.
    // Nothing while exporting, without an active clip or without a poster.
    void requestPresetThumbnail(const PresetItem& item);
    // The timeline's visible clips, in roll order: as many as the strip
    // budget allows get their eight contact frames, read in the background
    // one clip at a time. Nothing while exporting.
    void requestContactFrames(const std::vector<Uuid>& ids);
    const std::set<Uuid>& contactRequested() const { return contacts_.requested(); }
    ModelTaskHandle thumbTask() const { return contacts_.task(); }
    // The record written to "Settings.json": every setting of the window,
    // the folders only when set.
    VideoPreferences preferencesSnapshot() const;

private:
    void nextContactFrame(const ModelTaskHandle& task);
    void endContactFrames(const ModelTaskHandle& task);

signals:
    void filesChanged();
    void selectedFilesChanged();
    void folderURLChanged();
    void searchChanged();
    void statusChanged();
    void errorChanged();
    void playheadChanged();
    void skimTimeChanged();
    void isPlayingChanged();
    void zoomChanged();
    void preparingChanged();
    void videoReadyChanged();
    void compareOriginalChanged();
    void presetSearchChanged();
    void categoryChanged();
    void presetLibraryChanged();
    void presetThumbsChanged();
    void exportPreviewsChanged();
    void selectedPresetChanged();
    void userLooksChanged();
    void saveLookSheetChanged();
    void lookNameChanged();
    void exportSettingsChanged();
    void exportDirectoryChanged();
    void exportProgressChanged();
    void exportMessageChanged();
    void exportedURLsChanged();
    void isInitializedChanged();

private:
    using LoadKind = FootageLoadKind;
    struct StartUpResult {
        VideoPreferencesStore store;
        VideoPreferences preferences;
        std::map<std::string, EditRecipe> factories;
        std::vector<VideoLook> looks;
        std::optional<std::string> looksProblem;
        // The looks file could not be read nor set aside.
        bool looksFileUnsafe = false;
    };

    using Inspection = VideoFootageInspection;

    void buildPresets(const std::vector<NativeProfileEntry>& filmEntries);
    void startUp();
    void finishStartUp(Outcome<StartUpResult> outcome);
    void schedulePreferencesSave(const char* field);
    void savePreferences();
    void observeTab(const QString& old);
    void observeActiveID(const std::optional<Uuid>& old);
    void prepareFilesReturn();
    VideoEditSnapshot editSnapshot() const;
    void restoreEdit(const VideoEditSnapshot& snapshot);
    void stepHistory(bool redo);
    // Runs `change` on the active clip as one step named `name`; nothing
    // without an active clip.
    void recordedEdit(const std::string& name, bool clearsPreset, const std::function<void(VideoClip&)>& change);
    void applyEdits(const VideoClipEditState& state, const std::set<Uuid>& targets, const std::string& name);
    void applyRecipe(EditRecipe recipe, const std::string& name, const std::string& presetID);
    void closeGesture();
    void clearHistory();
    void writeLooks();
    void presentFilePanel(QFileDialog* panel, std::function<void(int result, QStringList files)> completion);
    ModelTaskHandle replaceLoadTask(LoadKind kind);
    void startRefresh(LoadKind kind);
    void watcherNoticed();
    void pumpWatchRefresh();
    void loadFinished(const ModelTaskHandle& task);
    void inspectURLs(ModelTaskHandle task, std::vector<std::filesystem::path> urls, bool appendToRoll,
                     bool preserve, LoadKind kind);
    void inspectNext(std::shared_ptr<Inspection> inspection);
    void finishInspection(const std::shared_ptr<Inspection>& inspection);

    // Film Roll documents, export and export previews.
    struct ExportJob;
    void exportGroup(const std::shared_ptr<ExportJob>& job);
    void writeExportGroup(const std::shared_ptr<ExportJob>& job, std::filesystem::path url);
    void applyExportProgress(const ModelTaskHandle& task, std::size_t group, std::size_t groups, double fraction);
    void endExport(const std::shared_ptr<ExportJob>& job, std::exception_ptr error);
    // Cancels a running export and calls `done` once it has ended, or after
    // the quit flush's wait limit.
    void stopExportBeforeQuit(std::function<void()> done);
    // The application is quitting: no contact frames are read any more.
    bool backgroundStopped_ = false;

    // Published.
    QString tab_ = filesTab;
    std::vector<VideoClip> files_;
    std::set<Uuid> selectedFiles_;
    std::optional<std::filesystem::path> lastSelectedFileURL_;
    std::optional<std::filesystem::path> folderURL_;
    bool loading_ = false;
    QString search_;
    QString status_ = initialStatus;
    std::optional<QString> error_;
    std::vector<VideoClip> roll_;
    std::optional<Uuid> activeID_;
    double playhead_ = 0;
    std::optional<double> skimTime_;
    bool skimming_ = true;
    bool isPlaying_ = false;
    bool loop_ = false;
    double zoom_ = 0.35;
    double previewScale_ = 0.5;
    std::vector<std::string> hiddenCorrectionPanels_;
    bool preparing_ = false;
    bool videoReady_ = false;
    std::unique_ptr<VideoHistogramMonitor> histogramMonitor_;
    bool showHistogram_ = true;
    bool actualSize_ = false;
    std::optional<VideoClipEditState> copiedEdits_;
    bool compareOriginal_ = false;
    QString presetSearch_;
    QString category_ = QStringLiteral("All Films");
    QString presetLibrary_ = QStringLiteral("All Looks");
    std::map<std::string, Thumbnail> presetThumbs_;
    std::map<Uuid, VideoExportPreviewState> exportPreviews_;
    std::shared_ptr<ExportPreviewService> exportPreviewRenderer_;
    std::string selectedPreset_ = "original";
    std::vector<VideoLook> userLooks_;
    bool saveLookSheet_ = false;
    QString lookName_;
    VideoExportSettings exportSettings_;
    std::optional<std::filesystem::path> exportDirectory_;
    bool exporting_ = false;
    double exportProgress_ = 0;
    QString exportMessage_;
    std::vector<std::filesystem::path> exportedURLs_;
    VideoEditHistory editHistory_;
    bool editingText_ = false;

    // Constants and plain state.
    bool previewEnabled_;
    std::shared_ptr<VideoPreferencesStore> preferenceStore_;
    // The settings and the autosave wait their delays; the preference
    // fields the user set before the start-up ended keep the user's value,
    // every other field takes the stored one.
    VideoSaveSchedule saves_{*this, preferencesDelay, autosaveDelay, [this] { savePreferences(); },
                             [this] { persist(); }};
    ModelTaskHandle initializationTask_;
    bool isInitialized_ = false;
    std::unique_ptr<PreviewPlayer> player_;
    std::unique_ptr<FolderTreeModel> folders_;
    NativeProfileStore* profiles_;
    std::vector<PresetItem> presets_;
    std::map<std::string, EditRecipe> factories_;
    std::shared_ptr<SerialIOWorker> documentIO_;
    std::unique_ptr<WorkspacePersistence> persistence_;
    // The import of the photo editor's presets, and whether the looks file
    // may be written.
    VideoLookImport looks_;
    VideoFootageLoad footageLoad_;
    std::unique_ptr<MemoryPressureMonitor> memoryMonitor_;
    ModelTaskHandle memoryReleaseTask_;
    VideoContactFrames contacts_{normalContactSlots, normalContactByteLimit};
    VideoExportRun exportRun_;
    VideoPresetPreviews presetPreviews_;
    VideoFilePanel filePanel_{*this};

    // Folder-watch refreshes: one waits at most, and they start at most once
    // per watchRefreshInterval.
    VideoFolderWatch folderWatch_{*this, watchRefreshInterval, [this] { watcherNoticed(); }};

    std::shared_ptr<ModelClock> clock_;
    VideoThumbnailCache* thumbnailCache_;
    std::function<VideoClip(const std::filesystem::path&, int, std::stop_token)> inspect_;
    std::optional<std::filesystem::path> factoryRecipesURL_;
    PlaybackCalls playbackCalls_;
    std::optional<std::string> legacyLastFolder_;

    // --- Playback and the preview composition (VideoModelPlayback.cpp) ----
public:
    // Rebuilds or updates the Film Roll's item on the player. Requests are
    // merged: the first waits 50 ms, every one made until its build ends
    // becomes one further refresh. The same clips in the same order update
    // the composition in place (the item stays); other clips build anew. An
    // empty roll empties the player at once. Nothing while exporting or
    // without preview work.
    void refreshComposition();
    // Pauses the player; when it was playing, the playhead takes its time.
    void pause();
    // The playhead to the start of the frame showing `seconds` (kept within
    // the roll), that clip active, and the player exactly there.
    void seek(double seconds);
    // The pointer over the timeline (a time) or leaving it (none); only
    // while paused, and a time only when skimming is on.
    void skim(std::optional<double> time);
    void togglePlayback() override;
    // Pauses and moves by `frames` frames of the active clip (1/30 s each
    // without one).
    void step(int frames) override;
    // Attaches the scopes to the player when they can be shown, else
    // detaches them.
    void updateHistogramMonitoring(bool forceRefresh);
    // Seconds of the roll (a clip of unknown length counts none); 0 empty.
    double duration() const;
    // The timeline's scale: 2^(zoom * 16 - 6).
    double pixelsPerSecond() const;
    // The composition on the player and whether a refresh waits for the
    // running one.
    const std::optional<PreparedVideoRoll>& prepared() const { return composition_.prepared(); }
    bool compositionRefreshPending() const { return composition_.pending(); }
    ModelTaskHandle refreshTask() const { return composition_.task(); }

private:
    using BuiltComposition = VideoCompositionRefresh::Built;
    void installPlaybackObservers();
    void runCompositionRefresh(const ModelTaskHandle& task, const Uuid& stamp);
    void compositionBuilt(const ModelTaskHandle& task, const Uuid& stamp, const std::vector<Uuid>& ids,
                          bool rebuilt, Outcome<BuiltComposition> outcome);
    void finishCompositionRefresh(const ModelTaskHandle& task);
    // The player without an item and nothing prepared.
    void emptyPreview();
    void observeStatus();
    void playerTimeChanged(double seconds);
    void playerReachedEnd(const void* item);
    // The player's time in the roll: cut to 0 ... duration (not a number: 0).
    double rollTime(double seconds) const;

    // The composition on the player and the refresh that builds the next.
    VideoCompositionRefresh composition_;
};

} // namespace orvel
