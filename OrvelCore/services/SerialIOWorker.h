#pragma once

#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/support/Errors.h"

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace orvel {

// A job's stop flag, shared by the job and whoever waits for it. It goes once
// from not cancelled to cancelled and is never cleared.
class IOJobCancellation {
public:
    IOJobCancellation() = default;
    IOJobCancellation(const IOJobCancellation&) = delete;
    IOJobCancellation& operator=(const IOJobCancellation&) = delete;

    // Safe from any thread, any number of times, also while the job runs.
    void cancel();

    // Throws CancellationError once cancel() was called; long jobs call it
    // between their steps.
    void check() const;

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

// File work off the interface thread: one job at a time, in submission order
// across run, enqueue and flush, on a thread of its own. The thread runs at the
// niceness of its priority (niceIncrement). Destroying the worker waits for
// every job submitted before; destroying it from one of its own jobs lets the
// thread finish that work on its own.
class SerialIOWorker {
public:
    SerialIOWorker(std::string label, WorkPriority qos);

    const std::string& label() const { return queue_.label(); }
    WorkPriority priority() const { return queue_.priority(); }

    // Runs job(cancellation) after everything submitted before and blocks the
    // caller until its value or error is back. Another thread stops the job
    // through `cancellation`, which must outlive the call:
    // - cancelled before the call: throws CancellationError, nothing is queued;
    // - cancelled while the job waits in the queue: the job is never called;
    // - cancelled while it runs: its check() calls throw from then on, and a
    //   job that ignores them and returns still makes run throw
    //   CancellationError (its value is dropped: the caller gave up on it).
    // The job's own errors pass through unchanged. Calling run from one of
    // this worker's jobs would wait on itself and throws std::logic_error.
    template <class Job>
    auto run(IOJobCancellation& cancellation, Job&& job) -> std::invoke_result_t<Job&, IOJobCancellation&>;

    // Returns at once. Later, on the worker's thread, runs the job and then
    // calls completion with the job's error, or with an empty pointer when it
    // returned normally. An error escaping the completion is reported on the
    // standard error stream and the worker goes on.
    void enqueue(std::function<void()> job, std::function<void(std::exception_ptr)> completion);

    // Returns once every job and completion submitted before has finished.
    // Throws std::logic_error when called from one of this worker's jobs.
    void flush();

private:
    void refuseOwnThread(const char* operation) const;

    SerialQueue queue_;
};

template <class Job>
auto SerialIOWorker::run(IOJobCancellation& cancellation, Job&& job)
    -> std::invoke_result_t<Job&, IOJobCancellation&>
{
    using Result = std::invoke_result_t<Job&, IOJobCancellation&>;
    refuseOwnThread("run");
    cancellation.check();

    // Shared with the work item so that the state outlives the set_value call
    // even when the waiting caller has already returned.
    auto outcome = std::make_shared<std::promise<Result>>();
    auto future = outcome->get_future();
    queue_.post([outcome, &cancellation, &job] {
        try {
            cancellation.check();
            if constexpr (std::is_void_v<Result>) {
                job(cancellation);
                cancellation.check();
                outcome->set_value();
            } else {
                Result value = job(cancellation);
                cancellation.check();
                outcome->set_value(std::move(value));
            }
        } catch (...) {
            outcome->set_exception(std::current_exception());
        }
    });
    return future.get();
}

} // namespace orvel
