#pragma once

#include <mutex>

namespace orvel {

// The cancellation flag of one photo render, shared by reference between the
// thread that asks for the render, the render queue and the engine. Any thread
// may cancel; the engine reads isCancelled() at its cancellation points. A
// token is never reset: fresh work gets a fresh token.
class ThumbnailCancellation {
public:
    ThumbnailCancellation() = default;
    ThumbnailCancellation(const ThumbnailCancellation&) = delete;
    ThumbnailCancellation& operator=(const ThumbnailCancellation&) = delete;

    void cancel()
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }

    bool isCancelled() const
    {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
};

} // namespace orvel
