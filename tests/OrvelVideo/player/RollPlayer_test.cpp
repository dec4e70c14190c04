#include "OrvelVideo/player/RollPlayer.h"
#include "tests/OrvelVideo/player/PlayerRig.h"

#include <gtest/gtest.h>

#include <random>

using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

double steadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A sound output that hears `speed` seconds of sound per second, holds a
// fifth of a second, and can be lost at a set time after it starts.
struct FakeSink final : PlaybackAudioSink {
    FakeSink(double speed, double lostAfter) : speed(speed), lostAfter(lostAfter) {}
    bool start() override
    {
        started = steadyNow();
        return true;
    }
    void stop() override {}
    std::int64_t consumed() const
    {
        return std::min(written, std::int64_t((steadyNow() - started) * speed * sampleRate));
    }
    std::int64_t framesFree() const override { return failed() ? 0 : capacity - framesBuffered(); }
    std::int64_t write(const std::int16_t*, std::int64_t frames) override
    {
        frames = std::min(frames, framesFree());
        written += frames;
        return frames;
    }
    std::int64_t framesBuffered() const override { return written - consumed(); }
    bool failed() const override { return lostAfter >= 0 && steadyNow() - started > lostAfter; }

    double speed;
    double lostAfter;
    double started = 0;
    std::int64_t written = 0;
    std::int64_t capacity = sampleRate / 5;
};

class RollPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        application();
        folder = new TempDir;
        cache = new VideoThumbnailCache(*folder / "cache");
        TestMovieSpec spec;
        spec.width = 96;
        spec.height = 54;
        spec.frameCount = 25; // one second at 25 fps
        spec.keyframeInterval = 12;
        spec.audioDuration = 1.0;
        writeTestMovie(*folder / "a.mp4", spec);
        spec.keyframeInterval = 5;
        spec.bFrames = false;
        spec.audioDuration.reset();
        writeTestMovie(*folder / "b.mov", spec);
    }
    static void TearDownTestSuite()
    {
        delete cache;
        delete folder;
    }

    void SetUp() override { delay = std::make_shared<std::atomic<int>>(0); }

    RollPlayer::Options options(PlaybackAudioSinkFactory sink = [] { return nullptr; })
    {
        RollPlayer::Options made;
        made.compositor.watchMemoryPressure = false;
        made.compositor.checkBudget = [] {};
        made.compositor.renderer = [delay = delay] { return std::make_unique<GreyRenderer>(delay); };
        made.audioSink = std::move(sink);
        return made;
    }
    static PreparedVideoRoll roll(double scale = 1)
    {
        return VideoCompositionBuilder::make(
            {clipOf(*folder / "a.mp4", *cache), clipOf(*folder / "b.mov", *cache)}, scale, std::nullopt,
            true);
    }
    // The clip index shown at a roll time of the two-clip roll.
    static int expectedIndex(double time)
    {
        const int frame = std::min(49, int(std::floor(time * 25 + 1e-9)));
        return frame % 25;
    }

    static TempDir* folder;
    static VideoThumbnailCache* cache;
    std::shared_ptr<std::atomic<int>> delay;
};
TempDir* RollPlayerTest::folder = nullptr;
VideoThumbnailCache* RollPlayerTest::cache = nullptr;

TEST_F(RollPlayerTest, PlaysEveryFrameInOrderWithTimeSignalsAndOneEnd)
{
    RollPlayer player(options());
    Watch watch(player);
    player.replaceCurrentItem(itemOf(roll()));
    ASSERT_TRUE(waitFor([&] { return player.shownFrame() != nullptr; }));
    EXPECT_EQ(player.currentItem()->status(), RollPlayerItem::Status::ready);
    watch.shown.clear();
    const double started = steadyNow();
    player.play();
    ASSERT_TRUE(waitFor([&] { return watch.ends > 0; }, 8000));
    const double took = steadyNow() - started;
    spin(200);

    std::vector<int> expected;
    for (int k = 1; k < 50; ++k)
        expected.push_back(k % 25);
    EXPECT_EQ(watch.indices(), expected);
    EXPECT_EQ(player.droppedFrames(), 0);
    EXPECT_NEAR(took, 2.0, 0.3);
    // About thirty a second, rising.
    EXPECT_GE(watch.times.size(), 45u);
    EXPECT_LE(watch.times.size(), 75u);
    EXPECT_TRUE(std::is_sorted(watch.times.begin(), watch.times.end()));
    EXPECT_EQ(watch.ends, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.currentTime(), 2.0);
    for (std::size_t i = 1; i < watch.shown.size(); ++i)
        EXPECT_GT(watch.shown[i].sequence, watch.shown[i - 1].sequence);
}

TEST_F(RollPlayerTest, ExactSeeksLandOnTheFrameHoldingTheTime)
{
    RollPlayer player(options());
    Watch watch(player);
    player.replaceCurrentItem(itemOf(roll()));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> frames(0, 49);
    for (int i = 0; i < 16; ++i) {
        // Between frames, so only the frame holding the time is right.
        const double time = (frames(random) + 0.6) / 25;
        const auto before = watch.shown.size();
        player.seek(time, 0, 0);
        ASSERT_TRUE(waitFor([&] {
            return watch.shown.size() > before && std::abs(watch.shown.back().time - time) < 1e-4;
        })) << time;
        EXPECT_EQ(shownIndex(watch.shown.back()), expectedIndex(time)) << time;
        EXPECT_DOUBLE_EQ(player.currentTime(), time);
    }
    // Past the end the last frame; before the start the first.
    player.seek(9, 0, 0);
    ASSERT_TRUE(waitFor([&] { return watch.shown.back().time == 2.0; }));
    EXPECT_EQ(shownIndex(watch.shown.back()), 24);
    EXPECT_TRUE(watch.failures.empty());
}

TEST_F(RollPlayerTest, ABurstOfSeeksShowsOnlyTheLast)
{
    RollPlayer player(options());
    Watch watch(player);
    player.replaceCurrentItem(itemOf(roll()));
    ASSERT_TRUE(waitFor([&] { return !watch.shown.empty(); }));
    watch.shown.clear();
    for (int k = 0; k < 10; ++k)
        player.seek((k * 5 + 2.5) / 25, 1.0 / 120, 1.0 / 120);
    ASSERT_TRUE(waitFor([&] { return !watch.shown.empty(); }));
    spin(300);
    ASSERT_EQ(watch.shown.size(), 1u);
    EXPECT_EQ(shownIndex(watch.shown[0]), expectedIndex(47.5 / 25));

    // A burst while playing: the picture goes on from the last only.
    player.play();
    for (int k = 0; k < 5; ++k)
        player.seek((k + 10.5) / 25, 0, 0);
    ASSERT_TRUE(waitFor([&] { return watch.ends > 0; }, 6000));
    std::vector<int> expected{14};
    for (int k = 15; k < 50; ++k)
        expected.push_back(k % 25);
    const auto indices = watch.indices();
    EXPECT_EQ(std::vector<int>(indices.begin() + 1, indices.end()), expected);
}

TEST_F(RollPlayerTest, ASwappedCompositionKeepsTheDecodersAndANewItemOpensItsOwn)
{
    RollPlayer player(options());
    Watch watch(player);
    const auto full = roll();
    player.replaceCurrentItem(itemOf(full));
    ASSERT_TRUE(waitFor([&] { return !watch.shown.empty(); }));
    EXPECT_EQ(watch.shown.back().frame->width, 96u);

    const auto half = VideoCompositionBuilder::updating(
        full, {clipOf(*folder / "a.mp4", *cache), clipOf(*folder / "b.mov", *cache)}, 0.5);
    player.setVideoComposition(half.composition);
    player.seek(1.3, 0, 0);
    ASSERT_TRUE(waitFor([&] { return std::abs(watch.shown.back().time - 1.3) < 1e-4; }));
    EXPECT_EQ(watch.shown.back().frame->width, 48u);
    EXPECT_EQ(shownIndex(watch.shown.back()), expectedIndex(1.3));
    EXPECT_EQ(player.frameSourcesMade(), 1);
    EXPECT_EQ(player.currentItem()->videoComposition().renderWidth, 48);

    player.replaceCurrentItem(itemOf(full));
    ASSERT_TRUE(waitFor([&] { return watch.shown.back().frame->width == 96u; }));
    EXPECT_EQ(player.frameSourcesMade(), 2);
}

TEST_F(RollPlayerTest, ASlowedRendererDropsLateFramesAndKeepsTime)
{
    RollPlayer player(options());
    Watch watch(player);
    player.replaceCurrentItem(itemOf(roll()));
    ASSERT_TRUE(waitFor([&] { return !watch.shown.empty(); }));
    const double started = steadyNow();
    player.play();
    // Five times slower than a frame from half a second on: the frames
    // under way come late, then it asks for frames at its own pace.
    ASSERT_TRUE(waitFor([&] { return player.currentTime() >= 0.5; }));
    *delay = 200;
    ASSERT_TRUE(waitFor([&] { return watch.ends > 0; }, 8000));
    EXPECT_NEAR(steadyNow() - started, 2.0, 0.4);
    EXPECT_TRUE(watch.failures.empty()) << watch.failures.front();
    EXPECT_GT(player.droppedFrames(), 0);
    EXPECT_GT(watch.shown.size(), 8u);
    EXPECT_LT(watch.shown.size(), 40u);
    // Each shown frame is the one of its time, and time goes one way.
    for (std::size_t i = 1; i < watch.shown.size(); ++i) {
        EXPECT_GT(watch.shown[i].time, watch.shown[i - 1].time);
        EXPECT_EQ(shownIndex(watch.shown[i]), expectedIndex(watch.shown[i].time));
    }
}

TEST_F(RollPlayerTest, TheSoundOutputDrivesThePicture)
{
    struct Case {
        const char* name;
        double speed;
        double lostAfter;
        double secondsToEnd; // wall-clock seconds until the end; < 0: no end in 1.5 s
    } cases[] = {
        {"a fast output leads", 2.0, -1, 1.0},
        {"a stalled output stalls", 0.0, -1, -1},
        {"a lost output hands over to the steady clock", 1.0, 0.4, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RollPlayer player(options([&c] { return std::make_unique<FakeSink>(c.speed, c.lostAfter); }));
        Watch watch(player);
        player.replaceCurrentItem(itemOf(roll()));
        ASSERT_TRUE(waitFor([&] { return !watch.shown.empty(); }));
        const double started = steadyNow();
        player.play();
        if (c.secondsToEnd < 0) {
            spin(1500);
            EXPECT_EQ(watch.ends, 0);
            EXPECT_LE(player.currentTime(), PlaybackClock::maxAheadOfSound);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return watch.ends > 0; }, 6000));
        EXPECT_NEAR(steadyNow() - started, c.secondsToEnd, 0.35);
        // The time never went back, so the hand-over made no jump.
        EXPECT_TRUE(std::is_sorted(watch.times.begin(), watch.times.end()));
        for (std::size_t i = 1; i < watch.times.size(); ++i)
            EXPECT_LT(watch.times[i] - watch.times[i - 1], 0.2 * c.speed + 0.05);
    }
}

TEST_F(RollPlayerTest, AClipThatCannotBeReadFailsTheItem)
{
    TempDir own;
    fs::copy_file(*folder / "b.mov", own / "gone.mov");
    auto prepared = VideoCompositionBuilder::make({clipOf(own / "gone.mov", *cache)}, 1, std::nullopt, true);
    fs::remove(own / "gone.mov");
    RollPlayer player(options());
    Watch watch(player);
    QObject::connect(&player, &RollPlayer::readyChanged, [&](bool ready) { EXPECT_FALSE(ready); });
    player.replaceCurrentItem(itemOf(prepared));
    ASSERT_TRUE(waitFor([&] { return !watch.failures.empty(); }));
    EXPECT_EQ(watch.failures, std::vector<std::string>{"Cannot read gone.mov"});
    EXPECT_EQ(player.currentItem()->status(), RollPlayerItem::Status::failed);
    EXPECT_EQ(player.currentItem()->errorMessage(), "Cannot read gone.mov");
    player.play();
    EXPECT_FALSE(player.isPlaying());
    spin(100);
    EXPECT_EQ(watch.failures.size(), 1u);
}

TEST(PlaybackClockTest, FollowsTheHeardSoundAndHandsOverWithoutAJump)
{
    struct ScriptedSink final : PlaybackAudioSink {
        bool start() override { return true; }
        void stop() override {}
        std::int64_t framesFree() const override { return 0; }
        std::int64_t write(const std::int16_t*, std::int64_t) override { return 0; }
        std::int64_t framesBuffered() const override { return buffered; }
        bool failed() const override { return lost; }
        std::int64_t buffered = 0;
        bool lost = false;
    } sink;
    double steady = 100;
    PlaybackClock clock([&] { return steady; });
    clock.start(3.0, &sink);
    clock.wrote(48000);
    sink.buffered = 48000;
    EXPECT_NEAR(clock.now(), 3.0, 1e-9); // all of it still buffered
    steady += 0.1;                       // between two reports the steady clock fills in
    EXPECT_NEAR(clock.now(), 3.1, 1e-9);
    steady += 5; // the sink stalled: the time stops a block ahead
    EXPECT_NEAR(clock.now(), 3.0 + PlaybackClock::maxAheadOfSound, 1e-9);
    sink.buffered = 12000;
    EXPECT_NEAR(clock.now(), 3.75, 1e-9);
    sink.lost = true;
    EXPECT_NEAR(clock.now(), 3.75, 1e-9);
    steady += 0.5;
    EXPECT_NEAR(clock.now(), 4.25, 1e-9);
    EXPECT_FALSE(clock.audioDriven());
    clock.stop();
    steady += 1;
    EXPECT_NEAR(clock.now(), 4.25, 1e-9);
    // Without sound, the steady clock from the start time.
    clock.start(1.0, nullptr);
    steady += 0.25;
    EXPECT_NEAR(clock.now(), 1.25, 1e-9);
}

} // namespace
