/*
 * Loads a photograph on a work queue and keeps the state the editor needs meanwhile: the pending
 * id, the opening flag and what was shown before. A request runs through a quick preview, the
 * decoding and the stored edits, and its answers are posted to the owner's thread as queued calls.
 * The setters notify on a change of value, and the kept pictures and series are handed out once.
 */
#include "OrvelVideo/photomodel/EditorOpening.h"

#include "OrvelVideo/photomodel/EditorPictures.h"
#include "OrvelVideo/sharedmodel/Publish.h"

#include <QMetaObject>
#include <QObject>

namespace orvel {

EditorOpening::EditorOpening(Notifications notifications) : notify_(std::move(notifications)) {}

void EditorOpening::setPending(std::optional<std::string> id)
{
    publishVia<Emission::onChange>(pending_, std::move(id), notify_.pendingChanged);
}

void EditorOpening::setOpening(bool on)
{
    publishVia<Emission::onChange>(isOpening_, on, notify_.isOpeningChanged);
}

void EditorOpening::keepPictures(const QImage& preview, const QImage& original)
{
    // The first pair wins until it is taken, so a second opening begun during the first does not
    // replace the pictures to go back to.
    if (!picturesBefore_)
        picturesBefore_ = std::pair{preview, original};
}

std::optional<std::pair<QImage, QImage>> EditorOpening::takePictures()
{
    auto pictures = std::move(picturesBefore_);
    // Needed because a moved-from optional still counts as holding a value; without the reset
    // keepPictures() would keep nothing new.
    picturesBefore_.reset();
    return pictures;
}

std::optional<std::vector<std::filesystem::path>> EditorOpening::takeSeries()
{
    auto series = std::move(seriesBefore_);
    seriesBefore_.reset();
    return series;
}

void EditorOpening::start(Request request, std::shared_ptr<SourceSessionCache> sessions,
                          std::shared_ptr<ImageEditStore> store, QuickPreview quickPreview,
                          std::int64_t quickDimension, EditorQueue& queue, QObject& owner, Answers answers)
{
    // Request and answers are shared and const, so the closures below copy pointers and see the
    // same objects.
    auto shared = std::make_shared<const Request>(std::move(request));
    auto replies = std::make_shared<const Answers>(std::move(answers));
    QObject* context = &owner;
    queue.post([request = shared, sessions, store, quickPreview, quickDimension, context, replies] {
        if (request->token->isCancelled())
            return;
        auto loaded = std::make_shared<Loaded>();
        // With nothing at hand to show, the quick picture goes to the canvas
        // before the photograph is decoded.
        std::optional<FloatImage> quick = quickPreview(request->url, quickDimension);
        if (quick)
            loaded->quick = pictures::of(*quick);
        // Sent before decoding starts. Queued calls to one object arrive in order, so the
        // placeholder precedes the final answer.
        if (request->wantsPlaceholder && !loaded->quick.isNull()) {
            const QImage picture = loaded->quick;
            QMetaObject::invokeMethod(
                context, [replies, request, picture] { replies->placeholder(*request, picture); },
                Qt::QueuedConnection);
        }
        try {
            loaded->source = sessions->load(request->url);
        } catch (const std::exception& error) {
            const std::string message = error.what();
            QMetaObject::invokeMethod(
                context, [replies, request, message] { replies->failed(*request, message); },
                Qt::QueuedConnection);
            return;
        }
        // A request that brings its document has its edits in memory already, so the store is not
        // read.
        if (!request->document) {
            try {
                loaded->stored = store->load(request->url);
            } catch (const std::exception& error) {
                // A record that cannot be read does not keep a good
                // photograph from opening: it opens as it came.
                loaded->storedError = error.what();
            }
        }
        // A cancel during decoding ends the work here without a loaded answer.
        if (request->token->isCancelled())
            return;
        // The result can be moved out because this queued call is the last to use it.
        QMetaObject::invokeMethod(
            context, [replies, request, loaded] { replies->loaded(*request, std::move(*loaded)); },
            Qt::QueuedConnection);
    });
}

} // namespace orvel
