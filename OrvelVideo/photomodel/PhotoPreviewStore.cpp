/*
 * Renders small processed previews on a background queue and caches them by image identifier. The
 * worker loads the source, chooses recipe and film tables and renders; the store tracks which
 * clients want which picture and runs one job at a time. A request queues an identifier and starts
 * a timer, drain posts the next job, and complete receives the result on the application object's
 * thread, files it and drains again. Each rendered identifier carries a random version, and a
 * result whose version has been replaced is dropped.
 */
#include "OrvelVideo/photomodel/PhotoPreviewStore.h"

#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/photomodel/EditorModel.h"
#include "OrvelVideo/photomodel/ImageEditStore.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/sources/RawDevelopment.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace orvel {

PreviewLoadResult PreviewLoadResult::rendered(QImage image, EditRecipe recipe, std::int64_t cost)
{
    PreviewLoadResult result;
    result.kind = Kind::image;
    result.image = std::move(image);
    result.recipe = std::move(recipe);
    result.cost = cost;
    return result;
}

PreviewLoadResult PreviewLoadResult::failed(std::string message)
{
    PreviewLoadResult result;
    result.kind = Kind::failure;
    result.message = std::move(message);
    return result;
}

PreviewLoadResult PreviewLoadResult::fileChanged()
{
    PreviewLoadResult result;
    result.kind = Kind::changed;
    return result;
}

PreviewLoadResult PreviewLoadResult::wasCancelled()
{
    // A default-made result stands for a cancelled one, so the default kind has to stay that way.
    return {};
}

// ---- The worker.

namespace {

// The application's initial recipe; for a RAW file with its "raw" tool on
// and the camera's RAW defaults laid over its values.
EditRecipe initialRecipe(const std::filesystem::path& url, const RenderSource& source)
{
    EditRecipe recipe = EditRecipe::initial();
    if (RawDevelopment::isRaw(url)) {
        // A recipe without this tool is left as it is, and the camera's defaults are not used.
        if (ToolState* raw = recipe.state(ToolID::raw)) {
            raw->enabled = true;
            for (const auto& [key, value] : source.rawDefaults)
                raw->values[key] = value;
        }
    }
    return recipe;
}

} // namespace

PhotoPreviewWorker::PhotoPreviewWorker(std::shared_ptr<ImageEditStore> edits, NativeProfileStore* native)
    : edits_(std::move(edits)), native_(native ? native : &NativeProfileStore::shared()), sources_(3)
{
}

PhotoPreviewWorker::~PhotoPreviewWorker() = default;

// The first hit wins: given profiles, then the native store, then the built-in looks. Tables of a
// look are built once and kept in ownTables_ for later renders. An unknown identifier gives none.
FilmTables PhotoPreviewWorker::tables(const EditRecipe& recipe, ToolID tool, const PreviewProfiles& profiles)
{
    const std::string id = recipe.option(tool, "profileID");
    if (const auto found = profiles.find(id); found != profiles.end())
        return found->second.tables();
    if (native_ && native_->contains(id))
        return native_->load(id);
    if (const auto own = ownTables_.find(id); own != ownTables_.end())
        return own->second;
    for (const BuiltinLook& look : BuiltinLooks::all())
        if (look.id == id)
            return ownTables_.emplace(id, look.tables()).first->second;
    return std::nullopt;
}

PreviewLoadResult PhotoPreviewWorker::load(const std::filesystem::path& url,
                                           const std::optional<PreviewRecipeSnapshot>& snapshot,
                                           const PreviewProfiles& given, std::int64_t dimension,
                                           const ThumbnailCancellation& cancellation)
{
    if (cancellation.isCancelled())
        return PreviewLoadResult::wasCancelled();
    try {
        // Taken before the source is read and compared again after the render. If the file was
        // rewritten in between, the pixels may belong to the old content, so the result is
        // reported as changed and the store renders anew.
        const PreviewFileStamp before = PreviewFileStamp::of(url);
        const RenderSource source = sources_.load(url);

        EditRecipe recipe;
        PreviewProfiles profiles = given;
        std::optional<ImageEditStore::Loaded> stored;
        // A snapshot replaces the stored edits, so the disk is then not asked. Otherwise this load
        // waits for saves queued earlier and therefore sees a recipe that was just saved.
        if (!snapshot && edits_)
            stored = edits_->load(url);
        if (snapshot) {
            recipe = snapshot->recipe;
        } else if (stored) {
            // Stored recipes have their defaults filled in; a snapshot is used as it stands.
            recipe = stored->first.recipe.fillingDefaults();
            for (const FilmProfilePackage& package : stored->second)
                profiles.emplace(package.identifier.text(), package); // the given ones win
        } else {
            recipe = CameraCropMetadata::applying(sourceFrameAsShot, initialRecipe(url, source),
                                                  source.cameraCrop);
        }
        recipe.validate();

        // Made by the first load that gets this far and kept for the later ones.
        if (!engine_)
            engine_ = std::make_unique<RenderEngine>(std::nullopt, true);
        // A dimension of zero or less becomes 1, so the picture is never fitted into an empty box.
        const std::int64_t side = std::max<std::int64_t>(dimension, 1);
        const std::int64_t longEdge = PreviewGeometry::sourceLongDimension(
            {int(source.width), int(source.height)}, recipe, QSizeF(double(side), double(side)), 1.0, false);
        const FilmTables film = tables(recipe, ToolID::film, profiles);
        const FilmTables print = tables(recipe, ToolID::print, profiles);
        auto rendered = std::make_shared<const Rgba8Image>(engine_->renderImage(
            source, recipe, film, print, longEdge, RawPreviewQuality::thumbnail, &cancellation));

        if (!(PreviewFileStamp::of(url) == before))
            return PreviewLoadResult::fileChanged();
        // A copy that owns its pixels, in the backing store's format, so that
        // painting it never converts.
        QImage image = EditorModel::pictureOf(rendered).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The cost is the size in bytes: 100 × 80 pixels take 400 bytes a row, 32,000 in all. A
        // null image is charged as a full square of the requested dimension.
        const std::int64_t cost =
            image.isNull() ? dimension * dimension * 4 : std::int64_t(image.bytesPerLine()) * image.height();
        return PreviewLoadResult::rendered(std::move(image), std::move(recipe), cost);
    } catch (const CancellationError&) {
        // Caught ahead of the general handler, because the store queues a cancelled render again
        // but keeps a failure as an error.
        return PreviewLoadResult::wasCancelled();
    } catch (const std::exception& error) {
        return PreviewLoadResult::failed(error.what());
    }
}

// ---- The store.

// What a render in flight needs beyond the store: the queue and the loader.
// A job holds it, so a store destroyed meanwhile neither waits nor pulls them
// away; the last holder lets go of it on the queue's own thread.
struct ProcessedPhotoPreviewStore::Runner {
    std::shared_ptr<PhotoPreviewLoader> loader;
    // Declared after the loader and so destroyed before it: the queue is gone by the time this
    // reference to the loader is released.
    std::unique_ptr<EditorQueue> queue;
};

ProcessedPhotoPreviewStore::ProcessedPhotoPreviewStore(std::shared_ptr<ImageEditStore> edits, QObject* parent)
    : ProcessedPhotoPreviewStore(std::move(edits), Options{}, parent)
{
}

ProcessedPhotoPreviewStore::ProcessedPhotoPreviewStore(std::shared_ptr<ImageEditStore> edits, Options options,
                                                       QObject* parent)
    : QObject(parent), dimension_(options.dimension), byteLimit_(options.byteLimit),
      countLimit_(options.countLimit), runner_(std::make_shared<Runner>())
{
    if (options.loader) {
        runner_->loader = std::move(options.loader);
    } else {
        // Kept besides the runner's loader so that setEdits can reach it; it stays null when the
        // options bring their own loader.
        ownWorker_ = std::make_shared<PhotoPreviewWorker>(std::move(edits));
        runner_->loader = ownWorker_;
    }
    runner_->queue = options.queue ? std::move(options.queue)
                                   : std::make_unique<ThreadEditorQueue>("com.orvel.processed-previews",
                                                                         WorkPriority::utility);
    wake_.setSingleShot(true);
    connect(&wake_, &QTimer::timeout, this, &ProcessedPhotoPreviewStore::drain);
}

ProcessedPhotoPreviewStore::~ProcessedPhotoPreviewStore()
{
    wake_.stop();
    // Lets a running render stop early. Its result is still posted, but finds the store's QPointer
    // null and is dropped.
    if (activeCancellation_)
        activeCancellation_->cancel();
    // A job still running holds the runner; its queue then ends on its own
    // thread once the job is done. Without one, the idle queue stops at once.
    runner_.reset();
}

void ProcessedPhotoPreviewStore::setEdits(std::shared_ptr<ImageEditStore> edits)
{
    if (!ownWorker_)
        return;
    // Changed on the queue because loads use it there. Jobs posted earlier still read the old
    // edits and later ones the new; pictures already cached are not invalidated.
    runner_->queue->post(
        [worker = ownWorker_, edits = std::move(edits)]() mutable { worker->setEdits(std::move(edits)); });
}

// Runs a waiting drain at once. Without a running timer it does nothing.
void ProcessedPhotoPreviewStore::fireWake()
{
    if (!wake_.isActive())
        return;
    wake_.stop();
    drain();
}

bool ProcessedPhotoPreviewStore::wanted(const std::string& id) const
{
    const auto it = demand_.find(id);
    return it != demand_.end() && !it->second.empty();
}

// The signal goes out only when the state really changes, so callers may set the same state
// repeatedly.
void ProcessedPhotoPreviewStore::setPending(const std::string& id, bool pending)
{
    const bool changed = pending ? pendingIDs_.insert(id).second : pendingIDs_.erase(id) > 0;
    if (changed)
        emit pendingChanged(QString::fromStdString(id));
}

void ProcessedPhotoPreviewStore::removeJob(const std::string& id)
{
    jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), id), jobs_.end());
}

void ProcessedPhotoPreviewStore::request(const std::filesystem::path& url, const std::string& client,
                                         bool prioritize)
{
    const std::string id = EditorModel::imageID(url);
    // The identifier itself serves as the path that is later given to the loader.
    urls_[id] = std::filesystem::path(id);
    demand_[id].insert(client);
    if (images_.contains(id)) {
        markUsed(id);
        return;
    }
    // A failed picture is not tried again until invalidate clears its error. One already pending
    // keeps its place, even when this request is prioritized.
    if (errors_.contains(id) || pendingIDs_.contains(id))
        return;
    enqueue(id);
    if (prioritize) {
        // Moved from the back, where enqueue put it, to the front so that drain takes it next. A
        // render already running is not interrupted.
        removeJob(id);
        jobs_.push_front(id);
    }
}

void ProcessedPhotoPreviewStore::release(const std::filesystem::path& url, const std::string& client)
{
    const std::string id = EditorModel::imageID(url);
    const auto it = demand_.find(id);
    if (it == demand_.end())
        return;
    it->second.erase(client);
    if (!it->second.empty())
        return;
    demand_.erase(it);
    removeJob(id);
    // A running render is not cancelled; complete clears its pending state and discards the
    // picture if nobody wants it by then. A cached picture stays until it is evicted or
    // invalidated.
    if (activeID_ != id)
        setPending(id, false);
}

void ProcessedPhotoPreviewStore::enqueue(const std::string& id)
{
    if (std::find(jobs_.begin(), jobs_.end(), id) == jobs_.end())
        jobs_.push_back(id);
    setPending(id, true);
    scheduleWake(wakeDelayMilliseconds);
}

// Each call restarts the timer, so requests that follow one another faster than the delay lead to
// a single drain after the last.
void ProcessedPhotoPreviewStore::scheduleWake(int milliseconds)
{
    wake_.stop();
    wake_.start(milliseconds);
}

// Posts at most one job and returns; complete calls it again for the next. The loop only repeats
// to pass over an identifier without a path.
void ProcessedPhotoPreviewStore::drain()
{
    for (;;) {
        if (active_ || foregroundRendering_)
            return;
        jobs_.erase(
            std::remove_if(jobs_.begin(), jobs_.end(), [&](const std::string& id) { return !wanted(id); }),
            jobs_.end());
        if (jobs_.empty())
            return;
        const std::string id = jobs_.front();
        jobs_.pop_front();
        const auto url = urls_.find(id);
        if (url == urls_.end()) {
            setPending(id, false);
            continue;
        }
        // The version is made at the first render, and a copy travels with the job. When
        // invalidate replaces it meanwhile, complete can tell that the result is out of date.
        auto version = versions_.find(id);
        if (version == versions_.end())
            version = versions_.emplace(id, Uuid::random()).first;

        // Left empty without an override, which makes the worker look for stored edits.
        std::optional<PreviewRecipeSnapshot> snapshot;
        if (const auto found = overrides_.find(id); found != overrides_.end())
            snapshot = found->second;
        activeCancellation_ = std::make_shared<ThumbnailCancellation>();
        active_ = true;
        activeID_ = id;

        QPointer<ProcessedPhotoPreviewStore> store(this);
        // The job takes copies of the recipe, profiles and path, so the store may change its own
        // while the render runs.
        auto job = [store, runner = runner_, path = url->second, snapshot, profiles = profiles_,
                    dimension = dimension_, cancellation = activeCancellation_, id,
                    jobVersion = version->second]() mutable {
            PreviewLoadResult result =
                runner->loader->load(path, snapshot, profiles, dimension, *cancellation);
            // The application object lives on the GUI thread; the store may
            // be gone by the time the call runs there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [store, id, jobVersion, result = std::move(result)]() mutable {
                    if (store)
                        store->complete(id, jobVersion, std::move(result));
                },
                Qt::QueuedConnection);
            // Let go of the runner here, on the queue's thread: when the
            // store is gone this ends the queue without anyone waiting.
            runner.reset();
        };
        EditorQueue& queue = *runner_->queue;
        queue.post(std::move(job));
        return;
    }
}

void ProcessedPhotoPreviewStore::complete(const std::string& id, const Uuid& version,
                                          PreviewLoadResult result)
{
    // Cleared first, because the drain at the end returns at once while a job counts as active.
    active_ = false;
    activeID_.reset();
    activeCancellation_.reset();

    const auto current = versions_.find(id);
    // A mismatch means the recipe, a profile or the file was invalidated during the render. The
    // result is dropped; invalidate has already queued a new job if the picture is wanted.
    if (current != versions_.end() && current->second == version) {
        setPending(id, false);
        if (wanted(id)) {
            switch (result.kind) {
            case PreviewLoadResult::Kind::image:
                // Takes the old cost out of the total before the new one is added: replacing
                // 30,000 bytes by 32,000 raises cacheBytes_ by 2,000.
                removeEntry(id);
                images_[id] = std::move(result.image);
                costs_[id] = result.cost;
                cacheBytes_ += result.cost;
                renderedRecipes_[id] = std::move(result.recipe);
                // Must come before evict, which picks its victims from order_ and should see this
                // picture as the most recent.
                markUsed(id);
                evict();
                emit imageChanged(QString::fromStdString(id));
                break;
            case PreviewLoadResult::Kind::failure:
                removeEntry(id);
                errors_[id] = result.message;
                emit errorChanged(QString::fromStdString(id));
                break;
            case PreviewLoadResult::Kind::cancelled:
                // Goes to the front so that the interrupted picture is the first to resume. Its
                // pending state was cleared above and is set again.
                if (std::find(jobs_.begin(), jobs_.end(), id) == jobs_.end())
                    jobs_.push_front(id);
                setPending(id, true);
                break;
            case PreviewLoadResult::Kind::changed:
                invalidate({id}, true);
                break;
            }
        }
    }
    // Covers a picture released while it was rendering, for which release left the pending state
    // on.
    if (!wanted(id))
        setPending(id, false);
    drain();
}

// With removeImage false, a wanted picture stays visible until its new render replaces it; an
// unwanted one leaves the cache either way. A running job is not cancelled, as its old version is
// enough to have its result dropped.
void ProcessedPhotoPreviewStore::invalidate(const std::set<std::string>& ids, bool removeImage)
{
    for (const std::string& id : ids) {
        versions_[id] = Uuid::random();
        if (errors_.erase(id) > 0)
            emit errorChanged(QString::fromStdString(id));
        if (removeImage)
            removeEntry(id);
        if (wanted(id))
            enqueue(id);
        else
            removeEntry(id);
    }
}

void ProcessedPhotoPreviewStore::whenImageChanged(QObject* context, std::function<void()> changed)
{
    // The context ends the connection when it is destroyed. The callback runs for a change of any
    // picture, without being told which.
    connect(this, &ProcessedPhotoPreviewStore::imageChanged, context,
            [changed = std::move(changed)](const QString&) { changed(); });
}

void ProcessedPhotoPreviewStore::setRecipe(const EditRecipe& recipe, const std::filesystem::path& url)
{
    const std::string id = EditorModel::imageID(url);
    // Compares only with an earlier override, so the first recipe set for a photograph always
    // leads to an invalidation, even if it equals the stored one.
    if (const auto found = overrides_.find(id); found != overrides_.end() && found->second.recipe == recipe)
        return;
    overrides_[id] = PreviewRecipeSnapshot{recipe};
    urls_[id] = std::filesystem::path(id);
    invalidate({id}, false);
}

void ProcessedPhotoPreviewStore::installProfile(const FilmProfilePackage& package)
{
    profiles_.insert_or_assign(package.identifier.text(), package);
    // Any known photograph may name this profile, so all of them are invalidated; only the wanted
    // ones are queued again.
    std::set<std::string> ids;
    for (const auto& [id, url] : urls_)
        ids.insert(id);
    invalidate(ids, false);
}

void ProcessedPhotoPreviewStore::invalidateSources(const std::set<std::string>& ids)
{
    invalidate(ids, true);
}

void ProcessedPhotoPreviewStore::setForegroundRendering(bool on)
{
    foregroundRendering_ = on;
    if (on) {
        wake_.stop();
        // The cancelled job returns through complete to the front of jobs_, and drain leaves it
        // there until foreground rendering ends.
        if (activeCancellation_)
            activeCancellation_->cancel();
    } else {
        scheduleWake(resumeDelayMilliseconds);
    }
}

// Picture, recipe, cost and place in the order go together, or cacheBytes_ and order_ would no
// longer match images_. The signal comes last, so listeners find the entry already gone.
void ProcessedPhotoPreviewStore::removeEntry(const std::string& id)
{
    const bool had = images_.erase(id) > 0;
    renderedRecipes_.erase(id);
    if (const auto cost = costs_.find(id); cost != costs_.end()) {
        cacheBytes_ -= cost->second;
        costs_.erase(cost);
    }
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    if (had)
        emit imageChanged(QString::fromStdString(id));
}

// Keeps order_ running from the least to the most recently used.
void ProcessedPhotoPreviewStore::markUsed(const std::string& id)
{
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    order_.push_back(id);
}

// With a count limit of 3, the order A, B, C, D and only A shown, B is removed. A picture that
// exceeds the byte limit by itself is removed as well.
void ProcessedPhotoPreviewStore::evict()
{
    while ((std::int64_t(images_.size()) > countLimit_ || cacheBytes_ > byteLimit_) && !order_.empty()) {
        // The least recent image nobody shows; a shown one only when every
        // cached image is shown.
        auto victim =
            std::find_if(order_.begin(), order_.end(), [&](const std::string& id) { return !wanted(id); });
        if (victim == order_.end())
            victim = order_.begin();
        // The copy is needed: victim points into order_, from which removeEntry erases while it
        // still uses the identifier.
        removeEntry(std::string(*victim));
    }
}

} // namespace orvel
