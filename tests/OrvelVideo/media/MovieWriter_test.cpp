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

ComposedVideoFrame flatFrame(const MovieWriter::Settings& settings, std::uint8_t level)
{
    ComposedVideoFrame frame;
    frame.width = static_cast<std::size_t>(settings.width);
    frame.height = static_cast<std::size_t>(settings.height);
    if (settings.codec == VideoExportCodec::proResHQ) {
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

void writeMovie(const fs::path& path, const MovieWriter::Settings& settings, int frames)
{
    MovieWriter writer(path, settings);
    std::vector<std::int16_t> second(2 * MovieWriter::audioSampleRate, 1000);
    for (int i = 0; i < frames; ++i)
        writer.writeVideo(flatFrame(settings, i % 2 ? 128 : 255));
    if (settings.audio)
        writer.writeAudio(second);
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
    settings.cadence = {1001, 24000};
    settings.bitRate = 50'000'000;
    settings.gopSize = 47;
    settings.audio = true;
    writeMovie(folder / "out.mp4", settings, 12);

    const auto written = orvel::test::probeMovie(folder / "out.mp4");
    EXPECT_NE(written.container.find("mp4"), std::string::npos);
    EXPECT_EQ(written.videoCodec, "h264");
    EXPECT_EQ(written.videoTag, MKTAG('a', 'v', 'c', '1'));
    EXPECT_EQ(written.pixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(written.profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(written.primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(written.transfer, AVCOL_TRC_BT709);
    EXPECT_EQ(written.matrix, AVCOL_SPC_BT709);
    EXPECT_EQ(written.range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(written.videoBase.den, 24000);
    ASSERT_EQ(written.pts.size(), 12u);
    for (std::size_t k = 0; k < written.pts.size(); ++k)
        EXPECT_EQ(written.pts[k] - written.pts[0], std::int64_t(k) * 1001) << k;
    EXPECT_EQ(written.audioCodec, "aac");
    EXPECT_EQ(written.sampleRate, 48000);
    EXPECT_EQ(written.channels, 2);
    // x264 writes its options into the stream.
    const auto bytes = readFile(folder / "out.mp4");
    EXPECT_NE(bytes.find("bitrate=50000"), std::string::npos);
    EXPECT_NE(bytes.find("keyint=47"), std::string::npos);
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
    EXPECT_EQ(written.videoTag, MKTAG('a', 'p', 'c', 'h'));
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
    std::ofstream(folder / "taken.mp4") << "someone else's";
    MovieWriter::Settings settings;
    settings.width = 64;
    settings.height = 36;
    settings.cadence = {1, 25};
    EXPECT_THROW(MovieWriter(folder / "taken.mp4", settings), RenderError);
    EXPECT_EQ(readFile(folder / "taken.mp4"), "someone else's");
}
