/*
 * Lets one build run at a time and folds the requests made meanwhile into a single follow-up,
 * which finish() reports to the caller.
 */
#include "OrvelVideo/videomodel/VideoCompositionRefresh.h"

namespace orvel {

bool VideoCompositionRefresh::request()
{
    if (task_) {
        pending_ = true;
        return false;
    }
    revision_ = Uuid::random();
    return true;
}

ModelTaskHandle VideoCompositionRefresh::begin()
{
    auto task = std::make_shared<ModelTask>();
    task_ = task;
    return task;
}

void VideoCompositionRefresh::install(Built built, std::vector<Uuid> ids)
{
    prepared_ = std::move(built.roll);
    asset_ = std::move(built.asset);
    preparedIDs_ = std::move(ids);
}

bool VideoCompositionRefresh::finish(const ModelTaskHandle& task)
{
    task->finish();
    if (task_ != task)
        return false; // another refresh took over
    task_.reset();
    if (!pending_)
        return false;
    pending_ = false;
    return true;
}

void VideoCompositionRefresh::invalidate()
{
    cancel();
    // Cancelling is only a request, so the new revision also makes isCurrent() fail for a build
    // that still completes.
    revision_ = Uuid::random();
}

} // namespace orvel
