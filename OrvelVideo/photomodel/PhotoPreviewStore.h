#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelCore/tables/FilmLUT.h"
#include "OrvelCore/tables/FilmProfilePackage.h"
#include "OrvelVideo/photomodel/EditorServices.h"
#include "OrvelVideo/render/sources/SourceSessionCache.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace orvel {

class ImageEditStore;
class NativeProfileStore;
class RenderEngine;
class ThumbnailCancellation;

// A photograph file's identity at one moment.
using PreviewFileStamp = SourceSessionCache::FileStamp;

// The recipe a client set for a photograph in place of its stored edit.
struct PreviewRecipeSnapshot {
    EditRecipe recipe;
    bool operator==(const PreviewRecipeSnapshot&) const = default;
};

// The outcome of one background render.
struct PreviewLoadResult {
    enum class Kind { image, failure, changed, cancelled };
    Kind kind = Kind::cancelled;
    QImage image;
    EditRecipe recipe;
    std::int64_t cost = 0;
    std::string message;

    static PreviewLoadResult rendered(QImage image, EditRecipe recipe, std::int64_t cost);
    static PreviewLoadResult failed(std::string message);
    static PreviewLoadResult fileChanged();
    static PreviewLoadResult wasCancelled();
};

using PreviewProfiles = std::map<std::string, FilmProfilePackage>;

// What renders one preview; used from the store's worker queue only.
class PhotoPreviewLoader {
public:
    virtual ~PhotoPreviewLoader() = default;
    virtual PreviewLoadResult load(const std::filesystem::path& url,
                                   const std::optional<PreviewRecipeSnapshot>& snapshot,
                                   const PreviewProfiles& profiles, std::int64_t dimension,
                                   const ThumbnailCancellation& cancellation) = 0;
};

// The real renderer of the previews: the photograph's stored edit (or the
// override, or the initial recipe with the camera's RAW defaults and crop)
// through a render engine of its own, made on the first render.
class PhotoPreviewWorker final : public PhotoPreviewLoader {
public:
    explicit PhotoPreviewWorker(std::shared_ptr<ImageEditStore> edits, NativeProfileStore* native = nullptr);
    ~PhotoPreviewWorker() override;

    PreviewLoadResult load(const std::filesystem::path& url,
                           const std::optional<PreviewRecipeSnapshot>& snapshot,
                           const PreviewProfiles& profiles, std::int64_t dimension,
                           const ThumbnailCancellation& cancellation) override;
    // On the worker's queue only, like load.
    void setEdits(std::shared_ptr<ImageEditStore> edits) { edits_ = std::move(edits); }

private:
    FilmTables tables(const EditRecipe& recipe, ToolID tool, const PreviewProfiles& profiles);

    std::shared_ptr<ImageEditStore> edits_;
    NativeProfileStore* native_;
    std::unique_ptr<RenderEngine> engine_;
    SourceSessionCache sources_;
    std::map<std::string, std::vector<FilmLUT>> ownTables_;
};

// Edited-look previews of photographs for the library grid, the film strip
// and the editor's neighbour prefetch, rendered one at a time in the
// background and kept in memory. Clients request a photograph by file and
// client name and release it when they no longer show it. GUI thread only.
//
// Eviction keeps what is on screen: beyond the count or byte limit, the least
// recently used image that no client wants goes first; a wanted one only once
// every cached image is wanted. Destroying the store never waits for a render:
// the running one keeps its worker alive and its result is dropped.
class ProcessedPhotoPreviewStore final : public QObject, public PhotoPreviewStore {
    Q_OBJECT
public:
    static constexpr std::int64_t defaultDimension = 1024;
    static constexpr std::int64_t defaultByteLimit = 64 * 1024 * 1024;
    static constexpr std::int64_t defaultCountLimit = 160;
    static constexpr int wakeDelayMilliseconds = 100;
    static constexpr int resumeDelayMilliseconds = 350;

    struct Options {
        std::int64_t dimension = defaultDimension;
        std::int64_t byteLimit = defaultByteLimit;
        std::int64_t countLimit = defaultCountLimit;
        // Both made once, by the store; tests put stand-ins here.
        std::shared_ptr<PhotoPreviewLoader> loader;
        std::unique_ptr<EditorQueue> queue;
    };

    explicit ProcessedPhotoPreviewStore(std::shared_ptr<ImageEditStore> edits, QObject* parent = nullptr);
    ProcessedPhotoPreviewStore(std::shared_ptr<ImageEditStore> edits, Options options,
                               QObject* parent = nullptr);
    ~ProcessedPhotoPreviewStore() override;

    // The per-photograph edits the store's own worker reads, for a host
    // that makes the store before the editor that owns them; it applies to
    // the renders started after it. Stand-in loaders are left alone.
    void setEdits(std::shared_ptr<ImageEditStore> edits);

    // PhotoPreviewStore.
    const std::unordered_map<std::string, QImage>& images() const override { return images_; }
    const std::unordered_map<std::string, EditRecipe>& renderedRecipes() const override
    {
        return renderedRecipes_;
    }
    void installProfile(const FilmProfilePackage& package) override;
    void invalidateSources(const std::set<std::string>& ids) override;
    void release(const std::filesystem::path& url, const std::string& client) override;
    void request(const std::filesystem::path& url, const std::string& client, bool prioritize) override;
    void setForegroundRendering(bool on) override;
    void setRecipe(const EditRecipe& recipe, const std::filesystem::path& url) override;
    void whenImageChanged(QObject* context, std::function<void()> changed) override;

    const std::set<std::string>& pendingIDs() const { return pendingIDs_; }
    const std::unordered_map<std::string, std::string>& errors() const { return errors_; }
    const std::deque<std::string>& jobs() const { return jobs_; }
    const std::vector<std::string>& order() const { return order_; }
    std::int64_t cacheBytes() const { return cacheBytes_; }
    std::int64_t dimension() const { return dimension_; }
    bool isRendering() const { return active_; }

    // The delayed start of the queue: whether it is armed, after how long,
    // and (for tests) running it at once.
    bool wakeScheduled() const { return wake_.isActive(); }
    int wakeInterval() const { return wake_.interval(); }
    void fireWake();

signals:
    void imageChanged(const QString& id);
    void pendingChanged(const QString& id);
    void errorChanged(const QString& id);

private:
    struct Runner;

    void enqueue(const std::string& id);
    void scheduleWake(int milliseconds);
    void drain();
    void complete(const std::string& id, const Uuid& version, PreviewLoadResult result);
    void invalidate(const std::set<std::string>& ids, bool removeImage);
    void removeEntry(const std::string& id);
    void markUsed(const std::string& id);
    void evict();
    bool wanted(const std::string& id) const;
    void setPending(const std::string& id, bool pending);
    void removeJob(const std::string& id);

    std::unordered_map<std::string, QImage> images_;
    std::set<std::string> pendingIDs_;
    std::unordered_map<std::string, std::string> errors_;
    std::unordered_map<std::string, EditRecipe> renderedRecipes_;
    std::int64_t cacheBytes_ = 0;
    std::int64_t dimension_;
    std::int64_t byteLimit_;
    std::int64_t countLimit_;
    std::shared_ptr<Runner> runner_;
    std::shared_ptr<PhotoPreviewWorker> ownWorker_;
    std::unordered_map<std::string, PreviewRecipeSnapshot> overrides_;
    PreviewProfiles profiles_;
    std::unordered_map<std::string, Uuid> versions_;
    std::unordered_map<std::string, std::set<std::string>> demand_;
    std::unordered_map<std::string, std::filesystem::path> urls_;
    std::deque<std::string> jobs_;
    bool foregroundRendering_ = false;
    bool active_ = false;
    std::shared_ptr<ThumbnailCancellation> activeCancellation_;
    std::optional<std::string> activeID_;
    QTimer wake_;
    std::vector<std::string> order_;
    std::unordered_map<std::string, std::int64_t> costs_;
};

} // namespace orvel
