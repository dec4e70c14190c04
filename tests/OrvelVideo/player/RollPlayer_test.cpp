#include "OrvelVideo/player/RollPlayer.h"
#include "tests/OrvelVideo/player/PlayerRig.h"

#include <gtest/gtest.h>

#include <random>

using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

// A sound output on the test clock that hears `speed` seconds of sound per
// second, holds a fifth of a second, and can be lost at a set time after it
// starts.
struct FakeSink final : PlaybackAudioSink {
    FakeSink(const TestPlayerClock& clock, double speed, double lostAfter)
        : clock(clock), speed(speed), lostAfter(lostAfter)
    {
    }
    bool start() override
    {
        started = clock.now();
        return true;
    }
    void stop() override {}
    std::int64_t consumed() const
    {
        return std::min(written, std::int64_t(std::llround((clock.now() - started) * speed * sampleRate)));
    }
    std::int64_t framesFree() const override { return failed() ? 0 : capacity - framesBuffered(); }
    std::int64_t write(const std::int16_t*, std::int64_t frames) override
    {
        frames = std::min(frames, framesFree());
        written += frames;
        return frames;
    }
    std::int64_t framesBuffered() const override { return written - consumed(); }
    bool failed() const override { return lostAfter >= 0 && clock.now() - started > lostAfter; }

    const TestPlayerClock& clock;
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

    // The player on the test clock. Each frame drawn costs `cost` of its
    // source in test time (none without).
    RollPlayer::Options options(std::function<double(const SourceVideoFrame&)> cost = {},
                                PlaybackAudioSinkFactory sink = [] { return nullptr; })
    {
        RollPlayer::Options made;
        made.compositor.watchMemoryPressure = false;
        made.compositor.checkBudget = [] {};
        made.compositor.renderer = [this, cost] { return std::make_unique<GreyRenderer>(&costs, cost); };
        made.audioSink = std::move(sink);
        made.steadyClock = clock;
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

    static int gridIndexOf(double time) { return int(std::floor(time * 25 + 1e-6)); }

    // The clip indices of the two-clip roll's frames from `first` to its end.
    static std::vector<int> indicesFrom(int first)
    {
        std::vector<int> made;
        for (int k = first; k < 50; ++k)
            made.push_back(k % 25);
        return made;
    }
    // Every frame after the first shown, in order, each at its time after `started`.
    static void expectEveryFrameAtItsTime(const Watch& watch, double started)
    {
        EXPECT_EQ(watch.indices(), indicesFrom(1));
        for (std::size_t i = 0; i < watch.shown.size(); ++i)
            EXPECT_NEAR(watch.shownAt[i] - started, watch.shown[i].time, 1e-9) << i;
    }

    static TempDir* folder;
    static VideoThumbnailCache* cache;
    std::shared_ptr<TestPlayerClock> clock = std::make_shared<TestPlayerClock>();
    TestTimeCosts costs{*clock};
    TestTimeCosts decodeCosts{*clock};
};
TempDir* RollPlayerTest::folder = nullptr;
VideoThumbnailCache* RollPlayerTest::cache = nullptr;

TEST_F(RollPlayerTest, PlaysEveryFrameInOrderWithTimeSignalsAndOneEnd)
{
    RollPlayer player(options());
    PlayerDriver drive(player, *clock);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(roll()));
    waitFor([&] { return player.shownFrame() != nullptr; });
    EXPECT_EQ(player.currentItem()->status(), RollPlayerItem::Status::ready);
    watch.clear();
    const double started = clock->now();
    player.play();
    ASSERT_TRUE(drive.until([&] { return watch.ends > 0; }, 3.0));
    EXPECT_NEAR(clock->now() - started, 2.0, 1e-9);
    drive.run(0.2);

    // Every frame at its time, none late, and the end once.
    expectEveryFrameAtItsTime(watch, started);
    EXPECT_EQ(player.droppedFrames(), 0);
    const auto stats = player.statistics();
    EXPECT_EQ(stats.shown, 49);
    EXPECT_EQ(stats.missed, 0);
    EXPECT_LE(stats.largestLag, 0.04 + 1e-9);
    EXPECT_EQ(watch.ends, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.currentTime(), 2.0);
    for (std::size_t i = 1; i < watch.shown.size(); ++i)
        EXPECT_GT(watch.shown[i].sequence, watch.shown[i - 1].sequence);
    // A time signal in each 33 ms of playing, on the first tick in it, and
    // the end's.
    ASSERT_EQ(watch.times.size(), 61u);
    for (std::size_t i = 0; i + 1 < watch.times.size(); ++i) {
        const double interval = 0.033 * double(i + 1);
        EXPECT_GE(watch.times[i], interval - 1e-9) << i;
        EXPECT_LT(watch.times[i], interval + PlayerDriver::tick) << i;
    }
    EXPECT_DOUBLE_EQ(watch.times.back(), 2.0);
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
        waitFor([&] { return watch.shown.size() > before && std::abs(watch.shown.back().time - time) < 1e-4; });
        EXPECT_EQ(shownIndex(watch.shown.back()), expectedIndex(time)) << time;
        EXPECT_DOUBLE_EQ(player.currentTime(), time);
    }
    // Past the end the last frame; before the start the first.
    player.seek(9, 0, 0);
    waitFor([&] { return watch.shown.back().time == 2.0; });
    EXPECT_EQ(shownIndex(watch.shown.back()), 24);
    EXPECT_TRUE(watch.failures.empty());
}

TEST_F(RollPlayerTest, ABurstOfSeeksShowsOnlyTheLast)
{
    RollPlayer player(options());
    PlayerDriver drive(player, *clock);
    Watch watch(player);
    player.replaceCurrentItem(itemOf(roll()));
    waitFor([&] { return !watch.shown.empty(); });
    watch.shown.clear();
    for (int k = 0; k < 10; ++k)
        player.seek((k * 5 + 2.5) / 25, 1.0 / 120, 1.0 / 120);
    waitFor([&] { return !watch.shown.empty(); });
    drive.settle();
    ASSERT_EQ(watch.shown.size(), 1u);
    EXPECT_EQ(shownIndex(watch.shown[0]), expectedIndex(47.5 / 25));

    // A burst while playing: the picture goes on from the last only.
    player.play();
    for (int k = 0; k < 5; ++k)
        player.seek((k + 10.5) / 25, 0, 0);
    ASSERT_TRUE(drive.until([&] { return watch.ends > 0; }, 3.0));
    const auto indices = watch.indices();
    EXPECT_EQ(std::vector<int>(indices.begin() + 1, indices.end()), indicesFrom(14));
}

// Whoever listens to the picture may move the playhead or stop the player
// from its slot, while later frames wait their turn behind the one shown.
TEST_F(RollPlayerTest, ASeekOrPauseFromTheFrameShownSignalGoesOnFromThere)
{
    struct Case {
        const char* name;
        bool pause;
    };
    for (const Case c : {Case{"seek", false}, Case{"pause", true}}) {
        SCOPED_TRACE(c.name);
        RollPlayer player(options());
        PlayerDriver drive(player, *clock);
        Watch watch(player, clock.get());
        player.replaceCurrentItem(itemOf(roll()));
        waitFor([&] { return player.shownFrame() != nullptr; });
        // A pipeline well ahead of the clock: several frames wait behind
        // the one shown when the slot acts.
        player.play();
        ASSERT_TRUE(drive.until([&] { return watch.shown.size() >= 8; }, 1.0));
        bool acted = false;
        const auto connection = QObject::connect(&player, &RollPlayer::frameShown, [&] {
            if (acted)
                return;
            acted = true;
            if (c.pause)
                player.pause();
            else
                player.seek(30.5 / 25, 0, 0);
        });
        watch.clear();
        ASSERT_TRUE(drive.until([&] { return c.pause ? acted && !player.isPlaying() : watch.ends > 0; }, 3.0));
        drive.settle();
        QObject::disconnect(connection);
        ASSERT_TRUE(acted);
        EXPECT_TRUE(watch.failures.empty());
        if (c.pause) {
            EXPECT_EQ(shownIndex(*player.shownFrame()), expectedIndex(player.currentTime()));
        } else {
            // After the frame that was showing, the seek's frame, then on in order.
            const auto indices = watch.indices();
            ASSERT_GE(indices.size(), 3u);
            EXPECT_EQ(std::vector<int>(indices.begin() + 1, indices.end()), indicesFrom(30));
        }
        // Playing again from there runs to the end: the queue's count of
        // frames under way was not thrown off.
        player.seek(1.5, 0, 0);
        player.play();
        const int ends = watch.ends;
        ASSERT_TRUE(drive.until([&] { return watch.ends > ends; }, 3.0));
        EXPECT_EQ(shownIndex(*player.shownFrame()), 24);
    }
}

TEST_F(RollPlayerTest, ASwappedCompositionKeepsTheDecodersAndANewItemOpensItsOwn)
{
    RollPlayer player(options());
    Watch watch(player);
    const auto full = roll();
    player.replaceCurrentItem(itemOf(full));
    waitFor([&] { return !watch.shown.empty(); });
    EXPECT_EQ(watch.shown.back().frame->width, 96u);

    const auto half = VideoCompositionBuilder::updating(
        full, {clipOf(*folder / "a.mp4", *cache), clipOf(*folder / "b.mov", *cache)}, 0.5);
    player.setVideoComposition(half.composition);
    player.seek(1.3, 0, 0);
    waitFor([&] { return std::abs(watch.shown.back().time - 1.3) < 1e-4; });
    EXPECT_EQ(watch.shown.back().frame->width, 48u);
    EXPECT_EQ(shownIndex(watch.shown.back()), expectedIndex(1.3));
    EXPECT_EQ(player.frameSourcesMade(), 1);
    EXPECT_EQ(player.currentItem()->videoComposition().renderWidth, 48);

    player.replaceCurrentItem(itemOf(full));
    waitFor([&] { return watch.shown.back().frame->width == 96u; });
    EXPECT_EQ(player.frameSourcesMade(), 2);
}

TEST_F(RollPlayerTest, ASlowedRendererShowsTheFramesUnderWayLateAndKeepsTime)
{
    // Five times slower than a frame from half a second of playing on.
    double slowFrom = 1e9;
    RollPlayer player(options([&](const SourceVideoFrame&) { return clock->now() >= slowFrom ? 0.2 : 0.0; }));
    PlayerDriver drive(player, *clock, &costs);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(roll()));
    waitFor([&] { return !watch.shown.empty(); });
    watch.clear();
    const double started = clock->now();
    slowFrom = started + 0.5;
    player.play();
    ASSERT_TRUE(drive.until([&] { return watch.ends > 0; }, 3.0));
    // The clock kept its time.
    EXPECT_NEAR(clock->now() - started, 2.0, 1e-9);
    const std::size_t played = watch.shown.size();
    // The roll's end shows its last frame, drawn for it when it was not on
    // the screen.
    drive.run(0.3);
    EXPECT_EQ(shownIndex(*player.shownFrame()), 24);
    EXPECT_LE(watch.shown.size(), played + 1);
    watch.shown.resize(played);
    EXPECT_TRUE(watch.failures.empty()) << watch.failures.front();
    // The frames under way when it slowed down came late and were shown all
    // the same (the newest pictures there were); then it asked for frames at
    // its own pace, each shown at its time.
    EXPECT_EQ(player.droppedFrames(), 0);
    EXPECT_GE(player.statistics().late, 1);
    EXPECT_LE(player.statistics().late, 2);
    ASSERT_GT(watch.shown.size(), 12u);
    EXPECT_LT(watch.shown.size(), 30u);
    for (std::size_t i = 0; i < watch.shown.size(); ++i) {
        EXPECT_EQ(shownIndex(watch.shown[i]), expectedIndex(watch.shown[i].time)) << i;
        if (i > 0) {
            EXPECT_GT(watch.shown[i].time, watch.shown[i - 1].time) << i;
        }
        if (watch.shown[i].time > 0.8) {
            EXPECT_NEAR(watch.shownAt[i] - started, watch.shown[i].time, 1e-9) << i;
            // At most a frame and a drawing behind the clock.
            EXPECT_LE(watch.shownAt[i] - watch.shownAt[i - 1], 0.04 + 0.2 + 1e-9) << i;
        }
    }
}

// While drawing a frame takes longer than a frame lasts, frames are asked
// for only when they can be on the screen by their time: the first frame
// played, decoded ahead while paused, is drawn at once; once it has shown
// what drawing takes, none comes late and the picture stays within a frame
// and a drawing of the clock. A pause shows the frame of the paused time,
// drawn for it.
TEST_F(RollPlayerTest, ThePictureFollowsTheClockWhenDrawingIsSlowerThanAFrame)
{
    constexpr double frame = 0.04, drawing = 0.1;
    RollPlayer player(options([](const SourceVideoFrame&) { return drawing; }));
    PlayerDriver drive(player, *clock, &costs);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(roll()));
    drive.until([&] { return !watch.shown.empty(); }, 1.0);
    watch.clear();
    const double started = clock->now();
    player.play();
    // The first frame is asked for before anything is known of drawing: the
    // next one of the grid, on the screen a drawing after Play, late; the
    // second is asked for knowing what drawing takes.
    ASSERT_TRUE(drive.until([&] { return player.statistics().shown > 1; }, 1.0));
    EXPECT_EQ(shownIndex(watch.shown.front()), 1);
    EXPECT_NEAR(watch.shownAt.front() - started, drawing, 1e-9);
    EXPECT_LE(watch.shownAt.back() - started, 2 * drawing + frame + 1e-9);
    player.resetStatistics();
    const std::size_t learnt = watch.shown.size() - 1;
    ASSERT_TRUE(drive.until([&] { return clock->now() - started >= 1.232 - 1e-9; }, 2.0));
    player.pause();
    EXPECT_NEAR(player.currentTime(), 1.232, 1e-9);

    const auto stats = player.statistics();
    EXPECT_EQ(stats.dropped, 0);
    EXPECT_GT(stats.shown, 8);
    EXPECT_LE(stats.largestLag, frame + drawing + 1e-9);
    EXPECT_EQ(stats.shown, std::int64_t(watch.shown.size() - learnt - 1));
    for (std::size_t i = learnt; i < watch.shown.size(); ++i) {
        EXPECT_NEAR(watch.shownAt[i] - started, watch.shown[i].time, 1e-9) << i;
        EXPECT_EQ(shownIndex(watch.shown[i]), expectedIndex(watch.shown[i].time)) << i;
    }

    // Paused between frames: the frame holding 1.232 s, drawn for it when
    // the one on the screen is an older one.
    const std::size_t before = watch.shown.size();
    const bool onScreen = std::abs(watch.shown.back().time - 1.2) < 1e-9;
    drive.run(2 * drawing);
    ASSERT_EQ(watch.shown.size(), before + (onScreen ? 0u : 1u));
    EXPECT_EQ(shownIndex(*player.shownFrame()), expectedIndex(1.232));
    EXPECT_NEAR(player.currentTime(), 1.232, 1e-9);
}

// Paused on a seek's frame, the next frame of the grid is decoded ahead;
// stepping on from there (across a clip boundary too), back, or past the end
// still shows the frame holding each time.
TEST_F(RollPlayerTest, StepsFromAPausedSeekShowTheFrameHoldingEachTime)
{
    struct Step {
        int seekFrame; // grid frames of the two-clip roll
        int stepTo;
    };
    const Step steps[] = {{7, 8}, {8, 9}, {24, 25}, {25, 3}, {48, 49}, {49, 50}, {30, 29}};
    RollPlayer player(options());
    PlayerDriver drive(player, *clock, &costs);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(roll()));
    drive.until([&] { return !watch.shown.empty(); }, 1.0);
    const auto showAt = [&](double time) {
        const auto before = watch.shown.size();
        player.seek(time, 0, 0);
        drive.settle();
        return watch.shown.size() > before && std::abs(watch.shown.back().time - time) < 1e-4;
    };
    for (const auto& step : steps) {
        const double from = (step.seekFrame + 0.5) / 25, to = std::min(2.0, (step.stepTo + 0.5) / 25);
        ASSERT_TRUE(showAt(from)) << step.seekFrame;
        EXPECT_EQ(shownIndex(watch.shown.back()), expectedIndex(from)) << step.seekFrame;
        ASSERT_TRUE(showAt(to)) << step.seekFrame << " to " << step.stepTo;
        EXPECT_EQ(shownIndex(watch.shown.back()), expectedIndex(to)) << step.seekFrame << " to " << step.stepTo;
    }
    EXPECT_TRUE(watch.failures.empty());
}

// A decoder asked for a time behind it starts again from a keyframe, and its
// frame threads give the first picture only after several frames' work;
// going forward costs little, and a clip's first frame waits decoded. Paused
// on the first frame with the decoder further on, the next frame is decoded
// while the seek's frame is drawn: Play pressed as soon as the first frame is
// on the screen draws the next at once, and the picture stays within a
// frame and a drawing of the clock from the start.
TEST_F(RollPlayerTest, PlayRightAfterASeekToTheStartKeepsThePictureWithinAFrameAndADrawing)
{
    constexpr double frame = 0.04, drawing = 0.06, restart = 0.05;
    auto made = options([](const SourceVideoFrame&) { return drawing; });
    double decodedUpTo = -1;
    made.decoding = [&](double time) {
        if (time < frame)
            return; // the clip's first frame, held decoded
        const bool behind = time <= decodedUpTo;
        decodedUpTo = time;
        decodeCosts.take(behind ? restart : 0.0);
    };
    RollPlayer player(made);
    PlayerDriver drive(player, *clock, &costs, &decodeCosts);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(roll()));
    ASSERT_TRUE(drive.until([&] { return !watch.shown.empty(); }, 1.0));
    // What drawing takes, learnt while playing a second; the first clip's
    // decoder is left at its end.
    const double learning = clock->now();
    player.play();
    ASSERT_TRUE(drive.until([&] { return clock->now() - learning >= 1.0 - 1e-9; }, 1.5));
    player.pause();
    player.seek(0, 0, 0);
    ASSERT_TRUE(drive.until([&] { return player.shownFrame()->time == 0; }, 1.0));
    EXPECT_EQ(shownIndex(*player.shownFrame()), 0);

    watch.clear();
    player.resetStatistics();
    const double started = clock->now();
    player.play();
    ASSERT_TRUE(drive.until([&] { return clock->now() - started >= 0.6 - 1e-9; }, 1.0));
    player.pause();
    ASSERT_FALSE(watch.shown.empty());
    EXPECT_EQ(shownIndex(watch.shown.front()), 1);
    EXPECT_NEAR(watch.shownAt.front() - started, drawing, 1e-9);
    const auto stats = player.statistics();
    EXPECT_EQ(stats.dropped, 0);
    EXPECT_LE(stats.largestLag, frame + drawing + 1e-9);
    EXPECT_EQ(stats.shown + stats.missed, 15); // frames 1 to 15, whose time came
}

// One drawing among many takes five times as long: the frames under way
// then come late, and once drawings are fast again every frame is asked
// for in time and shown at its time, none left out.
TEST_F(RollPlayerTest, OneSlowDrawingDoesNotSendTheNextFramesFarAhead)
{
    constexpr double frame = 0.04, drawing = 0.03, slow = 0.15;
    double slowAt = 1e9;
    RollPlayer player(options([&](const SourceVideoFrame&) {
        if (clock->now() < slowAt)
            return drawing;
        slowAt = 1e9;
        return slow;
    }));
    PlayerDriver drive(player, *clock, &costs);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(roll()));
    ASSERT_TRUE(drive.until([&] { return !watch.shown.empty(); }, 1.0));
    watch.clear();
    const double started = clock->now();
    slowAt = started + 0.3;
    player.play();
    ASSERT_TRUE(drive.until([&] { return watch.ends > 0; }, 3.0));
    const auto stats = player.statistics();
    EXPECT_EQ(stats.dropped, 0);
    EXPECT_LE(stats.largestLag, frame + slow + 1e-9);
    // From 0.6 s on (the slow drawing began at 0.3 s, the frame behind it
    // was done before 0.55 s): every frame at its time.
    std::vector<int> after;
    for (std::size_t i = 0; i < watch.shown.size(); ++i) {
        if (watch.shown[i].time < 0.6 - 1e-9)
            continue;
        after.push_back(gridIndexOf(watch.shown[i].time));
        EXPECT_NEAR(watch.shownAt[i] - started, watch.shown[i].time, 1e-9) << i;
    }
    std::vector<int> every;
    for (int k = 15; k < 50; ++k)
        every.push_back(k);
    EXPECT_EQ(after, every);
}

// Each frame takes longer to draw than the one before: every frame asked for
// comes late whatever was learnt. The player does not hold the picture back:
// each late frame is the newest picture there is, and shown.
TEST_F(RollPlayerTest, ADrawingThatSlowsDownEveryFrameStillMovesThePictureOn)
{
    int drawn = 0;
    RollPlayer player(options([&](const SourceVideoFrame&) { return 0.06 * ++drawn; }));
    PlayerDriver drive(player, *clock, &costs);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(roll()));
    drive.until([&] { return !watch.shown.empty(); }, 1.0);
    watch.clear();
    player.play();
    drive.run(1.9);
    const auto stats = player.statistics();
    EXPECT_GE(stats.shown, 3);
    EXPECT_GE(stats.late, 2);
    EXPECT_EQ(stats.dropped, 0);
    for (std::size_t i = 1; i < watch.shown.size(); ++i)
        EXPECT_GT(watch.shown[i].time, watch.shown[i - 1].time) << i;
}

// Play starts the clock and the sound at once while the compositor still
// makes its renderer (the engine's programs may take many seconds); the
// player says so meanwhile, skips what it cannot show in time, and
// follows the clock once it draws.
TEST_F(RollPlayerTest, PlayStartsAtOnceWhileTheRendererIsMade)
{
    auto made = options({}, [&] { return std::make_unique<FakeSink>(*clock, 1.0, -1); });
    made.compositor.renderer = [this] {
        costs.take(1.0);
        return std::make_unique<GreyRenderer>();
    };
    RollPlayer player(made);
    PlayerDriver drive(player, *clock, &costs);
    Watch watch(player, clock.get());
    std::vector<QString> statuses;
    QObject::connect(&player, &RollPlayer::statusChanged, [&] { statuses.push_back(player.status()); });
    player.replaceCurrentItem(itemOf(roll()));
    waitFor([&] { return costs.held(); });
    waitFor([&] { return !player.status().isEmpty(); });
    EXPECT_EQ(player.status(), QString::fromUtf8(RollPlayer::preparingLookStatus));

    const double started = clock->now();
    player.play();
    EXPECT_TRUE(player.playsSound());
    drive.run(0.5);
    EXPECT_NEAR(player.currentTime(), 0.5, PlayerDriver::tick + 1e-9);
    EXPECT_TRUE(watch.shown.empty());
    EXPECT_EQ(player.status(), QString::fromUtf8(RollPlayer::preparingLookStatus));

    ASSERT_TRUE(drive.until([&] { return watch.ends > 0; }, 3.0));
    EXPECT_NEAR(clock->now() - started, 2.0, 1e-9);
    EXPECT_TRUE(player.status().isEmpty());
    EXPECT_EQ(statuses, (std::vector<QString>{QString::fromUtf8(RollPlayer::preparingLookStatus), QString()}));
    // Nothing from before the renderer was made; from then on each frame at
    // its time.
    ASSERT_FALSE(watch.shown.empty());
    EXPECT_GE(watch.shown.front().time, 1.0);
    for (std::size_t i = 0; i < watch.shown.size(); ++i)
        EXPECT_NEAR(watch.shownAt[i] - started, watch.shown[i].time, 1e-9) << i;
    EXPECT_GE(watch.shown.size(), 24u);
    EXPECT_GE(player.statistics().missed, 25);
}

// Making the renderer for the first frame (a seek, paused) takes seconds:
// that is not what a frame costs, and playing afterwards shows every frame.
TEST_F(RollPlayerTest, PacingLearnsFromPlayingFramesOnly)
{
    auto made = options([](const SourceVideoFrame&) { return 0.01; });
    made.compositor.renderer = [this] {
        costs.take(3.0);
        return std::make_unique<GreyRenderer>(&costs, [](const SourceVideoFrame&) { return 0.01; });
    };
    RollPlayer player(made);
    PlayerDriver drive(player, *clock, &costs);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(roll()));
    ASSERT_TRUE(drive.until([&] { return !watch.shown.empty(); }, 4.0));
    watch.clear();
    const double started = clock->now();
    player.play();
    ASSERT_TRUE(drive.until([&] { return watch.ends > 0; }, 3.0));
    expectEveryFrameAtItsTime(watch, started);
    EXPECT_EQ(player.statistics().dropped, 0);
    EXPECT_EQ(player.statistics().missed, 0);
}

// Drawing costs in proportion to the source's pixels, as uploading and
// converting them does: a clip four times the preview's size would cost
// sixteen times a frame. It is scaled down as it is converted, so it plays
// at the preview's cost, and its decoder is open before its first frame.
TEST_F(RollPlayerTest, AClipLargerThanThePreviewPlaysAtThePreviewsCost)
{
    TestMovieSpec spec;
    spec.width = 384;
    spec.height = 216;
    spec.frameCount = 25;
    spec.keyframeInterval = 5;
    writeTestMovie(*folder / "large.mp4", spec);
    const auto prepared = VideoCompositionBuilder::make(
        {clipOf(*folder / "a.mp4", *cache), clipOf(*folder / "large.mp4", *cache)}, 1, std::nullopt, true);
    ASSERT_EQ(prepared.composition.renderWidth, 96);
    std::size_t widest = 0;
    RollPlayer player(options([&](const SourceVideoFrame& source) {
        widest = std::max(widest, source.width);
        return 0.02 * double(source.width * source.height) / (96.0 * 54.0);
    }));
    PlayerDriver drive(player, *clock, &costs);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(prepared));
    drive.until([&] { return !watch.shown.empty(); }, 1.0);
    watch.clear();
    const double started = clock->now();
    player.play();
    ASSERT_TRUE(drive.until([&] { return watch.ends > 0; }, 3.0));
    expectEveryFrameAtItsTime(watch, started);
    EXPECT_EQ(player.statistics().missed, 0);
    EXPECT_EQ(widest, 96u);
}

TEST_F(RollPlayerTest, TheSoundOutputDrivesThePicture)
{
    struct Case {
        const char* name;
        double speed;
        double lostAfter;
        double secondsToEnd; // test time until the end; < 0: no end in 1.5 s
    } cases[] = {
        {"a fast output leads", 2.0, -1, 1.0},
        {"a stalled output stalls", 0.0, -1, -1},
        {"a lost output hands over to the steady clock", 1.0, 0.4, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RollPlayer player(options({}, [&] { return std::make_unique<FakeSink>(*clock, c.speed, c.lostAfter); }));
        PlayerDriver drive(player, *clock);
        Watch watch(player);
        player.replaceCurrentItem(itemOf(roll()));
        waitFor([&] { return !watch.shown.empty(); });
        const double started = clock->now();
        player.play();
        EXPECT_TRUE(player.playsSound());
        if (c.secondsToEnd < 0) {
            drive.run(1.5);
            EXPECT_EQ(watch.ends, 0);
            EXPECT_LE(player.currentTime(), PlaybackClock::maxAheadOfSound + 1e-9);
            continue;
        }
        ASSERT_TRUE(drive.until([&] { return watch.ends > 0; }, 3.0));
        // At the time the sound (and then the steady clock) says, seen at
        // the next tick; a hand-over goes on from the last time the sound
        // gave, at most a tick before.
        EXPECT_NEAR(clock->now() - started, c.secondsToEnd, 2 * PlayerDriver::tick + 1e-9);
        // The time never went back, so the hand-over made no jump.
        EXPECT_TRUE(std::is_sorted(watch.times.begin(), watch.times.end()));
        for (std::size_t i = 1; i < watch.times.size(); ++i)
            EXPECT_LE(watch.times[i] - watch.times[i - 1], (0.033 + PlayerDriver::tick) * c.speed + 1e-9);
    }
}

TEST_F(RollPlayerTest, AClipThatCannotBeReadFailsTheItem)
{
    TempDir own;
    fs::copy_file(*folder / "b.mov", own / "gone.mov");
    auto prepared = VideoCompositionBuilder::make({clipOf(own / "gone.mov", *cache)}, 1, std::nullopt, true);
    fs::remove(own / "gone.mov");
    RollPlayer player(options());
    PlayerDriver drive(player, *clock);
    Watch watch(player);
    QObject::connect(&player, &RollPlayer::readyChanged, [&](bool ready) { EXPECT_FALSE(ready); });
    player.replaceCurrentItem(itemOf(prepared));
    waitFor([&] { return !watch.failures.empty(); });
    EXPECT_EQ(watch.failures, std::vector<std::string>{"Cannot read gone.mov"});
    EXPECT_EQ(player.currentItem()->status(), RollPlayerItem::Status::failed);
    EXPECT_EQ(player.currentItem()->errorMessage(), "Cannot read gone.mov");
    player.play();
    EXPECT_FALSE(player.isPlaying());
    drive.run(0.1);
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
