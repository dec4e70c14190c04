/*
 * Checks when and in which order a serial queue runs delayed posts, on a clock that moves only
 * when the test advances it. Each job logs a number and the queue's time under a mutex, and the
 * test waits on the log before it compares.
 */
#include "OrvelCore/services/SerialQueue.h"
#include "tests/support/SteppedQueueClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace orvel;
using namespace std::chrono_literals;

namespace {

struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;
    std::vector<SerialQueue::Clock::time_point> times;

    void add(int value, SerialQueue::Clock::time_point at)
    {
        std::lock_guard lock(mutex);
        order.push_back(value);
        times.push_back(at);
        changed.notify_all();
    }
    // Entries added before the call count too, because the condition is tested before sleeping.
    // There is no time limit: a job that never runs leaves the test waiting.
    void waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return order.size() >= count; });
    }
    std::vector<int> seen()
    {
        std::lock_guard lock(mutex);
        return order;
    }
};

} // namespace

TEST(SerialQueueTest, DelayedPostsRunAfterTheirDelayAndLetLaterPostsGoFirst)
{
    const auto clock = std::make_shared<test::SteppedQueueClock>();
    SerialQueue queue("test.delayed", WorkPriority::userInitiated, clock);
    Log log;
    const auto start = clock->now();
    queue.postAfter(80ms, [&] { log.add(2, queue.now()); });
    queue.post([&] { log.add(1, queue.now()); });
    log.waitFor(1);
    clock->advance(79ms);
    // Gives a job released too early, at 79 of its 80 ms, the chance to show up in the log before
    // the check.
    clock->waitUntilIdle();
    EXPECT_EQ(log.seen(), std::vector<int>{1}) << "ran before its delay";
    clock->advance(1ms);
    log.waitFor(2);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
    EXPECT_EQ(log.times[1] - start, 80ms);
}

TEST(SerialQueueTest, DelayedPostsFromOtherThreadsAllRunInDeadlineOrder)
{
    const auto clock = std::make_shared<test::SteppedQueueClock>();
    SerialQueue queue("test.delayed.threads", WorkPriority::userInitiated, clock);
    Log log;
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&, i] {
            // The delays are 120, 90, 60 and 30 ms for i from 0 to 3, so the deadlines run against
            // the numbering.
            queue.postAfter(std::chrono::milliseconds(30 * (4 - i)), [&, i] { log.add(i, queue.now()); });
        });
    for (auto& poster : posters)
        poster.join();
    // All four are armed once a later post has run; then their deadlines,
    // not the order they came in, decide.
    queue.post([&] { log.add(-1, queue.now()); });
    log.waitFor(1);
    // Makes all four due in one step, so their order cannot come from the clock.
    clock->advance(120ms);
    log.waitFor(5);
    EXPECT_EQ(log.order, (std::vector<int>{-1, 3, 2, 1, 0}));
}
