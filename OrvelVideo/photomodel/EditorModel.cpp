#include "OrvelVideo/photomodel/EditorModel.h"

#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/support/DisplayText.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileNameOrder.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/color/SourceColorProfiles.h"
#include "OrvelVideo/render/pipeline/EnginePreparation.h"
#include "OrvelVideo/render/sources/QuickImagePreview.h"
#include "OrvelVideo/photomodel/ProfilePackages.h"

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
EnginePhotoRenderer::EnginePhotoRenderer(RenderEngine& borrowed) : engine_(&borrowed) {}
EnginePhotoRenderer::~EnginePhotoRenderer() = default;

void EnginePhotoRenderer::prepare()
{
    engine();
}

void EnginePhotoRenderer::abandon()
{
    abandoned_ = true;
    EnginePreparation::shared().wakeWaiters();
}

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

std::int64_t ViewportPreviewCache::cost(const Frame& frame)
{
    return std::int64_t(frame.image.bytesPerLine()) * frame.image.height() +
           std::int64_t(frame.original.bytesPerLine()) * frame.original.height();
}

std::optional<ViewportPreviewCache::Frame>
ViewportPreviewCache::frame(const std::string& id, const std::optional<EditRecipe>& recipe)
{
    const auto it =
        std::find_if(frames_.begin(), frames_.end(), [&](const auto& entry) { return entry.first == id; });
    if (it == frames_.end() || (recipe && it->second.recipe != *recipe))
        return std::nullopt;
    frames_.splice(frames_.begin(), frames_, it);
    return frames_.front().second;
}

void ViewportPreviewCache::invalidate(const std::set<std::string>& ids)
{
    for (auto it = frames_.begin(); it != frames_.end();) {
        if (ids.contains(it->first)) {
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

void ViewportPreviewCache::store(Frame frame, const std::string& id)
{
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

std::int64_t sourceLongDimension(DesktopCropMapping::Size sourceSize, const EditRecipe& recipe,
                                 std::optional<QSizeF> viewportSize, double displayScale, bool actualSize)
{
    const std::int64_t full = std::max<std::int64_t>({sourceSize.width, sourceSize.height, 2});
    if (actualSize)
        return std::min(full, EditorModel::previewLimit);
    const bool usable = viewportSize && std::isfinite(viewportSize->width()) &&
                        std::isfinite(viewportSize->height()) && viewportSize->width() > 0 &&
                        viewportSize->height() > 0 && std::isfinite(displayScale) && displayScale > 0;
    if (!usable)
        return std::min<std::int64_t>(full, 1600);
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

std::int64_t dimension(double aspect, double displayScale)
{
    const double factor = std::isfinite(aspect) && aspect > 0 ? std::max(1.0 / aspect, 1.0) : 1.0;
    const double scale = std::isfinite(displayScale) && displayScale > 0 ? displayScale : 2.0;
    const double side = std::ceil(factor * 128.0 * scale * 1.25);
    return std::int64_t(std::clamp(side, 256.0, 640.0));
}

} // namespace PresetPreviewGeometry

// ---- Requests carried by background work.

struct EditorModel::OpenRequest {
    std::shared_ptr<ThumbnailCancellation> token;
    Uuid uuid;
    std::string id;
    fs::path url;
    std::optional<FilmStripDocument> document;
    bool wantsPlaceholder = false;
};

struct EditorModel::Loaded {
    RenderSource source;
    QImage quick;
    std::optional<ImageEditStore::Loaded> stored;
    std::optional<std::string> storedError;
};

struct EditorModel::RenderRequest {
    std::shared_ptr<ThumbnailCancellation> sourceToken;
    std::shared_ptr<ThumbnailCancellation> refineToken;
    FilmTables importedFilm;
    FilmTables importedPrint;
    std::string filmID;
    std::string printID;
    EditRecipe previewRecipe;
    NativeProfileStore* nativeProfiles = nullptr;
    std::shared_ptr<PhotoRenderer> engine;
    RenderSource source;
    bool cropEditing = false;
    std::int64_t generation = 0;
    std::optional<std::string> cacheKey;
    EditRecipe recipe;
    std::int64_t needed = 0;
    std::int64_t quick = 0;
};

namespace {

const char* const filesTab = "Files";
const char* const originalPresetID = "original";

std::string fileName(const fs::path& url)
{
    return url.filename().string();
}

std::string lowerExtension(const fs::path& url)
{
    std::string ext = url.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string messageOf(const std::exception& error)
{
    return error.what();
}

// The native tables of a profile, or none when it is not native. Throws what
// loading throws.
FilmTables nativeTables(NativeProfileStore* store, const std::string& id, const FilmTables& imported)
{
    if (imported)
        return imported;
    if (store && store->contains(id))
        return store->load(id);
    return std::nullopt;
}

} // namespace

// ---- Construction.

EditorModel::EditorModel(bool initializeRenderer,
                         std::shared_ptr<ExportPreferencesStore> exportPreferencesStore)
    : EditorModel(initializeRenderer, std::move(exportPreferencesStore), Services{})
{
}

EditorModel::EditorModel(bool initializeRenderer,
                         std::shared_ptr<ExportPreferencesStore> exportPreferencesStore, Services services,
                         QObject* parent)
    : QObject(parent), services_(std::move(services)), presetStore_(services_.presetDirectory),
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
    exportPreferencesStore_ = exportPreferencesStore ? std::move(exportPreferencesStore)
                                                     : std::make_shared<ExportPreferencesStore>();
    sourceSessions_ = std::make_shared<SourceSessionCache>(3, services_.openSource);
    library_ = std::make_unique<LibraryModel>(services_.libraryPreferencesDirectory, services_.library);
    batch_ = services_.batchExporter ? std::make_unique<BatchExportModel>(services_.batchExporter)
                                     : std::make_unique<BatchExportModel>();
    sourceOpenQueue_ = services_.makeQueue("com.orvellab.open-source", WorkPriority::userInitiated);
    renderQueue_ = services_.makeQueue("com.orvellab.render", WorkPriority::userInitiated);
    thumbnailQueue_ = services_.makeQueue("com.orvellab.thumbnails", WorkPriority::utility);

    presetWake_.setSingleShot(true);
    presetWake_.setInterval(presetWakeMilliseconds);
    connect(&presetWake_, &QTimer::timeout, this, &EditorModel::firePresetWake);

    const ExportPreferences preferences = exportPreferencesStore_->restore();
    exportSettings_ = preferences.settings;
    exportDestination_ = preferences.destination;

    if (initializeRenderer) {
        try {
            engine_ = services_.makeRenderer();
        } catch (const std::exception& error) {
            engine_.reset();
            error_ = messageOf(error);
            status_ = "GPU initialization failed";
        }
    }
    if (engine_)
        prepareEngine();

    editedImageIDs_ = imageEditStore_->editedPaths();
    installBuiltins();

    QPointer<EditorModel> self(this);
    library_->onSourcesChanged = [self](const std::set<std::string>& ids) {
        if (self)
            self->photoPreviews_->invalidateSources(ids);
        if (self)
            self->viewportFrames_.invalidate(ids);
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
    std::shared_ptr<PhotoRenderer> engine = engine_;
    EditorModel* model = this;
    renderQueue_->post([engine, model] {
        std::optional<std::string> failure;
        try {
            engine->prepare();
        } catch (const std::exception& error) {
            failure = messageOf(error);
        }
        QMetaObject::invokeMethod(
            model, [model, engine, failure] { model->enginePrepared(engine, failure); }, Qt::QueuedConnection);
    });
}

void EditorModel::enginePrepared(const std::shared_ptr<PhotoRenderer>& engine,
                                 const std::optional<std::string>& failure)
{
    if (engine != engine_)
        return;
    if (failure) {
        // As a renderer that could not be made at all: the window stays
        // usable for browsing and editing, and nothing renders.
        engine_.reset();
        setError(*failure);
        publish(isRendering_, false, &EditorModel::isRenderingChanged);
        photoPreviews_->setForegroundRendering(false);
        publish(status_, std::string("GPU initialization failed"), &EditorModel::statusChanged);
        return;
    }
    publish(isEngineReady_, true, &EditorModel::isEngineReadyChanged);
}

EditorModel::~EditorModel()
{
    // A renderer still getting ready must not hold up the render queue's end.
    if (engine_)
        engine_->abandon();
    library_->onSourcesChanged = nullptr;
    requests_.cancelAll();
    presetWake_.stop();
    // Join the queues before the engines and stores they use go.
    sourceOpenQueue_.reset();
    renderQueue_.reset();
    thumbnailQueue_.reset();
}

const std::vector<ToolDefinition>& EditorModel::definitions()
{
    return ToolDefinitions::all();
}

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

void EditorModel::publishImage(QImage& field, QImage value, void (EditorModel::*signal)())
{
    orvel::publish<Emission::onChange>(*this, field, std::move(value), signal, [](const QImage& a, const QImage& b) {
        return a.isNull() == b.isNull() && a.cacheKey() == b.cacheKey();
    });
}

void EditorModel::setWorkspaceTab(const std::string& tab)
{
    publish(workspaceTab_, tab, &EditorModel::workspaceTabChanged);
    if (tab == filesTab) {
        finishCropEditing();
        persistCurrentImageEdits();
    }
}

void EditorModel::setSourceLocked(bool on)
{
    publish(sourceLocked_, on, &EditorModel::sourceLockedChanged);
}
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
    for (std::size_t i = 0; i < filmStripURLs_.size(); ++i)
        if (imageID(filmStripURLs_[i]) == *activeImageID_)
            return i;
    return std::nullopt;
}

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

double EditorModel::presetThumbnailAspectRatio() const
{
    if (!source_)
        return 0.8;
    const double height = source_->height < 2 ? 1.0 : double(source_->height);
    return double(source_->width) / height;
}

EditRecipe EditorModel::previewRecipe() const
{
    EditRecipe result = recipe_;
    if (!isCropEditing_)
        return result;
    if (ToolState* crop = result.state(ToolID::crop)) {
        crop->enabled = true;
        crop->values["left"] = 0;
        crop->values["top"] = 0;
        crop->values["width"] = 100;
        crop->values["height"] = 100;
    }
    return result;
}

std::int64_t EditorModel::previewSourceDimension() const
{
    if (!source_)
        return 1600;
    return PreviewGeometry::sourceLongDimension(
        DesktopCropMapping::Size{int(source_->width), int(source_->height)}, previewRecipe(),
        previewViewportSize_, previewDisplayScale_, actualSize_ && !isCropEditing_);
}

// ---- Pictures.

QImage EditorModel::pictureOf(std::shared_ptr<const Rgba8Image> image)
{
    if (!image || image->width == 0 || image->height == 0)
        return {};
    auto* keep = new std::shared_ptr<const Rgba8Image>(image);
    return QImage(
        image->pixels.data(), int(image->width), int(image->height), int(image->width) * 4,
        QImage::Format_RGBA8888,
        [](void* info) { delete static_cast<std::shared_ptr<const Rgba8Image>*>(info); }, keep);
}

QImage EditorModel::pictureOf(const FloatImage& picture)
{
    if (picture.empty())
        return {};
    QImage image(int(picture.width()), int(picture.height()), QImage::Format_RGBA8888);
    for (std::int64_t y = 0; y < picture.height(); ++y) {
        const float* in = picture.row(y);
        uchar* out = image.scanLine(int(y));
        for (std::int64_t i = 0; i < picture.width() * 4; ++i) {
            const float value = std::isfinite(in[i]) ? std::clamp(in[i], 0.0f, 1.0f) : 0.0f;
            out[i] = static_cast<uchar>(std::lround(value * 255.0f));
        }
    }
    return image;
}

// ---- Opening photographs.

void EditorModel::openImage()
{
    if (!services_.dialogs)
        return;
    if (imageOpenPanelShown_) {
        services_.dialogs->raise();
        return;
    }
    imageOpenPanelShown_ = true;
    EditorDialogs::FileRequest request;
    request.title = "Open";
    request.filters = openFilters();
    request.manyFiles = false;
    request.sheet = true;
    QPointer<EditorModel> self(this);
    services_.dialogs->chooseFilesToOpen(request, [self](std::vector<fs::path> chosen) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, chosen] {
                self->imageOpenPanelShown_ = false;
                if (!chosen.empty())
                    self->editImages({chosen.front()});
            },
            Qt::QueuedConnection);
    });
}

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
    persistCurrentImageEdits();
    seriesBeforeOpen_.reset();
    if (source_ && activeImageID_ &&
        std::none_of(list.begin(), list.end(), [&](const fs::path& url) { return url == *activeImageID_; }))
        seriesBeforeOpen_ = filmStripURLs_;
    publish(filmStripURLs_, list, &EditorModel::filmStripURLsChanged);
    setWorkspaceTab("Films");
    selectFilmStripImage(list.front());
}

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

EditRecipe EditorModel::initialRecipe(const fs::path& url)
{
    const std::string id = imageID(url);
    if (sourceURL_ && imageID(*sourceURL_) == id)
        return sourceInitialRecipe_;
    if (const auto it = initialRecipes_.find(id); it != initialRecipes_.end())
        return it->second;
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

void EditorModel::installSource(const RenderSource& source, const fs::path& url, const QImage& thumbnail)
{
    requests_.abandonOpen();
    publish(pendingImageID_, std::optional<std::string>(), &EditorModel::pendingImageIDChanged);
    publish(isOpeningImage_, false, &EditorModel::isOpeningImageChanged);
    endCropGesture();
    publish(isCropEditing_, false, &EditorModel::isCropEditingChanged);
    publishImage(cropPreview_, QImage(), &EditorModel::cropPreviewChanged);

    source_ = source;
    sourceURL_ = url;
    publish(imageName_, fileName(url), &EditorModel::imageNameChanged);
    publish(rawSupportedParameters_, source.rawCapabilities, &EditorModel::rawSupportedParametersChanged);
    publish(imageInfo_,
            std::to_string(source.width) + " \u00d7 " + std::to_string(source.height) + " \u00b7 " +
                source.colorSpaceName,
            &EditorModel::imageInfoChanged);

    requests_.sourceRender.renew();
    requests_.refine.cancel();
    requests_.pendingRefinement.cancel();
    requests_.lastDisplayedGeneration = -1;

    picturesBeforeOpen_.reset();
    if (!thumbnail.isNull()) {
        publishImage(original_, thumbnail, &EditorModel::originalChanged);
        publishImage(preview_, thumbnail, &EditorModel::previewChanged);
    }
    publish(histogram_, {}, &EditorModel::histogramChanged);
    history_.breakJoin();

    const EditRecipe initial =
        CameraCropMetadata::applying(sourceFrameAsShot, freshRecipe(source), source.cameraCrop);
    publish(recipe_, initial, &EditorModel::recipeChanged);
    sourceInitialRecipe_ = initial;
    initialRecipes_[imageID(url)] = initial;

    publish(selectedPresetID_, std::optional<std::string>(originalPresetID),
            &EditorModel::selectedPresetIDChanged);
    const bool hadHistory = history_.canUndo() || history_.canRedo();
    history_.clear();
    if (hadHistory)
        emit historyChanged();
    publish(snapshots_, {}, &EditorModel::snapshotsChanged);
    snapshotRecipes_.clear();
    publish(thumbnails_, {}, &EditorModel::thumbnailsChanged);
}

// ---- The film strip.

void EditorModel::selectFilmStripImage(const fs::path& url)
{
    const std::string id = imageID(url);
    const auto inStrip = std::any_of(filmStripURLs_.begin(), filmStripURLs_.end(),
                                     [&](const fs::path& item) { return imageID(item) == id; });
    if (!inStrip)
        return;
    persistCurrentImageEdits();

    requests_.beginOpen();

    ++requests_.generation;
    requests_.pendingRender.cancel();
    ++requests_.thumbnailGeneration;
    requests_.thumbnails.cancel();

    if (activeImageID_ == id && source_) {
        requests_.sourceRender.renewIfCancelled();
        // An open of another photograph that this selection supersedes
        // leaves the installed one's pictures as they were.
        restorePicturesBeforeOpen();
        if (auto frame = viewportFrames_.frame(id, recipe_)) {
            publishImage(preview_, frame->image, &EditorModel::previewChanged);
            publishImage(original_, frame->original, &EditorModel::originalChanged);
        }
        publish(pendingImageID_, std::optional<std::string>(), &EditorModel::pendingImageIDChanged);
        publish(isOpeningImage_, false, &EditorModel::isOpeningImageChanged);
        scheduleRender();
        if (!engine_) {
            publish(isRendering_, false, &EditorModel::isRenderingChanged);
            photoPreviews_->setForegroundRendering(false);
        }
        return;
    }

    publish(pendingImageID_, std::optional<std::string>(id), &EditorModel::pendingImageIDChanged);
    publish(isOpeningImage_, true, &EditorModel::isOpeningImageChanged);
    publish(isRendering_, true, &EditorModel::isRenderingChanged);
    publish(status_, "Opening " + fileName(url) + "\u2026", &EditorModel::statusChanged);

    requests_.sourceRender.cancel();
    requests_.refine.cancel();
    requests_.pendingRefinement.cancel();

    std::optional<FilmStripDocument> document;
    if (const auto it = imageDocuments_.find(id); it != imageDocuments_.end())
        document = it->second;
    std::optional<ViewportPreviewCache::Frame> frame =
        viewportFrames_.frame(id, document ? std::optional<EditRecipe>(document->recipe) : std::nullopt);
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
    if (!placeholderImage.isNull()) {
        if (!picturesBeforeOpen_)
            picturesBeforeOpen_ = std::pair{preview_, original_};
        publishImage(preview_, placeholderImage, &EditorModel::previewChanged);
        publishImage(original_, placeholderOriginal, &EditorModel::originalChanged);
    }
    photoPreviews_->setForegroundRendering(true);

    auto request = std::make_shared<const OpenRequest>(OpenRequest{requests_.open.current(), requests_.openID, id,
                                                                   fs::path(id), std::move(document),
                                                                   placeholderImage.isNull()});
    auto sessions = sourceSessions_;
    auto store = imageEditStore_;
    auto quickPreview = services_.quickPreview;
    EditorModel* model = this;
    sourceOpenQueue_->post([request, sessions, store, quickPreview, model] {
        if (request->token->isCancelled())
            return;
        auto loaded = std::make_shared<Loaded>();
        // With nothing at hand to show, the quick picture goes to the canvas
        // before the photograph is decoded.
        std::optional<FloatImage> quick = quickPreview(request->url, quickDimension);
        if (quick)
            loaded->quick = pictureOf(*quick);
        if (request->wantsPlaceholder && !loaded->quick.isNull()) {
            const QImage picture = loaded->quick;
            QMetaObject::invokeMethod(
                model, [model, request, picture] { model->showPlaceholder(*request, picture); },
                Qt::QueuedConnection);
        }
        try {
            loaded->source = sessions->load(request->url);
        } catch (const std::exception& error) {
            const std::string message = messageOf(error);
            QMetaObject::invokeMethod(
                model, [model, request, message] { model->openFailed(*request, message); },
                Qt::QueuedConnection);
            return;
        }
        if (!request->document) {
            try {
                loaded->stored = store->load(request->url);
            } catch (const std::exception& error) {
                // A record that cannot be read does not keep a good
                // photograph from opening: it opens as it came.
                loaded->storedError = messageOf(error);
            }
        }
        if (request->token->isCancelled())
            return;
        QMetaObject::invokeMethod(
            model, [model, request, loaded] { model->openLoaded(*request, std::move(*loaded)); },
            Qt::QueuedConnection);
    });
}

void EditorModel::showPlaceholder(const OpenRequest& request, const QImage& picture)
{
    if (!requests_.isCurrentOpen(request.uuid) || pendingImageID_ != request.id)
        return;
    if (!picturesBeforeOpen_)
        picturesBeforeOpen_ = std::pair{preview_, original_};
    publishImage(preview_, picture, &EditorModel::previewChanged);
    publishImage(original_, picture, &EditorModel::originalChanged);
}

void EditorModel::restorePicturesBeforeOpen()
{
    if (!picturesBeforeOpen_)
        return;
    auto [preview, original] = std::move(*picturesBeforeOpen_);
    picturesBeforeOpen_.reset();
    publishImage(preview_, std::move(preview), &EditorModel::previewChanged);
    publishImage(original_, std::move(original), &EditorModel::originalChanged);
}

void EditorModel::endOpening()
{
    publish(pendingImageID_, std::optional<std::string>(), &EditorModel::pendingImageIDChanged);
    publish(isOpeningImage_, false, &EditorModel::isOpeningImageChanged);
    publish(isRendering_, false, &EditorModel::isRenderingChanged);
    photoPreviews_->setForegroundRendering(false);
    // The photograph that stays installed renders again on its next change.
    requests_.sourceRender.renewIfCancelled();
    requests_.refine.renewIfCancelled();
    restorePicturesBeforeOpen();
}

void EditorModel::settleFailedOpen()
{
    if (!source_ || !activeImageID_) {
        seriesBeforeOpen_.reset();
        return;
    }
    const std::string active = *activeImageID_;
    const bool inSeries = std::any_of(filmStripURLs_.begin(), filmStripURLs_.end(),
                                      [&](const fs::path& url) { return imageID(url) == active; });
    auto before = std::move(seriesBeforeOpen_);
    seriesBeforeOpen_.reset();
    if (inSeries)
        return;
    if (before && filmStripURLs_.size() == 1) {
        // The one photograph chosen could not be opened: the series it
        // replaced comes back with the photograph still shown.
        publish(filmStripURLs_, std::move(*before), &EditorModel::filmStripURLsChanged);
        return;
    }
    // The new series stays, without a photograph shown: nothing can be
    // edited or exported that the strip does not hold.
    publish(activeImageID_, std::optional<std::string>(), &EditorModel::activeImageIDChanged);
    clearInstalledSource();
}

void EditorModel::openFailed(const OpenRequest& request, const std::string& message)
{
    if (!requests_.isCurrentOpen(request.uuid))
        return;
    endOpening();
    settleFailedOpen();
    publish(status_, "Could not open " + fileName(request.url), &EditorModel::statusChanged);
    setError(message);
}

void EditorModel::openLoaded(const OpenRequest& request, Loaded loaded)
{
    if (!requests_.isCurrentOpen(request.uuid))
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

    std::optional<FilmStripDocument> document;
    if (const auto it = imageDocuments_.find(request.id); it != imageDocuments_.end())
        document = it->second;
    else
        document = request.document;
    const EditRecipe fresh =
        CameraCropMetadata::applying(sourceFrameAsShot, freshRecipe(loaded.source), loaded.source.cameraCrop);
    const EditRecipe resume = document         ? document->recipe
                              : !loaded.stored ? fresh
                                               : loaded.stored->first.recipe.fillingDefaults();
    try {
        resume.validate();
    } catch (const std::exception& error) {
        endOpening();
        settleFailedOpen();
        setError(messageOf(error));
        return;
    }

    const auto frame = viewportFrames_.frame(request.id, resume);
    QImage processed;
    const auto& rendered = photoPreviews_->renderedRecipes();
    if (const auto it = rendered.find(request.id); it != rendered.end() && it->second == resume)
        if (const auto image = photoPreviews_->images().find(request.id);
            image != photoPreviews_->images().end())
            processed = image->second;
    const QImage thumbnail = frame ? frame->image : !processed.isNull() ? processed : loaded.quick;
    installSource(loaded.source, request.url, thumbnail);
    if (frame)
        publishImage(original_, frame->original, &EditorModel::originalChanged);

    if (document) {
        publish(recipe_, document->recipe, &EditorModel::recipeChanged);
        history_.replace(document->undo, document->redo);
        emit historyChanged();
        publish(snapshots_, document->snapshots, &EditorModel::snapshotsChanged);
        snapshotRecipes_ = document->snapshotRecipes;
        publish(selectedPresetID_, document->selectedPresetID, &EditorModel::selectedPresetIDChanged);
    } else if (loaded.stored) {
        publish(recipe_, loaded.stored->first.recipe.fillingDefaults(), &EditorModel::recipeChanged);
        publish(selectedPresetID_, std::optional<std::string>(), &EditorModel::selectedPresetIDChanged);
    }
    try {
        recipe_.validate();
    } catch (const std::exception& error) {
        endOpening();
        setError(messageOf(error));
        return;
    }

    publish(activeImageID_, std::optional<std::string>(request.id), &EditorModel::activeImageIDChanged);
    publish(pendingImageID_, std::optional<std::string>(), &EditorModel::pendingImageIDChanged);
    publish(isOpeningImage_, false, &EditorModel::isOpeningImageChanged);
    seriesBeforeOpen_.reset();
    if (loaded.storedError)
        setError(loaded.storedError);

    scheduleRender();
    if (!engine_) {
        // Nothing renders: the opening ends here.
        publish(isRendering_, false, &EditorModel::isRenderingChanged);
        photoPreviews_->setForegroundRendering(false);
        publish(status_, std::string("GPU initialization failed"), &EditorModel::statusChanged);
    }
    generateThumbnails();
    for (const SnapshotItem& snapshot : snapshots_)
        if (snapshot.thumbnail.isNull())
            if (const auto it = snapshotRecipes_.find(snapshot.id); it != snapshotRecipes_.end())
                renderSnapshotThumbnail(snapshot.id, it->second);
    if (recipe_ != sourceInitialRecipe_) {
        auto edited = editedImageIDs_;
        edited.insert(request.id);
        publish(editedImageIDs_, std::move(edited), &EditorModel::editedImageIDsChanged);
    }
    prefetchNeighbors(request.url);
}

void EditorModel::prefetchNeighbors(const fs::path& url)
{
    const auto it = std::find(filmStripURLs_.begin(), filmStripURLs_.end(), url);
    if (it == filmStripURLs_.end())
        return;
    const auto index = std::size_t(it - filmStripURLs_.begin());
    std::set<fs::path> wanted;
    if (index > 0)
        wanted.insert(filmStripURLs_[index - 1]);
    if (index + 1 < filmStripURLs_.size())
        wanted.insert(filmStripURLs_[index + 1]);
    for (const auto& old : neighborDemand_)
        if (!wanted.contains(old))
            photoPreviews_->release(old, neighborClient);
    neighborDemand_ = wanted;
    for (const auto& neighbor : wanted)
        photoPreviews_->request(neighbor, neighborClient, true);
}

void EditorModel::nextFilmStripImage(int offset)
{
    const std::optional<std::string> current = pendingImageID_ ? pendingImageID_ : activeImageID_;
    if (!current || filmStripURLs_.empty())
        return;
    const auto it = std::find_if(filmStripURLs_.begin(), filmStripURLs_.end(),
                                 [&](const fs::path& url) { return imageID(url) == *current; });
    if (it == filmStripURLs_.end())
        return;
    const auto i = std::int64_t(it - filmStripURLs_.begin());
    const auto target = std::clamp<std::int64_t>(i + offset, 0, std::int64_t(filmStripURLs_.size()) - 1);
    if (target != i)
        selectFilmStripImage(filmStripURLs_[std::size_t(target)]);
}

void EditorModel::removeFilmStripImage(const fs::path& url)
{
    persistCurrentImageEdits();
    const std::string id = imageID(url);
    const auto found = std::find_if(filmStripURLs_.begin(), filmStripURLs_.end(),
                                    [&](const fs::path& item) { return imageID(item) == id; });
    const std::size_t i = found == filmStripURLs_.end() ? 0 : std::size_t(found - filmStripURLs_.begin());
    auto strip = filmStripURLs_;
    std::erase_if(strip, [&](const fs::path& item) { return imageID(item) == id; });
    publish(filmStripURLs_, std::move(strip), &EditorModel::filmStripURLsChanged);

    if (pendingImageID_ == id) {
        requests_.abandonOpen();
        endOpening();
    }
    if (!filmStripURLs_.empty()) {
        if (activeImageID_ == id)
            selectFilmStripImage(filmStripURLs_[std::min(filmStripURLs_.size() - 1, i)]);
        return;
    }
    publish(activeImageID_, std::optional<std::string>(), &EditorModel::activeImageIDChanged);
    clearInstalledSource();
    setWorkspaceTab(filesTab);
}

void EditorModel::clearInstalledSource()
{
    // With no photograph in the series nothing stays installed, so no later
    // edit can go to a photograph that is no longer edited.
    requests_.sourceRender.renew();
    requests_.refine.cancel();
    requests_.pendingRender.cancel();
    requests_.pendingRefinement.cancel();
    requests_.thumbnails.cancel();
    ++requests_.generation;
    ++requests_.thumbnailGeneration;
    requests_.lastDisplayedGeneration = -1;
    source_.reset();
    sourceURL_.reset();
    picturesBeforeOpen_.reset();
    endCropGesture();
    publish(isCropEditing_, false, &EditorModel::isCropEditingChanged);
    publishImage(cropPreview_, QImage(), &EditorModel::cropPreviewChanged);
    publishImage(preview_, QImage(), &EditorModel::previewChanged);
    publishImage(original_, QImage(), &EditorModel::originalChanged);
    publish(histogram_, {}, &EditorModel::histogramChanged);
    publish(thumbnails_, {}, &EditorModel::thumbnailsChanged);
    publish(rawSupportedParameters_, {}, &EditorModel::rawSupportedParametersChanged);
    publish(imageName_, std::string("No photograph open"), &EditorModel::imageNameChanged);
    publish(imageInfo_, std::string("JPEG \u00b7 TIFF \u00b7 PNG \u00b7 HEIC \u00b7 RAW"),
            &EditorModel::imageInfoChanged);
    publish(status_, std::string("Open a photograph to begin"), &EditorModel::statusChanged);
    publish(isRendering_, false, &EditorModel::isRenderingChanged);
    photoPreviews_->setForegroundRendering(false);
    sourceInitialRecipe_ = EditRecipe::initial();
    publish(recipe_, EditRecipe::initial(), &EditorModel::recipeChanged);
}

// ---- Preview rendering.

void EditorModel::editedMark()
{
    if (!activeImageID_)
        return;
    auto edited = editedImageIDs_;
    if (recipe_ == sourceInitialRecipe_)
        edited.erase(*activeImageID_);
    else
        edited.insert(*activeImageID_);
    publish(editedImageIDs_, std::move(edited), &EditorModel::editedImageIDsChanged);
}

void EditorModel::scheduleRender()
{
    editedMark();
    if (!source_ || !engine_)
        return;
    if (sourceURL_)
        photoPreviews_->setRecipe(recipe_, *sourceURL_);
    ++requests_.generation;
    requests_.pendingRender.cancel();
    requests_.pendingRefinement.cancel();
    requests_.refine.renew();
    photoPreviews_->setForegroundRendering(true);
    requests_.thumbnails.cancel();
    publish(isRendering_, true, &EditorModel::isRenderingChanged);
    publish(status_, std::string("Rendering\u2026"), &EditorModel::statusChanged);

    auto request = std::make_shared<RenderRequest>();
    request->sourceToken = requests_.sourceRender.current();
    request->refineToken = requests_.refine.current();
    request->previewRecipe = previewRecipe();
    request->filmID = request->previewRecipe.option(ToolID::film, "profileID");
    request->printID = request->previewRecipe.option(ToolID::print, "profileID");
    if (const auto it = films_.profileLUTs.find(request->filmID); it != films_.profileLUTs.end())
        request->importedFilm = it->second;
    if (const auto it = films_.profileLUTs.find(request->printID); it != films_.profileLUTs.end())
        request->importedPrint = it->second;
    request->nativeProfiles = nativeProfiles_;
    request->engine = engine_;
    request->source = *source_;
    request->cropEditing = isCropEditing_;
    request->generation = requests_.generation;
    if (sourceURL_)
        request->cacheKey = imageID(*sourceURL_);
    request->recipe = recipe_;
    request->needed = previewSourceDimension();
    request->quick = std::min(request->needed, quickDimension);
    std::shared_ptr<const RenderRequest> captured = request;

    EditorModel* model = this;
    const auto work = [captured, model](std::int64_t dimension, bool refined) {
        return [captured, model, dimension, refined] {
            const RenderRequest& r = *captured;
            if (r.sourceToken->isCancelled() || (refined && r.refineToken->isCancelled()))
                return;
            try {
                const FilmTables film = nativeTables(r.nativeProfiles, r.filmID, r.importedFilm);
                const FilmTables print = nativeTables(r.nativeProfiles, r.printID, r.importedPrint);
                const ThumbnailCancellation* token = refined ? r.refineToken.get() : r.sourceToken.get();
                auto result = std::make_shared<RenderResult>(r.engine->render(
                    r.source, r.previewRecipe, film, print, dimension,
                    refined ? RawPreviewQuality::full : RawPreviewQuality::thumbnail, token));
                QMetaObject::invokeMethod(
                    model,
                    [model, captured, refined, result] {
                        model->renderFinished(*captured, refined, *result);
                    },
                    Qt::QueuedConnection);
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                const std::string message = messageOf(error);
                QMetaObject::invokeMethod(
                    model, [model, captured, message] { model->renderFailed(*captured, message); },
                    Qt::QueuedConnection);
            }
        };
    };
    requests_.pendingRender = EditorWorkItem();
    renderQueue_->post(requests_.pendingRender.wrap(work(request->quick, false)));
    if (request->needed > quickDimension) {
        requests_.pendingRefinement = EditorWorkItem();
        renderQueue_->postAfter(refinementDelay, requests_.pendingRefinement.wrap(work(request->needed, true)));
    }
}

void EditorModel::renderFinished(const RenderRequest& request, bool refined, RenderResult result)
{
    if (request.sourceToken->isCancelled() || request.engine != engine_)
        return;
    if (!source_ || source_->identity != request.source.identity)
        return;
    if (isCropEditing_ != request.cropEditing)
        return;
    if (request.generation < requests_.lastDisplayedGeneration || (refined && request.generation != requests_.generation))
        return;
    requests_.lastDisplayedGeneration = request.generation;
    const QImage image = pictureOf(result.image);
    const QImage original = pictureOf(result.original);
    if (request.cropEditing) {
        publishImage(cropPreview_, image, &EditorModel::cropPreviewChanged);
    } else {
        publishImage(preview_, image, &EditorModel::previewChanged);
        publishImage(original_, original, &EditorModel::originalChanged);
        publish(histogram_,
                std::vector<std::vector<double>>(result.histogram.begin(), result.histogram.end()),
                &EditorModel::histogramChanged);
        if (!refined && request.cacheKey)
            viewportFrames_.store({request.recipe, image, original, request.source.identity},
                                  *request.cacheKey);
    }
    if (request.generation != requests_.generation)
        return;
    const bool final = request.needed <= quickDimension || refined;
    publish(isRendering_, !final, &EditorModel::isRenderingChanged);
    publish(status_,
            std::to_string(result.elapsedMilliseconds) + " ms \u00b7 OpenCL" +
                (final ? "" : " \u00b7 Preview"),
            &EditorModel::statusChanged);
    if (final) {
        photoPreviews_->setForegroundRendering(false);
        deferPresetThumbnails();
    }
}

void EditorModel::renderFailed(const RenderRequest& request, const std::string& message)
{
    // A renderer that failed to get ready has said so already.
    if (request.generation != requests_.generation || request.engine != engine_)
        return;
    publish(isRendering_, false, &EditorModel::isRenderingChanged);
    photoPreviews_->setForegroundRendering(false);
    setError(message);
    publish(status_, std::string("Render failed"), &EditorModel::statusChanged);
}

void EditorModel::setPreviewViewport(QSizeF size, double displayScale)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !(size.width() > 0) ||
        !(size.height() > 0) || !std::isfinite(displayScale) || !(displayScale > 0))
        return;
    if (previewViewportSize_ && *previewViewportSize_ == size && previewDisplayScale_ == displayScale)
        return;
    const std::int64_t before = previewSourceDimension();
    previewViewportSize_ = size;
    previewDisplayScale_ = displayScale;
    if (actualSize_ && !isCropEditing_)
        return;
    if (previewSourceDimension() != before)
        scheduleRender();
}

// ---- Preset thumbnails.

void EditorModel::setPresetDisplayScale(double scale)
{
    if (!std::isfinite(scale) || !(scale > 0) || scale == presetDisplayScale_)
        return;
    presetDisplayScale_ = scale;
    generateThumbnails();
}

void EditorModel::requestPresetThumbnail(const std::string& id)
{
    const bool added = visiblePresetIDs_.insert(id).second;
    if (added && !thumbnails_.contains(id))
        deferPresetThumbnails();
}

void EditorModel::releasePresetThumbnail(const std::string& id)
{
    visiblePresetIDs_.erase(id);
}

void EditorModel::deferPresetThumbnails()
{
    presetWake_.start();
}

void EditorModel::firePresetWake()
{
    presetWake_.stop();
    if (!isRendering_ && !isOpeningImage_)
        generateThumbnails();
}

void EditorModel::generateThumbnails()
{
    if (!source_)
        return;
    const std::int64_t pass = ++requests_.thumbnailGeneration;
    requests_.thumbnails.renew();

    std::set<std::string> wanted = visiblePresetIDs_;
    wanted.insert(originalPresetID);
    if (selectedPresetID_)
        wanted.insert(*selectedPresetID_);
    std::vector<PresetItem> candidates;
    for (const PresetItem& preset : films_.presets)
        if (wanted.contains(preset.id) && !thumbnails_.contains(preset.id))
            candidates.push_back(preset);
    const auto rank = [&](const PresetItem& preset) {
        if (preset.id == originalPresetID)
            return 0;
        if (selectedPresetID_ && preset.id == *selectedPresetID_)
            return 1;
        return 2;
    };
    std::stable_sort(candidates.begin(), candidates.end(), [&](const PresetItem& a, const PresetItem& b) {
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return ra == 2 && filenameorder::less(a.name, b.name);
    });

    struct Job {
        std::string id;
        EditRecipe recipe;
        FilmTables importedFilm;
        FilmTables importedPrint;
        std::string filmID;
        std::string printID;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    for (const PresetItem& preset : candidates) {
        Job job{preset.id, preparedRecipe(preset, false), std::nullopt, std::nullopt, {}, {}};
        job.filmID = job.recipe.option(ToolID::film, "profileID");
        job.printID = job.recipe.option(ToolID::print, "profileID");
        if (const auto it = films_.profileLUTs.find(job.filmID); it != films_.profileLUTs.end())
            job.importedFilm = it->second;
        if (const auto it = films_.profileLUTs.find(job.printID); it != films_.profileLUTs.end())
            job.importedPrint = it->second;
        jobs->push_back(std::move(job));
    }
    const std::int64_t dimension =
        PresetPreviewGeometry::dimension(presetThumbnailAspectRatio(), presetDisplayScale_);
    if (isRendering_) {
        deferPresetThumbnails();
        return;
    }
    if (jobs->empty())
        return;

    auto token = requests_.thumbnails.current();
    auto slot = thumbnailRendererSlot_;
    auto factory = services_.makeThumbnailRenderer;
    auto source = std::make_shared<const RenderSource>(*source_);
    NativeProfileStore* native = nativeProfiles_;
    EditorModel* model = this;
    thumbnailQueue_->post([token, slot, factory, jobs, source, native, dimension, model, pass] {
        if (token->isCancelled())
            return;
        if (!*slot) {
            try {
                *slot = factory();
            } catch (const std::exception&) {
                return;
            }
        }
        for (const Job& job : *jobs) {
            if (token->isCancelled())
                return;
            try {
                const FilmTables film = nativeTables(native, job.filmID, job.importedFilm);
                const FilmTables print = nativeTables(native, job.printID, job.importedPrint);
                auto image = std::make_shared<const Rgba8Image>((*slot)->renderImage(
                    *source, job.recipe, film, print, dimension, RawPreviewQuality::thumbnail, token.get()));
                if (token->isCancelled())
                    return;
                const QImage picture = pictureOf(image);
                const std::string id = job.id;
                QMetaObject::invokeMethod(
                    model,
                    [model, pass, id, picture] {
                        if (pass != model->requests_.thumbnailGeneration)
                            return;
                        model->thumbnails_[id] = picture;
                        emit model->thumbnailsChanged();
                    },
                    Qt::QueuedConnection);
            } catch (const CancellationError&) {
                return;
            } catch (const std::exception&) {
                // This look is left without a thumbnail; the others go on.
            }
        }
    });
}

// ---- Editing.

void EditorModel::change(bool coalesced, const std::function<void(EditRecipe&)>& body)
{
    endCropGesture();
    EditRecipe copy = recipe_;
    body(copy);
    if (copy == recipe_)
        return;
    const Clock::time_point now = services_.clock();
    history_.recordChange(recipe_, coalesced, now);
    emit historyChanged();
    publish(recipe_, std::move(copy), &EditorModel::recipeChanged);
    publish(selectedPresetID_, std::optional<std::string>(), &EditorModel::selectedPresetIDChanged);
    scheduleRender();
}

// ---- What other operations complete.

void EditorModel::persistCurrentImageEdits()
{
    if (!activeImageID_ || !sourceURL_ || *activeImageID_ != imageID(*sourceURL_))
        return;
    endCropGesture();
    imageDocuments_[*activeImageID_] =
        FilmStripDocument{recipe_, history_.undoSteps(), history_.redoSteps(), snapshots_, snapshotRecipes_, selectedPresetID_};
    saveImageEdits(*sourceURL_, recipe_);
}

void EditorModel::startCropEditing()
{
    beginCropEditing();
}

void EditorModel::finishCropEditing()
{
    if (!isCropEditing_)
        return;
    endCropGesture();
    publish(isCropEditing_, false, &EditorModel::isCropEditingChanged);
    publishImage(cropPreview_, QImage(), &EditorModel::cropPreviewChanged);
    scheduleRender();
}

std::string EditorModel::installImportedProfile(const FilmProfilePackage& package)
{
    const FilmList::Installed installed = films_.installImportedProfile(package);
    if (installed.changed) {
        if (const auto it = films_.importedProfiles.find(installed.key); it != films_.importedProfiles.end())
            photoPreviews_->installProfile(it->second);
        viewportFrames_.removeAll();
        // A tile replaced in place is drawn again.
        if (thumbnails_.erase(installed.key)) {
            emit thumbnailsChanged();
            deferPresetThumbnails();
        }
        emit presetsChanged();
    }
    return installed.key;
}

void EditorModel::installUserPreset(const UserPreset& preset)
{
    films_.installUserPreset(preset);
    if (thumbnails_.erase(preset.id.text())) {
        emit thumbnailsChanged();
        deferPresetThumbnails();
    }
    emit presetsChanged();
}

EditRecipe EditorModel::preparedRecipe(const PresetItem& preset, bool preservingSource) const
{
    NativeProfileStore* native = nativeProfiles_;
    return films_.preparedRecipe(preset, preservingSource, recipe_, sourceLocked_, presetStore_.items(),
                                 [native](std::string_view id) { return native->contains(id); });
}

void EditorModel::renderSnapshotThumbnail(const std::string& id, const EditRecipe& savedRecipe)
{
    if (!source_ || !engine_)
        return;
    const auto tables = tablesForRecipe(
        savedRecipe, films_.profileLUTs, [](std::string_view) { return false; },
        [](const std::string&) { return std::vector<FilmLUT>{}; });
    auto source = std::make_shared<const RenderSource>(*source_);
    const std::int64_t dimension = SnapshotList::thumbnailDimension(
        DesktopCropMapping::Size{int(source_->width), int(source_->height)}, savedRecipe);
    auto engine = engine_;
    NativeProfileStore* native = nativeProfiles_;
    const std::string filmID = savedRecipe.option(ToolID::film, "profileID");
    const std::string printID = savedRecipe.option(ToolID::print, "profileID");
    // The photograph's render token: leaving it stops the render.
    requests_.sourceRender.renewIfCancelled();
    auto token = requests_.sourceRender.current();
    QPointer<EditorModel> self(this);
    renderQueue_->post([=] {
        QImage picture;
        std::optional<std::string> failure;
        try {
            auto image = std::make_shared<const Rgba8Image>(engine->renderImage(
                *source, savedRecipe, nativeTables(native, filmID, tables.film),
                nativeTables(native, printID, tables.print), dimension, RawPreviewQuality::full, token.get()));
            picture = pictureOf(image);
        } catch (const CancellationError&) {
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
                const auto recipe = self->snapshotRecipes_.find(id);
                if (recipe == self->snapshotRecipes_.end() || recipe->second != savedRecipe)
                    return;
                auto snapshots = self->snapshots_;
                const auto item = std::find_if(snapshots.begin(), snapshots.end(),
                                               [&](const SnapshotItem& snapshot) { return snapshot.id == id; });
                if (item == snapshots.end())
                    return;
                if (failure) {
                    self->setError("Snapshot preview failed: " + *failure);
                    return;
                }
                item->thumbnail = picture;
                self->publish(self->snapshots_, std::move(snapshots), &EditorModel::snapshotsChanged);
            },
            Qt::QueuedConnection);
    });
}

} // namespace orvel
