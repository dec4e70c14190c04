/*
 * Writes short movies with MovieWriter and reads them back to check codec, tags, colour, timing
 * and the encoder's options. Helpers make the flat frames and run a whole write; probeMovie and
 * centreCodes then examine the result, and text the encoder leaves in the file is searched for in
 * its raw bytes. A writer takes its frames, then its sound, and is finished before anything is
 * read. The remaining tests cover refusals: an existing file and a picture too large for the
 * encoder.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/MovieFile.h"
#include "OrvelVideo/media/MovieWriter.h"
#include "WrittenMovie.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <fstream>

using namespace orvel;
using orvel::test::readFile;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Makes a frame in the pixel layout its codec is fed: four half floats per pixel (8 bytes) for
// ProRes, four bytes per pixel for H.264. All four channels get the same value, alpha included.
ComposedVideoFrame flatFrame(const MovieWriter::Settings& settings, std::uint8_t level)
{
    ComposedVideoFrame frame;
    frame.width = static_cast<std::size_t>(settings.width);
    frame.height = static_cast<std::size_t>(settings.height);
    if (settings.codec == VideoExportCodec::proResHQ) {
        // Any level but 128 becomes 0x3C00, which is 1.0, so just 128 and 255 are meaningful here.
        frame.format = VideoFrameFormat::rgba16Float;
        // Half floats of level / 255 (exact for these few levels: 0x3800 is 0.5).
        const std::uint16_t half = level == 128 ? 0x3800 : 0x3C00;
        frame.pixels.resize(frame.width * frame.height * 8);
        auto* out = reinterpret_cast<std::uint16_t*>(frame.pixels.data());
        for (std::size_t i = 0; i < frame.width * frame.height * 4; ++i)
            out[i] = half;
    } else {
        frame.format = VideoFrameFormat::bgra8Unorm;
        frame.pixels.assign(frame.width * frame.height * 4, std::byte{level});
    }
    return frame;
}

// Writes a complete movie. The frames alternate between levels 255 and 128, starting with 255, so
// successive pictures differ.
void writeMovie(const fs::path& path, const MovieWriter::Settings& settings, int frames)
{
    MovieWriter writer(path, settings);
    // One second of interleaved stereo, hence two values per sample time. Its length does not
    // follow the frame count: five frames at 25 per second last 0.2 s.
    std::vector<std::int16_t> second(2 * MovieWriter::audioSampleRate, 1000);
    for (int i = 0; i < frames; ++i)
        writer.writeVideo(flatFrame(settings, i % 2 ? 128 : 255));
    if (settings.audio)
        writer.writeAudio(second);
    // The file is complete only after this call, so callers can read it as soon as the helper
    // returns.
    writer.finish();
}

} // namespace

TEST(MovieWriter, H264InMpeg4WithAac)
{
    TempDir folder;
    MovieWriter::Settings settings;
    settings.codec = VideoExportCodec::h264;
    settings.width = 128;
    settings.height = 72;
    // One frame lasts 1001/24000 s, the 23.976 fps of NTSC film material.
    settings.cadence = {1001, 24000};
    settings.bitRate = 50'000'000;
    settings.gopSize = 47;
    settings.audio = true;
    writeMovie(folder / "out.mp4", settings, 12);

    const auto written = orvel::test::probeMovie(folder / "out.mp4");
    // libavformat names this container by a comma-separated list, so one name is looked for inside
    // it.
    EXPECT_NE(written.container.find("mp4"), std::string::npos);
    EXPECT_EQ(written.videoCodec, "h264");
    EXPECT_EQ(written.videoTag, MKTAG('a', 'v', 'c', '1'));
    EXPECT_EQ(written.pixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(written.profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(written.primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(written.transfer, AVCOL_TRC_BT709);
    EXPECT_EQ(written.matrix, AVCOL_SPC_BT709);
    // MPEG range is FFmpeg's name for limited range.
    EXPECT_EQ(written.range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(written.videoBase.den, 24000);
    // Fatal on a mismatch, since the loop below relies on the count.
    ASSERT_EQ(written.pts.size(), 12u);
    // Times are taken relative to the first, which need not be 0. Every step is exactly 1001
    // ticks, so frame 11 lies at 11011 and no rounding builds up.
    for (std::size_t k = 0; k < written.pts.size(); ++k)
        EXPECT_EQ(written.pts[k] - written.pts[0], std::int64_t(k) * 1001) << k;
    EXPECT_EQ(written.audioCodec, "aac");
    EXPECT_EQ(written.sampleRate, 48000);
    EXPECT_EQ(written.channels, 2);
    // x264 writes its options into the stream.
    const auto bytes = readFile(folder / "out.mp4");
    // x264 counts in kilobits: 50,000,000 bits per second becomes 50000.
    EXPECT_NE(bytes.find("bitrate=50000"), std::string::npos);
    EXPECT_NE(bytes.find("keyint=47"), std::string::npos);
    // The space after the number ends the match, so a longer number with the same first digits
    // does not pass.
    EXPECT_NE(bytes.find("rc_lookahead=" + std::to_string(MovieWriter::defaultLookahead) + " "), std::string::npos);
    // The index comes first (fast start).
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

TEST(MovieWriter, ProResInQuickTimeWithPcm)
{
    TempDir folder;
    MovieWriter::Settings settings;
    settings.codec = VideoExportCodec::proResHQ;
    settings.width = 64;
    settings.height = 36;
    settings.cadence = {1, 25};
    settings.audio = true;
    writeMovie(folder / "out.mov", settings, 5);
    const auto written = orvel::test::probeMovie(folder / "out.mov");
    EXPECT_NE(written.container.find("mov"), std::string::npos);
    EXPECT_EQ(written.videoCodec, "prores");
    // The sample entry tag of ProRes 422 HQ.
    EXPECT_EQ(written.videoTag, MKTAG('a', 'p', 'c', 'h'));
    // Ten bits per component with chroma halved across but not down, although the frames went in
    // as half-float RGBA.
    EXPECT_EQ(written.pixelFormat, AV_PIX_FMT_YUV422P10LE);
    EXPECT_EQ(written.primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(written.pts.size(), 5u);
    EXPECT_EQ(written.audioCodec, "pcm_s24le");
    EXPECT_EQ(written.sampleRate, 48000);
    EXPECT_EQ(written.channels, 2);
    EXPECT_NE(readFile(folder / "out.mov").find("apl0"), std::string::npos);
}

TEST(MovieWriter, NeverReplacesAFile)
{
    TempDir folder;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the writer is tried.
    std::ofstream(folder / "taken.mp4") << "someone else's";
    MovieWriter::Settings settings;
    settings.width = 64;
    settings.height = 36;
    settings.cadence = {1, 25};
    // The constructor itself throws; no frame has to be written first.
    EXPECT_THROW(MovieWriter(folder / "taken.mp4", settings), RenderError);
    EXPECT_EQ(readFile(folder / "taken.mp4"), "someone else's");
}

#include <CL/cl_half.h>

// Flat frames of R'G'B' greys and primaries come back from the encoder as
// BT.709 limited-range codes: black 16 / 64, white 235 / 940 and the
// primaries' chroma, within one code.
TEST(MovieWriter, WritesBt709LimitedRangeCodes)
{
    // Gamma-encoded components from 0 to 1, not linear light.
    struct Colour {
        double r, g, b;
    };
    // Greys at quarters (exact in half floats, and as 8-bit 0, 64, 128,
    // 191, 255 for BGRA), then red, green, blue.
    const std::vector<Colour> colours = {{0, 0, 0}, {0.25, 0.25, 0.25}, {0.5, 0.5, 0.5}, {0.75, 0.75, 0.75},
                                         {1, 1, 1}, {1, 0, 0},          {0, 1, 0},       {0, 0, 1}};
    for (const auto codec : {VideoExportCodec::proResHQ, VideoExportCodec::h264}) {
        TempDir folder;
        MovieWriter::Settings settings;
        settings.codec = codec;
        settings.width = 64;
        settings.height = 36;
        settings.cadence = {1, 25};
        const bool prores = codec == VideoExportCodec::proResHQ;
        const auto path = folder / (prores ? "levels.mov" : "levels.mp4");
        {
            // The inner block ends the writer's life before the file is read back.
            MovieWriter writer(path, settings);
            for (const auto& colour : colours) {
                ComposedVideoFrame frame;
                frame.width = 64;
                frame.height = 36;
                frame.format = prores ? VideoFrameFormat::rgba16Float : VideoFrameFormat::bgra8Unorm;
                frame.pixels.resize(64 * 36 * (prores ? 8 : 4));
                for (std::size_t i = 0; i < 64 * 36; ++i) {
                    if (prores) {
                        // The cast comes before the offset, so i * 4 counts 16-bit samples, not
                        // bytes.
                        auto* out = reinterpret_cast<std::uint16_t*>(frame.pixels.data()) + i * 4;
                        for (int c = 0; c < 3; ++c)
                            out[c] = cl_half_from_float(float(c == 0 ? colour.r : c == 1 ? colour.g : colour.b),
                                                        CL_HALF_RTE);
                        out[3] = cl_half_from_float(1.0f, CL_HALF_RTE);
                    } else {
                        auto* out = reinterpret_cast<std::uint8_t*>(frame.pixels.data()) + i * 4;
                        // Rounds to the nearest level: 0.25 × 255 = 63.75 becomes 64, and 127.5
                        // becomes 128.
                        const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
                        // BGRA order: blue goes first in memory.
                        out[0] = byte(colour.b);
                        out[1] = byte(colour.g);
                        out[2] = byte(colour.r);
                        out[3] = 255;
                    }
                }
                writer.writeVideo(frame);
            }
            writer.finish();
        }
        const auto codes = orvel::test::centreCodes(path);
        // One entry per frame written; fatal because the loop indexes both lists together.
        ASSERT_EQ(codes.size(), colours.size()) << label(codec);
        for (std::size_t k = 0; k < colours.size(); ++k) {
            // The 8-bit levels the BGRA frame carried.
            const auto level = [&](double v) { return prores ? v : std::lround(v * 255) / 255.0; };
            // Mid grey in ProRes should have a luma of 64 + 876 × 0.5 = 502 in 10 bits; in H.264
            // it is 16 + 219 × 128/255, about 126.
            const auto expected =
                orvel::test::bt709Codes(level(colours[k].r), level(colours[k].g), level(colours[k].b), prores ? 10 : 8);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(codes[k][c], expected[c], 1)
                    << label(codec) << " colour " << k << " component " << c;
        }
    }
}

// A picture the encoder cannot take is refused with a message naming its
// size, before any file is made; sizes up to the limit are not.
TEST(MovieWriter, RefusesSizesBeyondTheEncoder)
{
    struct Case {
        VideoExportCodec codec;
        std::int64_t width, height;
        bool fits;
    };
    // 16386 is the next even width after 16384, which H.264 still accepts at a height of 8192.
    const std::vector<Case> cases = {
        {VideoExportCodec::h264, 100000, 56250, false}, {VideoExportCodec::proResHQ, 100000, 56250, false},
        {VideoExportCodec::h264, 16386, 2, false},      {VideoExportCodec::proResHQ, 16384, 16384, false},
        {VideoExportCodec::h264, 16384, 8192, true},    {VideoExportCodec::proResHQ, 3840, 2160, true},
    };
    // sizeProblem returns the message to show, or an empty string when the size fits.
    for (const auto& c : cases)
        EXPECT_EQ(MovieWriter::sizeProblem(c.codec, c.width, c.height).empty(), c.fits)
            << label(c.codec) << " " << c.width << " x " << c.height;
    EXPECT_EQ(MovieWriter::sizeProblem(VideoExportCodec::h264, 100000, 56250),
              "The export size 100000 \u00D7 56250 is larger than the H.264 encoder can write. Choose a smaller "
              "export resolution.");

    TempDir folder;
    MovieWriter::Settings settings;
    settings.width = 100000;
    settings.height = 56250;
    settings.cadence = {1, 25};
    try {
        MovieWriter writer(folder / "huge.mp4", settings);
        // Not fatal, so the check for a leftover file still runs.
        ADD_FAILURE() << "a writer was made";
    } catch (const RenderError& error) {
        // The constructor's error carries the same size text as sizeProblem.
        EXPECT_NE(std::string(error.what()).find("100000 \u00D7 56250"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(folder / "huge.mp4"));
}

// The frames x264 looks ahead and its threads are the writer's when told
// and its own defaults when not; they change none of the settings the
// export is asked for (bitrate, profile, keyframe spacing, B-frames).
TEST(MovieWriter, PassesTheEncodersLookAheadAndThreads)
{
    // The expected strings are pieces of x264's option text; an empty expectedThreads means the
    // thread count is not checked.
    struct Case {
        int lookahead, threads;
        std::string expectedLookahead, expectedThreads;
    };
    // Zero leaves a setting untold: the look-ahead is then the writer's default, and the threads
    // are x264's choice.
    const std::vector<Case> cases = {
        {0, 0, "rc_lookahead=" + std::to_string(MovieWriter::defaultLookahead) + " ", ""},
        {10, 0, "rc_lookahead=10 ", ""},
        {30, 2, "rc_lookahead=30 ", "threads=2 "},
    };
    TempDir folder;
    int run = 0;
    for (const auto& c : cases) {
        MovieWriter::Settings settings;
        settings.width = 320;
        settings.height = 240;
        settings.cadence = {1, 24};
        settings.bitRate = 20'000'000;
        settings.gopSize = 60; // x264 looks no further ahead than the keyframe spacing
        settings.lookahead = c.lookahead;
        settings.encoderThreads = c.threads;
        // A new name for each run, because the writer refuses a file that exists.
        const auto file = folder / ("options-" + std::to_string(run++) + ".mp4");
        writeMovie(file, settings, 30);
        const auto bytes = readFile(file);
        const auto context = std::to_string(c.lookahead) + " ahead, " + std::to_string(c.threads) + " threads";
        EXPECT_NE(bytes.find(c.expectedLookahead), std::string::npos) << context;
        // x264's own thread count depends on the machine, so there is no fixed text to expect.
        if (!c.expectedThreads.empty()) {
            EXPECT_NE(bytes.find(c.expectedThreads), std::string::npos) << context;
        }
        // These must read the same in every run, whatever look-ahead and threads were asked for.
        for (const char* fixed : {"bitrate=20000 ", "keyint=60 ", "bframes=3 ", "rc=abr "})
            EXPECT_NE(bytes.find(fixed), std::string::npos) << context << ": " << fixed;
        EXPECT_EQ(orvel::test::probeMovie(file).profile, FF_PROFILE_H264_HIGH) << context;
    }
}
