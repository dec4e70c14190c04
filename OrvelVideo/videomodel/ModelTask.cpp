/*
 * Ends a task's future exactly once, whether by finish() or by destruction, and turns a caught
 * exception into text for the user.
 */
#include "OrvelVideo/videomodel/ModelTask.h"

#include <QPromise>

namespace orvel {

std::string failureMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

struct ModelTask::Promise {
    QPromise<void> promise;
};

ModelTask::ModelTask() : io_(std::make_shared<IOJobCancellation>()), promise_(std::make_unique<Promise>())
{
    future_ = promise_->promise.future();
    promise_->promise.start();
}

ModelTask::~ModelTask()
{
    finish();
}

void ModelTask::cancel()
{
    stop_.request_stop();
    io_->cancel();
}

void ModelTask::finish()
{
    // The exchange lets one caller through, so the destructor's call after an explicit finish()
    // does not touch the promise again.
    if (finished_.exchange(true))
        return;
    promise_->promise.finish();
}

} // namespace orvel
