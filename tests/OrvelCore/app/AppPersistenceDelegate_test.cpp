/*
 * Checks how a request to end the application waits for pending work to be written. Without a
 * flush the delegate answers now; with one it starts the flush, answers later, and sends a single
 * FlushOutcome through the reply when the flush reports back or throws. Replies collects the
 * outcomes, while SlowWriter or a completion kept by the test decides when the flush ends. The
 * cases also cover repeated requests, repeated completions and a delegate destroyed while it
 * waits.
 */
#include "OrvelCore/app/AppPersistenceDelegate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using orvel::AppPersistenceDelegate;
using orvel::FlushOutcome;
using orvel::TerminateReply;
using namespace std::chrono_literals;

namespace {

// Records every reply the delegate sends.
struct Replies {
    // Guards outcomes, which a writer thread may extend while the test reads it.
    std::mutex mutex;
    std::vector<FlushOutcome> outcomes;
    std::promise<void> first;

    // Every recorder made here adds to the same list, so an extra reply to a repeated request
    // shows up as a second outcome. The callable holds this, so the Replies must outlive any call
    // to it.
    AppPersistenceDelegate::Reply recorder()
    {
        return [this](FlushOutcome outcome) {
            std::lock_guard lock(mutex);
            outcomes.push_back(outcome);
            // A promise can be fulfilled only once. Without this test a second reply would throw
            // instead of being recorded.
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

// A writer that takes its time on a thread of its own, as the workspace's
// persistence worker does.
struct SlowWriter {
    explicit SlowWriter(std::chrono::milliseconds duration) : duration(duration) {}
    std::chrono::milliseconds duration;
    std::atomic<int> started{0};
    // Set before the completion is called, so a finished reply implies that it is already true.
    std::atomic<bool> written{false};
    std::vector<std::thread> threads;

    // Each call starts a thread and returns at once, so the request to end is not held up by the
    // writing.
    AppPersistenceDelegate::FlushOperation operation()
    {
        return [this](AppPersistenceDelegate::Completion done) {
            ++started;
            threads.emplace_back([this, done] {
                std::this_thread::sleep_for(duration);
                written = true;
                done();
            });
        };
    }
    // Destroying a thread that is still joinable ends the process, and the threads use this
    // object's members, so they are joined before the members go.
    ~SlowWriter()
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
    SlowWriter writer{150ms};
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

    // The five seconds only bound the wait, so a lost reply fails the test instead of hanging it;
    // the flush itself takes about 150 ms.
    ASSERT_EQ(answered.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(writer.written);
    // Leaves a moment for an unwanted second reply to arrive before the counts are checked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(writer.started, 1);
    EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::finished});
}

TEST(AppPersistenceDelegate, AFlushThatFinishesAtOnceStillRepliesOnce)
{
    AppPersistenceDelegate delegate;
    // Reports back twice from inside the flush call, before applicationShouldTerminate has
    // returned, so no thread or waiting is involved.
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
        // Keeping the completion lets the test choose the moment at which the flush ends.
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
    // The replies object has gone as well, so a completion that still called the reply would reach
    // a destroyed object.
    kept(); // ... nor after the delegate has gone

    AppPersistenceDelegate delegate;
    // The exception must not leave applicationShouldTerminate: the answer is still later, and the
    // failure arrives as the outcome.
    delegate.flush = [](AppPersistenceDelegate::Completion) { throw std::runtime_error("disk on fire"); };
    Replies replies;
    EXPECT_EQ(delegate.applicationShouldTerminate(replies.recorder()), TerminateReply::later);
    EXPECT_EQ(replies.taken(), std::vector{FlushOutcome::failed});
}

TEST(AppPersistenceDelegate, GoingAwayDuringAFlushNeitherRepliesNorWaits)
{
    AppPersistenceDelegate::Completion kept;
    Replies replies;
    const auto start = std::chrono::steady_clock::now();
    {
        AppPersistenceDelegate delegate;
        delegate.flush = [&kept](AppPersistenceDelegate::Completion done) { kept = std::move(done); };
        delegate.applicationShouldTerminate(replies.recorder());
    }
    // Nothing calls kept, so a destructor that waited for the flush would hang, or exceed this
    // bound if its wait were limited to five seconds or more.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(replies.taken().empty());
}
