// The player with the real compositor: the film look on the OpenCL device.
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/OrvelVideo/player/FrameLevel.h"
#include "tests/OrvelVideo/player/PlayerRig.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvel;
using namespace orvel::test;

namespace {

// The frame of the roll a shown frame is: the look changes its grey.
int frameOf(const ShownVideoFrame& shown)
{
    return int(std::floor(shown.time * 25 + 1e-6));
}

TEST(RollPlayerLook, AnExposureChangeWhilePlayingReachesTheNextFramesWithoutARestart)
{
    application();
    TempDir folder;
    VideoThumbnailCache cache(folder / "cache");
    TestMovieSpec spec;
    spec.width = 96;
    spec.height = 54;
    spec.frameCount = 25;
    writeTestMovie(folder / "a.mp4", spec);
    writeTestMovie(folder / "b.mp4", spec);
    std::vector<VideoClip> clips{clipOf(folder / "a.mp4", cache), clipOf(folder / "b.mp4", cache)};
    const auto before = VideoCompositionBuilder::make(clips, 1, std::nullopt, true);
    for (auto& clip : clips)
        clip.recipe.state(ToolID::source)->values["exposure"] = 2;
    const auto after = VideoCompositionBuilder::updating(before, clips, 1);

    auto clock = std::make_shared<TestPlayerClock>();
    RollPlayer::Options options;
    options.compositor.watchMemoryPressure = false;
    options.audioSink = [] { return nullptr; };
    options.steadyClock = clock;
    RollPlayer player(options);
    PlayerDriver drive(player, *clock);
    Watch watch(player, clock.get());
    player.replaceCurrentItem(itemOf(before));
    waitFor([&] { return !watch.shown.empty() || !watch.failures.empty(); });
    ASSERT_TRUE(watch.failures.empty()) << watch.failures.front();

    // Once with the plain look: the level of each frame of the two clips,
    // which show the same pictures.
    watch.clear();
    player.play();
    ASSERT_TRUE(drive.until([&] { return watch.ends > 0; }, 3.0));
    std::map<int, double> plain;
    for (const auto& shown : watch.shown)
        plain[frameOf(shown) % 25] = meanLevel(*shown.frame);
    ASSERT_EQ(watch.shown.size(), 49u);
    ASSERT_EQ(plain.size(), 25u);

    // Again, with the exposure raised while frame 10 is on the screen.
    player.seek(0, 0, 0);
    waitFor([&] { return watch.shown.back().time == 0; });
    watch.clear();
    const double started = clock->now();
    player.play();
    ASSERT_TRUE(drive.until([&] { return !watch.shown.empty() && watch.shown.back().time >= 0.4; }, 1.0));
    const std::size_t changedAt = watch.shown.size();
    player.setVideoComposition(after.composition);
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(drive.until([&] { return watch.ends > 1; }, 3.0));
    ASSERT_TRUE(watch.failures.empty()) << watch.failures.front();
    EXPECT_EQ(player.frameSourcesMade(), 1);

    // Every frame once, at its time: the change did not stop the clock.
    ASSERT_EQ(watch.shown.size(), 49u);
    for (std::size_t i = 0; i < watch.shown.size(); ++i) {
        const int frame = int(i) + 1;
        EXPECT_EQ(frameOf(watch.shown[i]), frame);
        EXPECT_NEAR(watch.shownAt[i] - started, frame * 0.04, 1e-9) << frame;
    }
    // The plain look up to the change, brighter in each frame after it.
    for (std::size_t i = 0; i < watch.shown.size(); ++i) {
        const int content = frameOf(watch.shown[i]) % 25;
        const double level = meanLevel(*watch.shown[i].frame);
        if (i < changedAt)
            EXPECT_NEAR(level, plain[content], 0.5) << "frame " << i + 1;
        else
            EXPECT_GT(level, plain[content] + 20) << "frame " << i + 1;
    }
}

} // namespace
