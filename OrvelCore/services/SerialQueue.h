#pragma once

#include "OrvelCore/services/QueueClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvel {

// How urgent a queue's work is. The thread of a queue below `standard` runs
// with a raised niceness (see SerialQueue), so background file work yields
// the processor to the interface and to rendering.
enum class WorkPriority { userInteractive, userInitiated, standard, utility, background };

// The niceness added to a queue's thread for each priority: 0 for the three
// interactive levels, 5 for utility and 10 for background.
int niceIncrement(WorkPriority priority);

// Raises the calling thread's niceness by niceIncrement(priority), to 19 at
// most; what a queue's thread does as it starts, for threads of other pools.
void lowerThreadPriority(WorkPriority priority);

// One named thread that runs posted tasks one at a time, in the order they were
// posted, and between tasks waits on file descriptors and timers. It is the
// serial queue of every core service: workers, watchers and monitors each own
// one, touch their private state only from its thread, and so need no locks
// of their own.
//
// Timers run on the queue's clock: the steady clock unless another is given
// (see QueueClock).
//
// Destroying the queue runs every task posted before, then stops; timers and
// descriptor handlers that have not fired by then never do. Destroying it from
// one of its own tasks is allowed: the thread finishes what was posted before
// and ends on its own.
class SerialQueue {
public:
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;

    SerialQueue(std::string label, WorkPriority priority, std::shared_ptr<QueueClock> clock = nullptr);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    WorkPriority priority() const { return priority_; }

    // From any thread. A task that throws is reported on the standard error
    // stream and the queue goes on with the next one.
    void post(std::function<void()> task);

    // From any thread: runs `task` on the queue once `delay` has passed from
    // now, after the tasks posted before it. It cannot be cancelled; a task
    // that may become stale checks a flag of its own.
    void postAfter(Clock::duration delay, std::function<void()> task);

    // The time on the queue's clock.
    Clock::time_point now() const;

    // True on this queue's own thread.
    bool isCurrent() const;

    // The calls below are made on the queue's own thread only (from a posted
    // task or a handler).

    // Runs `task` on the queue once `delay` has passed, unless cancelled first.
    TimerId scheduleAfter(Clock::duration delay, std::function<void()> task);
    void cancelTimer(TimerId timer);

    // Calls `handler` with poll(2)'s revents whenever `fd` is ready for
    // `events`. The queue never closes the descriptor.
    void watchDescriptor(int fd, short events, std::function<void(short revents)> handler);
    void unwatchDescriptor(int fd);

private:
    struct Core;

    std::string label_;
    WorkPriority priority_;
    std::shared_ptr<Core> core_;
};

} // namespace orvel
