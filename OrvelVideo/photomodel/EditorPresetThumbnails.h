#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/photomodel/EditorRequests.h"
#include "OrvelVideo/photomodel/EditorServices.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "OrvelVideo/sharedmodel/PresetItem.h"

#include <QImage>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QObject;

namespace orvel {

// The film tiles' thumbnails of the photograph being edited: which tiles
// are shown, the pictures rendered so far, the delayed start of the next
// pass and the pass whose answers still count. Passes render on the
// thumbnail queue with an engine made there when the first one needs it.
// GUI thread only, but for the passes' work.
class EditorPresetThumbnails {
public:
    using RendererFactory = std::function<std::unique_ptr<PhotoRenderer>()>;

    // One tile to render.
    struct Job {
        std::string id;
        EditRecipe recipe;
        FilmTables importedFilm;
        FilmTables importedPrint;
        std::string filmID;
        std::string printID;
    };

    // `changed` tells every change of the pictures; `wake` is what the
    // delayed start calls after `wakeMilliseconds`.
    EditorPresetThumbnails(int wakeMilliseconds, std::function<void()> changed, std::function<void()> wake);

    const std::unordered_map<std::string, QImage>& images() const { return images_; }
    double displayScale() const { return displayScale_; }
    // False when `scale` is unusable or the same.
    bool setDisplayScale(double scale);

    // A tile shown; true when it is new and has no picture yet.
    bool show(const std::string& id);
    void hide(const std::string& id);
    const std::set<std::string>& shownIDs() const { return shownIDs_; }

    void defer() { wake_.start(); }
    bool wakePending() const { return wake_.isActive(); }
    void stopWake() { wake_.stop(); }

    // Stops the pass running now; its answers still count.
    void cancel() { token_.cancel(); }
    // Stops the pass running now, and no answer of it counts any more.
    void drop()
    {
        ++generation_;
        token_.cancel();
    }
    // A new pass: the one before is stopped and dropped.
    void beginPass()
    {
        ++generation_;
        token_.renew();
    }
    // Drops one tile's picture so that it is drawn again; false when it had none.
    bool forget(const std::string& id);
    void clear();

    // Of `presets`, the tiles the next pass draws, in order: the original,
    // the selected one, then the shown ones by name; none already drawn.
    std::vector<PresetItem> candidates(const std::vector<PresetItem>& presets,
                                       const std::optional<std::string>& selectedID) const;
    // Renders `jobs` of `source` at `dimension` on `queue`; the pictures come
    // back to the GUI thread while `owner` lives and the pass counts.
    void start(std::vector<Job> jobs, const RenderSource& source, std::int64_t dimension, EditorQueue& queue,
               QObject& owner, NativeProfileStore* native, RendererFactory factory);

private:
    std::function<void()> changed_;
    std::unordered_map<std::string, QImage> images_;
    std::set<std::string> shownIDs_;
    QTimer wake_;
    double displayScale_ = 2.0;
    EditorToken token_;
    std::int64_t generation_ = 0;
    std::shared_ptr<std::shared_ptr<PhotoRenderer>> rendererSlot_ =
        std::make_shared<std::shared_ptr<PhotoRenderer>>();
};

} // namespace orvel
