/*
 * Delays the application's end until one flush has reported back. The delegate and the completion
 * it hands out share a Request, whose mutex and two flags let at most one answer through,
 * whichever thread it comes from.
 */
#include "OrvelCore/app/AppPersistenceDelegate.h"

#include <mutex>

namespace orvel {

// Shared between the delegate and the flush's completion, so a completion
// that arrives after the delegate has gone is harmless.
struct AppPersistenceDelegate::Request {
    std::mutex mutex;
    Reply reply;
    bool answered = false;
    bool abandoned = false;

    void answer(FlushOutcome outcome)
    {
        // The reply is moved out and called after the lock is released, so it may call flushing(),
        // which takes the same mutex.
        Reply taken;
        {
            std::lock_guard lock(mutex);
            if (answered || abandoned)
                return;
            answered = true;
            taken = std::move(reply);
        }
        if (taken)
            taken(outcome);
    }

    bool pending()
    {
        std::lock_guard lock(mutex);
        return !answered && !abandoned;
    }
};

AppPersistenceDelegate::AppPersistenceDelegate() = default;

AppPersistenceDelegate::~AppPersistenceDelegate()
{
    if (request_) {
        std::lock_guard lock(request_->mutex);
        request_->abandoned = true;
    }
}

bool AppPersistenceDelegate::flushing() const
{
    return request_ && request_->pending();
}

TerminateReply AppPersistenceDelegate::applicationShouldTerminate(Reply reply)
{
    if (!flush)
        return TerminateReply::now;
    if (terminating_)
        return TerminateReply::later;
    // Set before the flush starts, so a request made from inside the flush is answered `later`.
    terminating_ = true;

    request_ = std::make_shared<Request>();
    request_->reply = std::move(reply);
    // A copy, so the running operation survives a change to `flush`.
    const FlushOperation operation = flush;
    try {
        operation([request = request_] { request->answer(FlushOutcome::finished); });
    } catch (...) {
        request_->answer(FlushOutcome::failed);
    }
    return TerminateReply::later;
}

} // namespace orvel
