#include "OrvelVideo/videomodel/WorkspacePersistence.h"

#include "OrvelCore/app/AppIdentity.h"
#include "tests/support/QtEvents.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using orvel::SavedVideoRoll;
using orvel::VideoLook;
using orvel::VideoPreferences;
using orvel::WorkspacePersistence;
using orvel::test::readFile;
using orvel::test::ScopedEnvironment;
using orvel::test::TempDir;
using orvel::test::waitFor;
using orvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// The events the worker's failures post, delivered.
void deliverPostedEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

SavedVideoRoll rollAt(double playhead)
{
    SavedVideoRoll roll;
    roll.playhead = playhead;
    roll.clips.push_back({*orvel::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                          "/Footage/A001.mov",
                          orvel::EditRecipe::initial(),
                          {}});
    return roll;
}

// A data directory of its own for every test, and an owner collecting the
// failures with the thread they came on.
struct Fixture : testing::Test {
    Fixture()
    {
        orvel::test::coreApplication();
        environment.set(orvel::AppIdentity::testDataVariable, data.string());
    }

    std::unique_ptr<WorkspacePersistence> make()
    {
        return std::make_unique<WorkspacePersistence>(owner.get(), [this](const std::string& message) {
            failures.push_back(message);
            onGuiThread = onGuiThread && QThread::currentThread() == orvel::test::coreApplication().thread();
        });
    }

    TempDir dir;
    fs::path data = dir / "Orvel Data";
    ScopedEnvironment environment;
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    std::vector<std::string> failures;
    bool onGuiThread = true;
};

using WorkspacePersistenceTest = Fixture;

TEST_F(WorkspacePersistenceTest, TheLastWriteToAPathWinsAndAMissingDataDirectoryIsMadeAgain)
{
    auto persistence = make();
    EXPECT_EQ(WorkspacePersistence::sessionURL(), data / "LastRoll.orvelroll");

    SavedVideoRoll roll = rollAt(1);
    persistence->writeSnapshot(roll, WorkspacePersistence::sessionURL());
    roll.playhead = 2; // copied when asked: this change must not reach the first write
    persistence->writeSnapshot(rollAt(3), WorkspacePersistence::sessionURL());
    persistence->worker().flush();
    EXPECT_EQ(readFile(WorkspacePersistence::sessionURL()), orvel::encodeSavedVideoRoll(rollAt(3)).dump());

    fs::remove_all(data);
    const std::vector<VideoLook> looks{{orvel::Uuid::random(), "Dusk", orvel::EditRecipe::initial()}};
    persistence->writeSnapshot(looks, WorkspacePersistence::looksURL());
    persistence->worker().flush();
    const std::string written = readFile(data / "VideoLooks.json");
    EXPECT_EQ(written, orvel::encodeVideoLooks(looks).dump());
    EXPECT_EQ(written.find('\n'), std::string::npos) << "compact JSON";
    EXPECT_EQ(written.find("\": "), std::string::npos) << "compact JSON";
    deliverPostedEvents();
    EXPECT_TRUE(failures.empty());
}

TEST_F(WorkspacePersistenceTest, AFailedWriteKeepsTheOldFileAndIsReportedOnceOnTheGuiThread)
{
    auto persistence = make();
    persistence->writeSnapshot(rollAt(1), WorkspacePersistence::sessionURL());
    persistence->worker().flush();
    const std::string before = readFile(WorkspacePersistence::sessionURL());

    // The destination taken by a folder (a read-only folder does not stop
    // root, who runs CI) and, for others, a read-only data directory.
    const fs::path blocked = data / "Blocked.orvelroll";
    fs::create_directories(blocked / "inside");
    persistence->writeSnapshot(rollAt(2), blocked);
    const bool readOnly = ::geteuid() != 0;
    if (readOnly) {
        ::chmod(data.c_str(), 0555);
        persistence->writeSnapshot(rollAt(3), WorkspacePersistence::sessionURL());
    }
    persistence->worker().flush();
    if (readOnly)
        ::chmod(data.c_str(), 0755);
    // A value JSON cannot hold fails on the worker, before anything is written.
    persistence->writeSnapshot(rollAt(std::numeric_limits<double>::infinity()),
                               WorkspacePersistence::sessionURL());
    persistence->worker().flush();

    const std::size_t expected = readOnly ? 3 : 2;
    EXPECT_TRUE(failures.empty()) << "reported on the GUI thread only, from its event loop";
    EXPECT_TRUE(waitFor([&] { return failures.size() == expected; }));
    deliverPostedEvents();
    EXPECT_EQ(failures.size(), expected);
    EXPECT_NE(failures.back().find("playhead"), std::string::npos) << failures.back();
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(readFile(WorkspacePersistence::sessionURL()), before);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
}

TEST_F(WorkspacePersistenceTest, AnOwnerThatIsGoneHearsNothing)
{
    auto persistence = make();
    writeFile(dir / "file", "");
    persistence->writeSnapshot(rollAt(1), dir / "file" / "LastRoll.orvelroll");
    persistence->worker().flush();
    owner.reset();
    deliverPostedEvents();
    EXPECT_TRUE(failures.empty());

    // Nor does anyone once the persistence itself is gone.
    owner = std::make_unique<QObject>();
    persistence = make();
    persistence->writeSnapshot(rollAt(1), dir / "file" / "LastRoll.orvelroll");
    persistence.reset();
    owner.reset();
    deliverPostedEvents();
    EXPECT_TRUE(failures.empty());
}

struct FlushCase {
    const char* what;
    bool startUpEndsAtOnce; // else only once the test lets it, long after the flush began
};

class FlushCases : public Fixture, public testing::WithParamInterface<FlushCase> {};

// The flush waits for the start-up however long it takes (the settings it
// writes would otherwise be lost), and is done only once every earlier write
// is on disk.
TEST_P(FlushCases, EveryEarlierWriteAndTheSettingsAreOnDiskWhenTheFlushReturns)
{
    const auto& c = GetParam();
    auto persistence = make();
    fs::create_directories(data);
    writeFile(data / "Settings.json", "stored settings");

    // Earlier writes that the flush must wait for.
    for (int i = 0; i < 20; ++i)
        persistence->writeSnapshot(rollAt(i), data / ("Roll " + std::to_string(i) + ".orvelroll"));

    QPromise<void> startUp;
    startUp.start();
    if (c.startUpEndsAtOnce)
        QTimer::singleShot(0ms, [&] { startUp.finish(); });
    bool cancelled = false;
    bool importAsked = false;
    VideoPreferences preferences;
    preferences.zoom = 0.5;

    WorkspacePersistence::FlushPlan plan;
    plan.startUp = [&] { return std::optional(startUp.future()); };
    plan.lookImport = [&] {
        importAsked = true;
        return std::optional<QFuture<void>>();
    };
    plan.cancelPending = [&] { cancelled = true; };
    plan.preferences = [&] { return preferences; };
    plan.roll = [] { return std::optional(rollAt(7)); };

    std::atomic<bool> done = false;
    persistence->flush(plan, [&] {
        // Everything asked for before is on disk by now.
        bool all = fs::exists(data / "LastRoll.orvelroll");
        for (int i = 0; i < 20; ++i)
            all = all && fs::exists(data / ("Roll " + std::to_string(i) + ".orvelroll"));
        EXPECT_TRUE(all);
        done = true;
    });
    if (!c.startUpEndsAtOnce) {
        // The earlier writes are done and every event has been delivered:
        // still waiting for the start-up, nothing given up.
        persistence->worker().flush();
        deliverPostedEvents();
        EXPECT_FALSE(done.load());
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(readFile(data / "Settings.json"), "stored settings");
        startUp.finish();
    }
    ASSERT_TRUE(waitFor([&] { return done.load(); }));

    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(importAsked);
    EXPECT_EQ(readFile(data / "LastRoll.orvelroll"), orvel::encodeSavedVideoRoll(rollAt(7)).dump());
    EXPECT_EQ(readFile(data / "Settings.json"), orvel::encodeVideoPreferences(preferences).dump()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Flush, FlushCases,
                         testing::Values(FlushCase{"start-up ends while the flush waits", true},
                                         FlushCase{"start-up ends long after the flush began", false}));

TEST_F(WorkspacePersistenceTest, PersistLeavesTheLastRollOfAnEmptyRollAlone)
{
    auto persistence = make();
    fs::create_directories(data);
    writeFile(data / "LastRoll.orvelroll", "previous");
    persistence->persist(VideoPreferences{}, std::nullopt);
    persistence->worker().flush();
    EXPECT_EQ(readFile(data / "LastRoll.orvelroll"), "previous");
    EXPECT_EQ(readFile(data / "Settings.json"), orvel::encodeVideoPreferences(VideoPreferences{}).dump());
}

} // namespace
