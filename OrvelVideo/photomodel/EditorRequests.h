#pragma once

#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelVideo/photomodel/EditorServices.h"

#include <cstdint>
#include <memory>

namespace orvel {

// A cancellation token handed to background work: cancelling it tells every
// job that holds it to stop; renewing it gives the next jobs a fresh one.
class EditorToken {
public:
    const std::shared_ptr<ThumbnailCancellation>& current() const { return token_; }
    bool isCancelled() const { return token_->isCancelled(); }
    void cancel() { token_->cancel(); }
    // Cancels the token and starts a fresh one.
    void renew()
    {
        token_->cancel();
        token_ = std::make_shared<ThumbnailCancellation>();
    }
    // A fresh token in place of a cancelled one.
    void renewIfCancelled()
    {
        if (token_->isCancelled())
            token_ = std::make_shared<ThumbnailCancellation>();
    }

private:
    std::shared_ptr<ThumbnailCancellation> token_ = std::make_shared<ThumbnailCancellation>();
};

// Which of the editor's preview renders still count: the tokens their jobs
// hold and the generation their answers must carry. An answer of an older
// request is dropped when it comes back. GUI thread only.
struct EditorRequests {
    // Preview renders: preparing the source, the refined render after the
    // quick one, and the queued renders themselves.
    EditorToken sourceRender;
    EditorToken refine;
    EditorWorkItem pendingRender;
    EditorWorkItem pendingRefinement;
    // Every render asked for has the next generation; none older than the
    // last shown is shown (-1: none shown yet).
    std::int64_t generation = 0;
    std::int64_t lastDisplayedGeneration = -1;

    // Stops every job in flight (the model is going).
    void cancelAll()
    {
        sourceRender.cancel();
        refine.cancel();
        pendingRender.cancel();
        pendingRefinement.cancel();
    }
};

} // namespace orvel
