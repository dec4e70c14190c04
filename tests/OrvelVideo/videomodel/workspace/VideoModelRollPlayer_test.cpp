// The workspace model on the roll player and the real frame compositor.
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/OrvelVideo/player/FrameLevel.h"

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

TEST_F(ModelOnRollPlayer, AnExposureChangeWhilePlayingReachesTheNextFramesWithoutARestart)
{
    RollPlayer* roll = nullptr;
    configure = [&](VideoModel::Options& options) {
        RollPlayer::Options playerOptions;
        playerOptions.compositor.watchMemoryPressure = false;
        playerOptions.audioSink = [] { return nullptr; };
        auto made = std::make_unique<RollPlayer>(playerOptions);
        roll = made.get();
        options.player = std::move(made);
    };
    VideoModel& model = started(true);
    player = nullptr; // the scripted one was replaced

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
    std::vector<ShownVideoFrame> shown;
    QObject::connect(roll, &RollPlayer::frameShown, [&] { shown.push_back(*roll->shownFrame()); });
    std::size_t swappedAt = 0;
    QObject::connect(&model, &VideoModel::preparingChanged, [&] {
        if (!model.preparing())
            swappedAt = shown.size();
    });

    model.refreshComposition();
    clock->advance(50ms);
    ASSERT_TRUE(waitFor([&] { return roll->isReadyForDisplay(); }, 20000ms)) << "no first frame";
    const RollPlayerItem* item = roll->currentItem();
    model.togglePlayback();
    ASSERT_TRUE(waitFor([&] { return !shown.empty() && shown.back().time >= 0.2; }, 15000ms));
    model.value(ToolID::source, "exposure").set(2); // of the first clip, which plays
    clock->advance(50ms);
    ASSERT_TRUE(waitFor([&] { return !model.isPlaying(); }, 15000ms)) << "the roll did not end";
    EXPECT_FALSE(model.error());
    EXPECT_EQ(roll->currentItem(), item);
    EXPECT_EQ(roll->frameSourcesMade(), 1);
    EXPECT_EQ(model.playhead(), 2.0);

    // The first clip's frames after the change against the second clip's
    // of the same index, sought once the roll has ended (a loaded machine
    // drops frames at real time).
    std::map<int, double> brighter;
    for (std::size_t i = swappedAt; i < shown.size(); ++i)
        if (frameIndex(shown[i]) < 25)
            brighter[frameIndex(shown[i])] = meanLevel(*shown[i].frame);
    ASSERT_GT(swappedAt, 0u);
    ASSERT_FALSE(brighter.empty()) << "no frame of the first clip after the change";
    int compared = 0;
    for (auto entry = brighter.rbegin(); entry != brighter.rend() && compared < 3; ++entry, ++compared) {
        const std::size_t count = shown.size();
        model.seek(1.0 + 0.04 * entry->first);
        ASSERT_TRUE(waitFor([&] { return shown.size() > count; }, 10000ms));
        EXPECT_EQ(frameIndex(shown.back()), entry->first + 25);
        EXPECT_GT(entry->second, meanLevel(*shown.back().frame) + 20) << "frame " << entry->first;
    }
}

} // namespace
