// The player with the real compositor: the film look on the OpenCL device.
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/OrvelVideo/player/FrameLevel.h"
#include "tests/OrvelVideo/player/PlayerRig.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvel;
using namespace orvel::test;

namespace {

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

    RollPlayer::Options options;
    options.compositor.watchMemoryPressure = false;
    options.audioSink = [] { return nullptr; };
    RollPlayer player(options);
    Watch watch(player);
    player.replaceCurrentItem(itemOf(before));
    ASSERT_TRUE(waitFor([&] { return !watch.shown.empty(); }, 20000)) << "no first frame";
    ASSERT_TRUE(watch.failures.empty()) << watch.failures.front();
    player.play();
    bool swapped = false;
    std::size_t swappedAt = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            if (!swapped && !watch.shown.empty() && watch.shown.back().time >= 0.4) {
                player.setVideoComposition(after.composition);
                swapped = true;
                swappedAt = watch.shown.size();
                EXPECT_TRUE(player.isPlaying());
            }
            return watch.ends > 0;
        },
        15000));
    ASSERT_TRUE(watch.failures.empty()) << watch.failures.front();
    ASSERT_TRUE(swapped);
    EXPECT_EQ(player.frameSourcesMade(), 1);

    // The second clip's frames shown after the change against the same
    // frames drawn with the plain look: a loaded machine drops frames at real
    // time, so these are sought on the paused item afterwards.
    std::map<int, double> brighter;
    for (std::size_t i = swappedAt; i < watch.shown.size(); ++i) {
        const auto& shown = watch.shown[i];
        const int index = int(std::floor(shown.time * 25 + 1e-6));
        if (index >= 25)
            brighter[index - 25] = meanLevel(*shown.frame);
    }
    ASSERT_FALSE(brighter.empty()) << "no frame of the second clip after the change";
    player.replaceCurrentItem(itemOf(before));
    int compared = 0;
    for (auto entry = brighter.rbegin(); entry != brighter.rend() && compared < 3; ++entry, ++compared) {
        const std::size_t count = watch.shown.size();
        player.seek(1.0 + (entry->first + 0.5) / 25, 0, 0);
        ASSERT_TRUE(waitFor([&] { return watch.shown.size() > count; }, 10000));
        EXPECT_EQ(int(std::floor(watch.shown.back().time * 25 + 1e-6)), entry->first + 25);
        EXPECT_GT(entry->second, meanLevel(*watch.shown.back().frame) + 20) << "frame " << entry->first;
    }
}

} // namespace
