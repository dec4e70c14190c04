#include "OrvelCore/services/SerialQueue.h"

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

    void add(int value)
    {
        std::lock_guard lock(mutex);
        order.push_back(value);
        times.push_back(SerialQueue::Clock::now());
        changed.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return order.size() >= count; });
    }
};

} // namespace

TEST(SerialQueueTest, DelayedPostsRunAfterTheirDelayAndLetLaterPostsGoFirst)
{
    SerialQueue queue("test.delayed", WorkPriority::userInitiated);
    Log log;
    const auto start = SerialQueue::Clock::now();
    queue.postAfter(80ms, [&] { log.add(2); });
    queue.post([&] { log.add(1); });
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
    EXPECT_GE(log.times[1] - start, 80ms);
}

TEST(SerialQueueTest, DelayedPostsFromOtherThreadsAllRunInDeadlineOrder)
{
    SerialQueue queue("test.delayed.threads", WorkPriority::userInitiated);
    Log log;
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back(
            [&, i] { queue.postAfter(std::chrono::milliseconds(30 * (4 - i)), [&, i] { log.add(i); }); });
    for (auto& poster : posters)
        poster.join();
    ASSERT_TRUE(log.waitFor(4));
    EXPECT_EQ(log.order, (std::vector<int>{3, 2, 1, 0}));
}
