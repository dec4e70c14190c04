/*
 * Runs jobs for other threads on one serial queue, where a job's error is caught and handed to its
 * completion, and where waiting for a marker means waiting for everything posted before it.
 */
#include "OrvelCore/services/SerialIOWorker.h"

#include <stdexcept>

namespace orvel {

void IOJobCancellation::cancel()
{
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

void IOJobCancellation::check() const
{
    std::lock_guard guard(lock_);
    if (cancelled_)
        throw CancellationError();
}

SerialIOWorker::SerialIOWorker(std::string label, WorkPriority qos) : queue_(std::move(label), qos) {}

// Waiting here from a job would never end: the awaited item cannot start until that job returns.
void SerialIOWorker::refuseOwnThread(const char* operation) const
{
    if (queue_.isCurrent())
        throw std::logic_error(std::string(operation) + " on " + queue_.label() +
                               " from its own job would wait on itself");
}

void SerialIOWorker::enqueue(std::function<void()> job, std::function<void(std::exception_ptr)> completion)
{
    // An error escaping the completion is reported by the queue, which goes on.
    queue_.post([job = std::move(job), completion = std::move(completion)] {
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        if (completion)
            completion(error);
    });
}

void SerialIOWorker::flush()
{
    refuseOwnThread("flush");
    // Shared with the posted task, so that the promise outlives set_value() even if the waiting
    // caller has already returned.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    queue_.post([done] { done->set_value(); });
    finished.wait();
}

} // namespace orvel
