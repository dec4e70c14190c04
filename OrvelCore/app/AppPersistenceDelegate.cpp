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

AppPersistenceDelegate::AppPersistenceDelegate(std::chrono::milliseconds timeLimit) : timeLimit_(timeLimit) {}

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
    watchdog_ = std::thread([request = request_, limit = timeLimit_] {
        std::unique_lock lock(request->mutex);
        const bool ended =
            request->changed.wait_for(lock, limit, [&] { return request->answered || request->abandoned; });
        lock.unlock();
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
