#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace orvel::test {

// Collects values that callbacks deliver on other threads, and lets a test
// wait until they satisfy a condition. Deadlines are generous so that a
// loaded machine never fails a test that is merely slow; a test that passes
// waits only as long as the condition takes.
template <class Value> class Recorder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds generousDeadline{10};

    void add(Value value)
    {
        // Notified under the lock: a waiter that sees its condition may
        // destroy the recorder as soon as it has the lock back.
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }

    std::vector<Value> values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }

    // True once `condition` holds for the values recorded so far; false when
    // the deadline passes first.
    bool waitUntil(const std::function<bool(const std::vector<Value>&)>& condition,
                   Clock::duration deadline = generousDeadline) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return condition(values_); });
    }

    bool waitForCount(std::size_t count, Clock::duration deadline = generousDeadline) const
    {
        return waitUntil([count](const std::vector<Value>& values) { return values.size() >= count; },
                         deadline);
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Value> values_;
};

} // namespace orvel::test
