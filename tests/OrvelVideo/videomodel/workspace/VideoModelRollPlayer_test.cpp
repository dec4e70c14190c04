// The workspace model on the roll player and the real frame compositor.
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/OrvelVideo/player/FrameLevel.h"
#include "tests/OrvelVideo/player/GreyRenderer.h"
#include "tests/OrvelVideo/player/TestPlayerClock.h"

#include <cmath>
#include <map>

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;

namespace {

int frameIndex(const ShownVideoFrame& shown)
{
    return int(std::floor(shown.time * 25 + 1e-6));
}

struct ModelOnRollPlayer : ModelFixture {};

// The player runs on a clock of the test's, moved a tick at a time while
// nothing is under way; the model's debounce on the fixture's clock.
TEST_F(ModelOnRollPlayer, AnExposureChangeWhilePlayingReachesTheNextFramesWithoutARestart)
{
    RollPlayer* roll = nullptr;
    auto playerClock = std::make_shared<TestPlayerClock>();
    configure = [&](VideoModel::Options& options) {
        RollPlayer::Options playerOptions;
        playerOptions.compositor.watchMemoryPressure = false;
        playerOptions.audioSink = [] { return nullptr; };
        playerOptions.steadyClock = playerClock;
        auto made = std::make_unique<RollPlayer>(playerOptions);
        roll = made.get();
        options.player = std::move(made);
    };
    VideoModel& model = started(true);
    player = nullptr; // the scripted one was replaced
    PlayerDriver drive(*roll, *playerClock);

    // Two clips of the same 25 frames: the second shows the first one's
    // frames with the plain look.
    TestMovieSpec spec;
    spec.width = 96;
    spec.height = 54;
    spec.frameCount = 25;
    const std::vector<VideoClip> clips{VideoClip::inspect(movie("a.mp4", spec), 1, {}, {&cache, {}}),
                                       VideoClip::inspect(movie("b.mp4", spec), 1, {}, {&cache, {}})};
    model.setRoll(clips);
    model.setActiveID(clips[0].id);
    model.setLoop(false);
    std::vector<ShownVideoFrame> shown;
    QObject::connect(roll, &RollPlayer::frameShown, [&] { shown.push_back(*roll->shownFrame()); });
    std::size_t swappedAt = 0;
    QObject::connect(&model, &VideoModel::preparingChanged, [&] {
        if (!model.preparing())
            swappedAt = shown.size();
    });

    model.refreshComposition();
    clock->advance(50ms);
    PlayerDriver::pump([&] { return roll->isReadyForDisplay() || model.error(); });
    ASSERT_FALSE(model.error());
    const RollPlayerItem* item = roll->currentItem();

    // Once with the plain look, for the level of each picture.
    shown.clear();
    model.togglePlayback();
    ASSERT_TRUE(drive.until([&] { return !model.isPlaying(); }, 3.0)) << "the roll did not end";
    ASSERT_EQ(shown.size(), 49u);
    std::map<int, double> plain;
    for (const auto& frame : shown)
        plain[frameIndex(frame) % 25] = meanLevel(*frame.frame);
    ASSERT_EQ(plain.size(), 25u);

    // Again from the start (play at the end rewinds), raising the first
    // clip's exposure while it plays.
    shown.clear();
    model.togglePlayback();
    ASSERT_TRUE(drive.until([&] { return !shown.empty() && shown.back().time >= 0.4; }, 1.0));
    swappedAt = 0;
    model.value(ToolID::source, "exposure").set(2);
    clock->advance(50ms);
    PlayerDriver::pump([&] { return swappedAt > 0 || model.error(); });
    ASSERT_TRUE(drive.until([&] { return !model.isPlaying(); }, 3.0)) << "the roll did not end";
    EXPECT_FALSE(model.error());
    EXPECT_EQ(roll->currentItem(), item);
    EXPECT_EQ(roll->frameSourcesMade(), 1);
    EXPECT_EQ(model.playhead(), 2.0);

    // Up to the change every frame in order with the plain look; after it,
    // from where the model put the player back, every frame once, in order,
    // the first clip's brighter and the second clip's as they were.
    ASSERT_GT(swappedAt, 0u);
    ASSERT_LT(swappedAt, shown.size());
    // Rewound, the frame at the start comes first.
    for (std::size_t i = 0; i < swappedAt; ++i) {
        EXPECT_EQ(frameIndex(shown[i]), int(i));
        EXPECT_NEAR(meanLevel(*shown[i].frame), plain[frameIndex(shown[i]) % 25], 0.5) << i;
    }
    // The model puts the player back on its playhead, which follows the
    // player's time signals: the frame on the screen or the one before.
    const int resumed = frameIndex(shown[swappedAt]);
    const int last = frameIndex(shown[swappedAt - 1]);
    EXPECT_LE(resumed, last);
    EXPECT_GE(resumed, last - 1);
    ASSERT_EQ(shown.size() - swappedAt, std::size_t(50 - resumed));
    for (std::size_t i = swappedAt; i < shown.size(); ++i) {
        const int frame = frameIndex(shown[i]);
        EXPECT_EQ(frame, resumed + int(i - swappedAt));
        const double level = meanLevel(*shown[i].frame);
        if (frame < 25)
            EXPECT_GT(level, plain[frame] + 20) << "frame " << frame;
        else
            EXPECT_NEAR(level, plain[frame - 25], 0.5) << "frame " << frame;
    }
}

// Drawing a frame takes longer than a frame lasts, so the picture moves on
// every few frames. A pause leaves the time the model shows and the picture
// on the same frame, drawn for it; the end shows the roll's last frame, and
// the model's time is the end.
TEST_F(ModelOnRollPlayer, APauseAndTheEndShowTheFrameOfTheStoppedTime)
{
    constexpr double drawing = 0.1;
    RollPlayer* roll = nullptr;
    auto playerClock = std::make_shared<TestPlayerClock>();
    // Held by the renderer, it outlives the test's body: the model goes
    // with the fixture.
    auto costs = std::make_shared<TestTimeCosts>(*playerClock);
    configure = [&](VideoModel::Options& options) {
        RollPlayer::Options playerOptions;
        playerOptions.compositor.watchMemoryPressure = false;
        playerOptions.compositor.checkBudget = [] {};
        playerOptions.compositor.renderer = [costs] {
            return std::make_unique<GreyRenderer>(costs.get(), [](const SourceVideoFrame&) { return drawing; });
        };
        playerOptions.audioSink = [] { return nullptr; };
        playerOptions.steadyClock = playerClock;
        auto made = std::make_unique<RollPlayer>(playerOptions);
        roll = made.get();
        options.player = std::move(made);
    };
    VideoModel& model = started(true);
    player = nullptr; // the scripted one was replaced
    PlayerDriver drive(*roll, *playerClock, costs.get());

    TestMovieSpec spec;
    spec.width = 96;
    spec.height = 54;
    spec.frameCount = 25;
    const std::vector<VideoClip> clips{VideoClip::inspect(movie("a.mp4", spec), 1, {}, {&cache, {}}),
                                       VideoClip::inspect(movie("b.mp4", spec), 1, {}, {&cache, {}})};
    model.setRoll(clips);
    model.setActiveID(clips[0].id);
    model.setLoop(false);
    model.refreshComposition();
    clock->advance(50ms);
    PlayerDriver::pump([&] { return roll->hasCurrentItem() || model.error(); });
    ASSERT_FALSE(model.error());
    ASSERT_TRUE(drive.until([&] { return roll->isReadyForDisplay(); }, 1.0));
    int shown = 0;
    QObject counting;
    QObject::connect(roll, &RollPlayer::frameShown, &counting, [&] { ++shown; });

    // Paused between two frames, past the first half second, while the
    // picture is on an older frame than the one holding the time.
    const double started = playerClock->now();
    model.togglePlayback();
    double paused = 0;
    int frame = 0;
    ASSERT_TRUE(drive.until(
        [&] {
            paused = playerClock->now() - started;
            frame = int(std::floor(paused * 25 + 1e-9));
            const double within = paused * 25 - frame;
            return paused >= 0.5 && within > 0.2 && within < 0.8 && shownIndex(*roll->shownFrame()) != frame;
        },
        1.0));
    ASSERT_GE(shown, 2);
    ASSERT_LT(frame, 25);
    model.togglePlayback();
    EXPECT_FALSE(model.isPlaying());
    EXPECT_NEAR(model.playhead(), paused, 1e-6);
    EXPECT_DOUBLE_EQ(model.playhead(), roll->currentTime());
    drive.run(3 * drawing);
    EXPECT_EQ(shownIndex(*roll->shownFrame()), frame);
    EXPECT_NEAR(roll->shownFrame()->time, paused, 1e-6);
    EXPECT_NEAR(model.playhead(), paused, 1e-6);
    EXPECT_NEAR(roll->currentTime(), paused, 1e-6);
    // The picture stays: nothing more is drawn while paused.
    const int still = shown;
    drive.run(3 * drawing);
    EXPECT_EQ(shown, still);

    // On from there to the end: its last frame, the second clip's 25th.
    const double resumed = playerClock->now();
    model.togglePlayback();
    EXPECT_NEAR(roll->currentTime(), paused, 1e-6);
    ASSERT_TRUE(drive.until([&] { return !model.isPlaying(); }, 2.0)) << "the roll did not end";
    EXPECT_NEAR(playerClock->now() - resumed, 2.0 - paused, 1e-6 + PlayerDriver::tick);
    drive.run(3 * drawing);
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.playhead(), 2.0);
    EXPECT_EQ(shownIndex(*roll->shownFrame()), 24);
    EXPECT_DOUBLE_EQ(roll->shownFrame()->time, 2.0);
    EXPECT_GT(roll->statistics().shown, 6);
}

} // namespace
