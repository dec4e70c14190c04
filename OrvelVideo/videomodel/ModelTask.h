#pragma once

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/VectorState.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

namespace orvel {

// The message of a failure for the user: what() of a standard exception.
std::string failureMessage(const std::exception_ptr& error);

// A value or the error that took its place.
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    bool cancelled() const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

// The handle of one piece of the workspace's background work (start-up, a
// folder listing, an import...): it can be cancelled, tells whether it has
// finished, and can be waited for through its future. The work itself runs
// in steps: blocking parts on pool threads (offThread), each continuation
// queued back to the owner's thread behind a QPointer, so a continuation never
// runs once its owner is gone. Cancelling stops the stop token and the file
// worker's job flag at once; the steps look at isCancelled() between them.
class ModelTask {
public:
    ModelTask();
    ~ModelTask();
    ModelTask(const ModelTask&) = delete;
    ModelTask& operator=(const ModelTask&) = delete;

    void cancel();
    bool isCancelled() const { return stop_.stop_requested(); }
    std::stop_token stopToken() const { return stop_.get_token(); }
    IOJobCancellation& ioCancellation() const { return *io_; }

    // Marks the task done; idempotent. Waiters of future() resume.
    void finish();
    bool isFinished() const { return finished_.load(); }
    QFuture<void> future() const { return future_; }

    // Runs work() on a pool thread and hands its outcome to then() on the
    // GUI thread, where `owner` lives, unless `owner` is gone by then.
    // `work` must not touch the owner.
    template <class Work, class Then> static void offThread(QObject* owner, Work work, Then then)
    {
        using Result = std::invoke_result_t<Work&>;
        QPointer<QObject> guard(owner);
        QThreadPool::globalInstance()->start(
            [guard, work = std::move(work), then = std::move(then)]() mutable {
                clearUpperVectorState();
                auto outcome = std::make_shared<Outcome<Result>>();
                try {
                    outcome->value.emplace(work());
                } catch (...) {
                    outcome->error = std::current_exception();
                }
                // The owner is looked at on its own thread only, where it may
                // be destroyed at any time until then.
                QCoreApplication* application = QCoreApplication::instance();
                if (!application)
                    return;
                QMetaObject::invokeMethod(
                    application,
                    [guard, then = std::move(then), outcome]() mutable {
                        if (guard)
                            then(std::move(*outcome));
                    },
                    Qt::QueuedConnection);
            });
    }

private:
    std::stop_source stop_;
    std::shared_ptr<IOJobCancellation> io_;
    std::atomic<bool> finished_{false};
    struct Promise;
    std::unique_ptr<Promise> promise_;
    QFuture<void> future_;
};

using ModelTaskHandle = std::shared_ptr<ModelTask>;

} // namespace orvel
