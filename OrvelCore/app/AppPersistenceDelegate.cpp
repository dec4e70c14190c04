#include "OrvelCore/app/AppPersistenceDelegate.h"

#include <condition_variable>
#include <mutex>

namespace orvel {

// Shared between the delegate, the flush's completion and the watchdog, so a
// completion that arrives after the delegate has gone is harmless.
struct AppPersistenceDelegate::Request {
    std::mutex mutex;
    std::condition_variable changed;
    Reply reply;
    bool answered = false;
    bool abandoned = false;
    bool woken = false; // the clock moved

    void answer(FlushOutcome outcome)
    {
        Reply taken;
        {
            std::lock_guard lock(mutex);
            if (answered || abandoned)
                return;
            answered = true;
            taken = std::move(reply);
        }
        changed.notify_all();
        if (taken)
            taken(outcome);
    }
};

AppPersistenceDelegate::AppPersistenceDelegate(std::chrono::milliseconds timeLimit,
                                               std::shared_ptr<QueueClock> clock)
    : timeLimit_(timeLimit), clock_(clock ? std::move(clock) : QueueClock::steady())
{
}

AppPersistenceDelegate::~AppPersistenceDelegate()
{
    if (request_) {
        {
            std::lock_guard lock(request_->mutex);
            request_->abandoned = true;
        }
        request_->changed.notify_all();
    }
    if (watchdog_.joinable())
        watchdog_.join();
}

TerminateReply AppPersistenceDelegate::applicationShouldTerminate(Reply reply)
{
    if (!flush)
        return TerminateReply::now;
    if (terminating_)
        return TerminateReply::later;
    terminating_ = true;

    request_ = std::make_shared<Request>();
    request_->reply = std::move(reply);
    watchdog_ = std::thread([request = request_, deadline = clock_->now() + timeLimit_, clock = clock_] {
        const auto wake = [request] {
            {
                std::lock_guard lock(request->mutex);
                request->woken = true;
            }
            request->changed.notify_all();
        };
        const auto stop = [&] {
            const bool stopped = request->answered || request->abandoned || request->woken;
            request->woken = false;
            return stopped;
        };
        bool ended = false;
        {
            std::unique_lock lock(request->mutex);
            for (;;) {
                ended = request->answered || request->abandoned;
                if (ended || clock->now() >= deadline)
                    break;
                const int budget = clock->waitBudget(request.get(), deadline, wake);
                if (budget < 0)
                    request->changed.wait(lock, stop);
                else if (budget > 0)
                    request->changed.wait_for(lock, std::chrono::milliseconds(budget), stop);
                clock->woke(request.get());
            }
        }
        clock->forget(request.get());
        if (!ended)
            request->answer(FlushOutcome::timedOut);
    });

    const FlushOperation operation = flush;
    try {
        operation([request = request_] { request->answer(FlushOutcome::finished); });
    } catch (...) {
        request_->answer(FlushOutcome::failed);
    }
    return TerminateReply::later;
}

} // namespace orvel
