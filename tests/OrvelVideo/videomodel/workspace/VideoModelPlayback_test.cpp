// Playback of the Film Roll on a scripted player: the merged composition
// refresh over movies written at test time, the transport over clips of set
// lengths, and what the player reports.
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include "OrvelCore/recipe/ToolID.h"

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;

namespace {

// The scopes' tap: attached while configured as enabled.
struct ScriptedMonitor final : VideoHistogramMonitor {
    bool isAttached() const override { return attached; }
    void configure(PreviewPlayer&, bool enabled, bool) override { attached = enabled; }
    // The flag sticks: once one detach has asked for clearing, a later detach without it leaves
    // cleared true, so a case can look at it after the fact.
    void detach(bool clear) override
    {
        attached = false;
        cleared = cleared || clear;
    }
    bool attached = false;
    bool cleared = false;
};

// Fixture of the playback tests. Call start() before the helpers that reach for the model, the
// player or the clock. movieClip() gives clips a build can read; timedClips() serves the
// transport, which needs lengths and frame durations but no files.
struct Playback : ModelFixture {
    VideoModel& start()
    {
        // Set before started(), which makes the model from these options. The pointer is taken
        // before the move hands the monitor over, so it is borrowed and must not be used once the
        // model is gone.
        configure = [this](VideoModel::Options& options) {
            auto scripted = std::make_unique<ScriptedMonitor>();
            monitor = scripted.get();
            options.histogramMonitor = std::move(scripted);
        };
        VideoModel& made = started(true);
        // Counts the changes to preparing and not those back, so a build that starts and ends adds
        // one.
        QObject::connect(&made, &VideoModel::preparingChanged,
                         [this] { builds += model->preparing() ? 1 : 0; });
        return made;
    }

    // A movie of `frames` frames at 25 fps in the footage folder, inspected.
    VideoClip movieClip(const std::string& name, int frames = 10)
    {
        // The default 10 frames last 0.4 s, so in a roll of two such movies the second clip begins
        // at 0.4 s.
        TestMovieSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.frameCount = frames;
        return VideoClip::inspect(movie(name, spec), 1, {}, {&cache, {}});
    }

    // Clips of 2 s and 3 s at 25 fps that no file stands behind.
    std::vector<VideoClip> timedClips()
    {
        std::vector<VideoClip> clips{fakeClip("/two.mov"), fakeClip("/three.mov")};
        // As a roll these last 5 s: the second clip begins at 2 s, and the last frame starts at 5
        // - 1/25 = 4.96 s. The numbers in the transport cases follow from this.
        clips[0].duration = {2, 1};
        clips[1].duration = {3, 1};
        for (VideoClip& clip : clips)
            clip.frameDuration = {1, 25};
        return clips;
    }

    void useRoll(std::vector<VideoClip> clips)
    {
        model->setRoll(clips);
        model->setActiveID(clips.empty() ? std::nullopt : std::optional<Uuid>(clips.front().id));
    }

    // Lets the running refresh's wait pass and waits for its build to end.
    bool built()
    {
        // The handle is kept to notice the end: refreshTask() then turns empty or names a
        // following refresh. With a request pending, this returns after the first build, and a
        // second call waits for the next. False without a running refresh, so a true result also
        // shows that the step before asked for one.
        const ModelTaskHandle task = model->refreshTask();
        if (!task)
            return false;
        clock->advance(50ms);
        return waitFor([&] { return model->refreshTask() != task; });
    }

    // Hands the player's queued reports to the model.
    void deliver()
    {
        // Turns of the event loop instead of waitFor(), because several cases expect that a report
        // changes nothing and so have no condition to wait for.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    std::vector<Uuid> ids() const
    {
        std::vector<Uuid> out;
        for (const VideoClip& clip : model->roll())
            out.push_back(clip.id);
        return out;
    }

    void expectExactSeek(double time)
    {
        // Keeps back() off an empty list. A fatal failure here leaves this helper but not the case
        // that called it, which runs on.
        ASSERT_FALSE(player->seeks.empty());
        EXPECT_NEAR(player->seeks.back().time, time, 1e-9);
        EXPECT_EQ(player->seeks.back().before, 0);
        EXPECT_EQ(player->seeks.back().after, 0);
    }

    // No error and an error with an empty text both read as "", so a case that expects no error
    // asks model.error() itself.
    std::string errorText() const { return model->error().value_or(QString()).toStdString(); }

    ScriptedMonitor* monitor = nullptr;
    int builds = 0;
};

// One playback case. The name becomes part of the test's name, so it must be unique in the table
// and made of letters, digits and underscores.
struct Case {
    const char* name;
    std::function<void(Playback&, VideoModel&, ScriptedPlayer&)> run;
};

const Case cases[] = {
    {"TenRequestsMakeOneBuildAndOneDuringABuildOneMore",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         f.useRoll({f.movieClip("a.mp4"), f.movieClip("b.mp4")});
         // Ten requests 4 ms apart span 40 ms, less than the 50 ms wait, so no build can have
         // begun before the last one.
         for (int request = 0; request < 10; ++request) {
             model.refreshComposition();
             f.clock->advance(4ms);
         }
         ASSERT_TRUE(f.built());
         EXPECT_EQ(f.builds, 1);
         EXPECT_EQ(player.itemsMade, 1);
         EXPECT_EQ(model.preparedIDs(), f.ids());
         EXPECT_FALSE(model.preparing());

         model.refreshComposition();
         // Kept to see the running build give way to the one that follows it. Both requests made
         // meanwhile are folded into that one: one build from before, this one and its follower
         // make 3.
         const ModelTaskHandle first = model.refreshTask();
         f.clock->advance(50ms); // the build runs now
         model.refreshComposition();
         model.refreshComposition();
         EXPECT_TRUE(model.compositionRefreshPending());
         ASSERT_TRUE(waitFor([&] { return model.refreshTask() != first; }));
         ASSERT_TRUE(f.built());
         EXPECT_EQ(f.builds, 3);
         EXPECT_FALSE(model.refreshTask());
         // Four times the wait, enough for a leftover request to show up as a fourth build.
         f.clock->advance(200ms);
         EXPECT_EQ(f.builds, 3);
     }},
    {"NothingWhileExporting",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         // The roll has a clip, so the missing build is down to the export and not to an empty
         // roll. The request is dropped: nothing is left pending for later.
         f.useRoll({f.movieClip("a.mp4")});
         model.setExporting(true);
         model.refreshComposition();
         EXPECT_FALSE(model.refreshTask());
         EXPECT_FALSE(model.compositionRefreshPending());
         f.clock->advance(200ms);
         EXPECT_EQ(f.builds, 0);
         EXPECT_EQ(player.itemsMade, 0);
     }},
    {"AnEmptyRollEmptiesThePlayerAtOnce",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         f.useRoll({f.movieClip("a.mp4")});
         model.refreshComposition();
         ASSERT_TRUE(f.built());
         ASSERT_TRUE(player.item);
         f.useRoll({});
         model.refreshComposition();
         // Checked without moving the clock or running events: emptying takes neither the wait nor
         // a build.
         EXPECT_FALSE(player.item);
         EXPECT_FALSE(model.prepared());
         EXPECT_TRUE(model.preparedIDs().empty());
         EXPECT_FALSE(model.refreshTask());
         EXPECT_TRUE(f.monitor->cleared);
     }},
    {"AnUpdateKeepsTheItemWhileAReorderReplacesIt",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         f.useRoll({f.movieClip("a.mp4"), f.movieClip("b.mp4")});
         model.refreshComposition();
         ASSERT_TRUE(f.built());
         ASSERT_EQ(player.number, 1);
         const RollTimeline* asset = player.currentAsset();
         model.setVideoReady(true); // the player view saw the first frame
         // The second clip starts at 0.4 s, so 0.5 s lies 0.1 / 0.04 = 2.5 frames into it; rounded
         // down to frame 2, that is 0.4 + 0.08 = 0.48. The seek also makes the second clip active,
         // which is why the exposure below ends up in segments[1].
         model.seek(0.5);           // a frame of the second clip, 0.48 s
         model.togglePlayback();
         const int plays = player.plays;

         model.value(ToolID::source, "exposure").set(1.5); // of the second clip
         ASSERT_TRUE(f.built());
         EXPECT_EQ(player.number, 1);
         EXPECT_EQ(player.currentAsset(), asset);
         EXPECT_EQ(player.swaps, 1);
         EXPECT_TRUE(model.videoReady());
         // Putting in the new composition starts the player once more, after an exact seek to the
         // playhead, so playback goes on from the same frame.
         EXPECT_EQ(player.plays, plays + 1);
         f.expectExactSeek(0.48);
         ASSERT_TRUE(model.prepared());
         EXPECT_EQ(model.prepared()->segments[1].recipe.value(ToolID::source, "exposure"), 1.5);
         EXPECT_EQ(player.composition.instruction, model.prepared()->composition.instruction);

         // The order of the clips is part of the item, so here a new one is made. The picture
         // counts as not ready again until the view reports the new item's first frame.
         model.moveClip(model.roll()[1].id, -1);
         ASSERT_TRUE(f.built());
         EXPECT_EQ(player.number, 2);
         EXPECT_FALSE(model.videoReady());
         EXPECT_EQ(model.preparedIDs(), f.ids());
     }},
    {"CompareOriginalBuildsTheInitialRecipeWithTheClipsInput",
     [](Playback& f, VideoModel& model, ScriptedPlayer&) {
         VideoClip clip = f.movieClip("a.mp4");
         // The edit's exposure of 2 and the input's 1 differ, so the checks can tell them apart:
         // comparing drops the recipe but keeps the input values.
         clip.recipe.state(ToolID::source)->values["exposure"] = 2;
         clip.input.exposure = 1;
         clip.input.saturation = 0.5;
         f.useRoll({clip});
         model.setCompareOriginal(true);
         ASSERT_TRUE(f.built());
         ASSERT_TRUE(model.prepared());
         EXPECT_EQ(model.prepared()->segments[0].recipe, EditRecipe::initial());
         EXPECT_EQ(model.prepared()->segments[0].input, clip.input);
     }},
    {"AResultForClipsNoLongerInTheRollIsDropped",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         f.useRoll({f.movieClip("a.mp4"), f.movieClip("b.mp4")});
         model.refreshComposition();
         const ModelTaskHandle first = model.refreshTask();
         f.clock->advance(50ms);
         // The build under way was started for a, b while the roll now reads b, a. Its result no
         // longer matches, so no item is made from it, and the move's own refresh brings the one
         // that counts.
         model.moveClip(model.roll()[1].id, -1);
         ASSERT_TRUE(waitFor([&] { return model.refreshTask() != first; }));
         EXPECT_EQ(player.itemsMade, 0);
         EXPECT_TRUE(model.preparing()); // left for the next build
         ASSERT_TRUE(f.built());
         EXPECT_EQ(player.itemsMade, 1);
         EXPECT_EQ(model.preparedIDs(), f.ids());
         EXPECT_FALSE(model.preparing());
     }},
    {"AFailedRebuildEmptiesThePlayerAndAFailedItemSaysSo",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         const VideoClip a = f.movieClip("a.mp4");
         const VideoClip b = f.movieClip("b.mp4");
         f.useRoll({a, b});
         model.refreshComposition();
         ASSERT_TRUE(f.built());
         model.togglePlayback();
         // Removed after the first build has read it, so the rebuild that the move asks for is the
         // one to fail. Playback was running, which lets the case see that the failure stops it.
         std::filesystem::remove(b.url);
         model.moveClip(b.id, -1);
         ASSERT_TRUE(f.built());
         EXPECT_EQ(f.errorText(), "Cannot read b.mp4");
         EXPECT_FALSE(player.item);
         EXPECT_FALSE(model.prepared());
         EXPECT_TRUE(model.preparedIDs().empty());
         EXPECT_FALSE(model.preparing());
         EXPECT_FALSE(model.isPlaying());

         // A new item that fails, with and without a message; an item
         // replaced before its failure is heard is not reported.
         model.removeClip(b.id);
         // The roll is down to the movie that can still be read, so there is an item again to
         // report failures on.
         ASSERT_TRUE(f.built());
         ASSERT_TRUE(player.item);
         model.setError(std::nullopt);
         emit player.failed(QString());
         f.deliver();
         EXPECT_EQ(f.errorText(), "This video could not be played");
         emit player.failed(QStringLiteral("Cannot decode a.mp4"));
         f.deliver();
         EXPECT_EQ(f.errorText(), "Cannot decode a.mp4");
         model.setError(std::nullopt);
         // Put into the player directly, past the model, so the failure that follows does not
         // belong to the item the model set.
         player.replaceCurrentItem(std::make_shared<RollTimeline>(), {});
         emit player.failed(QString());
         f.deliver();
         EXPECT_FALSE(model.error());
     }},
    {"SeeksLandOnFrameStartsWithinTheRoll",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         const std::vector<VideoClip> clips = f.timedClips();
         f.useRoll(clips);
         // Targets are held to the roll and rounded down to a frame start: 1.999 is 49.975 frames,
         // hence frame 49 at 1.96 and not the next clip at 2.0. 100 becomes the last frame's
         // start, and a negative or NaN target becomes 0.
         const struct {
             double target, playhead;
             int clip;
         } seeks[] = {{2.01, 2.0, 1},
                      {100, 4.96, 1},
                      {-1, 0, 0},
                      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
                      {1.999, 1.96, 0}};
         for (const auto& seek : seeks) {
             const int cancels = player.cancels;
             // Set anew for every row, so that the seek has a skim time to clear.
             model.setSkimTime(0.5);
             model.seek(seek.target);
             EXPECT_NEAR(model.playhead(), seek.playhead, 1e-9) << seek.target;
             EXPECT_EQ(model.activeID(), clips[std::size_t(seek.clip)].id) << seek.target;
             EXPECT_FALSE(model.skimTime());
             EXPECT_EQ(player.cancels, cancels + 1);
             f.expectExactSeek(seek.playhead);
         }
         // Within the active clip the preset thumbnails stay; into the
         // other they go.
         model.setPresetThumbs({{"original", std::make_shared<const Rgba8Image>()}});
         // The table's last seek left the first clip active, so 0.5 s stays inside it and 2.5 s
         // crosses into the second.
         model.seek(0.5);
         EXPECT_EQ(model.presetThumbs().size(), 1u);
         model.seek(2.5);
         EXPECT_TRUE(model.presetThumbs().empty());
     }},
    {"TheTimeHandlerFollowsThePlayerOnlyWhilePlaying",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         const std::vector<VideoClip> clips = f.timedClips();
         f.useRoll(clips);
         emit player.timeChanged(2.5);
         f.deliver();
         EXPECT_EQ(model.playhead(), 0);
         EXPECT_EQ(model.activeID(), clips[0].id);
         model.togglePlayback();
         emit player.timeChanged(2.5);
         f.deliver();
         // Taken as reported: 2.5 s is 12.5 frames into the second clip, and unlike a seek it is
         // not moved to a frame start.
         EXPECT_EQ(model.playhead(), 2.5);
         EXPECT_EQ(model.activeID(), clips[1].id);
         emit player.timeChanged(9);
         f.deliver();
         // Held to the roll's length of 5 s and not to the last frame's start, 4.96 s, where a
         // seek would stop.
         EXPECT_EQ(model.playhead(), 5);
     }},
    {"TheEndPausesAtTheEndOrLoopsAndIgnoresAnotherItem",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         const std::vector<VideoClip> clips = f.timedClips();
         f.useRoll(clips);
         // No composition is built for clips without files, so the item is declared by hand.
         player.item = true;
         model.seek(3);
         model.togglePlayback();
         player.time = 4.99;
         emit player.playedToEnd();
         player.number = 7; // another item by the time the model hears of it
         f.deliver();
         EXPECT_TRUE(model.isPlaying());

         // This time the item number stays the same from the signal until the model hears it, so
         // the end counts.
         emit player.playedToEnd();
         f.deliver();
         EXPECT_FALSE(model.isPlaying());
         EXPECT_EQ(model.playhead(), 5);

         model.setLoop(true);
         model.togglePlayback(); // from the end: rewinds
         // Moves off the start and into the second clip; otherwise the loop's return to 0 and to
         // the first clip would not show.
         model.seek(3);
         const int plays = player.plays;
         emit player.playedToEnd();
         f.deliver();
         EXPECT_TRUE(model.isPlaying());
         EXPECT_EQ(model.playhead(), 0);
         EXPECT_EQ(model.activeID(), clips[0].id);
         EXPECT_EQ(player.plays, plays + 1);
         f.expectExactSeek(0);
     }},
    {"SkimmingSeeksLooselyOnlyWhenOnPausedAndWithinTheRoll",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         f.useRoll(f.timedClips());
         model.seek(1);
         const std::size_t seeks = player.seeks.size();
         model.setSkimming(false);
         model.skim(3.2);
         EXPECT_FALSE(model.skimTime());
         EXPECT_EQ(player.seeks.size(), seeks);

         model.setSkimming(true);
         model.skim(3.2);
         EXPECT_EQ(model.skimTime(), 3.2);
         ASSERT_EQ(player.seeks.size(), seeks + 1);
         EXPECT_NEAR(player.seeks.back().time, 3.2, 1e-9);
         // Skimming accepts a frame up to 1/120 s to either side, where a plain seek asks for the
         // exact time.
         EXPECT_EQ(player.seeks.back().before, 1.0 / 120);
         EXPECT_EQ(player.seeks.back().after, 1.0 / 120);
         model.skim(7); // past the end
         // The skim time is still noted past the end, but the player is left where it was.
         EXPECT_EQ(model.skimTime(), 7);
         EXPECT_EQ(player.seeks.size(), seeks + 1);
         model.skim(std::nullopt);
         EXPECT_FALSE(model.skimTime());
         // Leaving the skim takes the picture back to the playhead, which skimming has not moved.
         EXPECT_NEAR(player.seeks.back().time, 1, 1e-9);
         EXPECT_EQ(model.playhead(), 1);

         model.togglePlayback();
         model.skim(2);
         EXPECT_FALSE(model.skimTime());
         // The two are the seek to 3.2 and the return to 1: skimming while playing adds none.
         EXPECT_EQ(player.seeks.size(), seeks + 2);
     }},
    {"PlayStartsWhereSkimmedAndRewindsAtTheEnd",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         f.useRoll(f.timedClips());
         model.skim(3.3);
         model.togglePlayback();
         EXPECT_TRUE(model.isPlaying());
         EXPECT_TRUE(player.playing);
         EXPECT_FALSE(model.skimTime());
         // 3.3 s is 32.5 frames into the second clip; rounded down to 32, that is 2 + 1.28 = 3.28.
         EXPECT_NEAR(model.playhead(), 3.28, 1e-9);
         model.togglePlayback();
         EXPECT_FALSE(model.isPlaying());
         EXPECT_FALSE(player.playing);

         // Within a frame of the end with a clip active, within 0.03 s
         // without one.
         const struct {
             // 4.96 leaves exactly one frame of 0.04 s and rewinds, while 4.95 leaves 0.05 and
             // plays on from there. Without an active clip, 4.975 leaves 0.025 and rewinds, and
             // 4.96 leaves 0.04 and does not.
             bool active;
             double playhead;
             double from;
         } starts[] = {{true, 4.96, 0}, {true, 4.95, 4.95}, {false, 4.975, 0}, {false, 4.96, 4.96}};
         for (const auto& start : starts) {
             model.setActiveID(start.active ? std::optional<Uuid>(model.roll()[1].id) : std::nullopt);
             model.setPlayhead(start.playhead);
             model.togglePlayback();
             EXPECT_NEAR(model.playhead(), start.from, 1e-9) << start.playhead;
             // Pauses again, so that the next row's toggle starts playback instead of stopping it.
             model.togglePlayback();
         }

         model.setExporting(true);
         model.togglePlayback();
         EXPECT_FALSE(model.isPlaying());
         model.setExporting(false);
         f.useRoll({});
         model.togglePlayback();
         EXPECT_FALSE(model.isPlaying());
     }},
    {"StepsMoveByFramesOfTheActiveClipAndStopAtTheLast",
     [](Playback& f, VideoModel& model, ScriptedPlayer&) {
         f.useRoll(f.timedClips());
         model.togglePlayback();
         model.step(1);
         EXPECT_FALSE(model.isPlaying());
         EXPECT_NEAR(model.playhead(), 0.04, 1e-9);
         // Frame 50 is the start of the second clip, so the walk to frame 60 at 2.4 s crosses the
         // cut. Checking at each step catches a frame repeated or skipped through rounding.
         for (int frame = 2; frame <= 60; ++frame) {
             model.step(1);
             ASSERT_NEAR(model.playhead(), 0.04 * frame, 1e-9);
         }
         model.step(-2);
         EXPECT_NEAR(model.playhead(), 2.32, 1e-9);
         model.step(1000);
         EXPECT_NEAR(model.playhead(), 4.96, 1e-9);
         model.step(1);
         EXPECT_NEAR(model.playhead(), 4.96, 1e-9);

         // Without an active clip (nor a frame grid) a step is 1/30 s.
         VideoClip loose = fakeClip("/loose.mov");
         loose.duration = {1, 1};
         model.setRoll({loose});
         model.setActiveID(std::nullopt);
         model.setPlayhead(0);
         model.step(1);
         EXPECT_NEAR(model.playhead(), 1.0 / 30, 1e-9);
     }},
    {"AttachingTheScopesWhilePausedShowsTheFrameAgain",
     [](Playback& f, VideoModel& model, ScriptedPlayer& player) {
         f.useRoll(f.timedClips());
         // The model's playhead is still 0, so the seek to 1.5 shows that the player's own time is
         // used, and without rounding: 1.5 s is 37.5 frames.
         player.time = 1.5;
         model.setTab(VideoModel::filmsTab);
         EXPECT_TRUE(f.monitor->attached);
         f.expectExactSeek(1.5);

         model.setShowHistogram(false);
         EXPECT_FALSE(f.monitor->attached);
         model.togglePlayback();
         const std::size_t seeks = player.seeks.size();
         model.setShowHistogram(true);
         EXPECT_TRUE(f.monitor->attached);
         // While playing, the coming frames reach the newly attached tap by themselves, so no seek
         // is needed.
         EXPECT_EQ(player.seeks.size(), seeks);
         model.setExporting(true);
         EXPECT_FALSE(f.monitor->attached);
     }},
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of Case. It makes
// a failure print the name instead of the raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// The parameter is added here and not in Playback, which the zoom test below uses without one.
struct PlaybackCase : Playback, testing::WithParamInterface<Case> {};

TEST_P(PlaybackCase, Runs)
{
    VideoModel& model = start();
    GetParam().run(*this, model, *player);
}

INSTANTIATE_TEST_SUITE_P(VideoModelPlayback, PlaybackCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Playback, ThePixelsPerSecondOfTheZoom)
{
    VideoModel& model = start();
    // The three points lie on 2^(16 * zoom - 6): each half of the range multiplies the scale by
    // 256, from 1/64 to 4 to 1024.
    const struct {
        double zoom, pixels;
    } scales[] = {{0, 1.0 / 64}, {0.5, 4}, {1, 1024}};
    for (const auto& scale : scales) {
        model.setZoom(scale.zoom);
        EXPECT_DOUBLE_EQ(model.pixelsPerSecond(), scale.pixels);
    }
}

} // namespace
