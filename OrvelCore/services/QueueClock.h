#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvel {

// The time a serial queue's timers are measured on (SerialQueue::postAfter
// and scheduleAfter, and the services' delays built on them), and that of
// the other threads that wait for a deadline, such as the termination
// watchdog. They run on the steady clock unless given another one; a test
// gives them a clock that moves only when the test moves it, so that a delay
// has passed exactly when the test says so.
class QueueClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~QueueClock() = default;

    virtual Clock::time_point now() const = 0;

    // Called by a queue's thread (or another waiting thread) each time it is
    // about to wait, with its earliest timer (none when it has none) and a
    // function that wakes it from any thread. Answers how long it may wait,
    // in milliseconds (-1: until something wakes it). The steady clock answers the time left
    // to the timer, rounded up so that a timer never fires early. A clock
    // that moves by hand answers 0 once the timer is due and -1 before it,
    // and calls `wake` when it moves.
    virtual int waitBudget(const void* queue, std::optional<Clock::time_point> earliest,
                           const std::function<void()>& wake) = 0;
    // Called on the queue's thread when its wait ends.
    virtual void woke(const void* queue) { static_cast<void>(queue); }
    // Called once the queue's thread has stopped; `wake` is not used again.
    virtual void forget(const void* queue) { static_cast<void>(queue); }

    // The steady clock, shared by every queue given no other.
    static std::shared_ptr<QueueClock> steady();
};

} // namespace orvel
