#include "OrvelCore/services/MemoryPressureMonitor.h"
#include "tests/support/SteppedQueueClock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;
using orvel::MemoryPressureLevel;
using orvel::MemoryPressureMonitor;
using orvel::MemoryPressureSources;
using orvel::test::SteppedQueueClock;
using orvel::test::TempDir;
namespace fs = std::filesystem;
using Calls = std::vector<bool>;

namespace {

// The kernel rewrites its files in place; a test swaps in a whole new file so
// that the monitor never reads half of one.
void publish(const fs::path& path, const std::string& text)
{
    // The new file lies beside the target, so the rename stays within one file system and replaces
    // an existing target in a single step.
    const auto fresh = path.string() + ".new";
    orvel::test::writeFile(fresh, text);
    fs::rename(fresh, path);
}

// Only the two avg10 figures vary: stalls(25, 0) writes "some avg10=25.000000" and "full
// avg10=0.000000".
std::string stalls(double some, double full)
{
    return "some avg10=" + std::to_string(some) + " avg60=0.00 avg300=0.00 total=1\n" +
           "full avg10=" + std::to_string(full) + " avg60=0.00 avg300=0.00 total=1\n";
}

// With a total of 1000000 kB, one percent is 10000 kB, so meminfo(3) states 30000 kB available.
// MemFree stays at 100 kB throughout, so a reading taken from it could not follow the percentage.
std::string meminfo(int availablePercent)
{
    return "MemTotal:        1000000 kB\nMemFree:          100 kB\nMemAvailable:   " +
           std::to_string(availablePercent * 10000) + " kB\n";
}

// These are running counts, not current states: a test signals a new event by publishing a higher
// number than before.
std::string events(int high, int max)
{
    return "low 0\nhigh " + std::to_string(high) + "\nmax " + std::to_string(max) + "\noom 0\noom_kill 0\n";
}

// A monitor that samples when the test moves its clock.
struct Fixture {
    TempDir dir;
    MemoryPressureSources sources;
    std::shared_ptr<SteppedQueueClock> clock = std::make_shared<SteppedQueueClock>();
    std::mutex mutex;
    Calls calls;

    Fixture()
    {
        sources.pressureFile = dir / "pressure";
        sources.meminfoFile = dir / "meminfo";
        sources.cgroupEventsFile = dir / "memory.events";
        sources.pollInterval = 5ms;
        // Ten poll intervals, so that the hold spans several samples and its end falls exactly on
        // one of them.
        sources.eventHold = 50ms;
    }

    // Made once the test's files are in place; returns once the first
    // sample is taken.
    std::unique_ptr<MemoryPressureMonitor> start()
    {
        // The callback keeps a pointer to the fixture, so the monitor has to be destroyed first.
        // The tests get this by declaring it after the fixture.
        auto monitor = std::make_unique<MemoryPressureMonitor>(
            [this](bool pressure) {
                std::lock_guard lock(mutex);
                calls.push_back(pressure);
            },
            sources, clock);
        // Without this wait a test could replace a file before the monitor had read its starting
        // contents.
        clock->waitForTimerIn(sources.pollInterval);
        return monitor;
    }

    // Lets one sampling period pass and returns once its sample is taken.
    void nextSample()
    {
        clock->advance(sources.pollInterval);
        // After the advance, a timer that lies a full interval ahead must be a newly armed one, so
        // the wait cannot end on the timer that was just due.
        clock->waitForTimerIn(sources.pollInterval);
    }

    // Returns a copy taken under the lock, so the comparison in the test needs no lock of its own.
    Calls seen()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

} // namespace

TEST(MemoryPressureMonitor, LevelsRiseAtTheirThresholdsAndFallOnlyWellBelowThem)
{
    using L = MemoryPressureLevel;
    struct Case {
        double some, full;
        L previous, expected;
    };
    // The previous level decides between the thresholds: a "some" of 7 stays normal coming from
    // normal, but stays warning coming from warning. A fall may stop halfway or skip a level: from
    // critical, {20, 3} ends at warning because "some" is still high, while {2, 1} goes straight
    // to normal.
    const std::vector<Case> stallCases{
        {2, 0, L::normal, L::normal},      {12, 0, L::normal, L::warning},   {7, 0, L::normal, L::normal},
        {7, 0, L::warning, L::warning},    {3, 0, L::warning, L::normal},    {40, 12, L::normal, L::critical},
        {20, 7, L::critical, L::critical}, {20, 3, L::critical, L::warning}, {2, 1, L::critical, L::normal},
    };
    for (const auto& c : stallCases)
        EXPECT_EQ(orvel::levelForStalls(c.some, c.full, c.previous), c.expected)
            << "some " << c.some << " full " << c.full << " from " << static_cast<int>(c.previous);

    struct AvailableCase {
        double percent;
        L previous, expected;
    };
    // Here a lower figure is worse. 8% starts a warning, 12% keeps one without starting one, and
    // 20% ends it; likewise 3% starts critical, 6% keeps it and 9% falls back to warning.
    const std::vector<AvailableCase> availableCases{
        {50, L::normal, L::normal},    {8, L::normal, L::warning},   {12, L::normal, L::normal},
        {12, L::warning, L::warning},  {20, L::warning, L::normal},  {3, L::normal, L::critical},
        {6, L::critical, L::critical}, {9, L::critical, L::warning}, {30, L::critical, L::normal},
    };
    for (const auto& c : availableCases)
        EXPECT_EQ(orvel::levelForAvailableMemory(c.percent, c.previous), c.expected)
            << c.percent << "% from " << static_cast<int>(c.previous);
}

TEST(MemoryPressureMonitor, ReportsPressureFromStallsThenItsEnd)
{
    Fixture f;
    publish(f.sources.pressureFile, stalls(0, 0));
    publish(f.sources.meminfoFile, meminfo(1)); // ignored while stall figures are there
    auto monitor = f.start();
    EXPECT_EQ(f.seen(), Calls{}) << "nothing is reported while the level stays normal";
    publish(f.sources.pressureFile, stalls(25, 0));
    f.nextSample();
    EXPECT_EQ(f.seen(), Calls{true});
    // The callback's flag only tells pressure from none, so the step from warning to critical
    // shows up as a second true.
    publish(f.sources.pressureFile, stalls(40, 30));
    f.nextSample();
    EXPECT_EQ(f.seen(), (Calls{true, true})) << "warning to critical";
    f.nextSample();
    EXPECT_EQ(f.seen(), (Calls{true, true})) << "an unchanged level is not reported again";
    publish(f.sources.pressureFile, stalls(0, 0));
    f.nextSample();
    EXPECT_EQ(f.seen(), (Calls{true, true, false}));
}

TEST(MemoryPressureMonitor, FallsBackToAvailableMemoryWithoutStallInformation)
{
    Fixture f; // no pressure file at all
    publish(f.sources.meminfoFile, meminfo(50));
    auto monitor = f.start();
    // 3% leads from normal straight to critical, which still makes one call, not one for each
    // level passed.
    publish(f.sources.meminfoFile, meminfo(3));
    f.nextSample();
    EXPECT_EQ(f.seen(), Calls{true});
    publish(f.sources.meminfoFile, meminfo(60));
    f.nextSample();
    EXPECT_EQ(f.seen(), (Calls{true, false}));
}

TEST(MemoryPressureMonitor, CgroupLimitEventsRaisePressureForAWhile)
{
    Fixture f;
    publish(f.sources.pressureFile, stalls(0, 0));
    publish(f.sources.cgroupEventsFile, events(4, 0)); // counts from before the monitor started
    auto monitor = f.start();
    EXPECT_EQ(f.seen(), Calls{});
    publish(f.sources.cgroupEventsFile, events(5, 0));
    f.nextSample();
    ASSERT_EQ(f.seen(), Calls{true});
    // The level falls once no event came for the hold time, and not before.
    for (auto held = f.sources.pollInterval; held < f.sources.eventHold; held += f.sources.pollInterval) {
        f.nextSample();
        ASSERT_EQ(f.seen(), Calls{true}) << held.count() << " ms after the event";
    }
    f.nextSample();
    EXPECT_EQ(f.seen(), (Calls{true, false}));
    // The high count stays at 5, so only the rise of max from 0 to 1 can raise the level again.
    publish(f.sources.cgroupEventsFile, events(5, 1));
    f.nextSample();
    EXPECT_EQ(f.seen(), (Calls{true, false, true}));
}

TEST(MemoryPressureMonitor, NoCallsAfterTheMonitorIsDestroyed)
{
    Fixture f;
    publish(f.sources.pressureFile, stalls(0, 0));
    auto monitor = f.start();
    publish(f.sources.pressureFile, stalls(50, 0));
    f.nextSample();
    ASSERT_EQ(f.seen(), Calls{true});
    monitor.reset();
    // A sample of this file would end the pressure and add a false, so a monitor that was still at
    // work would show in the list.
    publish(f.sources.pressureFile, stalls(0, 0));
    // Ten sampling periods: a monitor still sampling would run them all
    // before the clock's queues are idle.
    f.clock->advance(10 * f.sources.pollInterval);
    f.clock->waitUntilIdle();
    EXPECT_EQ(f.seen(), Calls{true});
}
