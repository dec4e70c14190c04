/*
 * Holds the state behind the preview and runs its renders. The setters publish a value through its
 * own callback, while post() turns one request into a quick job and, if needed, a delayed refined
 * one on the queue. Both jobs share the request and the answer callbacks, and their results return
 * to the GUI thread through the owner's event loop. No generation is checked here: the whole
 * request goes back with the answer, so the receiver can judge whether it still counts.
 */
#include "OrvelVideo/photomodel/EditorPreviewRender.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/photomodel/EditorPictures.h"
#include "OrvelVideo/photomodel/ProfileTables.h"
#include "OrvelVideo/sharedmodel/Publish.h"

#include <QMetaObject>
#include <QObject>

#include <cmath>

namespace orvel {

EditorPreviewRender::EditorPreviewRender(Notifications notifications) : notify_(std::move(notifications)) {}

void EditorPreviewRender::setPreview(QImage picture)
{
    publishVia<Emission::onChange>(preview_, std::move(picture), notify_.previewChanged, SamePicture{});
}

void EditorPreviewRender::setOriginal(QImage picture)
{
    publishVia<Emission::onChange>(original_, std::move(picture), notify_.originalChanged, SamePicture{});
}

// Compared by value, unlike the pictures, so an equal histogram is not told again.
void EditorPreviewRender::setHistogram(std::vector<std::vector<double>> histogram)
{
    publishVia<Emission::onChange>(histogram_, std::move(histogram), notify_.histogramChanged);
}

void EditorPreviewRender::setRendering(bool on)
{
    publishVia<Emission::onChange>(isRendering_, on, notify_.isRenderingChanged);
}

void EditorPreviewRender::setEngineReady(bool on)
{
    publishVia<Emission::onChange>(isEngineReady_, on, notify_.isEngineReadyChanged);
}

bool EditorPreviewRender::setViewport(QSizeF size, double displayScale)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !(size.width() > 0) ||
        !(size.height() > 0) || !std::isfinite(displayScale) || !(displayScale > 0))
        return false;
    // The scale counts as much as the size: 800 by 600 at 2.0 sent twice returns false the second
    // time, but the same size at 1.0 returns true. The first usable viewport is accepted because
    // none is stored yet.
    if (viewportSize_ && *viewportSize_ == size && displayScale_ == displayScale)
        return false;
    viewportSize_ = size;
    displayScale_ = displayScale;
    return true;
}

void EditorPreviewRender::post(std::shared_ptr<const Request> request, EditorQueue& queue, QObject& owner,
                               Answers answers, std::int64_t quickDimension,
                               std::chrono::milliseconds refinementDelay)
{
    auto replies = std::make_shared<const Answers>(std::move(answers));
    QObject* context = &owner;
    const auto work = [request, replies, context](std::int64_t dimension, bool refined) {
        return [request, replies, context, dimension, refined] {
            const Request& r = *request;
            // A quick job heeds the source token alone; a refined one checks both before it
            // starts, since either may have been cancelled during its delay. A cancelled job sends
            // neither `finished` nor `failed`, so the receiver can't count on one answer for each
            // request.
            if (r.sourceToken->isCancelled() || (refined && r.refineToken->isCancelled()))
                return;
            try {
                const FilmTables film = profileTables(r.nativeProfiles, r.filmID, r.importedFilm);
                const FilmTables print = profileTables(r.nativeProfiles, r.printID, r.importedPrint);
                const ThumbnailCancellation* token = refined ? r.refineToken.get() : r.sourceToken.get();
                auto result = std::make_shared<RenderResult>(r.engine->render(
                    r.source, r.previewRecipe, film, print, dimension,
                    refined ? RawPreviewQuality::full : RawPreviewQuality::thumbnail, token));
                QMetaObject::invokeMethod(
                    context,
                    [replies, request, refined, result] { replies->finished(*request, refined, *result); },
                    Qt::QueuedConnection);
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                // Copied because the exception is gone by the time the GUI thread runs the queued
                // call.
                const std::string message = error.what();
                QMetaObject::invokeMethod(
                    context, [replies, request, message] { replies->failed(*request, message); },
                    Qt::QueuedConnection);
            }
        };
    };
    requests_.pendingRender = EditorWorkItem();
    queue.post(requests_.pendingRender.wrap(work(request->quick, false)));
    // With `quickDimension` 1000, a request needing 1000 gets the quick render alone, and one
    // needing 1600 also gets a refined render at 1600 after the delay.
    if (request->needed > quickDimension) {
        requests_.pendingRefinement = EditorWorkItem();
        queue.postAfter(refinementDelay, requests_.pendingRefinement.wrap(work(request->needed, true)));
    }
}

} // namespace orvel
