#include "OrvelCore/services/WorkPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

using orvel::WorkPool;
using orvel::WorkPriority;

namespace {

TEST(WorkPool, RunsTasksSideBySideAndFinishesThemAllBeforeItGoes)
{
    std::atomic<int> finished = 0;
    {
        WorkPool pool("com.orvel.test-pool", WorkPriority::utility, 2);
        // Each of the first two waits for the other: only two threads running
        // at once let both end (a pool that ran one at a time would hang).
        auto firstStarted = std::make_shared<std::promise<void>>();
        auto secondStarted = std::make_shared<std::promise<void>>();
        std::shared_future<void> first = firstStarted->get_future().share();
        std::shared_future<void> second = secondStarted->get_future().share();
        pool.post([&, firstStarted, second] {
            firstStarted->set_value();
            second.wait();
            ++finished;
        });
        pool.post([&, secondStarted, first] {
            secondStarted->set_value();
            first.wait();
            ++finished;
        });
        for (int i = 0; i < 20; ++i)
            pool.post([&] { ++finished; });
    }
    EXPECT_EQ(finished, 22);
}

TEST(WorkPool, ATaskThatThrowsLeavesThePoolWorking)
{
    std::atomic<int> finished = 0;
    {
        WorkPool pool("com.orvel.test-pool", WorkPriority::background, 1);
        pool.post([] { throw std::runtime_error("listing failed"); });
        pool.post([&] { ++finished; });
    }
    EXPECT_EQ(finished, 1);
}

} // namespace
