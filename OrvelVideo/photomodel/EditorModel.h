#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/ToolDefinition.h"
#include "OrvelCore/support/Geometry.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/batchexport/BatchExportModel.h"
#include "OrvelVideo/batchexport/ExportPreferencesStore.h"
#include "OrvelVideo/library/LibraryModel.h"
#include "OrvelVideo/photomodel/EditorCrop.h"
#include "OrvelVideo/photomodel/EditorExportState.h"
#include "OrvelVideo/photomodel/EditorHistory.h"
#include "OrvelVideo/photomodel/EditorOpening.h"
#include "OrvelVideo/photomodel/EditorPresetChoice.h"
#include "OrvelVideo/photomodel/EditorPresetThumbnails.h"
#include "OrvelVideo/photomodel/EditorPreviewRender.h"
#include "OrvelVideo/photomodel/EditorRequests.h"
#include "OrvelVideo/photomodel/EditorSeries.h"
#include "OrvelVideo/photomodel/EditorServices.h"
#include "OrvelVideo/photomodel/EditorSnapshots.h"
#include "OrvelVideo/photomodel/FilmList.h"
#include "OrvelVideo/photomodel/ImageEditStore.h"
#include "OrvelVideo/photomodel/PresetRenderWorker.h"
#include "OrvelVideo/photomodel/PresetStore.h"
#include "OrvelVideo/photomodel/Snapshots.h"
#include "OrvelVideo/photomodel/ToolPresetStore.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "OrvelVideo/render/sources/SourceProbe.h"
#include "OrvelVideo/render/sources/SourceSessionCache.h"
#include "OrvelVideo/sharedmodel/Publish.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvel {

namespace PreviewGeometry {

// The long side a preview must have to fill the viewport: the source's own
// long side at actual size, at most 1600 without a usable viewport, else the
// largest long side (2 to 16384) whose cropped and turned output fits the
// viewport's pixels.
std::int64_t sourceLongDimension(DesktopCropMapping::Size sourceSize, const EditRecipe& recipe,
                                 std::optional<QSizeF> viewportSize, double displayScale, bool actualSize);

} // namespace PreviewGeometry

namespace PresetPreviewGeometry {
// The long side of a preset thumbnail, 256 to 640 pixels.
std::int64_t dimension(double aspect, double displayScale);
} // namespace PresetPreviewGeometry

// The model of the photo workspace: the editing series (film strip), the
// photograph being edited with its recipe, its preview renders and the preset
// thumbnails, and the stores behind them. Lives on the GUI thread; photographs
// are opened on the open queue, previews rendered on the render queue and
// preset thumbnails on the thumbnail queue, each queue one thread, each
// engine used from one queue. Background results come back as queued calls,
// which Qt drops once the model is gone; stale ones are dropped by the open
// request (opening_), the render generation (render_) and the thumbnails' pass.
class EditorModel : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    using QueueFactory = std::function<std::unique_ptr<EditorQueue>(const std::string& label, WorkPriority)>;
    using RendererFactory = std::function<std::unique_ptr<PhotoRenderer>()>;

    static constexpr std::int64_t quickDimension = 1024;
    static constexpr std::chrono::milliseconds refinementDelay{240};
    static constexpr int presetWakeMilliseconds = 350;
    static constexpr std::int64_t previewLimit = 16384;
    static constexpr const char* neighborClient = "viewport-neighbor";

    // What the model uses of the outside world; every member left empty gets
    // the real thing.
    struct Services {
        // The preview engine (made at start-up; throws when it cannot be).
        RendererFactory makeRenderer;
        // The preset thumbnails' engine, made on the thumbnail queue when the
        // first pass needs it (throws likewise).
        RendererFactory makeThumbnailRenderer;
        QueueFactory makeQueue;
        // Decodes a photograph for the source cache.
        SourceSessionCache::Opener openSource;
        // The quick picture shown until the first render arrives.
        std::function<std::optional<FloatImage>(const std::filesystem::path&, std::int64_t)> quickPreview;
        // Reads what opening would tell, from the headers only.
        std::function<SourceProbe(const std::filesystem::path&)> probeSource;
        std::shared_ptr<PhotoPreviewStore> photoPreviews;
        std::shared_ptr<EditorDialogs> dialogs;
        // Folders of the stores (none: the data directory's), the tool preset
        // catalogue and the film list's catalogues (none: the resources).
        std::optional<std::filesystem::path> imageEditDirectory;
        // The per-photograph edit store, when the host shares it with the
        // preview store (none: one of the model's own in imageEditDirectory).
        std::shared_ptr<ImageEditStore> imageEditStore;
        std::optional<std::filesystem::path> presetDirectory;
        std::optional<std::filesystem::path> libraryPreferencesDirectory;
        std::optional<std::filesystem::path> toolPresetCatalog;
        std::optional<std::filesystem::path> resourceFolder;
        LibraryModel::Services library;
        NativeProfileStore* nativeProfiles = nullptr;
        // The time edits are stamped with, for joining slider steps.
        std::function<Clock::time_point()> clock;
        // The batch exporter's exporter (none: the render engine's).
        BatchExporterFactory batchExporter;
    };

    EditorModel(bool initializeRenderer, std::shared_ptr<ExportPreferencesStore> exportPreferencesStore);
    EditorModel(bool initializeRenderer, std::shared_ptr<ExportPreferencesStore> exportPreferencesStore,
                Services services, QObject* parent = nullptr);
    ~EditorModel() override;

    static const std::vector<ToolDefinition>& definitions();
    // The image id: the standardized path of the file.
    static std::string imageID(const std::filesystem::path& url);
    // The open panel's name filters: the photographs the editor opens.
    static std::vector<std::string> openFilters();

    // ---- Published state.
    const std::string& workspaceTab() const { return workspaceTab_; }
    void setWorkspaceTab(const std::string& tab);
    const std::vector<std::filesystem::path>& filmStripURLs() const { return series_.urls(); }
    const std::optional<std::string>& activeImageID() const { return activeImageID_; }
    const std::optional<std::string>& pendingImageID() const { return opening_.pending(); }
    bool isOpeningImage() const { return opening_.isOpening(); }
    const std::set<std::string>& editedImageIDs() const { return editedImageIDs_; }
    const std::string& exportRecipeDescription() const { return export_.recipeDescription(); }
    bool sourceLocked() const { return sourceLocked_; }
    void setSourceLocked(bool on);
    bool showExportPanel() const { return export_.showPanel(); }
    bool showSavePreset() const { return presetChoice_.showSave(); }
    const ExportSettings& exportSettings() const { return export_.settings(); }
    const std::optional<std::filesystem::path>& exportDestination() const { return export_.destination(); }
    const EditRecipe& recipe() const { return recipe_; }
    const QImage& preview() const { return render_.preview(); }
    const QImage& original() const { return render_.original(); }
    const std::set<std::string>& rawSupportedParameters() const { return rawSupportedParameters_; }
    bool isCropEditing() const { return crop_.isEditing(); }
    const QImage& cropPreview() const { return crop_.preview(); }
    const std::unordered_map<std::string, QImage>& thumbnails() const { return presetThumbnails_.images(); }
    const std::vector<PresetItem>& presets() const { return films_.presets; }
    const std::vector<ProfileItem>& profiles() const { return films_.profiles; }
    const std::vector<ProfileItem>& printProfiles() const { return films_.printProfiles; }
    const std::vector<SnapshotItem>& snapshots() const { return snapshots_.items(); }
    const std::string& imageName() const { return imageName_; }
    const std::string& imageInfo() const { return imageInfo_; }
    const std::string& status() const { return status_; }
    bool isRendering() const { return render_.isRendering(); }
    const std::optional<std::string>& error() const { return error_; }
    void setError(std::optional<std::string> message);
    bool compareOriginal() const { return compareOriginal_; }
    void setCompareOriginal(bool on);
    bool actualSize() const { return actualSize_; }
    void setActualSize(bool on);
    bool showHistogram() const { return showHistogram_; }
    void setShowHistogram(bool on);
    bool showLeft() const { return showLeft_; }
    void setShowLeft(bool on);
    bool showRight() const { return showRight_; }
    void setShowRight(bool on);
    const std::vector<std::vector<double>>& histogram() const { return render_.histogram(); }
    const std::optional<std::string>& selectedPresetID() const { return presetChoice_.selectedID(); }
    const std::set<std::string>& favoriteIDs() const { return presetChoice_.favoriteIDs(); }
    bool canUndo() const { return !opening_.isOpening() && history_.canUndo(); }
    bool canRedo() const { return !opening_.isOpening() && history_.canRedo(); }

    // ---- Derived state.
    std::optional<std::size_t> activeFilmStripIndex() const;
    std::optional<std::filesystem::path> currentImageURL() const { return sourceURL_; }
    bool hasCopiedEdits() const { return series_.copied().has_value(); }
    bool filmHasExposureSamples() const;
    std::vector<std::string> sourceProfileNames() const;
    std::string sourceColorSpaceName() const;
    bool isRaw() const { return source_ && source_->isRaw; }
    double presetThumbnailAspectRatio() const;
    EditRecipe previewRecipe() const;
    std::int64_t previewSourceDimension() const;
    bool hasEngine() const { return render_.engine() != nullptr; }
    // The renderer has been made ready on the render queue (its engine
    // built): false while a new engine builds its kernel programs, and for
    // a model without an engine.
    bool isEngineReady() const { return render_.isEngineReady(); }

    // ---- The stores and neighbours the window shows.
    LibraryModel& library() { return *library_; }
    BatchExportModel& batch() { return *batch_; }
    PhotoPreviewStore& photoPreviews() { return *photoPreviews_; }
    ViewportPreviewCache& viewportFrames() { return render_.frames(); }
    ImageEditStore& imageEditStore() { return *imageEditStore_; }
    PresetStore& presetStore() { return presetStore_; }
    ToolPresetStore& toolPresets() { return toolPresets_; }
    const std::unordered_map<std::string, FilmStripDocument>& imageDocuments() const
    {
        return series_.documents();
    }
    const std::map<std::string, std::vector<FilmLUT>, std::less<>>& profileLUTs() const
    {
        return films_.profileLUTs;
    }

    // ---- Opening photographs.
    void openImage();
    void editImages(const std::vector<std::filesystem::path>& urls);
    void openURL(const std::filesystem::path& url);
    // The recipe the photograph had before any edit, known without decoding.
    EditRecipe initialRecipe(const std::filesystem::path& url);

    // ---- The film strip.
    void selectFilmStripImage(const std::filesystem::path& url);
    void nextFilmStripImage(int offset);
    void removeFilmStripImage(const std::filesystem::path& url);

    // ---- Preview rendering.
    void scheduleRender();
    void setPreviewViewport(QSizeF size, double displayScale);

    // ---- Preset thumbnails.
    void setPresetDisplayScale(double scale);
    void requestPresetThumbnail(const std::string& id);
    void releasePresetThumbnail(const std::string& id);
    // True while the delayed start of the next thumbnail pass is pending;
    // firePresetWake() is what its timer calls.
    bool presetWakePending() const { return presetThumbnails_.wakePending(); }
    void firePresetWake();

    // ---- Editing.
    static constexpr std::size_t undoLimit = 100;
    static constexpr std::chrono::milliseconds coalescingWindow{800};
    // The one edit primitive: runs `body` on a copy of the recipe and, when
    // that changed it, records the old recipe as an undo step (a coalesced
    // change within 0.8 s of the last recorded step joins it), clears the
    // redo history and the selected preset, and renders.
    void change(bool coalesced, const std::function<void(EditRecipe&)>& body);

    // ---- What editing, crop, project and profile operations complete.
    // Parks the active photograph's document and saves its recipe.
    void persistCurrentImageEdits();
    // Crop mode: the whole turned frame renders under the crop rectangle.
    void startCropEditing();
    void finishCropEditing();
    void endCropGesture();
    // Installs an imported profile package for the film list, the previews
    // and the renders; returns the id it is installed under.
    std::string installImportedProfile(const FilmProfilePackage& package);
    void installUserPreset(const UserPreset& preset);
    EditRecipe preparedRecipe(const PresetItem& preset, bool preservingSource) const;
    void renderSnapshotThumbnail(const std::string& id, const EditRecipe& savedRecipe);

    // ---- Tool editing: the inspector's get/set pairs. Setters are for user
    // edits only; each applies its rule and goes through change().
    bool enabled(ToolID tool) const { return recipe_.enabled(tool); }
    void setEnabled(ToolID tool, bool on);
    double value(ToolID tool, std::string_view key) const { return recipe_.value(tool, key); }
    void setValue(ToolID tool, const std::string& key, double value);
    std::string option(ToolID tool, std::string_view key) const { return recipe_.option(tool, key); }
    void setOption(ToolID tool, const std::string& key, const std::string& value);
    bool flag(ToolID tool, std::string_view key) const { return recipe_.flag(tool, key); }
    void setFlag(ToolID tool, const std::string& key, bool on);
    void resetTool(ToolID tool);
    // Chooses the film profile; "original" switches the film tool off.
    void selectProfile(const std::string& id);
    // Applies a named tool preset, keeping the tool's switch and mask mode.
    void setToolProfile(ToolID tool, const std::string& name);

    // ---- Undo and redo.
    void undo();
    void redo();

    // ---- Crop editing. Frames are unit rectangles of the canvas that holds
    // the whole photograph turned by the crop rotation.
    void beginCropEditing();
    static std::vector<std::string> cropRatios();
    SizeD cropCanvasPixelSize() const;
    RectD cropFrame() const;
    // The locked width-to-height pixel ratio; none when free.
    std::optional<double> cropAspectRatio() const;
    int cropPixelWidth() const;
    void setCropPixelWidth(int pixels);
    int cropPixelHeight() const;
    void setCropPixelHeight(int pixels);
    std::string cropSourceFrame() const;
    void setCropSourceFrame(const std::string& mode);
    void rotateCrop90();
    void beginCropGesture();
    void updateCropFrame(RectD frame);
    void updateCropRotation(double degrees);

    // ---- Per-photograph edits, image series and recipe projects.
    void copyCurrentEdits();
    void pasteImageEdits(const std::vector<std::filesystem::path>& urls);
    void applyCurrentEditsToFilmStrip();
    void clearImageEdits(const std::vector<std::filesystem::path>& urls);
    void saveImageSeries(const std::vector<std::filesystem::path>& urls);
    void loadImageSeries(const std::filesystem::path& url);
    void saveProject();
    void openProject();
    void loadProject(const std::filesystem::path& url);

    // ---- Export launch.
    void exportImage();
    void exportImages(const std::vector<std::filesystem::path>& urls);
    // Starts the batch; throws the user's message to the export panel.
    void startExport(const ExportSettings& settings, const std::filesystem::path& destination);
    void setShowExportPanel(bool on);
    const std::vector<std::filesystem::path>& exportInputs() const { return export_.inputs(); }

    // ---- Film tiles, user presets, imported profiles and snapshots.
    void applyPreset(const PresetItem& preset);
    void toggleFavorite(const std::string& id);
    // Shows the preset save sheet.
    void requestSavePreset();
    void setShowSavePreset(bool on);
    // Saves the current settings as a new user preset under the trimmed name
    // and selects it; throws the store's error, changing nothing then.
    void saveUserPreset(const std::string& name);
    void importUserPreset();
    void loadUserPreset(const std::filesystem::path& url);
    // Writes the selected user preset, else the current settings, to a file.
    void exportSelectedPreset();
    void importLUT();
    void importExposureProfile();
    void addSnapshot();
    void restoreSnapshot(const std::string& id);
    void deleteSnapshot(const std::string& id);

    // Turns an 8-bit render into a picture without copying its pixels.
    static QImage pictureOf(std::shared_ptr<const Rgba8Image> image);
    static QImage pictureOf(const FloatImage& image);

signals:
    void workspaceTabChanged();
    void filmStripURLsChanged();
    void activeImageIDChanged();
    void pendingImageIDChanged();
    void isOpeningImageChanged();
    void editedImageIDsChanged();
    void sourceLockedChanged();
    void exportSettingsChanged();
    void exportDestinationChanged();
    void recipeChanged();
    void previewChanged();
    void originalChanged();
    void rawSupportedParametersChanged();
    void isCropEditingChanged();
    void cropPreviewChanged();
    void thumbnailsChanged();
    void presetsChanged();
    void snapshotsChanged();
    void imageNameChanged();
    void imageInfoChanged();
    void statusChanged();
    void isRenderingChanged();
    void isEngineReadyChanged();
    void errorChanged();
    void compareOriginalChanged();
    void actualSizeChanged();
    void showHistogramChanged();
    void showLeftChanged();
    void showRightChanged();
    void histogramChanged();
    void selectedPresetIDChanged();
    void historyChanged();
    void copiedEditsChanged();
    void showExportPanelChanged();
    void exportInputsChanged();
    void exportRecipeDescriptionChanged();
    void favoriteIDsChanged();
    void showSavePresetChanged();

private:
    template <class T> void publish(T& field, T value, void (EditorModel::*signal)())
    {
        orvel::publish<Emission::onChange>(*this, field, std::move(value), signal);
    }

    EditRecipe freshRecipe(const RenderSource& source) const;
    static EditRecipe freshRecipe(bool isRaw, const std::map<std::string, double>& rawDefaults);
    void installSource(const RenderSource& source, const std::filesystem::path& url, const QImage& thumbnail);
    void openFailed(const EditorOpening::Request& request, const std::string& message);
    void openLoaded(const EditorOpening::Request& request, EditorOpening::Loaded loaded);
    void endOpening();
    // After an open failed: the editor keeps one state, the installed
    // photograph in a series that holds it, or no photograph at all.
    void settleFailedOpen();
    void restorePicturesBeforeOpen();
    void showPlaceholder(const EditorOpening::Request& request, const QImage& picture);
    void prefetchNeighbors(const std::filesystem::path& url);
    void clearInstalledSource();
    void renderFinished(const EditorPreviewRender::Request& request, bool refined, RenderResult result);
    void prepareEngine();
    void enginePrepared(const std::shared_ptr<PhotoRenderer>& engine, const std::optional<std::string>& failure);
    void renderFailed(const EditorPreviewRender::Request& request, const std::string& message);
    void deferPresetThumbnails();
    void generateThumbnails();
    void installBuiltins();
    void editedMark();

    // Editing, crop, series, projects and export (their own source files).
    DesktopCropMapping::Size photoPixelSize() const;
    DesktopCropMapping::Size rotatedCanvas(double degrees) const;
    void setCropRatio(const std::string& title);
    void setCropExtent(const std::string& key, int pixels);
    std::optional<DesktopCropMapping::Rect> cropPixelRect() const;
    EditRecipe fittingCropRotation(double degrees, const EditRecipe& recipe, const EditRecipe& reference) const;
    void stepHistory(bool back);
    void saveImageEdits(const std::filesystem::path& url, const EditRecipe& recipe);
    EditRecipe savedRecipe(const std::filesystem::path& url);
    void setImageEdits(const EditRecipe& recipe, const std::vector<std::filesystem::path>& urls);
    void giveImageEdits(const EditRecipe& recipe, const std::filesystem::path& url,
                        std::optional<EditRecipe> base);
    void applyProject(const EditRecipe& recipe, const std::vector<FilmProfilePackage>& packages,
                      const std::optional<std::pair<RenderSource, std::filesystem::path>>& opened);
    FilmTables tables(const std::string& id) const;
    void publishStatus(std::string text);
    void installAndSelectProfile(const FilmProfilePackage& package);

    Services services_;
    // The work, by concern; the model joins them and publishes their
    // changes as its own.
    EditorExportState export_;
    EditorCrop crop_;
    EditorPresetThumbnails presetThumbnails_;
    EditorPreviewRender render_;
    EditorSeries series_;
    EditorPresetChoice presetChoice_;
    EditorOpening opening_;
    EditorSnapshots snapshots_;

    std::string workspaceTab_;
    std::optional<std::string> activeImageID_;
    std::set<std::string> editedImageIDs_;
    std::shared_ptr<ImageEditStore> imageEditStore_;
    std::shared_ptr<PhotoPreviewStore> photoPreviews_;
    EditRecipe sourceInitialRecipe_ = EditRecipe::initial();
    std::shared_ptr<SourceSessionCache> sourceSessions_;
    std::unordered_map<std::string, EditRecipe> initialRecipes_;
    std::set<std::filesystem::path> neighborDemand_;
    std::unique_ptr<LibraryModel> library_;
    std::unique_ptr<BatchExportModel> batch_;
    PresetStore presetStore_;
    bool sourceLocked_ = false;
    EditRecipe recipe_ = EditRecipe::initial();
    std::set<std::string> rawSupportedParameters_;
    NativeProfileStore* nativeProfiles_;
    ToolPresetStore toolPresets_;
    FilmList films_;
    std::string imageName_ = "No photograph open";
    std::string imageInfo_ = "JPEG \u00b7 TIFF \u00b7 PNG \u00b7 HEIC \u00b7 RAW";
    std::string status_ = "Open a photograph to begin";
    std::optional<std::string> error_;
    bool compareOriginal_ = false;
    bool actualSize_ = false;
    bool showHistogram_ = true;
    bool showLeft_ = true;
    bool showRight_ = true;
    EditorHistory history_{undoLimit, coalescingWindow};
    std::optional<std::filesystem::path> sourceURL_;
    std::optional<RenderSource> source_;

    // Declared last: destroyed first, after the destructor has cancelled
    // every token, so no job outlives the engines it uses.
    std::unique_ptr<EditorQueue> sourceOpenQueue_;
    std::unique_ptr<EditorQueue> renderQueue_;
    std::unique_ptr<EditorQueue> thumbnailQueue_;
};

} // namespace orvel
