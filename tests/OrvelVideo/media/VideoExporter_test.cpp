/*
 * Runs whole exports of small generated movies and checks the files, frames, reports and clean-up
 * that result. Clips are inspected from those movies and passed to exportMovie, at times with
 * hooks that cancel, throw, cap the memory budget or switch off the direct road to the encoder.
 * The output is then probed or decoded again and compared with the compositor's drawing, with the
 * other road or with the source's codes. Sources and outputs live in separate temporary folders,
 * so a listing of the output folder shows whatever an export left behind. The exports of one test
 * share a cancellation object, which must be reset after a cancelled run.
 */
#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Sha256.h"
#include "OrvelVideo/media/MovieFile.h"
#include "OrvelVideo/media/VideoExporter.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"
#include "WrittenMovie.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

#include <gtest/gtest.h>

#include <fstream>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace orvel;
using orvel::test::readFile;
using orvel::test::TempDir;
using orvel::test::TestMovieSpec;
namespace fs = std::filesystem;

namespace {

using orvel::test::probeMovie;

// GoogleTest builds a new fixture for each test, so folders, cache and cancellation flag start
// fresh every time.
class Export : public ::testing::Test {
protected:
    // The movie is written only the first time a name is used. A later call with the same name
    // inspects the existing file and ignores its sound and frames arguments.
    VideoClip clip(const std::string& name, bool sound, int frames = 12)
    {
        TestMovieSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.frameCount = frames;
        // Sound is made as long as the picture at 25 frames a second: 12 frames give 0.48 s.
        if (sound)
            spec.audioDuration = frames / 25.0;
        const auto path = folder / name;
        if (!fs::exists(path))
            orvel::test::writeTestMovie(path, spec);
        return VideoClip::inspect(path, 1, {}, {&cache, {}});
    }
    // Lists finished movies and stray temporary files alike. Directory order is unspecified, so a
    // caller that expects several names has to sort them first.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Reduces an export to one text so that a test can compare success, cancellation and failure
    // in the same way. Handlers are tried in order, so the one for cancellation has to stand
    // before the general one to keep the two apart.
    std::string exportMessage(const std::vector<VideoClip>& clips, const fs::path& target,
                              const VideoExportSettings& settings = {}, const VideoExporter::Hooks& hooks = {})
    {
        try {
            VideoExporter::exportMovie(clips, settings, target, cancellation, nullptr, {}, hooks);
        } catch (const CancellationError&) {
            return "cancelled";
        } catch (const std::exception& error) {
            return error.what();
        }
        return "exported";
    }

    // Members are built in the order of declaration and destroyed in reverse, so cacheFolder must
    // stay above the cache: it exists before the cache opens its path and goes only after the
    // cache has gone.
    TempDir folder, out, cacheFolder;
    VideoThumbnailCache cache{cacheFolder.path()};
    // The flag stays set after cancel(); a test that exports again sets cancelled back to false
    // first.
    VideoExportCancellation cancellation;
};

} // namespace

TEST_F(Export, BothFormatsOnTheirCadence)
{
    const auto a = clip("a.mov", true);
    VideoExportSettings h264;
    h264.frameRate = "23.976";
    std::vector<double> reported;
    VideoExporter::exportMovie({a}, h264, out / "a.mp4", cancellation, [&](double p) { reported.push_back(p); });
    const auto movie = probeMovie(out / "a.mp4");
    EXPECT_NE(movie.container.find("mp4"), std::string::npos);
    EXPECT_EQ(movie.videoTag, MKTAG('a', 'v', 'c', '1'));
    EXPECT_EQ(movie.audioCodec, "aac");
    EXPECT_EQ(movie.sampleRate, 48000);
    EXPECT_EQ(movie.channels, 2);
    EXPECT_EQ(movie.videoBase.den, 24000);
    ASSERT_FALSE(movie.pts.empty());
    // Times are taken relative to the first frame, so a start offset in the file does not matter,
    // but every step must be exactly 1001 ticks: frame 3 lies at 3003. The clip's 0.48 s hold
    // about 11.5 such steps, so a twelfth frame is needed to cover the end.
    for (std::size_t k = 0; k < movie.pts.size(); ++k)
        EXPECT_EQ(movie.pts[k] - movie.pts[0], std::int64_t(k) * 1001) << k;
    // 12 frames of 1/25 s at 1001/24000: 12 frames cover 0.48 s.
    EXPECT_EQ(movie.pts.size(), 12u);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 1.0);
    // The last report is left out of the loop, because the closing 1.0 may follow its predecessor
    // by less than the usual step. Those in between are at least 0.005 apart, with 1e-12 allowed
    // for rounding, and stay at or below 0.999.
    for (std::size_t i = 1; i + 1 < reported.size(); ++i) {
        EXPECT_GE(reported[i] - reported[i - 1], 0.005 - 1e-12);
        EXPECT_LE(reported[i], 0.999);
    }
    // Together with the check of the last value, this makes 1.0 a signal that comes once and at
    // the end.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), 1.0), 1);

    VideoExportSettings prores;
    prores.codec = VideoExportCodec::proResHQ;
    VideoExporter::exportMovie({a}, prores, out / "a.mov", cancellation, nullptr);
    const auto quicktime = probeMovie(out / "a.mov");
    EXPECT_EQ(quicktime.videoTag, MKTAG('a', 'p', 'c', 'h'));
    EXPECT_EQ(quicktime.audioCodec, "pcm_s24le");
    // With the default frame rate the cadence is the clip's own 1/25 s, so source and output
    // frames match one to one.
    EXPECT_EQ(quicktime.pts.size(), 12u);
    auto names = leftovers();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.mov", "a.mp4"})) << "no temporary file is left";
}

TEST_F(Export, RefusesTakenNamesAndEmptyRolls)
{
    const auto a = clip("a.mov", false);
    // The hash is taken before the refused exports and compared afterwards, to show that none of
    // them touched the source.
    const auto before = hexString(sha256(readFile(a.url)));
    fs::create_directories(folder / "sub");
    fs::create_symlink(a.url, out / "link.mov");
    // Four spellings of the source's path: plain, through ".", through a subfolder and back, and
    // through a symbolic link. The folder "sub" has to exist, or the path with ".." would not
    // resolve.
    for (const auto& target : {a.url, folder / "." / "a.mov", folder / "sub" / ".." / "a.mov", out / "link.mov"})
        EXPECT_EQ(exportMessage({a}, target), "Choose a new output filename") << target;
    // A name taken by a file that is no source is refused as well, and that file keeps its
    // content.
    orvel::test::writeFile(out / "taken.mp4", "someone's");
    EXPECT_EQ(exportMessage({a}, out / "taken.mp4"), "Choose a new output filename");
    EXPECT_EQ(readFile(out / "taken.mp4"), "someone's");
    EXPECT_EQ(hexString(sha256(readFile(a.url))), before);
    EXPECT_EQ(exportMessage({}, out / "empty.mp4"), "The Film Roll is empty");
    EXPECT_FALSE(fs::exists(out / "empty.mp4"));
}

TEST_F(Export, SoundOnlyWhenAskedAndPresent)
{
    const auto silent = clip("silent.mov", false), loud = clip("loud.mov", true);
    // A movie comes out without sound for two reasons: sound was switched off although the clip
    // has it, or it was wanted but no clip has it.
    VideoExportSettings noAudio;
    noAudio.includeAudio = false;
    VideoExporter::exportMovie({loud}, noAudio, out / "off.mp4", cancellation, nullptr);
    EXPECT_EQ(probeMovie(out / "off.mp4").audioCodec, "");
    VideoExporter::exportMovie({silent}, {}, out / "none.mp4", cancellation, nullptr);
    EXPECT_EQ(probeMovie(out / "none.mp4").audioCodec, "");
    VideoExporter::exportMovie({silent, loud}, {}, out / "later.mp4", cancellation, nullptr);
    const auto later = probeMovie(out / "later.mp4");
    EXPECT_EQ(later.audioCodec, "aac");
    // Two clips of 0.48 s make 0.96 s. The second clip's sound alone would last only 0.48 s, so
    // more than 0.9 s means the track also spans the silent clip.
    EXPECT_GT(later.audioSeconds, 0.9) << "sound for the whole roll, silence under the first clip";
}

TEST_F(Export, CancellingOrFailingLeavesNothing)
{
    const auto a = clip("a.mov", true);
    VideoExporter::Hooks duringWriting;
    // Frame 6 of 12 is reached when part of the movie has already been handled, so there is
    // something to clean up.
    duringWriting.beforeFrame = [&](std::int64_t frame) {
        if (frame == 6)
            cancellation.cancel();
    };
    EXPECT_EQ(exportMessage({a}, out / "one.mp4", {}, duringWriting), "cancelled");
    EXPECT_TRUE(leftovers().empty());

    // With the flag still set from the first run, a "cancelled" result would no longer show that
    // the next hook caused it.
    cancellation.cancelled = false;
    VideoExporter::Hooks beforeChecking;
    // Even a cancel that comes after finishing must leave neither the target file nor a temporary
    // one.
    beforeChecking.afterFinishing = [&] { cancellation.cancel(); };
    EXPECT_EQ(exportMessage({a}, out / "two.mp4", {}, beforeChecking), "cancelled");
    EXPECT_TRUE(leftovers().empty());

    cancellation.cancelled = false;
    VideoExporter::Hooks failing;
    // An error thrown during the frames has to reach the caller with its own text, not as a
    // cancellation, and clean up in the same way.
    failing.beforeFrame = [](std::int64_t frame) {
        if (frame == 5)
            throw RenderError("The video encoder rejected a frame");
    };
    EXPECT_EQ(exportMessage({a}, out / "three.mp4", {}, failing), "The video encoder rejected a frame");
    EXPECT_TRUE(leftovers().empty());
}

#include "OrvelVideo/media/SegmentFrameSource.h"

#include <cmath>
#include <future>

namespace {

// Decoding yields four floats a pixel, and the fourth is dropped. Frames in different pixel
// formats become comparable this way.
std::vector<float> rgbOf(const std::vector<std::byte>& halves, gpu::PixelFormat format)
{
    auto values = gpu::decodePixels(format, halves);
    std::vector<float> rgb;
    for (std::size_t i = 0; i < values.size(); i += 4)
        rgb.insert(rgb.end(), {values[i], values[i + 1], values[i + 2]});
    return rgb;
}

// Peak signal-to-noise ratio in decibels for values whose peak is 1. An even error of 0.01 has a
// mean square of 0.0001 and gives 40. Equal inputs give 200 instead of a division by zero. The
// loop follows the length of a, so b must be at least as long.
double psnr(const std::vector<float>& a, const std::vector<float>& b)
{
    double squared = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        squared += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mean = squared / double(a.size());
    return mean == 0 ? 200 : 10 * std::log10(1 / mean);
}

} // namespace

// What a ProRes export writes is what the compositor draws at each output
// time, also where the roll's second clip runs at another rate and its
// frames are held.
TEST_F(Export, FramesAreTheCompositorsOnTheCadence)
{
    // Each clip lasts half a second, 12 frames at 24 and 15 at 30. On the first clip's cadence the
    // roll has 24 frames: 0 to 11 show the first clip, 12 to 23 the second.
    TestMovieSpec at24;
    at24.width = 64;
    at24.height = 36;
    at24.frameDurationTimescale = 24;
    at24.frameCount = 12;
    TestMovieSpec at30 = at24;
    at30.frameDurationTimescale = 30;
    at30.frameCount = 15;
    orvel::test::writeTestMovie(folder / "24.mov", at24);
    orvel::test::writeTestMovie(folder / "30.mov", at30);
    const std::vector<VideoClip> clips = {VideoClip::inspect(folder / "24.mov", 1, {}, {&cache, {}}),
                                          VideoClip::inspect(folder / "30.mov", 1, {}, {&cache, {}})};
    VideoExportSettings prores;
    prores.codec = VideoExportCodec::proResHQ;
    prores.includeAudio = false;
    VideoExporter::exportMovie(clips, prores, out / "roll.mov", cancellation, nullptr);

    // The roll is composed again outside the exporter, on the first clip's size, to supply the
    // reference pictures.
    const auto roll = VideoCompositionBuilder::make(clips, 1, clips[0].size, false);
    SegmentFrameSource sources(roll.asset);
    auto exported = VideoCompositionBuilder::make({VideoClip::inspect(out / "roll.mov", 1, {}, {&cache, {}})});
    SegmentFrameSource written(exported.asset);
    EXPECT_EQ(probeMovie(out / "roll.mov").pts.size(), 24u);
    VideoCompositor compositor;
    // Frame 12 is the first of the second clip. Frame 17 lies 5/24 s into that clip, which is 6.25
    // of its own frames, so its frame 6 is still on show.
    for (const int k : {0, 5, 12, 17, 23}) {
        const MediaTime time{k, 24};
        std::promise<FrameOutcome> drawn;
        FrameRequest request;
        request.compositionTime = time;
        request.instruction = roll.composition.instruction;
        request.source = sources.frame(time);
        request.outputWidth = 64;
        request.outputHeight = 36;
        request.outputFormat = VideoFrameFormat::rgba16Float;
        request.frameDuration = {1, 24};
        // The outcome may arrive on another thread, so a promise carries it over. Capturing it by
        // reference works because the wait on its future ends within the same pass of the loop.
        request.finish = [&](FrameOutcome outcome) { drawn.set_value(std::move(outcome)); };
        compositor.startRequest(std::move(request));
        const auto outcome = drawn.get_future().get();
        // Asserted rather than expected, since the next lines read the frame, which only this kind
        // of outcome promises.
        ASSERT_EQ(outcome.kind, FrameOutcome::Kind::frame) << outcome.error;
        const auto expected = rgbOf(outcome.frame->pixels, gpu::PixelFormat::rgba16Float);
        const auto frame = written.frame(time);
        const auto actual = rgbOf(frame->pixels, frame->format);
        // psnr() indexes both lists by the length of the first, so the sizes have to agree before
        // it runs.
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_GE(psnr(actual, expected), 40) << "frame " << k;
    }
}

#include <csignal>
#include <sys/resource.h>

// A disk that fills up part-way (here a file-size limit, in a child process
// of its own) fails the export with the writer's error and leaves nothing.
TEST_F(Export, AFullDiskFailsAndCleansUp)
{
    const auto a = clip("a.mov", true);
    // The "threadsafe" style runs the test binary anew for the child. A plain fork would copy only
    // the calling thread, while locks held by the others would stay locked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto fillTheDisk = [&] {
        // Writing past the limit raises SIGXFSZ, which ends a process by default. Once it is
        // ignored, the write fails with an ordinary error that the exporter can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        // The limit holds for every file the process writes, and an unprivileged process cannot
        // raise the hard limit again, so it must not be set in the test process itself.
        limit.rlim_cur = limit.rlim_max = 8192;
        setrlimit(RLIMIT_FSIZE, &limit);
        VideoExportSettings prores;
        prores.codec = VideoExportCodec::proResHQ;
        const auto message = exportMessage({a}, out / "full.mov", prores);
        const bool clean = leftovers().empty();
        std::fprintf(stderr, "%s\n", message.c_str());
        // The condition covers the whole conjunction: the child exits with 0 only if the export
        // failed, was not cancelled and left the folder empty. _Exit ends it at once, without
        // destructors or exit handlers, so the folder has to be examined beforehand.
        std::_Exit(message != "exported" && message != "cancelled" && clean ? 0 : 1);
    };
    EXPECT_EXIT(fillTheDisk(), ::testing::ExitedWithCode(0), "");
}

namespace {

// Weighs R, G and B with the BT.709 factors. They add up to 1, so a grey keeps its value.
std::vector<float> luma(const std::vector<float>& rgb)
{
    std::vector<float> values;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        values.push_back(0.2126f * rgb[i] + 0.7152f * rgb[i + 1] + 0.0722f * rgb[i + 2]);
    return values;
}

TestMovieSpec smallSpec(TestMovieSpec::Codec codec, int width, int height, int frames = 12)
{
    TestMovieSpec spec;
    spec.codec = codec;
    spec.width = width;
    spec.height = height;
    spec.frameCount = frames;
    return spec;
}

} // namespace

// Clips with a look that changes no pixel and pictures that fill the canvas
// go to the encoder without the compositor (as decoded when they have the
// encoder's format and size, else through one conversion) and show what the
// compositor would have drawn; a look, a turn or another shape are drawn.
TEST_F(Export, NeutralClipsThatFillTheCanvasGoStraightToTheEncoder)
{
    using Codec = TestMovieSpec::Codec;
    struct Clip {
        const char* name;
        TestMovieSpec spec;
        bool look;
        bool direct;
    };
    // Coded as 36 x 64 and turned by 90 degrees, it is shown as 64 x 36. Its shape fits the
    // canvas, so the turn alone is what sends it to the compositor.
    TestMovieSpec turned = smallSpec(Codec::h264, 36, 64);
    turned.rotation = 90;
    // The first clip sets a 64 x 36 canvas. 128 x 72 and 1280 x 720 have the same 16:9 shape and
    // need only scaling, while 64 x 48 cannot fill the canvas without a change of shape.
    const std::vector<Clip> table = {
        {"same.mov", smallSpec(Codec::h264, 64, 36), false, true},
        {"look.mov", smallSpec(Codec::h264, 64, 36), true, false},
        {"turned.mov", turned, false, false},
        {"larger.mov", smallSpec(Codec::h264, 128, 72), false, true},
        {"taller.mov", smallSpec(Codec::h264, 64, 48), false, false},
        // High definition: untagged, it is BT.709 (below, BT.601, drawn).
        {"prores.mov", smallSpec(Codec::prores422hq, 1280, 720), false, true},
    };
    std::vector<VideoClip> clips;
    for (const auto& entry : table) {
        orvel::test::writeTestMovie(folder / entry.name, entry.spec);
        auto clip = VideoClip::inspect(folder / entry.name, 1, {}, {&cache, {}});
        if (entry.look)
            clip.recipe.tools.at("source").values["exposure"] = 0.5;
        clips.push_back(clip);
    }
    VideoExportSettings settings;
    settings.includeAudio = false;
    const auto direct = VideoExporter::exportMovie(clips, settings, out / "direct.mp4", cancellation, nullptr);
    // Three clips of 12 frames each take either road, so both counts are 36. A clip on the wrong
    // road would shift them to 48 and 24.
    EXPECT_EQ(direct.directFrames, 36) << "same, larger and prores";
    EXPECT_EQ(direct.renderedFrames, 36) << "look, turned and taller";
    // The same roll goes through the compositor from start to end, which gives the reference for
    // the direct frames.
    VideoExportHooks drawnOnly;
    drawnOnly.directFrames = false;
    const auto drawn =
        VideoExporter::exportMovie(clips, settings, out / "drawn.mp4", cancellation, nullptr, {}, drawnOnly);
    EXPECT_EQ(drawn.directFrames, 0);

    const auto read = [&](const char* name) {
        auto written = VideoCompositionBuilder::make({VideoClip::inspect(out / name, 1, {}, {&cache, {}})});
        return std::make_unique<SegmentFrameSource>(written.asset);
    };
    auto directFrames = read("direct.mp4"), drawnFrames = read("drawn.mp4");
    for (std::size_t c = 0; c < table.size(); ++c)
        for (const int k : {0, 7}) {
            // Clip c starts at output frame 12 times c: frame 7 of the third clip is 2 * 12 + 7 =
            // 31, at 31/25 s.
            const MediaTime time{static_cast<std::int64_t>(c) * 12 + k, 25};
            const auto a = directFrames->frame(time), b = drawnFrames->frame(time);
            const auto onDirect = rgbOf(a->pixels, a->format), onDrawn = rgbOf(b->pixels, b->format);
            // The drawn road subsamples chroma again from R'G'B', which softens
            // the red marker's coloured edge: colour is held less tightly than
            // luma (a wrong matrix, range or chroma order costs far more).
            EXPECT_GE(psnr(luma(onDirect), luma(onDrawn)), 45) << table[c].name << " frame " << k;
            EXPECT_GE(psnr(onDirect, onDrawn), 35) << table[c].name << " frame " << k;
        }
}

// A roll of clips of several sizes (one turned, one with a look) exports
// under a small budget: the frames in flight, the threads and the open
// decoders fit it, and what the export held stays within it, counting at
// least the largest frame it drew. A budget too small for one frame stops
// the export with the budget's message, and nothing is left.
TEST_F(Export, AMixedRollWithinASmallBudget)
{
    using Codec = TestMovieSpec::Codec;
    TestMovieSpec turned = smallSpec(Codec::h264, 180, 320, 6);
    turned.rotation = 90;
    const std::vector<std::pair<const char*, TestMovieSpec>> specs = {
        {"first.mov", smallSpec(Codec::h264, 320, 180, 6)},
        {"large.mov", smallSpec(Codec::prores422hq, 640, 360, 6)},
        {"small.mov", smallSpec(Codec::hevc, 160, 90, 6)},
        {"turned.mov", turned},
    };
    std::vector<VideoClip> clips;
    for (const auto& [name, spec] : specs) {
        orvel::test::writeTestMovie(folder / name, spec);
        clips.push_back(VideoClip::inspect(folder / name, 1, {}, {&cache, {}}));
    }
    // Index 1 is large.mov. With a look it has to be drawn, so the largest picture of the roll
    // passes through the compositor and counts against the budget.
    clips[1].recipe.tools.at("source").values["exposure"] = 0.5;
    VideoExportHooks small;
    // Shifting by 20 multiplies by 1048576, so this is 40 MiB.
    small.budgetBytes = 40u << 20;
    const auto report = VideoExporter::exportMovie(clips, {}, out / "roll.mp4", cancellation, nullptr, {}, small);
    EXPECT_EQ(probeMovie(out / "roll.mp4").pts.size(), 24u);
    EXPECT_EQ(report.budgetBytes, small.budgetBytes);
    EXPECT_LE(report.peakBytes, small.budgetBytes);
    // At 8 bytes a pixel, 640 x 360 comes to 1843200 bytes. A lower peak would mean that this
    // frame had not been counted.
    EXPECT_GE(report.peakBytes, 640u * 360 * 8) << "the largest converted frame at least";
    EXPECT_LT(report.framesInFlight, 4);
    EXPECT_FALSE(report.openedAhead);
    EXPECT_GT(report.renderedFrames, 0);

    VideoExportHooks tiny;
    tiny.budgetBytes = 8u << 20;
    EXPECT_EQ(exportMessage(clips, out / "tiny.mp4", {}, tiny), VideoResourceBudget::exceededMessage);
    // The failed export must remove its own files but keep the movie finished before it.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"roll.mp4"});

    // With the machine's budget the same roll keeps more frames in flight.
    const auto roomy = VideoExporter::exportMovie(clips, {}, out / "roomy.mp4", cancellation, nullptr);
    // An equal count is accepted, because this budget depends on the machine that runs the test.
    EXPECT_GE(roomy.framesInFlight, report.framesInFlight);
}

// Failures name what failed: a size beyond the encoder (before anything is
// made), a clip that can no longer be read, in the system's own words.
TEST_F(Export, FailuresSayWhatFailed)
{
    // 64 x 36 coded, shown 100000 x 56250.
    TestMovieSpec huge = smallSpec(TestMovieSpec::Codec::h264, 64, 36, 4);
    // The scale applies to both sides: 64 * 1562.5 = 100000 and 36 * 1562.5 = 56250.
    huge.displayScale = 1562.5;
    orvel::test::writeTestMovie(folder / "huge.mov", huge);
    const auto shown = VideoClip::inspect(folder / "huge.mov", 1, {}, {&cache, {}});
    // The messages below spell out these numbers, so the test stops early if the clip is inspected
    // at another size.
    ASSERT_EQ(shown.size.width, 100000);
    ASSERT_EQ(shown.size.height, 56250);
    EXPECT_EQ(exportMessage({shown}, out / "huge.mp4"),
              "The export size 100000 \u00D7 56250 is larger than the H.264 encoder can write. Choose a smaller "
              "export resolution.");
    VideoExportSettings prores;
    prores.codec = VideoExportCodec::proResHQ;
    EXPECT_EQ(exportMessage({shown}, out / "huge.mov", prores),
              "The export size 100000 \u00D7 56250 is larger than the ProRes 422 HQ encoder can write. Choose a "
              "smaller export resolution.");
    EXPECT_TRUE(leftovers().empty());
    // The limit concerns the size written, not the source: at 1080p the same clip is scaled by
    // 1920 / 100000 to 1920 x 1080 and exports.
    VideoExportSettings fullHD;
    fullHD.resolution = "1080p";
    EXPECT_EQ(exportMessage({shown}, out / "fitted.mp4", fullHD), "exported");
    EXPECT_EQ(orvel::test::centreCodes(out / "fitted.mp4").size(), 4u);

    // A clip that became unreadable after it was added.
    const auto a = clip("a.mov", false), b = clip("b.mov", false);
    // The file is overwritten only after inspection, so the clip in memory still looks valid and
    // the failure arises during the export. The readable clip comes first, so the message has to
    // name the second.
    orvel::test::writeFile(b.url, std::string(4096, 'x'));
    EXPECT_EQ(exportMessage({a, b}, out / "broken.mp4"), "Cannot read b.mov");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"fitted.mp4"});
}

// The levels a movie holds come out as they went in, on both roads: 8-bit
// BT.709 codes of black, grey, white and the primaries become the same
// levels in 10-bit ProRes (four times the code, within one) and in H.264.
TEST_F(Export, LevelsSurviveEitherRoad)
{
    // Each entry holds the Y, Cb and Cr codes of one bar, with black at 16 and white at 235.
    const std::vector<std::array<int, 3>> bars = {{16, 128, 128}, {126, 128, 128}, {235, 128, 128},
                                                  {63, 102, 240}, {173, 42, 26},   {32, 240, 118}};
    TestMovieSpec spec = smallSpec(TestMovieSpec::Codec::h264, 192, 36, 2);
    spec.bars = bars;
    orvel::test::writeTestMovie(folder / "bars.mp4", spec);
    const auto clip = VideoClip::inspect(folder / "bars.mp4", 1, {}, {&cache, {}});
    std::vector<double> centres;
    // Six bars across 192 pixels are 32 wide, so the centres lie at 16, 48 and so on up to 176,
    // away from the edges where subsampled chroma mixes neighbours.
    for (std::size_t k = 0; k < bars.size(); ++k)
        centres.push_back((double(k) + 0.5) * 192 / double(bars.size()));
    ASSERT_EQ(orvel::test::rowCodes(clip.url, centres).front()[5], bars[5]) << "the source holds the codes";
    for (const auto codec : {VideoExportCodec::proResHQ, VideoExportCodec::h264})
        for (const bool directFrames : {true, false}) {
            VideoExportSettings settings;
            settings.codec = codec;
            settings.includeAudio = false;
            VideoExportHooks hooks;
            hooks.directFrames = directFrames;
            const bool prores = codec == VideoExportCodec::proResHQ;
            const auto name = std::string(directFrames ? "direct" : "drawn") + (prores ? ".mov" : ".mp4");
            const auto report = VideoExporter::exportMovie({clip}, settings, out / name, cancellation, nullptr, {}, hooks);
            // Shows that the export really took the road under test; otherwise both passes could
            // measure the same one.
            EXPECT_EQ(report.directFrames > 0, directFrames) << name;
            const auto codes = orvel::test::rowCodes(out / name, centres);
            ASSERT_FALSE(codes.empty()) << name;
            // ProRes holds 10-bit codes, four times the 8-bit ones: black 16 becomes 64 and white
            // 235 becomes 940. H.264 is compared with the source codes as they are.
            for (std::size_t k = 0; k < bars.size(); ++k)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(codes.front()[k][c], bars[k][c] * (prores ? 4 : 1), 1)
                        << name << " bar " << k << " component " << c;
        }
}

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The niceness of each thread of this process with the given name.
std::vector<int> nicenessOfThreads(const std::string& name)
{
    std::vector<int> found;
    // Linux lists each thread as a folder named by its id, with the thread's name in "comm". If a
    // thread ends during the walk and its file cannot be read, the name stays empty and the thread
    // is skipped.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::ifstream(task.path() / "comm") >> comm;
        if (comm != name)
            continue;
        // getpriority may return -1 as a real niceness, so only errno tells a failure apart, and
        // it has to be cleared before the call.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(std::stol(task.path().filename().string())));
        if (errno == 0)
            found.push_back(nice);
    }
    return found;
}

} // namespace

// The encoder (its own thread and the threads it makes) runs one step below
// drawing and the exporting thread, so its work fills the processors the
// drawing leaves; it goes with the export, and the exporting thread keeps
// its priority.
TEST_F(Export, TheEncoderRunsBelowDrawingAndGoesWithTheExport)
{
    errno = 0;
    const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ASSERT_EQ(errno, 0);
    // Niceness ends at 19, so a test run started at 19 expects 19 again and not a value the system
    // cannot set.
    const int lowered = std::min(base + niceIncrement(WorkPriority::utility), 19);
    const std::vector<VideoClip> clips = {clip("a.mov", true)};
    for (const auto codec : {VideoExportCodec::h264, VideoExportCodec::proResHQ}) {
        VideoExportSettings settings;
        settings.codec = codec;
        std::vector<int> during;
        // Niceness runs from -20 to 19, so if the hook never reaches frame 3, this value fails the
        // comparison with base.
        int exporting = -100;
        VideoExportHooks hooks;
        hooks.beforeFrame = [&](std::int64_t frame) {
            if (frame != 3)
                return;
            // Sampled in the middle of the export, while the encoding threads are alive. The hook
            // reads its own thread's niceness too, so it has to be called on the exporting thread.
            during = nicenessOfThreads("video.encode");
            exporting = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        };
        const auto name = codec == VideoExportCodec::h264 ? "movie.mp4" : "movie.mov";
        VideoExporter::exportMovie(clips, settings, out / name, cancellation, nullptr, {}, hooks);
        // With no threads found, the loop below would check nothing and pass.
        ASSERT_FALSE(during.empty()) << name;
        // A new Linux thread inherits its maker's name and niceness, so threads started by the
        // encoder are found under the same name and must be lowered as well.
        for (const int nice : during)
            EXPECT_EQ(nice, lowered) << name;
        EXPECT_EQ(exporting, base) << name;
        EXPECT_TRUE(nicenessOfThreads("video.encode").empty()) << name << ": no encoding thread outlives the export";
    }
}
