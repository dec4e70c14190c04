#include "OrvelCore/services/DirectoryWatchService.h"
#include "tests/support/InotifyWatches.h"
#include "tests/support/Recorder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>

using namespace std::chrono_literals;
using orvel::DirectoryWatchService;
using orvel::test::kernelWatches;
using orvel::test::Recorder;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;
using Report = std::set<std::string>;
using Clock = std::chrono::steady_clock;

namespace {

// Long enough after the quiet time for a report that should not come to have
// come, even on a busy machine.
constexpr auto quietTimeAndMargin = DirectoryWatchService::quietTime + 400ms;

unsigned long inodeOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + Recorder<int>::generousDeadline;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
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
    Clock::time_point at;
};

// A service whose reports are recorded with the time they arrived.
struct Watcher {
    Recorder<Delivery> deliveries;
    DirectoryWatchService service{[this](const Report& paths) {
        deliveries.add(Delivery{paths, Clock::now()});
    }};

    Report everythingReported() const
    {
        Report all;
        for (const auto& delivery : deliveries.values())
            all.insert(delivery.paths.begin(), delivery.paths.end());
        return all;
    }

    bool waitUntilReported(const Report& expected) const
    {
        return deliveries.waitUntil([&](const std::vector<Delivery>& values) {
            Report all;
            for (const auto& delivery : values)
                all.insert(delivery.paths.begin(), delivery.paths.end());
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

    ASSERT_TRUE(watcher.waitUntilReported(expected));
    std::this_thread::sleep_for(quietTimeAndMargin);
    EXPECT_EQ(watcher.everythingReported(), expected);
}

TEST(DirectoryWatchService, BurstInTwoFoldersGivesOneReportAfterTheQuietTime)
{
    TempDir root;
    const auto cards = std::vector<fs::path>{root / "A001", root / "B001"};
    for (const auto& card : cards)
        fs::create_directory(card);
    Watcher watcher;
    watcher.service.watch(cards);
    ASSERT_TRUE(waitUntilWatched(cards));

    // Ten copies spread over about 0.1 s: a report timed from the first event
    // instead of the last would come clearly early. Each copy's event happens
    // between `before` and `after`; if no two successive events can be a
    // quiet time apart, the service may report only once.
    Clock::duration widestSpan{};
    Clock::time_point previousBefore{};
    Clock::time_point lastBefore{};
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(10ms);
        const auto before = Clock::now();
        writeFile(cards[i % 2] / ("C" + std::to_string(i) + ".mov"), "frames");
        const auto after = Clock::now();
        if (i > 0)
            widestSpan = std::max(widestSpan, after - previousBefore);
        previousBefore = before;
        lastBefore = before;
    }
    ASSERT_TRUE(watcher.deliveries.waitForCount(1));
    std::this_thread::sleep_for(quietTimeAndMargin);

    const auto deliveries = watcher.deliveries.values();
    EXPECT_EQ(watcher.everythingReported(), (Report{cards[0].string(), cards[1].string()}));
    EXPECT_GE(deliveries.back().at - lastBefore, DirectoryWatchService::quietTime);
    if (widestSpan < DirectoryWatchService::quietTime) {
        EXPECT_EQ(deliveries.size(), 1u);
    }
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
        fs::create_directory(folder);
        writeFile(folder / "clip.mov", "frames");
        Watcher watcher;
        watcher.service.watch({folder});
        ASSERT_TRUE(waitUntilWatched({folder}));

        c.replace(folder);
        ASSERT_TRUE(watcher.waitUntilReported({folder.string()}));

        // The new folder is another one: not watched until listed again.
        writeFile(folder / "later.mov", "frames");
        std::this_thread::sleep_for(quietTimeAndMargin);
        EXPECT_EQ(watcher.deliveries.values().size(), 1u);

        watcher.service.watch({folder});
        ASSERT_TRUE(waitUntilWatched({folder}));
        writeFile(folder / "after.mov", "frames");
        EXPECT_TRUE(watcher.deliveries.waitForCount(2));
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
    std::this_thread::sleep_for(quietTimeAndMargin);
    EXPECT_TRUE(watcher.deliveries.values().empty());
}

TEST(DirectoryWatchService, DestroyingTheServiceFromItsOwnReportIsSafe)
{
    TempDir root;
    Recorder<Report> reports;
    std::unique_ptr<DirectoryWatchService> service;
    service = std::make_unique<DirectoryWatchService>([&](const Report& paths) {
        service.reset();
        reports.add(paths);
    });
    service->watch({root.path()});
    ASSERT_TRUE(waitUntilWatched({root.path()}));
    writeFile(root / "clip.mov", "frames");
    ASSERT_TRUE(reports.waitForCount(1));
    EXPECT_EQ(reports.values().front(), Report{root.path().string()});
}
