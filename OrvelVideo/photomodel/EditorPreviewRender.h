#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/photomodel/EditorRequests.h"
#include "OrvelVideo/photomodel/EditorServices.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <QImage>
#include <QSizeF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace orvel {

// The preview of the photograph being edited: the rendered picture and the
// original it is compared with, their histogram, whether a render runs, the
// engine that renders it,
// viewport the preview fills, the frames kept for photographs returned to,
// and the renders whose answers still count. A render runs on the render
// queue at the quick size first and, when the viewport needs more, again at
// full size after a pause. GUI thread only, but for the renders.
class EditorPreviewRender {
public:
    struct Notifications {
        std::function<void()> previewChanged;
        std::function<void()> originalChanged;
        std::function<void()> histogramChanged;
        std::function<void()> isRenderingChanged;
        std::function<void()> isEngineReadyChanged;
    };

    // One render asked for, and what its answer is checked against.
    struct Request {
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
    // Where the answers go, on the GUI thread while the owner lives.
    struct Answers {
        std::function<void(const Request&, bool refined, RenderResult)> finished;
        std::function<void(const Request&, const std::string&)> failed;
    };

    explicit EditorPreviewRender(Notifications notifications);

    const QImage& preview() const { return preview_; }
    void setPreview(QImage picture);
    const QImage& original() const { return original_; }
    void setOriginal(QImage picture);
    const std::vector<std::vector<double>>& histogram() const { return histogram_; }
    void setHistogram(std::vector<std::vector<double>> histogram);
    bool isRendering() const { return isRendering_; }
    void setRendering(bool on);

    // The preview engine; none when it could not be made or made ready.
    const std::shared_ptr<PhotoRenderer>& engine() const { return engine_; }
    void setEngine(std::shared_ptr<PhotoRenderer> engine) { engine_ = std::move(engine); }
    // The engine has been made ready on the render queue.
    bool isEngineReady() const { return isEngineReady_; }
    void setEngineReady(bool on);

    const std::optional<QSizeF>& viewportSize() const { return viewportSize_; }
    double displayScale() const { return displayScale_; }
    // False when the viewport is unusable or the same.
    bool setViewport(QSizeF size, double displayScale);

    ViewportPreviewCache& frames() { return frames_; }
    EditorRequests& requests() { return requests_; }

    // Queues `request` on `queue`: the quick render now and, when the
    // request needs more than `quickDimension`, the refined one after
    // `refinementDelay`. Each drops the ones queued before.
    void post(std::shared_ptr<const Request> request, EditorQueue& queue, QObject& owner, Answers answers,
              std::int64_t quickDimension, std::chrono::milliseconds refinementDelay);

private:
    Notifications notify_;
    QImage preview_;
    QImage original_;
    std::vector<std::vector<double>> histogram_;
    bool isRendering_ = false;
    std::shared_ptr<PhotoRenderer> engine_;
    bool isEngineReady_ = false;
    std::optional<QSizeF> viewportSize_;
    double displayScale_ = 1.0;
    ViewportPreviewCache frames_;
    EditorRequests requests_;
};

} // namespace orvel
