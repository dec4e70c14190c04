#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace orvel::test {

// Collects values that callbacks deliver on other threads, and lets a test
// wait until they satisfy a condition. Waits have no deadline of their own: a
// condition that never comes true ends the program at its CTest time limit,
// and the program's output names the case that waited. They return true, so
// that a call reads as the assertion it stands for.
template <class Value> class Recorder {
public:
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

    // Once `condition` holds for the values recorded so far.
    bool waitUntil(const std::function<bool(const std::vector<Value>&)>& condition) const
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return condition(values_); });
        return true;
    }

    bool waitForCount(std::size_t count) const
    {
        return waitUntil([count](const std::vector<Value>& values) { return values.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Value> values_;
};

} // namespace orvel::test
