/*
 * Takes photographs from the film strip through opening, editing and rendering, and keeps their
 * edits when they are left. A selection parks the current edits and starts a background open;
 * openLoaded then installs the source, puts back its recipe and history, and schedules a render.
 * Edits pass through change, which records a step, publishes the new recipe and schedules a render
 * as well. Work runs on queues with copies of what it needs and reports back on the GUI thread,
 * where tokens, generation numbers and source identity decide whether a result still counts. Edits
 * must be parked before the strip or the installed photograph changes.
 */
#include "OrvelVideo/photomodel/EditorModel.h"

#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/support/DisplayText.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileNameOrder.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/photomodel/EditorPictures.h"
#include "OrvelVideo/photomodel/ProfilePackages.h"
#include "OrvelVideo/photomodel/ProfileTables.h"
#include "OrvelVideo/render/color/SourceColorProfiles.h"
#include "OrvelVideo/render/pipeline/EnginePreparation.h"
#include "OrvelVideo/render/sources/QuickImagePreview.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvel {

namespace fs = std::filesystem;

// ---- Services.

EnginePhotoRenderer::EnginePhotoRenderer() = default;
// The borrowed engine stays the caller's and must outlive this renderer. Since engine_ is set from
// the start, engine() neither waits for the preparation nor builds an engine, and owned_ stays
// empty.
EnginePhotoRenderer::EnginePhotoRenderer(RenderEngine& borrowed) : engine_(&borrowed) {}
EnginePhotoRenderer::~EnginePhotoRenderer() = default;

// Builds the engine ahead of the first render by asking for it, so a failure to build comes out
// here as an exception.
void EnginePhotoRenderer::prepare()
{
    engine();
}

// Takes no lock, because engine() holds mutex_ while it waits. The flag is set before the wake-up,
// so a waiter that wakes finds it set; the other way round it could look too early and go back to
// waiting.
void EnginePhotoRenderer::abandon()
{
    abandoned_ = true;
    EnginePreparation::shared().wakeWaiters();
}

// Builds the engine on first use, under the lock, so callers on different threads end up with the
// same one. If building throws, engine_ stays null and the next call tries again. The returned
// reference holds as long as this renderer lives.
RenderEngine& EnginePhotoRenderer::engine()
{
    std::lock_guard lock(mutex_);
    if (!engine_) {
        // The programs the preparation is building are the ones this engine
        // needs: wait for them rather than compete for the compiler.
        if (!EnginePreparation::shared().waitIfStarted(&abandoned_) || abandoned_)
            throw CancellationError();
        owned_ = std::make_unique<RenderEngine>();
        engine_ = owned_.get();
    }
    return *engine_;
}

RenderResult EnginePhotoRenderer::render(const RenderSource& source, const EditRecipe& recipe,
                                         const FilmTables& luts, const FilmTables& printLUTs,
                                         std::int64_t maxDimension, RawPreviewQuality quality,
                                         const ThumbnailCancellation* cancellation)
{
    return engine().render(source, recipe, luts, printLUTs, maxDimension, quality, cancellation);
}

Rgba8Image EnginePhotoRenderer::renderImage(const RenderSource& source, const EditRecipe& recipe,
                                            const FilmTables& luts, const FilmTables& printLUTs,
                                            std::int64_t maxDimension, RawPreviewQuality quality,
                                            const ThumbnailCancellation* cancellation)
{
    return engine().renderImage(source, recipe, luts, printLUTs, maxDimension, quality, cancellation);
}

// Counts the memory of both pictures by their row length, in 64 bits so that large pictures do not
// overflow. With 4 bytes a pixel, a 1600 by 1000 preview and an original of the same size cost
// 6,400,000 bytes each, 12,800,000 together.
std::int64_t ViewportPreviewCache::cost(const Frame& frame)
{
    return std::int64_t(frame.image.bytesPerLine()) * frame.image.height() +
           std::int64_t(frame.original.bytesPerLine()) * frame.original.height();
}

// Without a recipe, whatever frame is held under the id will do; with one, the frame must have
// been rendered from an equal recipe. A frame made from another recipe stays in the cache and
// keeps its place.
std::optional<ViewportPreviewCache::Frame>
ViewportPreviewCache::frame(const std::string& id, const std::optional<EditRecipe>& recipe)
{
    const auto it =
        std::find_if(frames_.begin(), frames_.end(), [&](const auto& entry) { return entry.first == id; });
    if (it == frames_.end() || (recipe && it->second.recipe != *recipe))
        return std::nullopt;
    // A hit moves to the front, which makes the back of the list the frame unused for longest, the
    // one store() drops first. The splice relinks the entry without copying its pictures.
    frames_.splice(frames_.begin(), frames_, it);
    return frames_.front().second;
}

void ViewportPreviewCache::invalidate(const std::set<std::string>& ids)
{
    for (auto it = frames_.begin(); it != frames_.end();) {
        if (ids.contains(it->first)) {
            // The cost is taken off before the entry is erased, as the pictures it is worked out
            // from go with the entry. bytes_ has to equal the sum over the frames held.
            bytes_ -= cost(it->second);
            it = frames_.erase(it);
        } else {
            ++it;
        }
    }
}

void ViewportPreviewCache::removeAll()
{
    frames_.clear();
    bytes_ = 0;
}

// Puts the frame in front and drops frames from the back until both limits hold. A frame that is
// larger than byteLimit by itself is dropped too, which leaves the cache empty.
void ViewportPreviewCache::store(Frame frame, const std::string& id)
{
    // An older frame under this id goes first, so the list holds one entry for an id and bytes_
    // does not count it twice.
    invalidate({id});
    bytes_ += cost(frame);
    frames_.emplace_front(id, std::move(frame));
    while (frames_.size() > frameLimit || (bytes_ > byteLimit && !frames_.empty())) {
        bytes_ -= cost(frames_.back().second);
        frames_.pop_back();
    }
}

// ---- Geometry.

namespace PreviewGeometry {

// Gives the long side, in source pixels, at which the photograph has to be rendered to fill the
// viewport. Actual size ignores the viewport and is bounded by the source and by previewLimit.
std::int64_t sourceLongDimension(DesktopCropMapping::Size sourceSize, const EditRecipe& recipe,
                                 std::optional<QSizeF> viewportSize, double displayScale, bool actualSize)
{
    const std::int64_t full = std::max<std::int64_t>({sourceSize.width, sourceSize.height, 2});
    if (actualSize)
        return std::min(full, EditorModel::previewLimit);
    const bool usable = viewportSize && std::isfinite(viewportSize->width()) &&
                        std::isfinite(viewportSize->height()) && viewportSize->width() > 0 &&
                        viewportSize->height() > 0 && std::isfinite(displayScale) && displayScale > 0;
    // Before the window has told a usable size, a 6000 by 4000 source gives 1600 and a 1200 by 800
    // one gives 1200.
    if (!usable)
        return std::min<std::int64_t>(full, 1600);
    // Turns points into device pixels: 800.4 points at a scale of 1.5 make 1200.6, rounded to
    // 1201. The upper bound is tested on the double, because converting a value too large for int
    // is undefined; the lower bound of 2 keeps a sliver of a viewport from giving an empty size.
    const auto pixels = [&](double points) {
        const double value = std::round(displayScale * points);
        return value >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                : std::max(int(value), 2);
    };
    return fittingLongDimension(sourceSize, recipe,
                                {pixels(viewportSize->width()), pixels(viewportSize->height())});
}

} // namespace PreviewGeometry

namespace PresetPreviewGeometry {

// Sizes the render so that a tile is still filled when a tall picture is cropped to it, with a
// quarter to spare. An aspect of 0.8 at scale 2 gives 1.25 * 128 * 2 * 1.25 = 400. An aspect of
// 1.5 at scale 1 gives 160, raised to 256. An unusable aspect counts as 1 and an unusable scale as
// 2.
std::int64_t dimension(double aspect, double displayScale)
{
    const double factor = std::isfinite(aspect) && aspect > 0 ? std::max(1.0 / aspect, 1.0) : 1.0;
    const double scale = std::isfinite(displayScale) && displayScale > 0 ? displayScale : 2.0;
    const double side = std::ceil(factor * 128.0 * scale * 1.25);
    return std::int64_t(std::clamp(side, 256.0, 640.0));
}

} // namespace PresetPreviewGeometry

namespace {

const char* const filesTab = "Files";
// Used for two things: the preset selected when a photograph is installed, and a film profile ID
// in filmHasExposureSamples.
const char* const originalPresetID = "original";

std::string fileName(const fs::path& url)
{
    return url.filename().string();
}

// Gives the extension without its dot, so "a.JPG" yields "jpg"; a name without an extension yields
// an empty string.
std::string lowerExtension(const fs::path& url)
{
    std::string ext = url.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    // The parameter is an unsigned char because tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string messageOf(const std::exception& error)
{
    return error.what();
}

} // namespace

// ---- Construction.

EditorModel::EditorModel(bool initializeRenderer,
                         std::shared_ptr<ExportPreferencesStore> exportPreferencesStore)
    : EditorModel(initializeRenderer, std::move(exportPreferencesStore), Services{})
{
}

// Fills the services left empty with the defaults, then builds the stores and queues from them.
// The helpers' callbacks capture this, so the helpers must not outlive the model. Errors met here
// are written straight to the fields, as nobody can be connected to the signals yet.
EditorModel::EditorModel(bool initializeRenderer,
                         std::shared_ptr<ExportPreferencesStore> exportPreferencesStore, Services services,
                         QObject* parent)
    : QObject(parent), services_(std::move(services)),
      export_(std::move(exportPreferencesStore),
              {[this] { emit showExportPanelChanged(); }, [this] { emit exportSettingsChanged(); },
               [this] { emit exportDestinationChanged(); }, [this] { emit exportInputsChanged(); },
               [this] { emit exportRecipeDescriptionChanged(); }}),
      crop_({[this] { emit isCropEditingChanged(); }, [this] { emit cropPreviewChanged(); }}),
      presetThumbnails_(
          presetWakeMilliseconds, [this] { emit thumbnailsChanged(); }, [this] { firePresetWake(); }),
      render_({[this] { emit previewChanged(); }, [this] { emit originalChanged(); },
               [this] { emit histogramChanged(); }, [this] { emit isRenderingChanged(); },
               [this] { emit isEngineReadyChanged(); }}),
      series_({[this] { emit filmStripURLsChanged(); }, [this] { emit copiedEditsChanged(); }}),
      presetChoice_({[this] { emit selectedPresetIDChanged(); }, [this] { emit favoriteIDsChanged(); },
                     [this] { emit showSavePresetChanged(); }}),
      opening_({[this] { emit pendingImageIDChanged(); }, [this] { emit isOpeningImageChanged(); }}),
      snapshots_([this] { emit snapshotsChanged(); }), presetStore_(services_.presetDirectory),
      nativeProfiles_(services_.nativeProfiles ? services_.nativeProfiles : &NativeProfileStore::shared()),
      toolPresets_(services_.toolPresetCatalog)
{
    workspaceTab_ = filesTab;
    if (!services_.makeQueue)
        services_.makeQueue = [](const std::string& label, WorkPriority priority) {
            return std::make_unique<ThreadEditorQueue>(label, priority);
        };
    if (!services_.makeRenderer)
        services_.makeRenderer = [] { return std::make_unique<EnginePhotoRenderer>(); };
    // The worker lives as long as a copy of this factory does. The renderers it makes borrow the
    // worker's engine rather than build one for themselves.
    if (!services_.makeThumbnailRenderer) {
        auto worker = std::make_shared<PresetRenderWorker>();
        services_.makeThumbnailRenderer = [worker] {
            return std::make_unique<EnginePhotoRenderer>(worker->renderer());
        };
    }
    if (!services_.openSource)
        services_.openSource = [](const fs::path& url) { return RenderSource::open(url); };
    if (!services_.quickPreview)
        services_.quickPreview = QuickImagePreview::load;
    if (!services_.probeSource)
        services_.probeSource = SourceProbe::read;
    if (!services_.clock)
        services_.clock = [] { return Clock::now(); };

    imageEditStore_ = services_.imageEditStore ? services_.imageEditStore
                                               : std::make_shared<ImageEditStore>(services_.imageEditDirectory);
    photoPreviews_ =
        services_.photoPreviews ? services_.photoPreviews : std::make_shared<EmptyPhotoPreviewStore>();
    // Everything from here on takes its services from the struct, so the defaults above have to be
    // filled in before this point.
    sourceSessions_ = std::make_shared<SourceSessionCache>(3, services_.openSource);
    library_ = std::make_unique<LibraryModel>(services_.libraryPreferencesDirectory, services_.library);
    batch_ = services_.batchExporter ? std::make_unique<BatchExportModel>(services_.batchExporter)
                                     : std::make_unique<BatchExportModel>();
    // Opening, rendering and preset tiles have queues of their own, so a batch of tiles does not
    // stand in line ahead of the preview.
    sourceOpenQueue_ = services_.makeQueue("com.orvellab.open-source", WorkPriority::userInitiated);
    renderQueue_ = services_.makeQueue("com.orvellab.render", WorkPriority::userInitiated);
    thumbnailQueue_ = services_.makeQueue("com.orvellab.thumbnails", WorkPriority::utility);

    // Without a renderer, whether not asked for or failed, the model still opens and edits
    // photographs; scheduleRender just returns before it posts anything.
    if (initializeRenderer) {
        try {
            render_.setEngine(services_.makeRenderer());
        } catch (const std::exception& error) {
            render_.setEngine(nullptr);
            error_ = messageOf(error);
            status_ = "GPU initialization failed";
        }
    }
    if (render_.engine())
        prepareEngine();

    editedImageIDs_ = imageEditStore_->editedPaths();
    installBuiltins();

    QPointer<EditorModel> self(this);
    // A changed file makes its previews, cached frames and initial recipe out of date, so the next
    // use reads the file again. self is tested before each step, so the rest is skipped if the
    // model ends in between.
    library_->onSourcesChanged = [self](const std::set<std::string>& ids) {
        if (self)
            self->photoPreviews_->invalidateSources(ids);
        if (self)
            self->render_.frames().invalidate(ids);
        if (self)
            for (const auto& id : ids)
                self->initialRecipes_.erase(id);
    };

    for (const UserPreset& preset : presetStore_.items())
        installUserPreset(preset);
    if (!presetStore_.loadErrors().empty())
        status_ = "Some saved presets could not be loaded";
}

void EditorModel::prepareEngine()
{
    // The renderer gets ready on the render queue, ahead of every render;
    // the window meanwhile shows and answers.
    std::shared_ptr<PhotoRenderer> engine = render_.engine();
    // The bare pointer holds because the destructor ends the render queue before the model is
    // gone, and Qt drops a queued call whose context object has been destroyed.
    EditorModel* model = this;
    renderQueue_->post([engine, model] {
        std::optional<std::string> failure;
        try {
            engine->prepare();
        } catch (const std::exception& error) {
            failure = messageOf(error);
        }
        // The engine travels with the message, so enginePrepared can tell whether it is still the
        // one in use.
        QMetaObject::invokeMethod(
            model, [model, engine, failure] { model->enginePrepared(engine, failure); }, Qt::QueuedConnection);
    });
}

void EditorModel::enginePrepared(const std::shared_ptr<PhotoRenderer>& engine,
                                 const std::optional<std::string>& failure)
{
    // Word of an engine that has since been replaced or given up says nothing about the current
    // one.
    if (engine != render_.engine())
        return;
    if (failure) {
        // As a renderer that could not be made at all: the window stays
        // usable for browsing and editing, and nothing renders.
        render_.setEngine(nullptr);
        setError(*failure);
        render_.setRendering(false);
        photoPreviews_->setForegroundRendering(false);
        publish(status_, std::string("GPU initialization failed"), &EditorModel::statusChanged);
        return;
    }
    render_.setEngineReady(true);
}

EditorModel::~EditorModel()
{
    // A renderer still getting ready must not hold up the render queue's end.
    if (render_.engine())
        render_.engine()->abandon();
    // Callbacks are cut and tokens cancelled before the queues are joined, so running jobs that
    // watch a token can stop early and the joins take less time.
    library_->onSourcesChanged = nullptr;
    opening_.cancel();
    render_.requests().cancelAll();
    presetThumbnails_.cancel();
    presetThumbnails_.stopWake();
    // Join the queues before the engines and stores they use go.
    sourceOpenQueue_.reset();
    renderQueue_.reset();
    thumbnailQueue_.reset();
}

const std::vector<ToolDefinition>& EditorModel::definitions()
{
    return ToolDefinitions::all();
}

// Gives the key under which frames, parked documents, initial recipes and edited marks are kept.
// Compare photographs by this key, not by the path as given, since two spellings of one path are
// unequal as paths.
std::string EditorModel::imageID(const fs::path& url)
{
    return DirectoryPath::standardized(url);
}

std::vector<std::string> EditorModel::openFilters()
{
    std::string patterns;
    std::vector<std::string> extensions = {"jpg", "jpeg", "png", "tif", "tiff", "heic", "heif"};
    for (const auto& raw : LibraryModel::rawExtensions())
        extensions.push_back(raw);
    // Both cases are listed, as in "*.jpg *.JPG", for dialogs that match names by case. They go
    // into a single filter, so the user sees the supported formats together.
    for (const auto& ext : extensions) {
        for (const std::string& form : {ext, [&] {
                                            std::string upper = ext;
                                            std::transform(upper.begin(), upper.end(), upper.begin(),
                                                           ::toupper);
                                            return upper;
                                        }()}) {
            if (!patterns.empty())
                patterns += ' ';
            patterns += "*." + form;
        }
    }
    return {"Images (" + patterns + ")"};
}

void EditorModel::installBuiltins()
{
    films_.installBuiltins(*nativeProfiles_,
                           services_.resourceFolder ? *services_.resourceFolder : resourceDirectory());
    if (films_.status)
        status_ = *films_.status;
}

// ---- Publishing.

void EditorModel::setWorkspaceTab(const std::string& tab)
{
    publish(workspaceTab_, tab, &EditorModel::workspaceTabChanged);
    // Going back to the files is a point where edits are kept: crop editing is left, then the
    // recipe is parked and saved.
    if (tab == filesTab) {
        finishCropEditing();
        persistCurrentImageEdits();
    }
}

void EditorModel::setSourceLocked(bool on)
{
    publish(sourceLocked_, on, &EditorModel::sourceLockedChanged);
}
// No message clears the error. A message is shortened before it is compared with the one shown, so
// two long texts with the same short form count as no change.
void EditorModel::setError(std::optional<std::string> message)
{
    if (message)
        message = shortenedForDisplay(*message);
    publish(error_, std::move(message), &EditorModel::errorChanged);
}
void EditorModel::setCompareOriginal(bool on)
{
    publish(compareOriginal_, on, &EditorModel::compareOriginalChanged);
}
void EditorModel::setShowHistogram(bool on)
{
    publish(showHistogram_, on, &EditorModel::showHistogramChanged);
}
void EditorModel::setShowLeft(bool on)
{
    publish(showLeft_, on, &EditorModel::showLeftChanged);
}
void EditorModel::setShowRight(bool on)
{
    publish(showRight_, on, &EditorModel::showRightChanged);
}

// The new value changes what previewSourceDimension returns, so a render has to follow. While a
// crop is being edited the dimension leaves this setting out of account.
void EditorModel::setActualSize(bool on)
{
    publish(actualSize_, on, &EditorModel::actualSizeChanged);
    scheduleRender();
}

// ---- Derived state.

std::optional<std::size_t> EditorModel::activeFilmStripIndex() const
{
    if (!activeImageID_)
        return std::nullopt;
    for (std::size_t i = 0; i < series_.urls().size(); ++i)
        if (imageID(series_.urls()[i]) == *activeImageID_)
            return i;
    // Reached when the strip no longer holds the active photograph, for instance after editImages
    // has put in a new series whose first photograph is still opening.
    return std::nullopt;
}

// Looks in a fixed order, and the first place that knows the profile decides. An imported profile
// answers by its own data and needs both an under and an over part, even if tables are also held
// for it in profileLUTs.
bool EditorModel::filmHasExposureSamples() const
{
    const std::string id = recipe_.option(ToolID::film, "profileID");
    if (nativeProfiles_->contains(id))
        return true;
    if (const auto it = films_.importedProfiles.find(id); it != films_.importedProfiles.end())
        return it->second.under.has_value() && it->second.over.has_value();
    if (id == originalPresetID)
        return false;
    return films_.profileLUTs.contains(id);
}

std::vector<std::string> EditorModel::sourceProfileNames() const
{
    return SourceColorProfiles::names();
}

std::string EditorModel::sourceColorSpaceName() const
{
    return source_ ? source_->colorSpaceName : "No photograph open";
}

// Width over height, so 6000 by 4000 gives 1.5. A height below 2 counts as 1, which rules out a
// division by zero, and 0.8 stands in while nothing is open.
double EditorModel::presetThumbnailAspectRatio() const
{
    if (!source_)
        return 0.8;
    const double height = source_->height < 2 ? 1.0 : double(source_->height);
    return double(source_->width) / height;
}

// While a crop is edited the render uses a changed copy from EditorCrop::wholeFrame. recipe_
// itself stays as it is, so neither the history nor a save sees the difference.
EditRecipe EditorModel::previewRecipe() const
{
    return crop_.isEditing() ? EditorCrop::wholeFrame(recipe_) : recipe_;
}

std::int64_t EditorModel::previewSourceDimension() const
{
    if (!source_)
        return 1600;
    // Measures the recipe that will really be rendered, so entering or leaving crop editing can
    // change the dimension even though the viewport stays the same.
    return PreviewGeometry::sourceLongDimension(
        DesktopCropMapping::Size{int(source_->width), int(source_->height)}, previewRecipe(),
        render_.viewportSize(), render_.displayScale(), actualSize_ && !crop_.isEditing());
}

// ---- Pictures.

QImage EditorModel::pictureOf(std::shared_ptr<const Rgba8Image> image)
{
    return pictures::of(std::move(image));
}

QImage EditorModel::pictureOf(const FloatImage& picture)
{
    return pictures::of(picture);
}

// ---- Opening photographs.

void EditorModel::openImage()
{
    if (!services_.dialogs)
        return;
    // One panel at a time: a second request brings the open one to the front.
    if (opening_.isPanelShown()) {
        services_.dialogs->raise();
        return;
    }
    opening_.setPanelShown(true);
    EditorDialogs::FileRequest request;
    request.title = "Open";
    request.filters = openFilters();
    request.manyFiles = false;
    request.sheet = true;
    QPointer<EditorModel> self(this);
    services_.dialogs->chooseFilesToOpen(request, [self](std::vector<fs::path> chosen) {
        if (!self)
            return;
        // Handled from the event loop, after the dialog's own callback has returned. The flag is
        // cleared for an empty choice too; otherwise a cancelled panel would leave later requests
        // raising a panel that is gone.
        QMetaObject::invokeMethod(
            self.data(),
            [self, chosen] {
                self->opening_.setPanelShown(false);
                if (!chosen.empty())
                    self->editImages({chosen.front()});
            },
            Qt::QueuedConnection);
    });
}

// Starts a new series from the given files and opens the first. Repeats are dropped in order, so
// a, b, a becomes a, b. The list holds standardized paths, which is why it can be compared with
// activeImageID_ directly.
void EditorModel::editImages(const std::vector<fs::path>& urls)
{
    std::vector<fs::path> list;
    std::set<std::string> seen;
    for (const auto& url : urls) {
        const std::string id = imageID(url);
        if (seen.insert(id).second)
            list.emplace_back(id);
    }
    if (list.empty())
        return;
    // Has to come before the series changes, while the installed photograph and its history are
    // still in place.
    persistCurrentImageEdits();
    // The old series is kept just when the photograph on show is not part of the new one.
    // settleFailedOpen may need it if the new photograph cannot be opened.
    opening_.forgetSeries();
    if (source_ && activeImageID_ &&
        std::none_of(list.begin(), list.end(), [&](const fs::path& url) { return url == *activeImageID_; }))
        opening_.keepSeries(series_.urls());
    series_.setURLs(list);
    setWorkspaceTab("Films");
    selectFilmStripImage(list.front());
}

// Projects, series and presets go to their own loaders by extension; any other file is treated as
// a photograph and becomes a series of one.
void EditorModel::openURL(const fs::path& url)
{
    const std::string ext = lowerExtension(url);
    if (ext == "orvellab") {
        loadProject(url);
        return;
    }
    if (ext == "orvelseries") {
        loadImageSeries(url);
        return;
    }
    if (ext == "orvelpreset") {
        loadUserPreset(url);
        return;
    }
    editImages({url});
}

// The defaults read from a raw file overwrite the recipe's own values under the same keys, and the
// raw tool is switched on. Other photographs get the plain initial recipe.
EditRecipe EditorModel::freshRecipe(bool isRaw, const std::map<std::string, double>& rawDefaults)
{
    EditRecipe recipe = EditRecipe::initial();
    if (isRaw) {
        if (ToolState* raw = recipe.state(ToolID::raw)) {
            raw->enabled = true;
            for (const auto& [key, value] : rawDefaults)
                raw->values[key] = value;
        }
    }
    return recipe;
}

EditRecipe EditorModel::freshRecipe(const RenderSource& source) const
{
    return freshRecipe(source.isRaw, source.rawDefaults);
}

// Finds the recipe the photograph would start with, without installing it. The installed
// photograph answers from its own source, then the remembered recipes are tried, and the file is
// probed last.
EditRecipe EditorModel::initialRecipe(const fs::path& url)
{
    const std::string id = imageID(url);
    if (sourceURL_ && imageID(*sourceURL_) == id)
        return sourceInitialRecipe_;
    if (const auto it = initialRecipes_.find(id); it != initialRecipes_.end())
        return it->second;
    // A probe that works is remembered until the library reports a change to the file. One that
    // fails is not, so the next call probes again and this one falls back to the plain recipe.
    try {
        const SourceProbe probe = services_.probeSource(url);
        EditRecipe initial = CameraCropMetadata::applying(
            sourceFrameAsShot, freshRecipe(probe.isRaw, probe.rawDefaults), probe.cameraCrop);
        initialRecipes_[id] = initial;
        return initial;
    } catch (const std::exception&) {
        return EditRecipe::initial();
    }
}

// Makes the photograph the current one with its initial recipe, an empty history and no snapshots.
// A parked or stored recipe has to be put in by the caller afterwards, since this would overwrite
// it. activeImageID_ is left to the caller as well.
void EditorModel::installSource(const RenderSource& source, const fs::path& url, const QImage& thumbnail)
{
    opening_.abandon();
    opening_.setPending(std::nullopt);
    opening_.setOpening(false);
    endCropGesture();
    crop_.leave();

    source_ = source;
    sourceURL_ = url;
    publish(imageName_, fileName(url), &EditorModel::imageNameChanged);
    publish(rawSupportedParameters_, source.rawCapabilities, &EditorModel::rawSupportedParametersChanged);
    publish(imageInfo_,
            std::to_string(source.width) + " \u00d7 " + std::to_string(source.height) + " \u00b7 " +
                source.colorSpaceName,
            &EditorModel::imageInfoChanged);

    render_.requests().sourceRender.renew();
    render_.requests().refine.cancel();
    render_.requests().pendingRefinement.cancel();
    // With -1, the first result for the new photograph passes the generation test in
    // renderFinished.
    render_.requests().lastDisplayedGeneration = -1;

    // The pictures kept for a failed open belong to the photograph being replaced, so they must
    // not come back from here on.
    opening_.forgetPictures();
    // Without a thumbnail the pictures on screen stay until the first render arrives.
    if (!thumbnail.isNull()) {
        render_.setOriginal(thumbnail);
        render_.setPreview(thumbnail);
    }
    render_.setHistogram({});
    // history_.clear() below leaves the time of the last step alone. Without this, a slider change
    // made soon after the switch would count as part of the previous photograph's step, record
    // nothing and could not be undone.
    history_.breakJoin();

    // Kept in two more places than recipe_: editedMark compares against sourceInitialRecipe_, and
    // initialRecipe answers from the map after the photograph has been left.
    const EditRecipe initial =
        CameraCropMetadata::applying(sourceFrameAsShot, freshRecipe(source), source.cameraCrop);
    publish(recipe_, initial, &EditorModel::recipeChanged);
    sourceInitialRecipe_ = initial;
    initialRecipes_[imageID(url)] = initial;

    presetChoice_.select(originalPresetID);
    const bool hadHistory = history_.canUndo() || history_.canRedo();
    history_.clear();
    if (hadHistory)
        emit historyChanged();
    snapshots_.clear();
    presetThumbnails_.clear();
}

// ---- The film strip.

void EditorModel::selectFilmStripImage(const fs::path& url)
{
    const std::string id = imageID(url);
    const auto inStrip = std::any_of(series_.urls().begin(), series_.urls().end(),
                                     [&](const fs::path& item) { return imageID(item) == id; });
    // A photograph outside the strip is ignored, so callers set the series first.
    if (!inStrip)
        return;
    persistCurrentImageEdits();

    opening_.begin();

    // Renders still under way now belong to an older generation, so they can no longer set the
    // status or end the rendering state.
    ++render_.requests().generation;
    render_.requests().pendingRender.cancel();
    presetThumbnails_.drop();

    // The photograph is already installed, so nothing is loaded: another open may have been under
    // way, and its traces are undone here. Its source token was cancelled by that open, and
    // renders need a live one.
    if (activeImageID_ == id && source_) {
        render_.requests().sourceRender.renewIfCancelled();
        // An open of another photograph that this selection supersedes
        // leaves the installed one's pictures as they were.
        restorePicturesBeforeOpen();
        // Shows the cached frame for the current recipe at once, while the render scheduled below
        // is on its way.
        if (auto frame = render_.frames().frame(id, recipe_)) {
            render_.setPreview(frame->image);
            render_.setOriginal(frame->original);
        }
        opening_.setPending(std::nullopt);
        opening_.setOpening(false);
        scheduleRender();
        // scheduleRender returned early without a renderer, so the busy state that an interrupted
        // open had set is ended here.
        if (!render_.engine()) {
            render_.setRendering(false);
            photoPreviews_->setForegroundRendering(false);
        }
        return;
    }

    opening_.setPending(id);
    opening_.setOpening(true);
    render_.setRendering(true);
    publish(status_, "Opening " + fileName(url) + "\u2026", &EditorModel::statusChanged);

    // Stops the renders of the photograph being left. The token stays cancelled until
    // installSource makes a new one or endOpening renews it for the photograph that remains.
    render_.requests().sourceRender.cancel();
    render_.requests().refine.cancel();
    render_.requests().pendingRefinement.cancel();

    std::optional<FilmStripDocument> document;
    if (const FilmStripDocument* parked = series_.document(id))
        document = *parked;
    // With a parked document the frame has to match its recipe. Without one the recipe is not
    // known yet, so whichever frame is cached serves as a placeholder.
    std::optional<ViewportPreviewCache::Frame> frame =
        render_.frames().frame(id, document ? std::optional<EditRecipe>(document->recipe) : std::nullopt);
    // The placeholder comes from the best source at hand: the cached frame with its own original,
    // then the photograph's preview, then the library thumbnail. The last two fill both pictures
    // with the same image.
    QImage placeholderImage;
    QImage placeholderOriginal;
    if (frame) {
        placeholderImage = frame->image;
        placeholderOriginal = frame->original;
    } else if (const auto it = photoPreviews_->images().find(id); it != photoPreviews_->images().end()) {
        placeholderImage = placeholderOriginal = it->second;
    } else if (const auto found = library_->thumbnails().find(id); found != library_->thumbnails().end()) {
        placeholderImage = placeholderOriginal = found->second;
    }
    // The pictures now on screen are kept first, so endOpening can put them back if the open
    // fails.
    if (!placeholderImage.isNull()) {
        opening_.keepPictures(render_.preview(), render_.original());
        render_.setPreview(placeholderImage);
        render_.setOriginal(placeholderOriginal);
    }
    photoPreviews_->setForegroundRendering(true);

    EditorOpening::Request request{opening_.token(), opening_.currentID(), id,
                                   fs::path(id),     std::move(document),  placeholderImage.isNull()};
    opening_.start(
        std::move(request), sourceSessions_, imageEditStore_, services_.quickPreview, quickDimension,
        *sourceOpenQueue_, *this,
        {[this](const EditorOpening::Request& r, const QImage& picture) { showPlaceholder(r, picture); },
         [this](const EditorOpening::Request& r, const std::string& message) { openFailed(r, message); },
         [this](const EditorOpening::Request& r, EditorOpening::Loaded loaded) {
             openLoaded(r, std::move(loaded));
         }});
}

void EditorModel::showPlaceholder(const EditorOpening::Request& request, const QImage& picture)
{
    // Besides a replaced open, this drops a picture that arrives after the photograph was
    // installed: pending is empty by then, and a late placeholder would cover the better picture.
    if (!opening_.isCurrent(request.uuid) || opening_.pending() != request.id)
        return;
    opening_.keepPictures(render_.preview(), render_.original());
    render_.setPreview(picture);
    render_.setOriginal(picture);
}

// Does nothing when no pictures were kept or a finished install has forgotten them. Taking them
// empties the store, so they come back once at the most.
void EditorModel::restorePicturesBeforeOpen()
{
    auto pictures = opening_.takePictures();
    if (!pictures)
        return;
    auto [preview, original] = std::move(*pictures);
    render_.setPreview(std::move(preview));
    render_.setOriginal(std::move(original));
}

// Ends an open that brings in no new photograph, whether it failed or its photograph was removed
// from the strip. Without the renewed tokens the remaining photograph's next render would start
// out cancelled.
void EditorModel::endOpening()
{
    opening_.setPending(std::nullopt);
    opening_.setOpening(false);
    render_.setRendering(false);
    photoPreviews_->setForegroundRendering(false);
    // The photograph that stays installed renders again on its next change.
    render_.requests().sourceRender.renewIfCancelled();
    render_.requests().refine.renewIfCancelled();
    restorePicturesBeforeOpen();
}

// Brings the strip and the installed photograph back into agreement after a failed open. If the
// strip still holds the active photograph nothing changes; otherwise either the old series returns
// or the photograph is cleared.
void EditorModel::settleFailedOpen()
{
    if (!source_ || !activeImageID_) {
        opening_.forgetSeries();
        return;
    }
    const std::string active = *activeImageID_;
    const bool inSeries = std::any_of(series_.urls().begin(), series_.urls().end(),
                                      [&](const fs::path& url) { return imageID(url) == active; });
    // Taken before the return below, so that a series kept for this open is not left over for a
    // later one.
    auto before = opening_.takeSeries();
    if (inSeries)
        return;
    if (before && series_.urls().size() == 1) {
        // The one photograph chosen could not be opened: the series it
        // replaced comes back with the photograph still shown.
        series_.setURLs(std::move(*before));
        return;
    }
    // The new series stays, without a photograph shown: nothing can be
    // edited or exported that the strip does not hold.
    publish(activeImageID_, std::optional<std::string>(), &EditorModel::activeImageIDChanged);
    clearInstalledSource();
}

void EditorModel::openFailed(const EditorOpening::Request& request, const std::string& message)
{
    if (!opening_.isCurrent(request.uuid))
        return;
    endOpening();
    settleFailedOpen();
    // Set after settleFailedOpen, which may clear the photograph and with it publish a status of
    // its own.
    publish(status_, "Could not open " + fileName(request.url), &EditorModel::statusChanged);
    setError(message);
}

// Completes an open on the GUI thread. The recipe is chosen and checked first, then the source is
// installed, then the history and snapshots go in, and at the end the photograph becomes active
// and is rendered.
void EditorModel::openLoaded(const EditorOpening::Request& request, EditorOpening::Loaded loaded)
{
    if (!opening_.isCurrent(request.uuid))
        return;
    if (loaded.stored)
        for (const FilmProfilePackage& package : loaded.stored->second) {
            // A package that met another one under its identifier went in
            // under a new one: the record's recipe names that one instead.
            const std::string key = installImportedProfile(package);
            if (key != package.identifier.text())
                if (const auto renamed = Uuid::parse(key))
                    profilepackages::renameProfileID(loaded.stored->first.recipe, package.identifier, *renamed);
        }

    // The document parked now is preferred to the copy the request took when the open began, as it
    // may have been parked again since.
    std::optional<FilmStripDocument> document;
    if (const FilmStripDocument* parked = series_.document(request.id))
        document = *parked;
    else
        document = request.document;
    const EditRecipe fresh =
        CameraCropMetadata::applying(sourceFrameAsShot, freshRecipe(loaded.source), loaded.source.cameraCrop);
    // Edits from this session come first, then the stored record with gaps filled by defaults, and
    // the photograph's own initial recipe when there is neither.
    const EditRecipe resume = document         ? document->recipe
                              : !loaded.stored ? fresh
                                               : loaded.stored->first.recipe.fillingDefaults();
    // Checked before anything is installed, so an invalid recipe leaves the photograph on show,
    // its recipe and its history untouched.
    try {
        resume.validate();
    } catch (const std::exception& error) {
        endOpening();
        settleFailedOpen();
        setError(messageOf(error));
        return;
    }

    const auto frame = render_.frames().frame(request.id, resume);
    // The rendered preview is usable just when it was made from the very recipe about to be shown;
    // otherwise the picture would visibly change once the render arrives.
    QImage processed;
    const auto& rendered = photoPreviews_->renderedRecipes();
    if (const auto it = rendered.find(request.id); it != rendered.end() && it->second == resume)
        if (const auto image = photoPreviews_->images().find(request.id);
            image != photoPreviews_->images().end())
            processed = image->second;
    const QImage thumbnail = frame ? frame->image : !processed.isNull() ? processed : loaded.quick;
    installSource(loaded.source, request.url, thumbnail);
    // installSource showed the thumbnail as both pictures; a cached frame has the real original to
    // go with it.
    if (frame)
        render_.setOriginal(frame->original);

    // Comes after installSource, which has emptied the history and the snapshots and selected the
    // original preset.
    if (document) {
        publish(recipe_, document->recipe, &EditorModel::recipeChanged);
        history_.replace(document->undo, document->redo);
        emit historyChanged();
        snapshots_.restore(document->snapshots, document->snapshotRecipes);
        presetChoice_.select(document->selectedPresetID);
    } else if (loaded.stored) {
        publish(recipe_, loaded.stored->first.recipe.fillingDefaults(), &EditorModel::recipeChanged);
        // A stored record names no preset, so none is shown as selected.
        presetChoice_.select(std::nullopt);
    }
    try {
        recipe_.validate();
    } catch (const std::exception& error) {
        endOpening();
        setError(messageOf(error));
        return;
    }

    // Published once the source and recipe are in place. Until then the active id differs from the
    // installed source, and persistCurrentImageEdits declines to save, so the new recipe cannot
    // land under the old photograph.
    publish(activeImageID_, std::optional<std::string>(request.id), &EditorModel::activeImageIDChanged);
    opening_.setPending(std::nullopt);
    opening_.setOpening(false);
    opening_.forgetSeries();
    if (loaded.storedError)
        setError(loaded.storedError);

    scheduleRender();
    // scheduleRender has returned early in this case, and no result will come to end the busy
    // state.
    if (!render_.engine()) {
        // Nothing renders: the opening ends here.
        render_.setRendering(false);
        photoPreviews_->setForegroundRendering(false);
        publish(status_, std::string("GPU initialization failed"), &EditorModel::statusChanged);
    }
    generateThumbnails();
    for (const auto& [id, recipe] : snapshots_.withoutThumbnails())
        renderSnapshotThumbnail(id, recipe);
    if (recipe_ != sourceInitialRecipe_) {
        auto edited = editedImageIDs_;
        edited.insert(request.id);
        publish(editedImageIDs_, std::move(edited), &EditorModel::editedImageIDsChanged);
    }
    prefetchNeighbors(request.url);
}

// Asks for previews of the photographs on either side and gives up the earlier requests. In a
// strip a, b, c, d, moving from b to c releases a and c and requests b and d. At an end of the
// strip there is one neighbor.
void EditorModel::prefetchNeighbors(const fs::path& url)
{
    const auto it = std::find(series_.urls().begin(), series_.urls().end(), url);
    if (it == series_.urls().end())
        return;
    const auto index = std::size_t(it - series_.urls().begin());
    std::set<fs::path> wanted;
    if (index > 0)
        wanted.insert(series_.urls()[index - 1]);
    if (index + 1 < series_.urls().size())
        wanted.insert(series_.urls()[index + 1]);
    for (const auto& old : neighborDemand_)
        if (!wanted.contains(old))
            photoPreviews_->release(old, neighborClient);
    neighborDemand_ = wanted;
    for (const auto& neighbor : wanted)
        photoPreviews_->request(neighbor, neighborClient, true);
}

void EditorModel::nextFilmStripImage(int offset)
{
    // Counts from the photograph being opened, if there is one, so several quick steps move on by
    // that many instead of starting again from the one still shown.
    const std::optional<std::string> current = opening_.pending() ? opening_.pending() : activeImageID_;
    if (!current || series_.urls().empty())
        return;
    const auto it = std::find_if(series_.urls().begin(), series_.urls().end(),
                                 [&](const fs::path& url) { return imageID(url) == *current; });
    if (it == series_.urls().end())
        return;
    const auto i = std::int64_t(it - series_.urls().begin());
    // Signed arithmetic lets a step back from the first photograph give -1, which is clamped to 0.
    // A target equal to the present place selects nothing, so the ends of the strip do not cause a
    // reopening.
    const auto target = std::clamp<std::int64_t>(i + offset, 0, std::int64_t(series_.urls().size()) - 1);
    if (target != i)
        selectFilmStripImage(series_.urls()[std::size_t(target)]);
}

void EditorModel::removeFilmStripImage(const fs::path& url)
{
    persistCurrentImageEdits();
    const std::string id = imageID(url);
    const auto found = std::find_if(series_.urls().begin(), series_.urls().end(),
                                    [&](const fs::path& item) { return imageID(item) == id; });
    // The place is noted before the photograph is taken out, since it tells which one to show
    // next.
    const std::size_t i = found == series_.urls().end() ? 0 : std::size_t(found - series_.urls().begin());
    auto strip = series_.urls();
    std::erase_if(strip, [&](const fs::path& item) { return imageID(item) == id; });
    series_.setURLs(std::move(strip));

    // The photograph was still opening: the open is dropped, and the installed one gets its
    // pictures and tokens back.
    if (opening_.pending() == id) {
        opening_.abandon();
        endOpening();
    }
    if (!series_.urls().empty()) {
        // The photograph that moved up into the same place is shown next, or the last one if the
        // end was removed: taking index 2 out of three gives min(1, 2) = 1. Removing a photograph
        // that is not active leaves the one on show alone.
        if (activeImageID_ == id)
            selectFilmStripImage(series_.urls()[std::min(series_.urls().size() - 1, i)]);
        return;
    }
    publish(activeImageID_, std::optional<std::string>(), &EditorModel::activeImageIDChanged);
    clearInstalledSource();
    setWorkspaceTab(filesTab);
}

// Puts the model back to the state without a photograph. Both callers empty activeImageID_ first,
// so that nothing points at the photograph while it goes.
void EditorModel::clearInstalledSource()
{
    // With no photograph in the series nothing stays installed, so no later
    // edit can go to a photograph that is no longer edited.
    render_.requests().sourceRender.renew();
    render_.requests().refine.cancel();
    render_.requests().pendingRender.cancel();
    render_.requests().pendingRefinement.cancel();
    // Makes results still on their way belong to an older generation. With source_ reset,
    // renderFinished drops them anyway, and renderFailed relies on this number.
    ++render_.requests().generation;
    presetThumbnails_.drop();
    render_.requests().lastDisplayedGeneration = -1;
    source_.reset();
    sourceURL_.reset();
    opening_.forgetPictures();
    endCropGesture();
    crop_.leave();
    render_.setPreview(QImage());
    render_.setOriginal(QImage());
    render_.setHistogram({});
    presetThumbnails_.clear();
    publish(rawSupportedParameters_, {}, &EditorModel::rawSupportedParametersChanged);
    publish(imageName_, std::string("No photograph open"), &EditorModel::imageNameChanged);
    publish(imageInfo_, std::string("JPEG \u00b7 TIFF \u00b7 PNG \u00b7 HEIC \u00b7 RAW"),
            &EditorModel::imageInfoChanged);
    publish(status_, std::string("Open a photograph to begin"), &EditorModel::statusChanged);
    render_.setRendering(false);
    photoPreviews_->setForegroundRendering(false);
    sourceInitialRecipe_ = EditRecipe::initial();
    publish(recipe_, EditRecipe::initial(), &EditorModel::recipeChanged);
}

// ---- Preview rendering.

void EditorModel::editedMark()
{
    if (!activeImageID_)
        return;
    // Compares with the initial recipe and not with the history, so undoing back to the start, or
    // setting a value back by hand, takes the mark away.
    auto edited = editedImageIDs_;
    if (recipe_ == sourceInitialRecipe_)
        edited.erase(*activeImageID_);
    else
        edited.insert(*activeImageID_);
    publish(editedImageIDs_, std::move(edited), &EditorModel::editedImageIDsChanged);
}

// Replaces the render that is waiting with one for the present recipe, viewport and crop state.
// Call it after those have been changed, because the request copies them here.
void EditorModel::scheduleRender()
{
    // Comes before the early return, so the edited mark is right even when nothing can be
    // rendered.
    editedMark();
    if (!source_ || !render_.engine())
        return;
    if (sourceURL_)
        photoPreviews_->setRecipe(recipe_, *sourceURL_);
    ++render_.requests().generation;
    render_.requests().pendingRender.cancel();
    render_.requests().pendingRefinement.cancel();
    // The sharper pass of the older recipe is stopped, but the source token is kept: a first pass
    // that is already running may still be shown, which keeps the preview moving during a slider
    // drag.
    render_.requests().refine.renew();
    photoPreviews_->setForegroundRendering(true);
    // Preset tiles give way to the preview; renderFinished sets them going again after the final
    // pass.
    presetThumbnails_.cancel();
    render_.setRendering(true);
    publish(status_, std::string("Rendering\u2026"), &EditorModel::statusChanged);

    // The request carries copies of the recipe, source and imported tables, so the render queue
    // does not read members the GUI thread may be changing.
    auto request = std::make_shared<EditorPreviewRender::Request>();
    request->sourceToken = render_.requests().sourceRender.current();
    request->refineToken = render_.requests().refine.current();
    request->previewRecipe = previewRecipe();
    request->filmID = request->previewRecipe.option(ToolID::film, "profileID");
    request->printID = request->previewRecipe.option(ToolID::print, "profileID");
    if (const auto it = films_.profileLUTs.find(request->filmID); it != films_.profileLUTs.end())
        request->importedFilm = it->second;
    if (const auto it = films_.profileLUTs.find(request->printID); it != films_.profileLUTs.end())
        request->importedPrint = it->second;
    request->nativeProfiles = nativeProfiles_;
    request->engine = render_.engine();
    request->source = *source_;
    request->cropEditing = crop_.isEditing();
    request->generation = render_.requests().generation;
    if (sourceURL_)
        request->cacheKey = imageID(*sourceURL_);
    request->recipe = recipe_;
    request->needed = previewSourceDimension();
    // The first pass is held to quickDimension. If the needed size is no larger, that pass is
    // already the final one, which renderFinished works out by the same comparison.
    request->quick = std::min(request->needed, quickDimension);
    render_.post(std::move(request), *renderQueue_, *this,
                 {[this](const EditorPreviewRender::Request& r, bool refined, RenderResult result) {
                      renderFinished(r, refined, std::move(result));
                  },
                  [this](const EditorPreviewRender::Request& r, const std::string& message) {
                      renderFailed(r, message);
                  }},
                 quickDimension, refinementDelay);
}

// Decides whether a result may still be shown, shows it, and ends the busy state if it is the last
// one expected. The tests run from the source to the crop state to the generation, and a result
// that fails one leaves no trace.
void EditorModel::renderFinished(const EditorPreviewRender::Request& request, bool refined,
                                 RenderResult result)
{
    if (request.sourceToken->isCancelled() || request.engine != render_.engine())
        return;
    if (!source_ || source_->identity != request.source.identity)
        return;
    // A crop render shows the whole frame, so one that arrives after crop editing has ended must
    // not become the normal preview, nor the other way round.
    if (crop_.isEditing() != request.cropEditing)
        return;
    // Pictures must not go back in time. With generation 7 shown, a late 6 is dropped. With 8
    // already requested, a first pass of 7 is still shown but a refined 7 is not, as a newer
    // picture is due.
    if (request.generation < render_.requests().lastDisplayedGeneration ||
        (refined && request.generation != render_.requests().generation))
        return;
    render_.requests().lastDisplayedGeneration = request.generation;
    const QImage image = pictureOf(result.image);
    const QImage original = pictureOf(result.original);
    // Crop renders go to the crop editor and stay out of the frame cache, which would otherwise
    // hand out a whole-frame picture for a recipe with a crop.
    if (request.cropEditing) {
        crop_.showRender(image);
    } else {
        render_.setPreview(image);
        render_.setOriginal(original);
        render_.setHistogram(
            std::vector<std::vector<double>>(result.histogram.begin(), result.histogram.end()));
        // First passes are cached, refined ones are not, which bounds the size of the stored
        // pictures. The recipe is stored with them, for the comparison in frame().
        if (!refined && request.cacheKey)
            render_.frames().store({request.recipe, image, original, request.source.identity},
                                   *request.cacheKey);
    }
    // An older first pass has been shown by now, but the newest request is still running, so the
    // status and busy state stay as they are.
    if (request.generation != render_.requests().generation)
        return;
    const bool final = request.needed <= quickDimension || refined;
    render_.setRendering(!final);
    publish(status_,
            std::to_string(result.elapsedMilliseconds) + " ms \u00b7 OpenCL" +
                (final ? "" : " \u00b7 Preview"),
            &EditorModel::statusChanged);
    // With the preview finished, background previews and preset tiles may use the renderer again.
    if (final) {
        photoPreviews_->setForegroundRendering(false);
        deferPresetThumbnails();
    }
}

void EditorModel::renderFailed(const EditorPreviewRender::Request& request, const std::string& message)
{
    // A renderer that failed to get ready has said so already.
    if (request.generation != render_.requests().generation || request.engine != render_.engine())
        return;
    // The last picture stays on screen; just the busy state ends and the error is told.
    render_.setRendering(false);
    photoPreviews_->setForegroundRendering(false);
    setError(message);
    publish(status_, std::string("Render failed"), &EditorModel::statusChanged);
}

void EditorModel::setPreviewViewport(QSizeF size, double displayScale)
{
    // Read before the viewport changes, for the comparison at the end: a resize that leaves the
    // needed dimension the same does not cause a render.
    const std::int64_t before = previewSourceDimension();
    if (!render_.setViewport(size, displayScale))
        return;
    // The actual-size dimension does not depend on the viewport, so the render on show still fits.
    if (actualSize_ && !crop_.isEditing())
        return;
    if (previewSourceDimension() != before)
        scheduleRender();
}

// ---- Preset thumbnails.

void EditorModel::setPresetDisplayScale(double scale)
{
    if (presetThumbnails_.setDisplayScale(scale))
        generateThumbnails();
}

// A tile that comes into view is not drawn right away. The wake set by deferPresetThumbnails leads
// to firePresetWake, which starts a pass for the tiles wanted at that time.
void EditorModel::requestPresetThumbnail(const std::string& id)
{
    if (presetThumbnails_.show(id))
        deferPresetThumbnails();
}

void EditorModel::releasePresetThumbnail(const std::string& id)
{
    presetThumbnails_.hide(id);
}

void EditorModel::deferPresetThumbnails()
{
    presetThumbnails_.defer();
}

void EditorModel::firePresetWake()
{
    presetThumbnails_.stopWake();
    // Nothing is lost when this pass is skipped: the final render result defers the tiles again.
    if (!render_.isRendering() && !opening_.isOpening())
        generateThumbnails();
}

// Collects a job for each candidate preset and starts them on the thumbnail queue. The recipes and
// imported tables are copied into the jobs here, on the GUI thread.
void EditorModel::generateThumbnails()
{
    if (!source_)
        return;
    presetThumbnails_.beginPass();
    std::vector<EditorPresetThumbnails::Job> jobs;
    for (const PresetItem& preset :
         presetThumbnails_.candidates(films_.presets, presetChoice_.selectedID())) {
        EditorPresetThumbnails::Job job{
            preset.id, preparedRecipe(preset, false), std::nullopt, std::nullopt, {}, {}};
        job.filmID = job.recipe.option(ToolID::film, "profileID");
        job.printID = job.recipe.option(ToolID::print, "profileID");
        if (const auto it = films_.profileLUTs.find(job.filmID); it != films_.profileLUTs.end())
            job.importedFilm = it->second;
        if (const auto it = films_.profileLUTs.find(job.printID); it != films_.profileLUTs.end())
            job.importedPrint = it->second;
        jobs.push_back(std::move(job));
    }
    const std::int64_t dimension =
        PresetPreviewGeometry::dimension(presetThumbnailAspectRatio(), presetThumbnails_.displayScale());
    // While the preview renders, the jobs just made are thrown away and built afresh at the next
    // wake, from the recipe that holds then.
    if (render_.isRendering()) {
        deferPresetThumbnails();
        return;
    }
    if (jobs.empty())
        return;
    presetThumbnails_.start(std::move(jobs), *source_, dimension, *thumbnailQueue_, *this, nativeProfiles_,
                            services_.makeThumbnailRenderer);
}

// ---- Editing.

void EditorModel::change(bool coalesced, const std::function<void(EditRecipe&)>& body)
{
    // An unfinished crop gesture is closed before recipe_ is copied, so this change builds on the
    // state the gesture left.
    endCropGesture();
    EditRecipe copy = recipe_;
    body(copy);
    // An edit that changes nothing records no step, keeps the redo steps and leaves the selected
    // preset alone.
    if (copy == recipe_)
        return;
    const Clock::time_point now = services_.clock();
    // Needs the recipe from before the change, so it has to run before the new one is published.
    history_.recordChange(recipe_, coalesced, now);
    emit historyChanged();
    publish(recipe_, std::move(copy), &EditorModel::recipeChanged);
    // A recipe changed by hand no longer stands for the preset it came from.
    presetChoice_.select(std::nullopt);
    scheduleRender();
}

// ---- What other operations complete.

void EditorModel::persistCurrentImageEdits()
{
    // Active id and installed source must name the same photograph; in the middle of a switch they
    // do not, and saving then would put one photograph's recipe under another's id.
    if (!activeImageID_ || !sourceURL_ || *activeImageID_ != imageID(*sourceURL_))
        return;
    endCropGesture();
    // The parked document holds the undo and redo steps, the snapshots and the selected preset
    // along with the recipe. saveImageEdits is given the recipe alone.
    series_.park(*activeImageID_,
                 FilmStripDocument{recipe_, history_.undoSteps(), history_.redoSteps(), snapshots_.items(),
                                   snapshots_.recipes(), presetChoice_.selectedID()});
    saveImageEdits(*sourceURL_, recipe_);
}

void EditorModel::startCropEditing()
{
    beginCropEditing();
}

void EditorModel::finishCropEditing()
{
    if (!crop_.isEditing())
        return;
    endCropGesture();
    // Crop editing is left before the render is scheduled, because previewRecipe and the request
    // both read that state.
    crop_.leave();
    scheduleRender();
}

// Returns the key the profile was installed under, which can differ from the package's own
// identifier. A caller that holds a recipe naming the old one has to rename it, as openLoaded
// does.
std::string EditorModel::installImportedProfile(const FilmProfilePackage& package)
{
    const FilmList::Installed installed = films_.installImportedProfile(package);
    if (installed.changed) {
        if (const auto it = films_.importedProfiles.find(installed.key); it != films_.importedProfiles.end())
            photoPreviews_->installProfile(it->second);
        // Cached frames are matched by recipe, and a recipe names its profile by identifier. After
        // the tables behind an identifier change, an old frame would still compare equal, so the
        // whole cache goes.
        render_.frames().removeAll();
        // A tile replaced in place is drawn again.
        if (presetThumbnails_.forget(installed.key))
            deferPresetThumbnails();
        emit presetsChanged();
    }
    return installed.key;
}

void EditorModel::installUserPreset(const UserPreset& preset)
{
    films_.installUserPreset(preset);
    // A preset saved again under the same identifier needs a new tile, since the old one shows its
    // former recipe.
    if (presetThumbnails_.forget(preset.id.text()))
        deferPresetThumbnails();
    emit presetsChanged();
}

EditRecipe EditorModel::preparedRecipe(const PresetItem& preset, bool preservingSource) const
{
    NativeProfileStore* native = nativeProfiles_;
    return films_.preparedRecipe(preset, preservingSource, recipe_, sourceLocked_, presetStore_.items(),
                                 [native](std::string_view id) { return native->contains(id); });
}

// Renders a small picture of the snapshot on the render queue and hands it to the snapshot list on
// the GUI thread. The snapshot's own recipe is used, so later edits to the photograph do not
// affect it.
void EditorModel::renderSnapshotThumbnail(const std::string& id, const EditRecipe& savedRecipe)
{
    if (!source_ || !render_.engine())
        return;
    // The two callbacks report no native profiles, so this collects imported tables. The native
    // ones are looked up by profileTables within the job, off the GUI thread.
    const auto tables = tablesForRecipe(
        savedRecipe, films_.profileLUTs, [](std::string_view) { return false; },
        [](const std::string&) { return std::vector<FilmLUT>{}; });
    // The job holds its own copy of the source, as the model may install another photograph before
    // it runs.
    auto source = std::make_shared<const RenderSource>(*source_);
    const std::int64_t dimension = SnapshotList::thumbnailDimension(
        DesktopCropMapping::Size{int(source_->width), int(source_->height)}, savedRecipe);
    auto engine = render_.engine();
    NativeProfileStore* native = nativeProfiles_;
    const std::string filmID = savedRecipe.option(ToolID::film, "profileID");
    const std::string printID = savedRecipe.option(ToolID::print, "profileID");
    // The photograph's render token: leaving it stops the render.
    render_.requests().sourceRender.renewIfCancelled();
    auto token = render_.requests().sourceRender.current();
    QPointer<EditorModel> self(this);
    renderQueue_->post([=] {
        QImage picture;
        std::optional<std::string> failure;
        try {
            auto image = std::make_shared<const Rgba8Image>(
                engine->renderImage(*source, savedRecipe, profileTables(native, filmID, tables.film),
                                    profileTables(native, printID, tables.print), dimension,
                                    RawPreviewQuality::full, token.get()));
            picture = pictureOf(image);
        } catch (const CancellationError&) {
            // Leaving the photograph is no failure, so nothing is reported.
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, id, savedRecipe, picture, failure, identity = source->identity] {
                // Dropped when the photograph was left or the snapshot is gone.
                if (!self || !self->source_ || self->source_->identity != identity)
                    return;
                if (!self->snapshots_.accepts(id, savedRecipe))
                    return;
                // Tested after the checks above, so a failed preview of a deleted snapshot or of a
                // photograph already left raises no error.
                if (failure) {
                    self->setError("Snapshot preview failed: " + *failure);
                    return;
                }
                self->snapshots_.showThumbnail(id, picture);
            },
            Qt::QueuedConnection);
    });
}

} // namespace orvel
