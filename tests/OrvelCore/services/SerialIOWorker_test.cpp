/*
 * Exercises a worker that runs submitted jobs one at a time on its own thread, through enqueue
 * with a completion, run with a result, and flush. Gates and promises hold a job at a known point,
 * so that cancellation arrives before the job starts, while it waits or while it runs. Several
 * tests write plain variables on the worker's thread and read them on the test's thread; this
 * relies on run or flush having returned first.
 */
#include "OrvelCore/services/SerialIOWorker.h"
#include "tests/support/Recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
using orvel::CancellationError;
using orvel::IOJobCancellation;
using orvel::SerialIOWorker;
using orvel::WorkPriority;
using orvel::test::Recorder;

namespace {

// A job that holds the worker until the test opens the gate, so that later
// submissions are sure to wait behind it.
class Gate {
public:
    // May be called once per gate: a promise that already has its value throws on a second
    // set_value. Waiting after the gate is open returns at once.
    void open() { promise_.set_value(); }
    void wait() const { opened_.wait(); }

private:
    std::promise<void> promise_;
    // Must stay below promise_, since members are initialised in declaration order and this one
    // takes its future from the promise.
    std::shared_future<void> opened_ = promise_.get_future().share();
};

// Opens the gate from another thread a little later, so that a call which
// wrongly returned without waiting for the gated job is caught.
std::thread openLater(Gate& gate)
{
    // The thread holds the gate by reference, so the caller has to join it before the gate goes
    // out of scope.
    return std::thread([&gate] {
        std::this_thread::sleep_for(20ms);
        gate.open();
    });
}

// A type of its own lets the tests see that an error keeps its exact type on the way to the
// caller, not only its message.
struct MissingFile : std::runtime_error {
    MissingFile() : std::runtime_error("Settings.json is missing") {}
};

} // namespace

TEST(SerialIOWorker, KeepsSubmissionOrderAcrossRunEnqueueAndFlush)
{
    SerialIOWorker worker("com.orvel.test.order", WorkPriority::utility);
    std::vector<std::string> log; // written only on the worker's thread until flush returns
    std::vector<std::thread::id> completionThreads;
    Gate gate;
    for (int i = 1; i <= 3; ++i)
        worker.enqueue(
            [&, i] {
                // Only the first job blocks; the other two, and the run below, then have to queue
                // behind it.
                if (i == 1)
                    gate.wait();
                log.push_back("write " + std::to_string(i));
            },
            [&, i](std::exception_ptr) {
                log.push_back("done " + std::to_string(i));
                completionThreads.push_back(std::this_thread::get_id());
            });
    auto opener = openLater(gate);
    IOJobCancellation token;
    // The size is read on the worker's thread, after three writes and three completions, hence 6.
    // A completion that ran later than the next job would also change the order checked below.
    const auto seenByRun = worker.run(token, [&](IOJobCancellation&) { return log.size(); });
    worker.enqueue([&] { log.push_back("write 4"); }, [&](std::exception_ptr) { log.push_back("done 4"); });
    // Once flush returns, the fourth job and its completion are over, and the test's thread can
    // read the log without a lock.
    worker.flush();
    opener.join();

    EXPECT_EQ(seenByRun, 6u) << "run must wait for the jobs and completions submitted before it";
    EXPECT_EQ(log, (std::vector<std::string>{"write 1", "done 1", "write 2", "done 2", "write 3", "done 3",
                                             "write 4", "done 4"}));
    for (const auto& thread : completionThreads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(SerialIOWorker, EnqueueHandsTheJobsOutcomeToItsCompletionOnce)
{
    struct Case {
        const char* name;
        std::function<void()> job;
        const char* expectedError; // nullptr: success
    };
    const std::vector<Case> cases{
        {"succeeds", [] {}, nullptr},
        {"throws", [] { throw MissingFile(); }, "Settings.json is missing"},
    };
    SerialIOWorker worker("com.orvel.test.enqueue", WorkPriority::utility);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A list, not a single pointer, so that a completion called twice is noticed. It lives for
        // one case only, and the flush makes sure the completion has run before it goes.
        std::vector<std::exception_ptr> outcomes;
        worker.enqueue(c.job, [&](std::exception_ptr error) { outcomes.push_back(error); });
        worker.flush();
        ASSERT_EQ(outcomes.size(), 1u);
        if (!c.expectedError) {
            EXPECT_FALSE(outcomes[0]);
            continue;
        }
        ASSERT_TRUE(outcomes[0]);
        try {
            // An exception_ptr can only be examined by rethrowing it. An error of another type
            // would escape the handler below and fail the test.
            std::rethrow_exception(outcomes[0]);
        } catch (const MissingFile& error) {
            EXPECT_STREQ(error.what(), c.expectedError);
        }
    }
}

TEST(SerialIOWorker, RunReturnsTheJobsValueOrPassesItsErrorThrough)
{
    SerialIOWorker worker("com.orvel.test.run", WorkPriority::userInitiated);
    IOJobCancellation token;
    EXPECT_EQ(worker.run(token, [](IOJobCancellation&) { return std::string("roll"); }), "roll");
    // The return type is spelled out because a body that only throws would be deduced as void, and
    // the form with a value is meant here.
    EXPECT_THROW(worker.run(token, [](IOJobCancellation&) -> int { throw MissingFile(); }), MissingFile);
    bool ran = false;
    worker.run(token, [&](IOJobCancellation&) { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(SerialIOWorker, RunOfAnAlreadyCancelledTokenNeverCallsTheJob)
{
    SerialIOWorker worker("com.orvel.test.cancelled", WorkPriority::utility);
    IOJobCancellation token;
    token.cancel();
    std::atomic<bool> called = false;
    EXPECT_THROW(worker.run(token, [&](IOJobCancellation&) { called = true; }), CancellationError);
    // If the job had been queued in spite of the cancelled token, the flush would let it run
    // before the flag is read.
    worker.flush();
    EXPECT_FALSE(called);
}

TEST(SerialIOWorker, JobCancelledWhileWaitingIsSkippedAndLaterJobsStillRun)
{
    SerialIOWorker worker("com.orvel.test.waiting", WorkPriority::utility);
    Gate gate;
    // Keeps the worker busy, so the job handed to run below cannot start before the token is
    // cancelled. A null completion is given because nobody needs the outcome.
    worker.enqueue([&] { gate.wait(); }, nullptr);
    IOJobCancellation token;
    std::atomic<bool> skippedJobCalled = false;
    // Cancels once the caller is (almost certainly) blocked in run, then lets
    // the worker go on. Should the caller be slower, run sees the token
    // already cancelled: the outcome the test checks is the same.
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        token.cancel();
        gate.open();
    });
    EXPECT_THROW(worker.run(token, [&](IOJobCancellation&) { skippedJobCalled = true; }), CancellationError);
    canceller.join();
    EXPECT_FALSE(skippedJobCalled);

    // A new token, as the first one has been cancelled; the worker itself must still take jobs.
    IOJobCancellation fresh;
    EXPECT_EQ(worker.run(fresh, [](IOJobCancellation&) { return 3; }), 3);
}

TEST(SerialIOWorker, CancellingARunningJobStopsItAtItsNextCheck)
{
    SerialIOWorker worker("com.orvel.test.running", WorkPriority::utility);
    IOJobCancellation token;
    std::promise<void> firstStepDone;
    std::promise<void> cancelled;
    int stepsDone = 0; // read after run has returned
    auto caller = std::async(std::launch::async, [&] {
        return worker.run(token, [&](IOJobCancellation& cancellation) {
            for (int step = 0; step < 3; ++step) {
                cancellation.check();
                ++stepsDone;
                if (step == 0) {
                    firstStepDone.set_value();
                    // Holds the job between its first and second step until the token is
                    // cancelled. The check at step 1 then throws, and stepsDone stays at 1.
                    cancelled.get_future().wait();
                }
            }
            return stepsDone;
        });
    });
    // The order matters: wait for the first step, cancel, then release. Releasing before the
    // cancel could let the job finish all three steps.
    firstStepDone.get_future().wait();
    token.cancel();
    cancelled.set_value();
    // The exception leaves run on the async thread; get rethrows it here.
    EXPECT_THROW(caller.get(), CancellationError);
    EXPECT_EQ(stepsDone, 1);
}

TEST(SerialIOWorker, JobThatIgnoresItsCancellationStillEndsInCancellation)
{
    // The caller gave up while the job ran: whatever the job returns (or
    // however a void job ends) is dropped and run throws, so the caller never
    // acts on a result it no longer wants.
    for (const bool returnsValue : {true, false}) {
        SCOPED_TRACE(returnsValue ? "job with a value" : "void job");
        SerialIOWorker worker("com.orvel.test.finished", WorkPriority::utility);
        IOJobCancellation token;
        std::promise<void> started;
        std::promise<void> cancelled;
        bool finished = false; // read after run has returned
        auto caller = std::async(std::launch::async, [&] {
            // Never calls check, so the job itself goes through to its end although the token is
            // cancelled meanwhile.
            auto ignoring = [&](IOJobCancellation&) {
                started.set_value();
                cancelled.get_future().wait();
                finished = true;
            };
            // Both branches give the async call an int. If run returned normally, get would yield
            // 7 or 0 and the expected exception would be missing.
            if (returnsValue)
                return worker.run(token, [&](IOJobCancellation& cancellation) {
                    ignoring(cancellation);
                    return 7;
                });
            worker.run(token, ignoring);
            return 0;
        });
        started.get_future().wait();
        token.cancel();
        cancelled.set_value();
        EXPECT_THROW(caller.get(), CancellationError);
        // Shows that the job was not skipped or cut short: the cancellation came from run, after
        // the job's last line.
        EXPECT_TRUE(finished);
    }
}

TEST(SerialIOWorker, WaitingOnItselfFromItsOwnJobIsRefused)
{
    // Declared before the worker so that it outlives it, since the completion adds to it from the
    // worker's thread.
    Recorder<std::string> errors;
    SerialIOWorker worker("com.orvel.test.self", WorkPriority::utility);
    // The flush would wait for the very job that calls it, which cannot end until flush returns. A
    // logic_error in place of that deadlock reaches the completion like any other job error.
    worker.enqueue([&] { worker.flush(); },
                   [&](std::exception_ptr error) {
                       try {
                           std::rethrow_exception(error);
                       } catch (const std::logic_error&) {
                           errors.add("logic_error");
                       } catch (...) {
                           errors.add("other");
                       }
                   });
    // Waits on the recorder rather than on the worker, so the test depends only on the completion
    // having been called.
    ASSERT_TRUE(errors.waitForCount(1));
    EXPECT_EQ(errors.values(), std::vector<std::string>{"logic_error"});
}

TEST(SerialIOWorker, LowerPriorityRenicesOnlyTheWorkersThread)
{
    // Linux keeps a nice value per thread, and passing a thread id with PRIO_PROCESS reads the
    // value of that thread alone.
    const auto niceOf = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
    const int callerNice = niceOf();
    SerialIOWorker utility("com.orvel.test.nice", WorkPriority::utility);
    IOJobCancellation token;
    // 19 is the highest nice value, so the sum is capped: a caller at 0 expects 5, a caller at 17
    // expects 19.
    EXPECT_EQ(utility.run(token, [&](IOJobCancellation&) { return niceOf(); }), std::min(callerNice + 5, 19));
    EXPECT_EQ(niceOf(), callerNice);
}
