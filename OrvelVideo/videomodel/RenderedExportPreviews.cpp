/*
 * Puts a blocking still renderer behind calls that return at once. The renderer is made by the
 * first image() call; until then clearing has nothing to do, draining completes immediately, and a
 * pause is only remembered. One mutex guards the pointer and the pause flag, and pool jobs hold
 * their own shared reference, so a running job does not depend on this object staying alive.
 */
#include "OrvelVideo/videomodel/RenderedExportPreviews.h"

#include "OrvelVideo/media/VideoExportPreviewRenderer.h"

#include <QThreadPool>

namespace orvel {

RenderedExportPreviews::RenderedExportPreviews() = default;
RenderedExportPreviews::~RenderedExportPreviews() = default;

std::shared_ptr<VideoExportPreviewRenderer> RenderedExportPreviews::renderer()
{
    std::lock_guard guard(lock_);
    if (!renderer_) {
        renderer_ = std::make_shared<VideoExportPreviewRenderer>();
        // A pause that came before the first still is carried over here, otherwise the new
        // renderer would start out running.
        if (paused_)
            renderer_->pause();
    }
    return renderer_;
}

void RenderedExportPreviews::clearMemory()
{
    std::shared_ptr<VideoExportPreviewRenderer> renderer;
    {
        // Only the pointer is copied under the lock; the work itself runs on the pool without
        // holding it.
        std::lock_guard guard(lock_);
        renderer = renderer_;
    }
    if (renderer)
        QThreadPool::globalInstance()->start([renderer] { renderer->clearMemory(); });
}

void RenderedExportPreviews::pause()
{
    std::lock_guard guard(lock_);
    paused_ = true;
    if (renderer_)
        renderer_->pause();
}

void RenderedExportPreviews::resume()
{
    std::lock_guard guard(lock_);
    paused_ = false;
    if (renderer_)
        renderer_->resume();
}

void RenderedExportPreviews::drain(std::function<void()> done)
{
    std::shared_ptr<VideoExportPreviewRenderer> renderer;
    {
        std::lock_guard guard(lock_);
        renderer = renderer_;
    }
    if (!renderer) {
        // Without a renderer no still was ever queued, so `done` runs right here on the caller's
        // thread.
        done();
        return;
    }
    QThreadPool::globalInstance()->start([renderer, done = std::move(done)] {
        renderer->drain();
        done();
    });
}

void RenderedExportPreviews::image(const VideoClip& clip, SizeD canvas, MediaTime cadence, const std::string& key,
                                   std::stop_token stop, ImageDone done)
{
    // The capture calls renderer() on the caller's thread, before the job is queued, so a drain()
    // that follows already finds the renderer.
    QThreadPool::globalInstance()->start(
        [renderer = renderer(), clip, canvas, cadence, key, stop = std::move(stop), done = std::move(done)] {
            std::shared_ptr<const Rgba8Image> still;
            try {
                still = renderer->image(clip, canvas, cadence, key, stop);
            } catch (...) {
                done(nullptr, std::current_exception());
                return;
            }
            done(std::move(still), nullptr);
        });
}

} // namespace orvel
