/*
 * Checks how VideoCompositionBuilder joins inspected clips into one roll: where each clip starts,
 * which one is shown at a given time, and what size, cadence, colour and audio the result has. The
 * fixture writes tiny movies and inspects them, and tests then change fields of the clip values
 * where they need a size, duration or path that the file doesn't have. The builder takes some
 * facts from those values and others from the movies it opens, so several tests rely on the two
 * differing. A roll can be updated with changed clips without losing its layout, and one movie
 * used in many places is opened just once.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/MovieFile.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

#include <gtest/gtest.h>

using namespace orvel;
using orvel::test::TempDir;
using orvel::test::TestMovieSpec;
namespace fs = std::filesystem;

namespace {

// Clips as inspection makes them, from movies written at test time.
class Composition : public ::testing::Test {
protected:
    VideoClip clip(const std::string& name, TestMovieSpec spec)
    {
        const auto path = folder / name;
        // A name asked for again reuses the movie already written, whatever the new spec says, so
        // different movies need different names within a test. The clip is inspected anew each
        // time.
        if (!fs::exists(path))
            orvel::test::writeTestMovie(path, spec);
        return VideoClip::inspect(path, 1, {}, {&cache, {}});
    }
    VideoClip seconds(const std::string& name, int count, int fps = 25)
    {
        TestMovieSpec spec;
        spec.frameDurationTimescale = fps;
        // The frame count follows the rate: 3 s at 25 frames a second is 75 frames.
        spec.frameCount = count * fps;
        spec.width = 64;
        spec.height = 36;
        return clip(name, spec);
    }

    TempDir folder;
    TempDir cacheFolder;
    VideoThumbnailCache cache{cacheFolder.path()};
};

double secondsOf(MediaTime time)
{
    return time.seconds();
}

} // namespace

TEST_F(Composition, OneClipAndTheRenderSize)
{
    // A 10 s clip whose size inspection found to be 1920 × 1080 (written
    // small: the size comes from the clip value).
    auto ten = seconds("ten.mov", 10);
    ten.size = {1920, 1080};
    const auto roll = VideoCompositionBuilder::make({ten}, 0.5);
    ASSERT_EQ(roll.segments.size(), 1u);
    EXPECT_EQ(secondsOf(roll.segments[0].start), 0);
    // Half of 1920 × 1080. The file itself is 64 × 36, which would have given 32 × 18.
    EXPECT_EQ(roll.composition.renderWidth, 960);
    EXPECT_EQ(roll.composition.renderHeight, 540);
    EXPECT_EQ(compare(roll.composition.frameDuration, MediaTime{1, 25}), std::strong_ordering::equal);
    // Without the display flag the output keeps video colour; the next test passes the flag and
    // gets sRGB.
    EXPECT_EQ(roll.composition.colorTags.transfer, ColorTransfer::bt709);
    EXPECT_FALSE(roll.composition.instruction->displayOutput);

    struct Side {
        double side, scale;
        // The scaled side goes down to an even number and is at least 2: 1919.6 becomes 1918, not
        // 1920, and 3 × 0.5 = 1.5 is raised to 2.
        std::int64_t expected;
    } sides[] = {{1919.6, 1, 1918}, {1.4, 1, 2}, {1921, 1, 1920}, {1080, 0.25, 270}, {3, 0.5, 2}};
    for (const auto& s : sides)
        EXPECT_EQ(VideoCompositionBuilder::renderSide(s.side, s.scale), s.expected) << s.side << " × " << s.scale;
}

TEST_F(Composition, ClipsFollowEachOtherAndTheLaterClipHoldsTheBoundary)
{
    const auto a = seconds("a.mov", 2), b = seconds("b.mov", 3), c = seconds("c.mov", 4);
    const auto roll = VideoCompositionBuilder::make({a, b, c}, 1, std::nullopt, true);
    ASSERT_EQ(roll.segments.size(), 3u);
    // Each start is the sum of the durations before it: 0, 2, then 2 + 3 = 5, with the end at 9.
    EXPECT_EQ(secondsOf(roll.segments[1].start), 2);
    EXPECT_EQ(secondsOf(roll.segments[2].start), 5);
    const auto& instruction = *roll.composition.instruction;
    EXPECT_EQ(secondsOf(instruction.duration), 9);
    EXPECT_EQ(secondsOf(roll.asset.duration), 9);
    EXPECT_TRUE(instruction.displayOutput);
    EXPECT_EQ(roll.composition.colorTags.transfer, ColorTransfer::srgb);
    struct Lookup {
        MediaTime time;
        Uuid expected;
    } lookups[] = {{{0, 1}, a.id}, {{1999, 1000}, a.id}, {{2, 1}, b.id}, {{5, 1}, c.id}, {{9, 1}, c.id},
                   {{20, 1}, c.id}};
    for (const auto& l : lookups)
        EXPECT_EQ(instruction.segment(l.time)->id, l.expected) << l.time.seconds();
    // With no segments there is no last clip to fall back on, so callers get null.
    EXPECT_EQ(VideoInstruction{}.segment({0, 1}), nullptr);
}

TEST_F(Composition, AudioIsCutToThePicture)
{
    TestMovieSpec late;
    late.frameCount = 50; // 2 s
    late.width = 64;
    late.height = 36;
    late.audioStart = 0.5;
    late.audioDuration = 2.5; // to 3 s, one past the picture
    // Its audio runs from 3 to 4 s, entirely after the 2 s picture.
    TestMovieSpec beyond = late;
    beyond.audioStart = 3;
    beyond.audioDuration = 1;
    TestMovieSpec silent = late;
    silent.audioDuration.reset();
    // Inspection gives the whole movie's duration, which the audio makes 3
    // and 4 s here; the clip values carry the picture's 2 s, which is what
    // the audio is cut to.
    auto lateClip = clip("late.mov", late), beyondClip = clip("beyond.mov", beyond);
    // Set after inspection and before the roll is made, because the builder cuts audio to the
    // duration in the clip value.
    lateClip.duration = beyondClip.duration = MediaTime{2, 1};
    const auto roll = VideoCompositionBuilder::make(
        {seconds("first.mov", 1), lateClip, beyondClip, clip("silent.mov", silent)});
    const auto& audio = roll.asset.segments[1].audio;
    ASSERT_TRUE(audio);
    // The range is in the clip's own time: this clip starts at 1 s in the roll, yet its audio
    // still starts at 0.5. The start comes from the file and is only near, while the end is the
    // cut itself and is exact.
    EXPECT_NEAR(secondsOf(audio->start), 0.5, 0.03);
    EXPECT_NEAR(secondsOf(audio->end), 2.0, 1e-9);
    // Audio that lies outside the picture leaves no range at all, the same as a movie without
    // audio.
    EXPECT_FALSE(roll.asset.segments[2].audio) << "audio wholly beyond its picture";
    EXPECT_FALSE(roll.asset.segments[3].audio);
    EXPECT_EQ(roll.asset.segments[1].videoStream >= 0, true);
}

TEST_F(Composition, TheFirstClipSetsTheCadence)
{
    const auto roll = VideoCompositionBuilder::make({seconds("24.mov", 1, 24), seconds("30.mov", 1, 30)});
    EXPECT_EQ(compare(roll.composition.frameDuration, MediaTime{1, 24}), std::strong_ordering::equal);
    // The second clip keeps its own 1/30 s even though the roll runs at 1/24 s.
    EXPECT_EQ(compare(roll.segments[1].frameDuration, MediaTime{1, 30}), std::strong_ordering::equal);
}

TEST_F(Composition, UpdatingKeepsThePlacesAndSeeds)
{
    auto a = seconds("a.mov", 1), b = seconds("b.mov", 2);
    const auto roll = VideoCompositionBuilder::make({a, b, a}, 1);
    EXPECT_EQ(roll.segments[0].seed, roll.segments[2].seed) << "the same file, the same seed";
    EXPECT_NE(roll.segments[0].seed, roll.segments[1].seed);
    // Changed in the clip value after the roll was made; the roll sees it only through the update.
    b.input.exposure = 1.5;
    const auto updated = VideoCompositionBuilder::updating(roll, {a, b, a}, 0.5);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(updated.segments[i].id, roll.segments[i].id);
        EXPECT_EQ(updated.segments[i].start, roll.segments[i].start);
        // Ids, starts and seeds must survive an edit of the look, or a change of exposure would
        // also move clips or alter what is drawn from the seed.
        EXPECT_EQ(updated.segments[i].seed, roll.segments[i].seed);
    }
    EXPECT_EQ(updated.segments[1].input.exposure, 1.5);
    EXPECT_EQ(roll.segments[1].input.exposure, 0) << "the roll it was given is left alone";
    // The roll was made without the display flag, and the update turns display output on without
    // being asked.
    EXPECT_TRUE(updated.composition.instruction->displayOutput);
    EXPECT_EQ(updated.composition.renderWidth, 32);
    // 1 + 2 + 1 seconds, as the first movie is used twice.
    EXPECT_EQ(secondsOf(updated.composition.instruction->duration), 4);
}

TEST_F(Composition, AFileTheRollHoldsManyTimesIsReadOnce)
{
    // A roll may list one movie thousands of times; each place is its own
    // segment, the file is opened once.
    const auto a = seconds("a.mov", 1), b = seconds("b.mov", 2);
    std::vector<VideoClip> clips;
    for (int i = 0; i < 200; ++i) {
        // Places 49, 99, 149 and 199 hold the second movie, which makes 196 of one and 4 of the
        // other.
        clips.push_back(i % 50 == 49 ? b : a);
        // A fresh id for each place, so the check below can tell that the segments kept their
        // order.
        clips.back().id = Uuid::random();
    }
    // Inspecting the two movies has already opened files, so only the difference across the call
    // counts.
    const auto opened = MovieFile::openCount();
    const auto roll = VideoCompositionBuilder::make(clips, 1, std::nullopt, true);
    EXPECT_EQ(MovieFile::openCount() - opened, 2u);
    ASSERT_EQ(roll.asset.segments.size(), clips.size());
    ASSERT_EQ(roll.segments.size(), clips.size());
    // Made after the count is read, since it opens both files again. It gives the expected streams
    // for each movie.
    const auto single = VideoCompositionBuilder::make({a, b}, 1, std::nullopt, true);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const auto& expected = single.asset.segments[clips[i].url == b.url ? 1 : 0];
        EXPECT_EQ(roll.asset.segments[i].clipPath, clips[i].url);
        EXPECT_EQ(roll.asset.segments[i].videoStream, expected.videoStream);
        EXPECT_EQ(roll.asset.segments[i].audio.has_value(), expected.audio.has_value());
        EXPECT_EQ(roll.segments[i].id, clips[i].id);
    }
    // 196 × 1 + 4 × 2 = 204 s: opening a file once must not merge its places.
    EXPECT_EQ(secondsOf(roll.asset.duration), 196 * 1 + 4 * 2);
}

TEST_F(Composition, Failures)
{
    // The failure is recorded when nothing is thrown; a bare try and catch would pass silently.
    auto expectMessage = [](auto make, const std::string& message) {
        try {
            make();
            ADD_FAILURE() << "no error, expected " << message;
        } catch (const RenderError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    };
    expectMessage([] { VideoCompositionBuilder::make({}); }, "Add a clip to the Film Roll first");
    auto good = seconds("good.mov", 1);
    auto gone = good;
    // The clip was inspected while its movie existed and only its path is changed, so the error
    // has to come from the builder opening the file, and it must name the second clip.
    gone.url = folder / "gone.mov";
    expectMessage([&] { VideoCompositionBuilder::make({good, gone}); }, "Cannot read gone.mov");
    auto badInput = good;
    badInput.input.exposure = 1000;
    EXPECT_ANY_THROW(VideoCompositionBuilder::make({badInput}));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(VideoCompositionBuilder::make({good}, 1, std::nullopt, false, stop.get_token()), CancellationError);
}

TEST(CompositionSeed, IsFnv1aOfThePath)
{
    // Published FNV-1a 32-bit vectors.
    EXPECT_EQ(VideoCompositionBuilder::seed(""), 2166136261u);
    // FNV-1a applies XOR with the byte before it multiplies, wrapping at 32 bits. The other order
    // is FNV-1 and gives different values here.
    EXPECT_EQ(VideoCompositionBuilder::seed("a"), 0xe40c292cu);
    EXPECT_EQ(VideoCompositionBuilder::seed("foobar"), 0xbf9cf968u);
}
