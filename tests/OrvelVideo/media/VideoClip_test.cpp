/*
 * Runs VideoClip::inspect on small movies written at test time and checks the clip that comes
 * back, along with the thumbnail entries it leaves on disk. The shared movies are written once for
 * the suite, while each test gets a cache in its own folder, so frames stored by one test can't
 * answer another test's inspection. Pictures are recognised by their pixels: a red corner shows
 * which way up a frame is, and the grey elsewhere tells its index. A hook passed to inspect lets a
 * test act while the frames are being made, for example to replace the file or ask for a stop.
 * Tests that damage or replace a movie work on one in their own folder, so the shared ones stay as
 * written.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/MovieAtoms.h"
#include "OrvelVideo/media/VideoClip.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using orvel::MediaTime;
using orvel::RenderError;
using orvel::Thumbnail;
using orvel::VideoClip;
using orvel::VideoInput;
using orvel::VideoThumbnailCache;
using orvel::test::TempDir;
using orvel::test::TestMovieSpec;
namespace fs = std::filesystem;

namespace {

// The grey of a frame away from its red corner, and the frame it shows.
int frameIndex(const Thumbnail& image)
{
    // In a 320 × 180 picture this is pixel (240, 135), whose first byte is at 4 × (135 × 320 +
    // 240) = 173760. Use it on unturned pictures: a half turn would bring the red corner to this
    // side.
    const std::uint32_t x = image->width * 3 / 4;
    const std::uint32_t y = image->height * 3 / 4;
    // One channel is enough, as red, green and blue are equal in a grey.
    return orvel::test::testMovieFrameIndex(image->pixels[4 * (std::size_t{y} * image->width + x)]);
}

bool isRed(const Thumbnail& image, std::uint32_t x, std::uint32_t y)
{
    const std::uint8_t* p = &image->pixels[4 * (std::size_t{y} * image->width + x)];
    // The wide limits leave room for the colour shifts of lossy coding and scaling; pure 255, 0, 0
    // can't be expected back.
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

Thumbnail flat(std::uint32_t width, std::uint32_t height, std::uint8_t value)
{
    // The value fills all four channels, alpha too, so two flat images of one size differ in every
    // byte when their values differ.
    auto image = std::make_shared<orvel::Rgba8Image>();
    image->width = width;
    image->height = height;
    image->pixels.assign(std::size_t{4} * width * height, value);
    return image;
}

// Turns a RenderError into its message so a test can compare the text. Other exceptions that
// aren't RenderErrors pass through and fail the test, and work that succeeds gives a text that
// matches no expected message.
std::string failure(const std::function<void()>& work)
{
    try {
        work();
    } catch (const RenderError& error) {
        return error.message();
    }
    return "no failure";
}

// Movies shared by the tests of this file, written once.
class Inspection : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, because GoogleTest makes a new fixture object for each test while these movies
        // must outlive them all.
        folder = new TempDir;
        const auto make = [](const char* name, TestMovieSpec spec) {
            orvel::test::writeTestMovie(*folder / name, spec);
        };
        // Fields left out keep the defaults of TestMovieSpec. The tests below count on these being
        // H.264, 320 × 180 and 1/25 s a frame, so 50 frames last 2 s, as long as the audio here.
        make("h264.mov", {.frameCount = 50, .audioDuration = 2.0});
        make("hevc.mp4", {.codec = TestMovieSpec::Codec::hevc,
                          .frameDurationValue = 1001,
                          .frameDurationTimescale = 30000,
                          .frameCount = 30});
        make("prores.mov",
             {.codec = TestMovieSpec::Codec::prores422hq, .frameDurationTimescale = 24, .frameCount = 24});
        make("portrait.mp4", {.width = 1920, .height = 1080, .frameCount = 5, .rotation = 90});
        // The picture lasts 25 / 25 = 1 s and the audio runs from 0.5 to 1.5 s, so the movie is
        // longer than its picture.
        make("late-audio.mov", {.frameCount = 25, .audioDuration = 1.0, .audioStart = 0.5});
        make("audio-only.m4a.mp4", {.video = false, .audioDuration = 1.0});
        make("apple-log.mov", {.frameCount = 3, .logTransfer = "com.apple.log.apple-log"});
        make("apple-log2.mov", {.frameCount = 3, .logTransfer = "com.apple.apple-wide-gamut.apple-log"});
        make("other-log.mov", {.frameCount = 3, .logTransfer = "com.example.s-log3"});
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static fs::path movie(const char* name) { return *folder / name; }

    // A count of 1 asks for a poster; the default of 8 asks for a contact set. The hook is called
    // with a frame's index while frames are made, on a path that cached frames skip.
    VideoClip inspect(const fs::path& path, int count = 8, std::stop_token stop = {},
                      std::function<void(int)> hook = {})
    {
        return VideoClip::inspect(path, count, stop, {&cache, std::move(hook)});
    }

    static TempDir* folder;
    // Must stay above the cache: members are built in the order they are declared, and the cache
    // takes its path from this folder.
    TempDir cacheFolder;
    VideoThumbnailCache cache{cacheFolder.path()};
};

TempDir* Inspection::folder = nullptr;

} // namespace

TEST_F(Inspection, ReadsTimingCodecAudioAndSize)
{
    struct Case {
        const char* name;
        const char* codec;
        MediaTime frameDuration;
        double seconds;
        bool hasAudio;
    };
    const Case cases[] = {
        {"h264.mov", "avc1", {1, 25}, 2.0, true},
        {"hevc.mp4", "hvc1", {1001, 30000}, 30 * 1001 / 30000.0, false},
        {"prores.mov", "apch", {1, 24}, 1.0, false},
        // The audio starts at 0.5 s and ends after the picture.
        {"late-audio.mov", "avc1", {1, 25}, 1.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoClip clip = inspect(movie(c.name), 1);
        EXPECT_EQ(clip.codec, c.codec);
        EXPECT_EQ(clip.frameDuration, c.frameDuration);
        // The HEVC movie lasts 30 × 1001 / 30000 = 1.001 s, so the tolerance has to be finer than
        // a frame but can't be zero for container rounding.
        EXPECT_NEAR(clip.seconds(), c.seconds, 0.002);
        EXPECT_EQ(clip.hasAudio, c.hasAudio);
        EXPECT_EQ(clip.size, (orvel::SizeD{320, 180}));
        EXPECT_EQ(clip.transform, orvel::AffineTransform{});
        EXPECT_EQ(clip.name(), c.name);
        EXPECT_EQ(clip.url, movie(c.name));
        EXPECT_EQ(clip.sourceStamp, VideoThumbnailCache::stamp(movie(c.name)));
        EXPECT_EQ(clip.input.profile, VideoInput::rec709);
        EXPECT_EQ(clip.input.exposure, 0);
        EXPECT_EQ(clip.input.saturation, 1);
        EXPECT_FALSE(clip.id.isNil());
        ASSERT_EQ(clip.thumbnails.size(), 1u);
        EXPECT_EQ(clip.thumbnails[0]->width, 320u);
        EXPECT_EQ(clip.thumbnails[0]->height, 180u);
        EXPECT_EQ(frameIndex(clip.thumbnails[0]), 0);
        // The cost of a thumbnail is its size in bytes, four for each pixel: 4 × 320 × 180 =
        // 230400.
        EXPECT_EQ(clip.thumbnailCosts, (std::vector<std::int64_t>{4 * 320 * 180}));
        EXPECT_TRUE(isRed(clip.thumbnails[0], 10, 10));
    }
    // The second inspection can take its poster from the cache, yet it is still a new clip with
    // its own id.
    EXPECT_NE(inspect(movie("h264.mov"), 1).id, inspect(movie("h264.mov"), 1).id);
}

TEST_F(Inspection, PortraitRecordingsReportTheirUprightSizeAndTurnTheirFrames)
{
    const VideoClip clip = inspect(movie("portrait.mp4"), 1);
    EXPECT_EQ(clip.size, (orvel::SizeD{1080, 1920}));
    // The recording's x axis (a, b) = (0, 1) points down the screen and its y axis (c, d) = (-1,
    // 0) points left, which is a quarter turn clockwise.
    EXPECT_EQ(clip.transform.a, 0);
    EXPECT_EQ(clip.transform.b, 1);
    EXPECT_EQ(clip.transform.c, -1);
    EXPECT_EQ(clip.transform.d, 0);
    ASSERT_EQ(clip.thumbnails.size(), 1u);
    const Thumbnail& frame = clip.thumbnails[0];
    // 1080 × 1920 fitted into 640 × 400, never enlarged.
    EXPECT_EQ(frame->width, 225u);
    EXPECT_EQ(frame->height, 400u);
    // The recording's top-left corner is on the right after a clockwise turn.
    EXPECT_TRUE(isRed(frame, frame->width - 10, 10));
    EXPECT_FALSE(isRed(frame, 10, 10));
    EXPECT_FALSE(isRed(frame, frame->width - 10, frame->height - 10));
}

TEST_F(Inspection, EveryQuarterTurnOfTheDisplayMatrixTurnsTheFrame)
{
    TempDir work;
    // Where the recording's top-left (red) corner ends up on screen.
    struct Case {
        int rotation;
        bool right;
        bool bottom;
    };
    for (const Case c :
         {Case{0, false, false}, Case{90, true, false}, Case{180, true, true}, Case{270, false, true}}) {
        SCOPED_TRACE(c.rotation);
        const fs::path path = work / ("turned" + std::to_string(c.rotation) + ".mov");
        orvel::test::writeTestMovie(path,
                                    {.width = 160, .height = 96, .frameCount = 2, .rotation = c.rotation});
        const VideoClip clip = inspect(path, 1);
        // 90 and 270 leave 90 after division by 180 and swap width and height; 0 and 180 leave
        // nothing and keep them.
        const bool sideways = c.rotation % 180 != 0;
        EXPECT_EQ(clip.size, (orvel::SizeD{sideways ? 96.0 : 160.0, sideways ? 160.0 : 96.0}));
        const Thumbnail& frame = clip.thumbnails.at(0);
        ASSERT_EQ(frame->width, sideways ? 96u : 160u);
        // Five pixels in from the edges. For 270 the frame is 96 × 160, so red is looked for at
        // (5, 155) and must be absent at the opposite point (90, 4).
        const std::uint32_t x = c.right ? frame->width - 5 : 5;
        const std::uint32_t y = c.bottom ? frame->height - 5 : 5;
        EXPECT_TRUE(isRed(frame, x, y));
        EXPECT_FALSE(isRed(frame, frame->width - 1 - x, frame->height - 1 - y));
    }
}

TEST_F(Inspection, ContactSetsAreEightFramesAtEighthsOfTheDuration)
{
    // Just a count of 1 means a poster. Zero and five give the same eight frames as eight does.
    for (const int count : {0, 5, 8}) {
        SCOPED_TRACE(count);
        // A new cache for each count; with a shared one, the set stored for the first count would
        // answer the other two and nothing would be made for them.
        TempDir other;
        VideoThumbnailCache fresh(other.path());
        const VideoClip clip = VideoClip::inspect(movie("h264.mov"), count, {}, {&fresh, {}});
        ASSERT_EQ(clip.thumbnails.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            // 2 s at 25 frames a second: the asked time is frame 6.25 i, and
            // the frame given is within 0.2 s of it.
            const double shown = frameIndex(clip.thumbnails[i]) / 25.0;
            // For i = 7 the asked time is 1.75 s, so frames from 1.55 to 1.95 s pass. The extra
            // 0.001 absorbs floating-point rounding.
            EXPECT_LE(std::fabs(shown - 0.25 * i), 0.2 + 0.001) << "frame " << i;
        }
        EXPECT_TRUE(fs::exists(other / (*clip.sourceStamp + ".orvelthumbs")));
        EXPECT_FALSE(fs::exists(other / (*clip.sourceStamp + "-poster.orvelthumbs")));
    }
}

TEST_F(Inspection, FramesComeFromTheCacheUnderTheFileStamp)
{
    const fs::path path = movie("prores.mov");
    const std::string stamp = VideoThumbnailCache::stamp(path);

    // Poster mode: a poster is made and kept under its own key.
    const VideoClip first = inspect(path, 1);
    EXPECT_TRUE(fs::exists(cacheFolder / (stamp + "-poster.orvelthumbs")));
    EXPECT_FALSE(fs::exists(cacheFolder / (stamp + ".orvelthumbs")));

    // With frames planted under the keys, nothing is decoded.
    cache.store({flat(8, 5, 77)}, stamp + "-poster", std::nullopt);
    VideoClip posterClip = inspect(path, 1);
    ASSERT_EQ(posterClip.thumbnails.size(), 1u);
    // The movie is 320 wide, so a width of 8 can only be the planted image.
    EXPECT_EQ(posterClip.thumbnails[0]->width, 8u);
    EXPECT_EQ(posterClip.thumbnailCosts, (std::vector<std::int64_t>{4 * 8 * 5}));

    // A lone poster never stands in for a contact set; a contact set gives
    // its first frame as a poster.
    VideoClip contact = inspect(path, 8);
    ASSERT_EQ(contact.thumbnails.size(), 8u);
    // A width of 320 shows that these frames were decoded, with the 8 × 5 poster left out.
    EXPECT_EQ(contact.thumbnails[0]->width, 320u);
    std::vector<Thumbnail> planted;
    for (int i = 0; i < 8; ++i)
        planted.push_back(flat(6, 4, static_cast<std::uint8_t>(i * 20)));
    // Takes the place of the set that the inspection above stored under the same key. The values
    // 0, 20 and so on up to 140 let the comparisons tell one frame from another.
    cache.store(planted, stamp, std::nullopt);
    posterClip = inspect(path, 1);
    ASSERT_EQ(posterClip.thumbnails.size(), 1u);
    // The poster planted earlier was 8 × 5 with value 77. Getting the 6 × 4 first frame instead
    // shows that a full set is preferred to a poster.
    EXPECT_EQ(posterClip.thumbnails[0]->pixels, planted[0]->pixels);
    contact = inspect(path, 8);
    ASSERT_EQ(contact.thumbnails.size(), 8u);
    EXPECT_EQ(contact.thumbnails[7]->pixels, planted[7]->pixels);
}

TEST_F(Inspection, SeveralInspectionsMayRunAtOnce)
{
    // Sized before the threads start, so each thread assigns to its own element and the vector
    // never moves its storage under them.
    std::vector<VideoClip> clips(4);
    {
        // The threads join when this inner scope ends, before the clips are read. Each lambda
        // copies i, because the loop goes on changing it.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < clips.size(); ++i)
            threads.emplace_back([&, i] { clips[i] = inspect(movie(i % 2 ? "hevc.mp4" : "h264.mov"), 8); });
    }
    for (std::size_t i = 0; i < clips.size(); ++i) {
        ASSERT_EQ(clips[i].thumbnails.size(), 8u) << i;
        // Even places hold h264.mov and odd ones hevc.mp4, so clips 2 and 3 are compared with
        // clips 0 and 1.
        EXPECT_EQ(frameIndex(clips[i].thumbnails[4]), frameIndex(clips[i % 2].thumbnails[4])) << i;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(cacheFolder.path()))
        ++files;
    // Two movies make two contact sets. Four inspections at once must neither add a second entry
    // for a movie nor leave a partly written file behind.
    EXPECT_EQ(files, 2u);
}

TEST_F(Inspection, CameraLogTagsChooseTheInput)
{
    const std::pair<const char*, VideoInput> cases[] = {
        {"apple-log.mov", VideoInput::appleLog},
        {"apple-log2.mov", VideoInput::appleLog2},
        {"other-log.mov", VideoInput::rec709},
        {"h264.mov", VideoInput::rec709},
    };
    for (const auto& [name, input] : cases)
        EXPECT_EQ(inspect(movie(name), 1).input.profile, input) << name;

    // Both log texts contain apple-log, so the wide-gamut part has to decide, wherever it stands
    // in the text.
    EXPECT_EQ(orvel::cameraInputFromLogText("apple-log apple-wide-gamut"), VideoInput::appleLog2);
    EXPECT_EQ(orvel::cameraInputFromLogText(std::nullopt), VideoInput::rec709);
    // The whole file reads the same from memory; cut short anywhere, it
    // still reads without harm.
    const std::string bytes = orvel::test::readFile(movie("apple-log.mov"));
    EXPECT_EQ(orvel::sampleEntryLogText(bytes), "com.apple.log.apple-log");
    // Steps of 37 bytes give 109 cuts within the last 4000 bytes. The movie must be longer than
    // that, as the limit is computed in unsigned arithmetic.
    for (std::size_t cut = bytes.size() - 1; cut > bytes.size() - 4000; cut -= 37)
        EXPECT_EQ(orvel::sampleEntryLogText(std::string_view(bytes).substr(0, cut)), std::nullopt);
}

TEST_F(Inspection, Failures)
{
    EXPECT_EQ(failure([&] { inspect(movie("audio-only.m4a.mp4")); }),
              "No readable video track in audio-only.m4a.mp4");
    // A file that is gone: the inspection's own message, naming it.
    EXPECT_EQ(failure([&] { inspect(*folder / "missing.mov"); }), "Cannot read missing.mov");
    // A device that yields bytes without end: it must be refused, since reading to its end would
    // never finish.
    EXPECT_EQ(failure([&] { inspect(fs::path("/dev/zero")); }), "Cannot read zero");

    std::stop_source stopped;
    // Requested before the call, so inspect has to notice a stop even when none arrives during the
    // work.
    stopped.request_stop();
    EXPECT_THROW(inspect(movie("h264.mov"), 8, stopped.get_token()), orvel::CancellationError);
}

TEST_F(Inspection, APictureTrackWithoutAPictureSizeIsRefused)
{
    // The sample entry's width or height overwritten with zero: no size to
    // show or render the clip at.
    TempDir work;
    const std::string bytes = orvel::test::readFile(movie("h264.mov"));
    const std::size_t entry = bytes.find("avc1");
    ASSERT_NE(entry, std::string::npos);
    // After the type: 6 reserved bytes, the reference index, 16 bytes of
    // version, revision, vendor and qualities, then width and height.
    for (const std::size_t at : {entry + 4 + 24, entry + 4 + 26}) {
        std::string patched = bytes;
        patched[at] = 0;
        patched[at + 1] = 0;
        const auto path = work / "sizeless.mov";
        orvel::test::writeFile(path, patched);
        EXPECT_EQ(failure([&] { inspect(path, 1); }), "No readable video track in sizeless.mov") << at - entry;
    }
}

TEST_F(Inspection, ReplacedOrCancelledMidwayStoresNothing)
{
    TempDir work;
    const fs::path path = work / "clip.mov";
    orvel::test::writeTestMovie(path, {.frameCount = 50});
    orvel::test::writeTestMovie(work / "other.mov", {.frameCount = 10});

    const std::string changed = failure([&] {
        // The rename puts another movie at the same path after some frames are made. Stored now, a
        // set could hold frames of the old file or of both.
        inspect(path, 8, {}, [&](int frame) {
            if (frame == 3)
                fs::rename(work / "other.mov", path);
        });
    });
    EXPECT_EQ(changed, "The video changed while it was being opened. Try again.");
    EXPECT_TRUE(fs::is_empty(cacheFolder.path()) || !fs::exists(cacheFolder.path()));

    std::stop_source stop;
    int made = 0;
    // The path now holds the 10-frame movie. Its cache is still empty, so frames are made again
    // and the hook runs.
    EXPECT_THROW(inspect(path, 8, stop.get_token(),
                         [&](int frame) {
                             made = frame;
                             if (frame == 2)
                                 stop.request_stop();
                         }),
                 orvel::CancellationError);
    // The last call of the hook was the one that asked for the stop, so no later frame was
    // started.
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(fs::is_empty(cacheFolder.path()) || !fs::exists(cacheFolder.path()));

    // Previews cleared while the frames were being made: the clip gets them,
    // the cache does not.
    const VideoClip clip = inspect(path, 8, {}, [&](int frame) {
        if (frame == 4)
            cache.clear();
    });
    // Clearing the cache doesn't cancel the inspection; only the storing of its result is dropped.
    EXPECT_EQ(clip.thumbnails.size(), 8u);
    EXPECT_TRUE(fs::is_empty(cacheFolder.path()) || !fs::exists(cacheFolder.path()));
}

TEST_F(Inspection, ADamagedStreamFailsInsteadOfDecodingOnAndOn)
{
    TempDir work;
    const fs::path path = work / "damaged.mov";
    orvel::test::writeTestMovie(path, {.frameCount = 50});
    // The media data (which FFmpeg writes before the movie atom) overwritten
    // with noise, the index left intact.
    std::string bytes = orvel::test::readFile(path);
    const std::size_t mdat = bytes.find("mdat");
    const std::size_t moov = bytes.find("moov");
    // The loop below runs from one atom to the other and needs the media data first.
    ASSERT_LT(mdat, moov);
    // Starts after the four letters of the type and ends at moov - 9. The size field in the four
    // bytes before moov stays whole, so the movie atom can still be found.
    for (std::size_t i = mdat + 4; i + 8 < moov; ++i)
        bytes[i] = static_cast<char>((i * 131) ^ 0x5A);
    orvel::test::writeFile(path, bytes);
    EXPECT_EQ(failure([&] { inspect(path, 8); }), "Cannot read a frame of damaged.mov");
    EXPECT_FALSE(fs::exists(cacheFolder / (VideoThumbnailCache::stamp(path) + ".orvelthumbs")));
}

TEST(VideoClipRules, FrameDurationAndCodecText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A positive minimum duration wins, even against a rate that disagrees, as with 1001/30000 and
    // 25. Otherwise the rate gives 60000 / rate in units of 1/60000 s, so 25 becomes 2400; a rate
    // of zero or NaN counts as one frame a second.
    const std::tuple<MediaTime, double, MediaTime> durations[] = {
        {{}, 25, {2400, 60000}},       {{}, 0, {60000, 60000}},        {{}, nan, {60000, 60000}},
        {{0, 600}, 30, {2000, 60000}}, {{-1, 600}, 1, {60000, 60000}}, {{1001, 30000}, 25, {1001, 30000}},
    };
    for (const auto& [minimum, rate, expected] : durations)
        EXPECT_EQ(orvel::clipFrameDuration(minimum, rate), expected) << rate;

    // The lowest byte comes first: 61, 76, 63, 31 read as a, v, c, 1.
    EXPECT_EQ(orvel::codecText(0x31637661), "avc1");
    EXPECT_EQ(orvel::codecText(0), std::string(4, '\0'));
    // The top byte 0x80 is outside ASCII, so the whole code gives way to a plain word. Zero bytes
    // above are kept as characters.
    EXPECT_EQ(orvel::codecText(0x80637661), "Video");
}
