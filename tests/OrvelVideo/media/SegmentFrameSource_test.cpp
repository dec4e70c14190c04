#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/SegmentFrameSource.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace orvel;
using orvel::test::TempDir;
using orvel::test::TestMovieSpec;
namespace fs = std::filesystem;

namespace {

std::vector<float> floats(const SourceVideoFrame& frame)
{
    return gpu::decodePixels(frame.format, frame.pixels);
}

// The index the frame shows, read from its grey away from the red corner.
int shownIndex(const SourceVideoFrame& frame)
{
    const auto values = floats(frame);
    const std::size_t x = frame.width * 3 / 4, y = frame.height * 3 / 4;
    const float red = values[4 * (y * frame.width + x)];
    return test::testMovieFrameIndex(static_cast<int>(std::lround(red * 255)));
}

RollTimelineSegment segment(const fs::path& path, double start, double duration)
{
    RollTimelineSegment made;
    made.clipPath = path;
    made.videoStream = 0;
    made.start = MediaTime::fromSeconds(start, 600);
    made.duration = MediaTime::fromSeconds(duration, 600);
    return made;
}

RollTimeline roll(std::vector<RollTimelineSegment> segments)
{
    RollTimeline timeline;
    timeline.duration = add(segments.back().start, segments.back().duration);
    timeline.segments = std::move(segments);
    return timeline;
}

std::string failure(const std::function<void()>& work)
{
    try {
        work();
    } catch (const RenderError& error) {
        return error.message();
    }
    return "no failure";
}

class SegmentFrameSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new TempDir;
        TestMovieSpec spec;
        // 24 fps with B-frames and a keyframe every half second.
        spec.frameDurationValue = 1;
        spec.frameDurationTimescale = 24;
        spec.frameCount = 48;
        test::writeTestMovie(*folder / "24.mp4", spec);
        // 30 fps, no B-frames.
        spec.frameDurationTimescale = 30;
        spec.frameCount = 60;
        spec.bFrames = false;
        test::writeTestMovie(*folder / "30.mov", spec);
        // ProRes whose picture starts 0.2 s into the clip.
        spec.codec = TestMovieSpec::Codec::prores422hq;
        spec.frameDurationTimescale = 25;
        spec.frameCount = 20;
        spec.videoStartFrames = 5;
        test::writeTestMovie(*folder / "late.mov", spec);
        // MPEG-4 Part 2, whose picture size the file keeps in the decoder
        // configuration only.
        TestMovieSpec part2;
        part2.codec = TestMovieSpec::Codec::mpeg4;
        part2.frameCount = 50;
        test::writeTestMovie(*folder / "part2.mp4", part2);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static fs::path movie(const char* name) { return *folder / name; }

    static TempDir* folder;
};
TempDir* SegmentFrameSourceTest::folder = nullptr;

TEST_F(SegmentFrameSourceTest, HoldsEachFrameUntilTheNextAcrossCadences)
{
    struct Case {
        const char* movie;
        int fps;
        int frames;
        int cadence; // the times asked, per second
    } cases[] = {{"24.mp4", 24, 48, 30}, {"30.mov", 30, 60, 24}, {"24.mp4", 24, 48, 24}, {"part2.mp4", 25, 50, 30}};
    for (const auto& c : cases) {
        SegmentFrameSource source(roll({segment(movie(c.movie), 0, 2)}));
        for (int k = 0; k < 2 * c.cadence; ++k) {
            const auto frame = source.frame({k, c.cadence});
            EXPECT_EQ(shownIndex(*frame), k * c.fps / c.cadence)
                << c.movie << " at " << k << "/" << c.cadence;
        }
        // Past the end the last frame stays.
        EXPECT_EQ(shownIndex(*source.frame({5, 1})), c.frames - 1) << c.movie;
        // Just before a frame's time, the one before it.
        EXPECT_EQ(shownIndex(*source.frame({13 * 600 - 1, c.fps * 600})), 12) << c.movie;
        EXPECT_EQ(shownIndex(*source.frame({13, c.fps})), 13) << c.movie;
    }
}

TEST_F(SegmentFrameSourceTest, SeeksBackAndForthThroughReorderedFrames)
{
    // Keyframes every twelve frames, two B-frames between references: the
    // times land before, on and after keyframes in both directions.
    SegmentFrameSource source(roll({segment(movie("24.mp4"), 0, 2)}));
    const int frames[] = {40, 3, 12, 11, 36, 35, 24, 0, 47, 23, 13, 1, 46, 25, 25, 12};
    for (const int expected : frames) {
        // A quarter of a frame into it.
        const auto frame = source.frame({4 * expected + 1, 96});
        EXPECT_EQ(shownIndex(*frame), expected);
    }
    // Holding a frame gives the same picture without decoding it again.
    const auto a = source.frame({30, 96});
    const auto b = source.frame({31, 96});
    EXPECT_EQ(a, b);
}

TEST_F(SegmentFrameSourceTest, ClipsFollowEachOtherAndALatePictureShowsItsFirstFrameBefore)
{
    SegmentFrameSource source(roll(
        {segment(movie("24.mp4"), 0, 2), segment(movie("late.mov"), 2, 1), segment(movie("30.mov"), 3, 2)}));
    struct Case {
        double seconds;
        int index;
    } cases[] = {{1.99, 47},
                 {2.0, 0}, // the next clip, before its picture starts
                 {2.1, 0},
                 {2.2, 0},            // its first picture
                 {2.2 + 3.5 / 25, 3}, // frames of 1/25 s from 0.2 s on
                 {2.99, 19},          // held past its last picture
                 {3.0, 0},
                 {3.5, 15},
                 {0.5, 12}, // back to the first clip
                 {9.0, 59}};
    for (const auto& c : cases)
        EXPECT_EQ(shownIndex(*source.frame(MediaTime::fromSeconds(c.seconds, 6000))), c.index) << c.seconds;
}

// The decoded picture is the one the converted frame shows, and what the
// source holds is counted: the decoder's pictures, the conversion's buffer
// and converted frames (also those its pool keeps for reuse), and only the
// open clip's when it does not open ahead.
TEST_F(SegmentFrameSourceTest, DecodedPicturesAndWhatIsHeld)
{
    const auto timeline = roll({segment(movie("24.mp4"), 0, 2), segment(movie("30.mov"), 2, 2)});
    SegmentFrameSource::Options single;
    single.openAhead = false;
    single.decoderThreads = 1;
    single.convertFirstFrame = false;
    SegmentFrameSource converted(timeline, single), decoded(timeline, single);

    // The grey index of a picture from its luma away from the red corner.
    const auto pictureIndex = [](const AVFrame& picture) {
        const int x = picture.width * 3 / 4, y = picture.height * 3 / 4;
        const int luma = picture.data[0][static_cast<std::ptrdiff_t>(y) * picture.linesize[0] + x];
        return test::testMovieFrameIndex(static_cast<int>(std::lround((luma - 16) * 255.0 / 219.0)));
    };
    for (const MediaTime time : {MediaTime{0, 24}, MediaTime{7, 24}, MediaTime{33, 24}, MediaTime{2, 1}, MediaTime{71, 24}}) {
        const auto picture = decoded.decodedFrame(time);
        EXPECT_EQ(pictureIndex(*picture), shownIndex(*converted.frame(time))) << time.value << "/" << time.timescale;
        EXPECT_EQ(picture->width, 320);
    }

    // Decoded pictures only: the decoder's buffers and nothing converted.
    // Converting adds its 16-bit buffer and each frame held.
    SegmentFrameSource fresh(timeline, single);
    fresh.decodedFrame({1, 2});
    const std::uint64_t decoderOnly = fresh.heldBytes();
    EXPECT_GT(decoderOnly, 320u * 180 * 3 / 2) << "at least a 4:2:0 picture";
    const std::uint64_t frameBytes = 320 * 180 * 8;
    {
        const auto kept = fresh.frame({1, 2});
        EXPECT_GE(fresh.heldBytes(), decoderOnly + 2 * frameBytes) << "the frame and the 16-bit buffer";
        const auto later = fresh.frame({1, 1});
        EXPECT_GE(fresh.heldBytes(), decoderOnly + 3 * frameBytes) << "both frames held";
    }

    // On to the second clip: the first one's decoder and conversion are
    // gone, so the source holds what one opened at that clip holds.
    fresh.decodedFrame({5, 2});
    SegmentFrameSource second(timeline, single);
    second.decodedFrame({5, 2});
    EXPECT_EQ(fresh.heldBytes(), second.heldBytes());
}

TEST_F(SegmentFrameSourceTest, FailuresAndCancellation)
{
    EXPECT_EQ(failure([&] {
                  SegmentFrameSource(roll({segment(*folder / "gone.mov", 0, 1)})).frame({0, 1});
              }),
              "Cannot read gone.mov");
    auto audioStream = segment(movie("30.mov"), 0, 1);
    audioStream.videoStream = 3;
    EXPECT_EQ(failure([&] { SegmentFrameSource(roll({audioStream})).frame({0, 1}); }), "Cannot read 30.mov");
    EXPECT_EQ(failure([&] {
                  SegmentFrameSource(RollTimeline{}).frame({0, 1});
              }),
              VideoCompositor::unavailableMessage);

    SegmentFrameSource source(roll({segment(movie("30.mov"), 0, 2)}));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(source.frame({1, 1}, stop.get_token()), CancellationError);
    // A failed clip is tried again, and a cancelled request leaves the
    // source usable.
    EXPECT_EQ(shownIndex(*source.frame({1, 1})), 30);
}

// R'G'B' of one n-bit Y'CbCr triple by the matrix's constants.
std::array<double, 3> rgbOf(const std::array<int, 3>& code, int bits, double kr, double kb, bool full)
{
    const double step = 1 << (bits - 8), top = (1 << bits) - 1, middle = 1 << (bits - 1);
    const double y = full ? code[0] / top : (code[0] - 16 * step) / (219 * step);
    const double pb = (code[1] - middle) / (full ? top : 224 * step);
    const double pr = (code[2] - middle) / (full ? top : 224 * step);
    const double r = y + 2 * (1 - kr) * pr;
    const double b = y + 2 * (1 - kb) * pb;
    return {r, (y - kr * r - kb * b) / (1 - kr - kb), b};
}

TEST_F(SegmentFrameSourceTest, RemovesEachMatrixAndRangeWithinOneTenBitCode)
{
    const std::vector<std::array<int, 3>> bars = {
        {180, 100, 150}, {80, 150, 110}, {120, 128, 128}, {150, 150, 100}};
    struct Case {
        const char* name;
        int space; // AVColorSpace
        int range; // AVColorRange: 1 limited, 2 full
        int bits;
        int width, height;
        double kr, kb;
    } cases[] = {
        {"709 limited", 1, 1, 8, 128, 32, 0.2126, 0.0722},
        {"709 full", 1, 2, 8, 128, 32, 0.2126, 0.0722},
        {"601 limited", 6, 1, 8, 128, 32, 0.299, 0.114},
        {"601 full", 5, 2, 8, 128, 32, 0.299, 0.114},
        {"2020 limited", 9, 1, 8, 128, 32, 0.2627, 0.0593},
        {"2020 full", 9, 2, 8, 128, 32, 0.2627, 0.0593},
        {"untagged SD", 2, 0, 8, 320, 180, 0.299, 0.114},
        {"untagged HD", 2, 0, 8, 1280, 720, 0.2126, 0.0722},
        {"10-bit 709 limited", 1, 1, 10, 128, 32, 0.2126, 0.0722},
        {"10-bit 2020 full", 9, 2, 10, 128, 32, 0.2627, 0.0593},
        {"10-bit 601 limited", 6, 1, 10, 128, 32, 0.299, 0.114},
    };
    for (const auto& c : cases) {
        TestMovieSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.frameCount = 2;
        spec.bars = bars;
        spec.barBits = c.bits;
        if (c.bits == 10)
            for (auto& bar : spec.bars)
                for (auto& code : bar)
                    code = code * 4 + 1; // off the 8-bit grid
        spec.colorSpace = c.space;
        spec.colorRange = c.range;
        spec.colorPrimaries = c.space == 9 ? 9 : 1;
        const fs::path path = *folder / (std::string(c.name) + ".mp4");
        test::writeTestMovie(path, spec);
        SegmentFrameSource source(roll({segment(path, 0, 1)}));
        const auto frame = source.frame({0, 1});
        ASSERT_EQ(frame->width, static_cast<std::size_t>(c.width));
        const auto values = floats(*frame);
        for (std::size_t bar = 0; bar < bars.size(); ++bar) {
            const auto expected = rgbOf(spec.bars[bar], c.bits, c.kr, c.kb, c.range == 2);
            const std::size_t x = (2 * bar + 1) * frame->width / 8, y = frame->height / 2;
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(values[4 * (y * frame->width + x) + channel], expected[channel], 1.0 / 1023)
                    << c.name << " bar " << bar << " channel " << channel;
            EXPECT_EQ(values[4 * (y * frame->width + x) + 3], 1.0f);
        }
    }
}

// A movie inspected, laid out as a roll, its frame decoded and composed on
// the OpenCL device, as the player and the exporter will.
TEST_F(SegmentFrameSourceTest, ComposesAFrameOfAClipOnTheDevice)
{
    TestMovieSpec spec;
    spec.frameCount = 30;
    spec.rotation = 90;
    const fs::path path = *folder / "phone.mov";
    test::writeTestMovie(path, spec);
    TempDir cacheFolder;
    VideoThumbnailCache cache(cacheFolder.path());
    const VideoClip clip = VideoClip::inspect(path, 1, {}, {&cache, {}});
    const PreparedVideoRoll prepared = VideoCompositionBuilder::make({clip}, 0.5);

    SegmentFrameSource source(prepared.asset);
    const MediaTime time{25, 25};
    VideoCompositor compositor;
    std::mutex lock;
    std::condition_variable done;
    std::optional<FrameOutcome> outcome;
    FrameRequest request;
    request.compositionTime = time;
    request.instruction = prepared.composition.instruction;
    request.source = source.frame(time);
    request.outputWidth = static_cast<std::size_t>(prepared.composition.renderWidth);
    request.outputHeight = static_cast<std::size_t>(prepared.composition.renderHeight);
    request.frameDuration = prepared.composition.frameDuration;
    request.finish = [&](FrameOutcome finished) {
        std::lock_guard guard(lock);
        outcome = std::move(finished);
        done.notify_all();
    };
    compositor.startRequest(std::move(request));
    std::unique_lock wait(lock);
    ASSERT_TRUE(done.wait_for(wait, std::chrono::seconds(60), [&] { return outcome.has_value(); }));
    ASSERT_EQ(outcome->kind, FrameOutcome::Kind::frame) << outcome->error;
    const ComposedVideoFrame& frame = *outcome->frame;
    ASSERT_EQ(frame.width, 90u);
    ASSERT_EQ(frame.height, 160u);
    // Turned upright: the stored picture's red top-left corner is now at
    // the top right; the rest is the grey of frame 25 (BGRA).
    const auto bgra = [&](std::size_t x, std::size_t y) {
        return reinterpret_cast<const std::uint8_t*>(frame.pixels.data()) + 4 * (y * frame.width + x);
    };
    const std::uint8_t* corner = bgra(frame.width - 8, 8);
    EXPECT_GT(corner[2], corner[1] + 60);
    const std::uint8_t* grey = bgra(frame.width / 4, frame.height * 3 / 4);
    EXPECT_NEAR(grey[0], grey[2], 8);
    EXPECT_NEAR(grey[1], grey[2], 8);
    EXPECT_GT(grey[1], 15);
}

} // namespace
