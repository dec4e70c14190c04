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

#include "OrvelVideo/media/FFmpegColor.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <CL/cl_half.h>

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
    const std::uint64_t rgb16Bytes = 320 * 180 * 6; // R', G', B' at 16 bits
    {
        const auto kept = fresh.frame({1, 2});
        EXPECT_GE(fresh.heldBytes(), decoderOnly + frameBytes + rgb16Bytes) << "the frame and the 16-bit buffer";
        const auto later = fresh.frame({1, 1});
        EXPECT_GE(fresh.heldBytes(), decoderOnly + 2 * frameBytes + rgb16Bytes) << "both frames held";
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
// the OpenCL device, as the player and the exporter will: at the file's size,
// and scaled down to the render size as it is converted, which composes the
// same picture.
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
    const MediaTime time{25, 25};
    VideoCompositor compositor;

    std::vector<ComposedVideoFrame> composed;
    for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{160}}) {
        SCOPED_TRACE(limit);
        SegmentFrameSource source(prepared.asset);
        source.setMaximumDimension(limit);
        std::mutex lock;
        std::condition_variable done;
        std::optional<FrameOutcome> outcome;
        FrameRequest request;
        request.compositionTime = time;
        request.instruction = prepared.composition.instruction;
        request.source = source.frame(time);
        // Stored as the file has it, scaled or not.
        EXPECT_EQ(request.source->width, limit ? 160u : 320u);
        EXPECT_EQ(request.source->height, limit ? 90u : 180u);
        EXPECT_EQ(request.source->fileWidth, 320u);
        EXPECT_EQ(request.source->fileHeight, 180u);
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
        done.wait(wait, [&] { return outcome.has_value(); });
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
        composed.push_back(frame);
    }
    // Away from the corner's edges, within a code value of each other.
    ASSERT_EQ(composed.size(), 2u);
    int far = 0;
    for (std::size_t y = 0; y < 160; ++y)
        for (std::size_t x = 0; x < 90; ++x) {
            const bool edge = (x >= 64 && x <= 71) || (y >= 36 && y <= 43);
            for (std::size_t c = 0; c < 3 && !edge; ++c) {
                const int a = std::to_integer<int>(composed[0].pixels[4 * (y * 90 + x) + c]);
                const int b = std::to_integer<int>(composed[1].pixels[4 * (y * 90 + x) + c]);
                far += std::abs(a - b) > 1;
            }
        }
    EXPECT_EQ(far, 0);
}

TEST(SegmentFrameSourceScaling, TakesTheEnginesWorkingSizeForTheLongerSide)
{
    struct Case {
        std::int64_t width, height, limit, expectedWidth, expectedHeight;
    } cases[] = {
        {3840, 2160, 960, 960, 540},  {1080, 1920, 960, 540, 960}, {1919, 1080, 960, 960, 540},
        {1920, 1080, 1920, 1920, 1080}, {640, 360, 960, 640, 360},  {640, 360, 0, 640, 360},
        {4000, 3, 960, 960, 2},
    };
    for (const auto& c : cases) {
        const auto [width, height] = SegmentFrameSource::scaledSize(c.width, c.height, c.limit);
        EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height << " to " << c.limit;
        EXPECT_EQ(height, c.expectedHeight) << c.width << "x" << c.height << " to " << c.limit;
    }
}

// The decoded picture converted the plain way: swscale's packed 16-bit RGBA
// at the frame source's settings (matrix, range, white restored to 65535),
// then each code v as the half float of v / 65535, rounded to nearest even.
std::vector<std::uint16_t> packedHalves(const AVFrame& picture, int width, int height)
{
    const bool scaled = width != picture.width || height != picture.height;
    const bool full = ffmpeg::isFullRange(&picture);
    const int space = ffmpeg::colorSpaceOf(&picture);
    std::unique_ptr<SwsContext, void (*)(SwsContext*)> scaler(sws_alloc_context(), sws_freeContext);
    SwsContext* s = scaler.get();
    const std::int64_t flags =
        (scaled ? SWS_AREA : SWS_BILINEAR) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    EXPECT_TRUE(av_opt_set_int(s, "srcw", picture.width, 0) >= 0 && av_opt_set_int(s, "srch", picture.height, 0) >= 0 &&
                av_opt_set_int(s, "src_format", picture.format, 0) >= 0 && av_opt_set_int(s, "dstw", width, 0) >= 0 &&
                av_opt_set_int(s, "dsth", height, 0) >= 0 &&
                av_opt_set_int(s, "dst_format", AV_PIX_FMT_RGBA64LE, 0) >= 0 &&
                av_opt_set_int(s, "sws_flags", flags, 0) >= 0 && sws_init_context(s, nullptr, nullptr) >= 0);
    const int depth = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format))->comp[0].depth;
    const double white = full ? double((1 << depth) - 1) * double(1 << (16 - depth)) : 255.0 * 256.0;
    const int* coefficients = ffmpeg::yuvCoefficients(space, picture.height);
    sws_setColorspaceDetails(s, coefficients, full ? 1 : 0, coefficients, 1, 0,
                             static_cast<int>(std::lround(65536.0 * 65535.0 / white)), 1 << 16);
    std::vector<std::uint16_t> codes(std::size_t(width) * height * 4);
    std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(codes.data())};
    const int strides[4] = {width * 8};
    sws_scale(s, picture.data, picture.linesize, 0, picture.height, planes, strides);
    for (auto& code : codes)
        code = cl_half_from_float(static_cast<float>(code) / 65535.0f, CL_HALF_RTE);
    return codes;
}

// Whatever road the conversion takes for a pixel format, every sample is
// the half float of the packed conversion: 4:2:0 at the file's size (whose
// chroma rows that road takes whole or averaged), 4:2:2 and scaled pictures.
TEST_F(SegmentFrameSourceTest, ConvertsEveryPixelFormatToTheSameCodes)
{
    struct Case {
        const char* name;
        TestMovieSpec::Codec codec;
        bool tenBit;
        int range;
        std::int64_t maximumDimension;
        const char* expectedFormat;
    } cases[] = {
        {"h264", TestMovieSpec::Codec::h264, false, 1, 0, "yuv420p"},
        {"h264 full range", TestMovieSpec::Codec::h264, false, 2, 0, "yuvj420p"},
        {"h264 scaled", TestMovieSpec::Codec::h264, false, 1, 200, "yuv420p"},
        {"hevc main 10", TestMovieSpec::Codec::hevc, true, 1, 0, "yuv420p10le"},
        {"hevc main 10 scaled", TestMovieSpec::Codec::hevc, true, 1, 150, "yuv420p10le"},
        {"prores 422", TestMovieSpec::Codec::prores422hq, false, 1, 0, "yuv422p10le"},
        {"prores 422 scaled", TestMovieSpec::Codec::prores422hq, false, 1, 200, "yuv422p10le"},
    };
    for (const auto& c : cases) {
        TestMovieSpec spec;
        spec.codec = c.codec;
        spec.tenBit = c.tenBit;
        spec.colorRange = c.range;
        spec.width = 322; // an odd number of chroma samples across
        spec.height = 182;
        spec.frameCount = 3;
        const fs::path path = *folder / (std::string("formats ") + c.name + (c.codec == TestMovieSpec::Codec::prores422hq ? ".mov" : ".mp4"));
        test::writeTestMovie(path, spec);
        SegmentFrameSource source(roll({segment(path, 0, 1)}));
        source.setMaximumDimension(c.maximumDimension);
        const auto picture = source.decodedFrame({1, 30});
        ASSERT_STREQ(av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture->format)), c.expectedFormat) << c.name;
        const auto frame = source.frame({1, 30});
        const auto expected = packedHalves(*picture, int(frame->width), int(frame->height));
        ASSERT_EQ(frame->pixels.size(), expected.size() * 2) << c.name;
        const auto* got = reinterpret_cast<const std::uint16_t*>(frame->pixels.data());
        std::size_t differing = 0, first = expected.size();
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (got[i] != expected[i] && differing++ == 0)
                first = i;
        EXPECT_EQ(differing, 0u) << c.name << ": first at sample " << first;
    }
}

// Bars of Y'CbCr code values four times as wide as the picture's scale: each
// bar keeps its colour, removed of its matrix and range as at full size.
TEST_F(SegmentFrameSourceTest, ScalesALargerPictureDownAsItConverts)
{
    TestMovieSpec spec;
    spec.width = 640;
    spec.height = 360;
    spec.frameCount = 2;
    spec.bars = {{180, 100, 150}, {80, 150, 110}, {120, 128, 128}, {150, 150, 100}};
    const fs::path path = *folder / "bars640.mp4";
    test::writeTestMovie(path, spec);
    SegmentFrameSource source(roll({segment(path, 0, 1)}));
    source.setMaximumDimension(160);
    const auto frame = source.frame({0, 1});
    ASSERT_EQ(frame->width, 160u);
    ASSERT_EQ(frame->height, 90u);
    EXPECT_EQ(frame->fileWidth, 640u);
    EXPECT_EQ(frame->fileHeight, 360u);
    const auto values = floats(*frame);
    for (std::size_t bar = 0; bar < spec.bars.size(); ++bar) {
        const auto expected = rgbOf(spec.bars[bar], 8, 0.2126, 0.0722, false);
        for (const std::size_t y : {std::size_t{2}, std::size_t{45}, std::size_t{87}})
            for (const std::size_t x : {bar * 40 + 4, bar * 40 + 20, bar * 40 + 35})
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(values[4 * (y * 160 + x) + channel], expected[channel], 1.0 / 1023)
                        << "bar " << bar << " at " << x << "," << y << " channel " << channel;
    }
    // The full size again when the limit goes.
    source.setMaximumDimension(0);
    EXPECT_EQ(source.frame({0, 1})->width, 640u);
}

TEST_F(SegmentFrameSourceTest, TellsTheTimesEachFrameShows)
{
    SegmentFrameSource source(roll(
        {segment(movie("24.mp4"), 0, 2), segment(movie("late.mov"), 2, 1), segment(movie("30.mov"), 3, 2)}));
    struct Case {
        double seconds;
        double start, end;
    } cases[] = {
        {0.5 / 24, 0, 1.0 / 24},
        {13.0 / 24 + 0.001, 13.0 / 24, 14.0 / 24},
        {1.99, 47.0 / 24, 2.0}, // the last frame, up to the clip's end
        {2.05, 2.0, 2.24},      // before the picture starts, its first frame
        {2.3, 2.28, 2.32},
        {2.99, 2.96, 3.0},
        {3.5, 3.5, 3.5 + 1.0 / 30},
        {9.0, 3.0 + 59.0 / 30, 5.0}, // past the roll's end
    };
    for (const auto& c : cases) {
        SourceFrameSpan span;
        source.frame(MediaTime::fromSeconds(c.seconds, 6000), {}, &span);
        EXPECT_NEAR(span.start.seconds(), c.start, 1e-9) << c.seconds;
        EXPECT_NEAR(span.end.seconds(), c.end, 1e-9) << c.seconds;
    }
}

// Short clips follow each other within a frame or two: the decoders of the
// clips that start within the look-ahead are open (their first frames
// decoded) while the one before plays, and the decoders of clips left
// behind are closed.
TEST_F(SegmentFrameSourceTest, OpensTheClipsAheadAndClosesTheOnesLeftBehind)
{
    TestMovieSpec spec;
    spec.frameCount = 5; // 0.2 s
    const fs::path brief = *folder / "brief.mp4";
    test::writeTestMovie(brief, spec);
    SegmentFrameSource source(roll({segment(brief, 0, 0.2), segment(brief, 0.2, 0.2),
                                    segment(movie("24.mp4"), 0.4, 1), segment(movie("30.mov"), 1.4, 1),
                                    segment(movie("late.mov"), 2.4, 1)}),
                              SegmentFrameSource::Options{.lookahead = 0.5});
    struct Case {
        double seconds;
        std::vector<int> open;
    } cases[] = {
        {0.0, {0, 1, 2}}, {0.1, {0, 1, 2}}, {0.3, {1, 2}}, {1.0, {2, 3}},
        {2.0, {3, 4}},    {2.9, {4}},       {0.1, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        source.frame(MediaTime::fromSeconds(c.seconds, 6000));
        EXPECT_EQ(source.openSegments(true), c.open) << c.seconds;
    }
}

} // namespace
