#include "OrvelCore/services/DirectoryWatchService.h"
#include "tests/support/InotifyWatches.h"
#include "tests/support/Recorder.h"
#include "tests/support/SteppedQueueClock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <sys/stat.h>

using namespace std::chrono_literals;
using orvel::DirectoryWatchService;
using orvel::test::kernelWatches;
using orvel::test::Recorder;
using orvel::test::SteppedQueueClock;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;
using Report = std::set<std::string>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto quietTime = DirectoryWatchService::quietTime;

unsigned long inodeOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// Until the kernel state the service sets on its own thread is there.
bool waitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        std::this_thread::sleep_for(1ms);
    return true;
}

bool waitUntilWatched(const std::vector<fs::path>& paths)
{
    return waitUntil([&] {
        const auto watches = kernelWatches();
        for (const auto& path : paths)
            if (!watches.contains(inodeOf(path)))
                return false;
        return true;
    });
}

struct Delivery {
    Report paths;
    Clock::time_point at; // on the service's clock
};

// Lets quiet times pass on the service's clock until `done` holds: each round
// waits until the service has read events and armed its report, then moves
// the clock past the quiet time.
void passQuietTimesUntil(SteppedQueueClock& clock, const std::function<bool()>& done)
{
    while (!done()) {
        clock.waitForTimerIn(quietTime);
        clock.advance(quietTime);
        clock.waitUntilIdle();
    }
}

Report together(const std::vector<Delivery>& deliveries)
{
    Report all;
    for (const auto& delivery : deliveries)
        all.insert(delivery.paths.begin(), delivery.paths.end());
    return all;
}

// A service on a clock of the test's, whose reports are recorded with the
// time they came. Its quiet time passes only when the test says so.
struct Watcher {
    std::shared_ptr<SteppedQueueClock> clock = std::make_shared<SteppedQueueClock>();
    Recorder<Delivery> deliveries;
    DirectoryWatchService service{
        [this](const Report& paths) { deliveries.add(Delivery{paths, clock->now()}); }, clock};

    Report everythingReported() const { return together(deliveries.values()); }

    // Until the reports hold `expected`.
    void reportUntil(const Report& expected)
    {
        passQuietTimesUntil(*clock, [&] {
            const Report all = everythingReported();
            return std::includes(all.begin(), all.end(), expected.begin(), expected.end());
        });
    }
};

void append(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

} // namespace

TEST(DirectoryWatchService, NoticesEveryKindOfChangeInAWatchedFolderOrFile)
{
    TempDir root;
    struct Case {
        const char* folder;
        std::function<void(const fs::path& folder, const fs::path& outside)> change;
    };
    const std::vector<Case> cases{
        {"created", [](const fs::path& f, const fs::path&) { writeFile(f / "new.mov", "x"); }},
        {"deleted", [](const fs::path& f, const fs::path&) { fs::remove(f / "clip.mov"); }},
        {"moved in", [](const fs::path& f, const fs::path& o) { fs::rename(o / "in.mov", f / "in.mov"); }},
        {"moved out",
         [](const fs::path& f, const fs::path& o) { fs::rename(f / "clip.mov", o / "out.mov"); }},
        {"modified", [](const fs::path& f, const fs::path&) { append(f / "clip.mov", "more"); }},
        {"attributes",
         [](const fs::path& f, const fs::path&) { fs::permissions(f / "clip.mov", fs::perms::owner_read); }},
        {"subfolder", [](const fs::path& f, const fs::path&) { fs::create_directory(f / "Day 2"); }},
    };
    const auto outside = root / "outside";
    fs::create_directory(outside);
    writeFile(outside / "in.mov", "x");
    std::vector<fs::path> watched;
    Report expected;
    for (const auto& c : cases) {
        const auto folder = root / c.folder;
        fs::create_directory(folder);
        writeFile(folder / "clip.mov", "frames");
        watched.push_back(folder);
        expected.insert(folder.string());
    }
    const auto quiet = root / "quiet";
    fs::create_directory(quiet);
    writeFile(quiet / "clip.mov", "frames");
    watched.push_back(quiet);
    // A single file can be watched too (the library watches visible items).
    const auto single = outside / "watched.mov";
    writeFile(single, "frames");
    watched.push_back(single);
    expected.insert(single.string());

    Watcher watcher;
    auto listed = watched;
    listed.push_back(root / "missing"); // skipped without a report
    watcher.service.watch(listed);
    ASSERT_TRUE(waitUntilWatched(watched));

    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].change(root / cases[i].folder, outside);
    append(single, "more");

    // The kernel queues events in order, so once the last change is
    // reported every earlier event has been read: nothing else may be in
    // the reports (the quiet folder above all).
    watcher.reportUntil(expected);
    EXPECT_EQ(watcher.everythingReported(), expected);
}

TEST(DirectoryWatchService, BurstInTwoFoldersGivesOneReportAfterTheQuietTime)
{
    TempDir root;
    const auto cards = std::vector<fs::path>{root / "A001", root / "B001"};
    for (const auto& card : cards)
        fs::create_directory(card);
    const auto outside = root / "copies";
    fs::create_directory(outside);
    Watcher watcher;
    watcher.service.watch(cards);
    ASSERT_TRUE(waitUntilWatched(cards));

    // Ten copies 10 ms apart, each moved in whole (one event each); after
    // each the service has read its event and armed the report a quiet time
    // after it. A report timed from the first event instead of the last
    // would come 90 ms early.
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            watcher.clock->advance(10ms);
        const auto name = "C" + std::to_string(i) + ".mov";
        writeFile(outside / name, "frames");
        fs::rename(outside / name, cards[i % 2] / name);
        watcher.clock->waitForTimerIn(quietTime);
    }
    const auto lastEvent = watcher.clock->now();
    watcher.clock->advance(quietTime - 1ms);
    watcher.clock->waitUntilIdle();
    EXPECT_TRUE(watcher.deliveries.values().empty()) << "reported before the quiet time after the last event";

    watcher.clock->advance(1ms);
    ASSERT_TRUE(watcher.deliveries.waitForCount(1));
    watcher.clock->waitUntilIdle();
    const auto deliveries = watcher.deliveries.values();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].paths, (Report{cards[0].string(), cards[1].string()}));
    EXPECT_EQ(deliveries[0].at - lastEvent, quietTime);
}

TEST(DirectoryWatchService, ReplacedFolderIsReportedOnceAndWatchedAgainOnlyWhenListedAgain)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> replace;
    };
    const std::vector<Case> cases{
        {"moved away and made anew",
         [](const fs::path& folder) {
             fs::rename(folder, folder.string() + ".old");
             fs::create_directory(folder);
         }},
        {"deleted and made anew",
         [](const fs::path& folder) {
             fs::remove_all(folder);
             fs::create_directory(folder);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto folder = root / "Footage";
        const auto marker = root / "Marker";
        fs::create_directory(folder);
        fs::create_directory(marker);
        writeFile(folder / "clip.mov", "frames");
        Watcher watcher;
        watcher.service.watch({folder, marker});
        ASSERT_TRUE(waitUntilWatched({folder, marker}));

        c.replace(folder);
        watcher.reportUntil({folder.string()});
        ASSERT_EQ(watcher.deliveries.values().size(), 1u);

        // The new folder is another one: not watched until listed again. A
        // change in the marker folder, made after it, comes alone.
        writeFile(folder / "later.mov", "frames");
        writeFile(marker / "later.mov", "frames");
        watcher.reportUntil({folder.string(), marker.string()});
        ASSERT_EQ(watcher.deliveries.values().size(), 2u);
        EXPECT_EQ(watcher.deliveries.values().back().paths, Report{marker.string()});

        watcher.service.watch({folder, marker});
        ASSERT_TRUE(waitUntilWatched({folder}));
        writeFile(folder / "after.mov", "frames");
        passQuietTimesUntil(*watcher.clock, [&] { return watcher.deliveries.values().size() >= 3; });
        EXPECT_EQ(watcher.deliveries.values().back().paths, Report{folder.string()});
    }
}

TEST(DirectoryWatchService, WatchReplacesTheWatchedSetAndKeepsStandingWatches)
{
    TempDir root;
    const auto a = root / "A";
    const auto b = root / "B";
    fs::create_directory(a);
    fs::create_directory(b);
    Watcher watcher;
    watcher.service.watch({a, a / ".", root / "A/"}); // one folder, three spellings
    ASSERT_TRUE(waitUntilWatched({a}));
    const int watchOfA = kernelWatches().at(inodeOf(a));

    watcher.service.watch({a, b});
    ASSERT_TRUE(waitUntilWatched({a, b}));
    EXPECT_EQ(kernelWatches().at(inodeOf(a)), watchOfA) << "a folder listed again keeps its watch";

    watcher.service.watch({b});
    ASSERT_TRUE(waitUntil([&] { return !kernelWatches().contains(inodeOf(a)); }));
    watcher.service.watch({});
    ASSERT_TRUE(waitUntil([&] { return !kernelWatches().contains(inodeOf(b)); }));
    writeFile(a / "x.mov", "frames");
    writeFile(b / "x.mov", "frames");

    // A folder watched afterwards is reported alone: the changes before it
    // gave nothing.
    const auto c = root / "C";
    fs::create_directory(c);
    watcher.service.watch({c});
    ASSERT_TRUE(waitUntilWatched({c}));
    writeFile(c / "x.mov", "frames");
    watcher.reportUntil({c.string()});
    ASSERT_EQ(watcher.deliveries.values().size(), 1u);
    EXPECT_EQ(watcher.deliveries.values()[0].paths, Report{c.string()});
}

TEST(DirectoryWatchService, DestroyingTheServiceFromItsOwnReportIsSafe)
{
    TempDir root;
    const auto clock = std::make_shared<SteppedQueueClock>();
    Recorder<Report> reports;
    std::unique_ptr<DirectoryWatchService> service;
    service = std::make_unique<DirectoryWatchService>(
        [&](const Report& paths) {
            service.reset();
            reports.add(paths);
        },
        clock);
    service->watch({root.path()});
    ASSERT_TRUE(waitUntilWatched({root.path()}));
    writeFile(root / "clip.mov", "frames");
    passQuietTimesUntil(*clock, [&] { return !reports.values().empty(); });
    EXPECT_EQ(reports.values().front(), Report{root.path().string()});
}
