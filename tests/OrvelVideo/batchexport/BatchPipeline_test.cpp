// The three stages of a batch run, stepped by hand: every task the pipeline
// posts waits in its stage's queue until the test runs it, so each
// interleaving is exact.
#include "OrvelVideo/batchexport/BatchPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using orvel::BatchPipeline;

namespace {

enum Stage { opening, rendering, writing };
const char* const stageNames[] = {"open", "render", "write"};

// A pipeline whose three executors are queues the test empties itself, with
// a log of the steps in the order they ran ("begin 0", "open 0", ...).
struct Stepped {
    std::deque<std::function<void()>> queues[3];
    std::vector<std::string> log;
    // Jobs from this one on are ended by their begin step (a cancelled run).
    std::size_t cancelledFrom;
    // Jobs whose render step ends them (a failed job).
    std::set<std::size_t> failing;
    int finished = 0;

    explicit Stepped(std::size_t jobs, std::size_t cancelled = SIZE_MAX, std::set<std::size_t> fails = {})
        : cancelledFrom(cancelled), failing(std::move(fails))
    {
        BatchPipeline::Steps steps;
        steps.begin = [this](std::size_t k) {
            log.push_back("begin " + std::to_string(k));
            return k < cancelledFrom;
        };
        steps.open = [this](std::size_t k) { log.push_back("open " + std::to_string(k)); };
        steps.render = [this](std::size_t k) {
            log.push_back("render " + std::to_string(k));
            return k < cancelledFrom && failing.count(k) == 0;
        };
        steps.write = [this](std::size_t k) { log.push_back("write " + std::to_string(k)); };
        steps.finished = [this] { ++finished; };
        BatchPipeline::Executors executors;
        executors.open = [this](std::function<void()> task) { queues[opening].push_back(std::move(task)); };
        executors.render = [this](std::function<void()> task) { queues[rendering].push_back(std::move(task)); };
        executors.write = [this](std::function<void()> task) { queues[writing].push_back(std::move(task)); };
        BatchPipeline::start(jobs, std::move(steps), std::move(executors));
    }

    // Runs the first task waiting in `stage`; false when there is none.
    bool step(Stage stage)
    {
        if (queues[stage].empty())
            return false;
        auto task = std::move(queues[stage].front());
        queues[stage].pop_front();
        task();
        return true;
    }
    // Runs whatever waits, the renderer first, until nothing does.
    void drain()
    {
        while (step(rendering) || step(opening) || step(writing)) {
        }
    }
    std::string waiting() const
    {
        std::string out;
        for (int stage : {opening, rendering, writing})
            out += std::string(stageNames[stage]) + ":" + std::to_string(queues[stage].size()) + " ";
        return out;
    }
};

TEST(BatchPipeline, OpensAheadAndWritesBehindTheRenderOneJobAtATime)
{
    Stepped s(4);
    // Each row: the stage stepped, what ran, then what waits in each queue.
    const struct {
        Stage stage;
        const char* ran;
        const char* waiting;
    } script[] = {
        {rendering, "begin 0", "open:1 render:0 write:0 "},  // 0 waits to be open
        {opening, "open 0", "open:1 render:1 write:0 "},     // 0 renders, 1 opens
        {opening, "open 1", "open:0 render:1 write:0 "},     // 2 waits until 1 begins
        {rendering, "render 0", "open:1 render:1 write:1 "}, // 0 to the writer, 1 begins, 2 opens
        {rendering, "begin 1", "open:1 render:1 write:1 "},
        {rendering, "render 1", "open:1 render:0 write:1 "}, // 1 waits for the writer
        {opening, "open 2", "open:0 render:0 write:1 "},     // 3 waits until 2 begins
        {writing, "write 0", "open:1 render:1 write:1 "},    // 1 to the writer, 2 begins, 3 opens
        {rendering, "begin 2", "open:1 render:1 write:1 "},
        {rendering, "render 2", "open:1 render:0 write:1 "},
        {writing, "write 1", "open:1 render:1 write:1 "},
        {rendering, "begin 3", "open:1 render:0 write:1 "}, // 3 is still opening
        {opening, "open 3", "open:0 render:1 write:1 "},
        {rendering, "render 3", "open:0 render:0 write:1 "},
        {writing, "write 2", "open:0 render:0 write:1 "},
        {writing, "write 3", "open:0 render:0 write:0 "},
    };
    EXPECT_EQ(s.waiting(), "open:1 render:1 write:0 ");
    for (const auto& row : script) {
        EXPECT_EQ(s.finished, 0);
        ASSERT_TRUE(s.step(row.stage)) << "nothing to " << stageNames[row.stage] << " after " << s.log.size()
                                       << " steps";
        EXPECT_EQ(s.log.back(), row.ran);
        EXPECT_EQ(s.waiting(), row.waiting) << "after " << row.ran;
    }
    // Finished with the last write, once.
    EXPECT_EQ(s.finished, 1);
}

TEST(BatchPipeline, AFailedJobSkipsTheWriterAndTheNextBeginsAtOnce)
{
    // 1 fails while rendering; the last one too, which then finishes the run
    // from the renderer.
    Stepped s(3, SIZE_MAX, {1, 2});
    for (const char* expected : {"begin 0", "open 0", "open 1", "render 0", "begin 1", "render 1"}) {
        const Stage stage = std::string(expected).rfind("open", 0) == 0 ? opening : rendering;
        ASSERT_TRUE(s.step(stage)) << expected;
        ASSERT_EQ(s.log.back(), expected);
    }
    // Nothing waits for the writer, so 2 begins while 0 is written.
    EXPECT_EQ(s.waiting(), "open:1 render:1 write:1 ");
    s.drain();
    EXPECT_EQ(s.finished, 1);
    EXPECT_EQ(s.log, (std::vector<std::string>{"begin 0", "open 0", "open 1", "render 0", "begin 1", "render 1",
                                              "begin 2", "open 2", "render 2", "write 0"}));
}

// Cancelled while 0 renders: 1, already opened for the renderer, is let go
// at its render step; nothing after it is opened.
TEST(BatchPipeline, ACancelledRunOpensNothingMoreAndLetsGoOfWhatItOpened)
{
    Stepped s(4, 1);
    s.step(rendering); // begin 0
    s.step(opening);   // open 0
    s.step(rendering); // render 0
    s.step(rendering); // begin 1: ended
    EXPECT_EQ(s.waiting(), "open:1 render:0 write:1 ") << "1 is still opening";
    s.drain();
    EXPECT_EQ(s.finished, 1);
    EXPECT_EQ(s.log, (std::vector<std::string>{"begin 0", "open 0", "render 0", "begin 1", "open 1", "render 1",
                                              "begin 2", "render 2", "begin 3", "render 3", "write 0"}));
}

TEST(BatchPipeline, AnEmptyRunFinishesAtOnceAndAStepThatThrowsStillEndsItsJob)
{
    Stepped empty(0);
    EXPECT_EQ(empty.finished, 1);
    EXPECT_EQ(empty.waiting(), "open:0 render:0 write:0 ");

    BatchPipeline::Steps steps;
    int finished = 0;
    int rendered = 0;
    steps.begin = [](std::size_t) { return true; };
    steps.open = [](std::size_t) { throw std::runtime_error("escaped"); };
    steps.render = [&](std::size_t) -> bool {
        ++rendered;
        throw std::runtime_error("escaped");
    };
    steps.write = [](std::size_t) { ADD_FAILURE() << "nothing was rendered"; };
    steps.finished = [&] { ++finished; };
    std::deque<std::function<void()>> queue;
    const auto into = [&](std::function<void()> task) { queue.push_back(std::move(task)); };
    BatchPipeline::start(2, steps, {into, into, into});
    for (int guard = 0; !queue.empty() && guard < 20; ++guard) {
        auto task = std::move(queue.front());
        queue.pop_front();
        task();
    }
    EXPECT_EQ(rendered, 2);
    EXPECT_EQ(finished, 1);
}

// Orders in which the three stage threads could be scheduled, sampled with
// fixed seeds, with failures and a cancellation at varying jobs: each stage
// takes the jobs in order, one at a time; a job begins, is opened, rendered
// and written in that order; no more than two photographs are held between
// opening and rendering, nor two pictures between rendering and writing;
// nothing is opened beyond the job after the first cancelled one; and the
// run finishes once, after its last step.
TEST(BatchPipeline, AnyScheduleKeepsTheOrderAndTheBounds)
{
    constexpr std::size_t jobs = 7;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::size_t cancelled = seed % 3 == 0 ? seed % jobs : SIZE_MAX;
        const std::set<std::size_t> failing = {(seed * 5) % jobs};
        Stepped s(jobs, cancelled, failing);
        std::mt19937 random(seed);
        enum Done { none, begun, rendered, ended };
        std::vector<Done> done(jobs, none);
        std::vector<bool> opened(jobs, false);
        std::size_t lastOpened = 0;
        std::size_t next[3] = {0, 0, 0}; // next begin, next render, next write
        bool anyOpened = false;
        for (int guard = 0; guard < 100; ++guard) {
            std::vector<Stage> ready;
            for (Stage stage : {opening, rendering, writing}) {
                EXPECT_LE(s.queues[stage].size(), 1u) << "one task at a time per stage";
                if (!s.queues[stage].empty())
                    ready.push_back(stage);
            }
            if (ready.empty())
                break;
            s.step(ready[random() % ready.size()]);
            const std::string entry = s.log.back();
            const std::string what = entry.substr(0, entry.find(' '));
            const std::size_t k = std::stoul(entry.substr(entry.find(' ') + 1));
            if (what == "begin") {
                EXPECT_EQ(k, next[0]++) << entry;
                EXPECT_EQ(done[k], none) << entry;
                done[k] = begun;
            } else if (what == "open") {
                EXPECT_TRUE(!anyOpened || k > lastOpened) << entry;
                anyOpened = true;
                lastOpened = k;
                opened[k] = true;
                EXPECT_LE(k, cancelled == SIZE_MAX ? jobs : cancelled + 1) << entry;
            } else if (what == "render") {
                EXPECT_EQ(k, next[1]++) << entry;
                EXPECT_EQ(done[k], begun) << entry;
                EXPECT_TRUE(opened[k] || k > cancelled) << entry << " before it was opened";
                done[k] = k < cancelled && failing.count(k) == 0 ? rendered : ended;
            } else {
                while (next[2] < jobs && (next[2] >= cancelled || failing.count(next[2])))
                    ++next[2]; // the writer sees only the jobs that reach it
                EXPECT_EQ(k, next[2]++) << entry;
                EXPECT_EQ(done[k], rendered) << entry;
                done[k] = ended;
            }
            // Photographs held: opened or opening, not yet at their render
            // step. Pictures held: rendered and not yet written, or being
            // rendered.
            std::size_t photographs = s.queues[opening].size();
            std::size_t pictures = s.queues[rendering].size();
            for (std::size_t j = 0; j < jobs; ++j) {
                photographs += opened[j] && (done[j] == none || done[j] == begun);
                pictures += done[j] == rendered;
            }
            EXPECT_LE(photographs, 2u) << entry;
            EXPECT_LE(pictures, 2u) << entry;
            const bool allEnded = std::all_of(done.begin(), done.end(), [](Done d) { return d == ended; });
            EXPECT_EQ(s.finished, allEnded ? 1 : 0) << entry;
        }
        EXPECT_EQ(s.finished, 1);
        EXPECT_TRUE(std::all_of(done.begin(), done.end(), [](Done d) { return d == ended; }));
    }
}

} // namespace
