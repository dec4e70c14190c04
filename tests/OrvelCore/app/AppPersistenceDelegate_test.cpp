#include "OrvelCore/app/AppPersistenceDelegate.h"
#include "tests/support/SteppedQueueClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using orvel::AppPersistenceDelegate;
using orvel::FlushOutcome;
using orvel::TerminateReply;
using namespace std::chrono_literals;

namespace {

// Records every reply the delegate sends.
struct Replies {
    std::mutex mutex;
    std::vector<FlushOutcome> outcomes;
    std::promise<void> first;

    AppPersistenceDelegate::Reply recorder()
    {
        return [this](FlushOutcome outcome) {
            std::lock_guard lock(mutex);
            outcomes.push_back(outcome);
            if (outcomes.size() == 1)
                first.set_value();
        };
    }
    std::vector<FlushOutcome> taken()
    {
        std::lock_guard lock(mutex);
        return outcomes;
    }
};

// A writer on a thread of its own, as the workspace's persistence worker,
// that finishes when the test lets it.
struct HeldWriter {
    std::atomic<int> started{0};
    std::atomic<bool> written{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> threads;

    AppPersistenceDelegate::FlushOperation operation()
    {
        return [this](AppPersistenceDelegate::Completion done) {
            ++started;
            threads.emplace_back([this, done] {
                released.wait();
                written = true;
                done();
            });
        };
    }
    ~HeldWriter()
    {
        for (auto& thread : threads)
            thread.join();
    }
};

} // namespace

TEST(AppPersistenceDelegate, EndsAtOnceWithoutAFlush)
{
    AppPersistenceDelegate delegate;
    Replies replies;
    EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::now);
    EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::now);
    EXPECT_TRUE(replies.taken().empty());
}

TEST(AppPersistenceDelegate, RepeatedRequestsWaitForTheOneSlowFlush)
{
    HeldWriter writer;
    // However long the writer takes, the time limit does not pass.
    AppPersistenceDelegate delegate(AppPersistenceDelegate::defaultTimeLimit,
                                    std::make_shared<orvel::test::SteppedQueueClock>());
    delegate.flush = writer.operation();
    Replies replies;
    auto answered = replies.first.get_future();

    EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
    EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
    // Replacing the flush while one runs changes nothing either.
    delegate.flush = writer.operation();
    EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
    EXPECT_TRUE(replies.taken().empty());

    writer.release.set_value();
    answered.wait();
    EXPECT_TRUE(writer.written);
    EXPECT_EQ(writer.started, 1);
    EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::finished});
}

TEST(AppPersistenceDelegate, AFlushThatFinishesAtOnceStillRepliesOnce)
{
    AppPersistenceDelegate delegate;
    delegate.flush = [](AppPersistenceDelegate::Completion done) {
        done();
        done();
    };
    Replies replies;
    EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
    EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::finished});
}

TEST(AppPersistenceDelegate, StuckOrFailingFlushStillLetsTheApplicationEnd)
{
    AppPersistenceDelegate::Completion kept;
    {
        const auto clock = std::make_shared<orvel::test::SteppedQueueClock>();
        AppPersistenceDelegate delegate(80ms, clock);
        delegate.flush = [&kept](AppPersistenceDelegate::Completion done) { kept = std::move(done); };
        Replies replies;
        auto answered = replies.first.get_future();
        EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
        clock->advance(79ms);
        clock->waitUntilIdle();
        EXPECT_TRUE(replies.taken().empty()) << "gave up before the time limit";
        clock->advance(1ms);
        answered.wait();
        EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::timedOut});
        kept(); // the writer wakes up late: no second reply
        EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::timedOut});
    }
    kept(); // ... nor after the delegate has gone

    AppPersistenceDelegate delegate;
    delegate.flush = [](AppPersistenceDelegate::Completion) { throw std::runtime_error("disk on fire"); };
    Replies replies;
    EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
    EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::failed});
}

TEST(AppPersistenceDelegate, GoingAwayDuringAFlushNeitherRepliesNorWaitsForTheLimit)
{
    AppPersistenceDelegate::Completion kept;
    Replies replies;
    // The limit never passes on this clock: a delegate that waited for it
    // would never be destroyed.
    const auto clock = std::make_shared<orvel::test::SteppedQueueClock>();
    {
        AppPersistenceDelegate delegate(10s, clock);
        delegate.flush = [&kept](AppPersistenceDelegate::Completion done) { kept = std::move(done); };
        delegate.applicationShouldTerminate(replies.recorder());
    }
    EXPECT_TRUE(replies.taken().empty());
    kept(); // nor does a late completion reply
    EXPECT_TRUE(replies.taken().empty());
}
