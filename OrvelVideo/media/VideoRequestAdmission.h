#pragma once

#include <mutex>

namespace orvel {

// Bounds how many frame requests a compositor holds at once: enter() admits
// while fewer than `limit` are in, and every admitted request leaves once.
// Safe from any thread.
class VideoRequestAdmission {
public:
    explicit VideoRequestAdmission(int limit = 4) : limit_(limit) {}

    bool enter()
    {
        std::lock_guard lock(mutex_);
        if (count_ >= limit_)
            return false;
        ++count_;
        return true;
    }
    void leave()
    {
        std::lock_guard lock(mutex_);
        --count_;
    }
    int count() const
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    int limit() const { return limit_; }

private:
    mutable std::mutex mutex_;
    int count_ = 0;
    const int limit_;
};

} // namespace orvel
