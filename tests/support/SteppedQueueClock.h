#pragma once

#include "OrvelCore/services/QueueClock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace orvel::test {

// A queue clock that moves only when the test advances it. A queue on it
// waits until something is posted to it or until the test moves the clock
// past its earliest timer; between moves no delay passes, however busy the
// machine is.
class SteppedQueueClock final : public QueueClock {
public:
    Clock::time_point now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }

    int waitBudget(const void* queue, std::optional<Clock::time_point> earliest,
                   const std::function<void()>& wake) override
    {
        std::lock_guard lock(mutex_);
        Queue& state = queues_[queue];
        state.waiting = true;
        state.earliest = earliest;
        state.wake = wake;
        changed_.notify_all();
        return earliest && *earliest <= now_ ? 0 : -1;
    }

    void woke(const void* queue) override
    {
        std::lock_guard lock(mutex_);
        queues_[queue].waiting = false;
    }

    void forget(const void* queue) override
    {
        std::lock_guard lock(mutex_);
        queues_.erase(queue);
        changed_.notify_all();
    }

    // Moves the clock on and wakes every queue with a timer due by then.
    void advance(Clock::duration by)
    {
        std::vector<std::function<void()>> wakes;
        {
            std::lock_guard lock(mutex_);
            now_ += by;
            for (const auto& [queue, state] : queues_)
                if (state.earliest && *state.earliest <= now_)
                    wakes.push_back(state.wake);
        }
        for (const auto& wake : wakes)
            wake();
    }

    // Waits until every queue on the clock waits with none of its timers
    // due: what the clock's moves made due has run. (Work posted to a queue
    // is waited for by the test's own conditions.)
    void waitUntilIdle() const
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            for (const auto& [queue, state] : queues_)
                if (!state.waiting || (state.earliest && *state.earliest <= now_))
                    return false;
            return true;
        });
    }

    // Waits until a queue on the clock waits for a timer due `delay` from
    // now, as one armed after the clock's last move does.
    void waitForTimerIn(Clock::duration delay) const
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            for (const auto& [queue, state] : queues_)
                if (state.waiting && state.earliest == now_ + delay)
                    return true;
            return false;
        });
    }

    // Whether a queue on the clock has a timer armed.
    bool timerArmed() const
    {
        std::lock_guard lock(mutex_);
        for (const auto& [queue, state] : queues_)
            if (state.earliest)
                return true;
        return false;
    }

private:
    struct Queue {
        bool waiting = false;
        std::optional<Clock::time_point> earliest;
        std::function<void()> wake;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Far enough from the epoch for a test to look back from it.
    Clock::time_point now_ = Clock::time_point(std::chrono::hours(1));
    std::map<const void*, Queue> queues_;
};

} // namespace orvel::test
