#include "OrvelCore/app/AppPersistenceDelegate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using orvel::AppPersistenceDelegate;
using orvel::FlushOutcome;
using orvel::TerminateReply;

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
    AppPersistenceDelegate delegate;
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

TEST(AppPersistenceDelegate, TheFlushIsWaitedForHoweverLongItTakesAndAFailingOneStillEnds)
{
    // No time limit: a flush that has not reported back holds the end, so
    // the pending settings and the autosaved roll are always written.
    AppPersistenceDelegate::Completion kept;
    {
        AppPersistenceDelegate delegate;
        delegate.flush = [&kept](AppPersistenceDelegate::Completion done) { kept = std::move(done); };
        Replies replies;
        EXPECT_FALSE(delegate.flushing());
        EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
        EXPECT_TRUE(delegate.flushing());
        EXPECT_TRUE(replies.taken().empty());
        EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
        EXPECT_TRUE(replies.taken().empty()) << "a repeated request does not end the wait";
        kept(); // the writer finishes, however late
        EXPECT_FALSE(delegate.flushing());
        EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::finished});
        kept(); // a second report changes nothing
        EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::finished});
    }
    kept(); // ... nor after the delegate has gone

    AppPersistenceDelegate delegate;
    delegate.flush = [](AppPersistenceDelegate::Completion) { throw std::runtime_error("disk on fire"); };
    Replies replies;
    EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
    EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::failed});
}

TEST(AppPersistenceDelegate, GoingAwayDuringAFlushNeitherRepliesNorWaits)
{
    // A delegate that waited for the flush would never be destroyed here.
    AppPersistenceDelegate::Completion kept;
    Replies replies;
    {
        AppPersistenceDelegate delegate;
        delegate.flush = [&kept](AppPersistenceDelegate::Completion done) { kept = std::move(done); };
        delegate.applicationShouldTerminate(replies.recorder());
    }
    EXPECT_TRUE(replies.taken().empty());
    kept(); // nor does a late completion reply
    EXPECT_TRUE(replies.taken().empty());
}
