/*
 * Checks the stills that preview a video export: when their cache key changes, how large they are
 * drawn, and what clearing, pausing, draining or a changed movie does to a call of image(). Most
 * tests use a Rig, whose frame reader counts its calls and can be held at a gate, and whose
 * compositor paints a flat level. A test can so stop image() in the middle of a read, act on the
 * renderer from another thread and then let the read go on. The count of reads tells a cached
 * still from a fresh one. The last test draws with the default renderer and compares the still
 * with a screen frame.
 */
#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/VideoExportPreviewRenderer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <thread>

using namespace orvel;
using namespace std::chrono_literals;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A flat frame of the clip's stored size, R'G'B' as given.
std::shared_ptr<SourceVideoFrame> flatFrame(std::size_t width, std::size_t height, float level)
{
    auto frame = std::make_shared<SourceVideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->format = gpu::PixelFormat::rgba32Float;
    std::vector<float> values(width * height * 4, level);
    // Every fourth value, from index 3, is alpha and is made opaque whatever the level.
    for (std::size_t i = 3; i < values.size(); i += 4)
        values[i] = 1;
    frame->pixels.resize(values.size() * sizeof(float));
    std::memcpy(frame->pixels.data(), values.data(), frame->pixels.size());
    return frame;
}

// A renderer that paints every output a flat BT.709 level and notes the
// sizes it was asked for.
struct FlatRenderer : CompositorRenderer {
    // The list is borrowed, so it has to outlive the renderer that appends to it.
    explicit FlatRenderer(std::vector<std::pair<std::size_t, std::size_t>>* sizes) : sizes(sizes) {}
    void render(const Frame&, ComposedVideoFrame& target) override
    {
        sizes->emplace_back(target.width, target.height);
        // Half level in all channels, packed as half floats: eight bytes a pixel, the layout the
        // preview's conversion takes.
        const std::vector<float> level(target.width * target.height * 4, 0.5f);
        target.pixels = gpu::encodePixels(gpu::PixelFormat::rgba16Float, level);
    }
    std::vector<std::pair<std::size_t, std::size_t>>* sizes;
};

// The renderer with a counting frame reader that can be held at a gate.
struct Rig {
    TempDir folder;
    TempDir cacheFolder;
    VideoThumbnailCache contactCache{cacheFolder.path()};
    std::vector<std::pair<std::size_t, std::size_t>> renderSizes; // on the compositor's queue
    std::mutex lock;
    std::condition_variable changed;
    // Counted on entry, before the gate, while finishedDecodes is counted after it; the difference
    // is the number of reads held.
    int decodes = 0;
    int finishedDecodes = 0;
    bool gateOpen = true;
    // Declared last so that it is destroyed first: its options hold callbacks that use the list,
    // the mutex and the counters above.
    std::unique_ptr<VideoExportPreviewRenderer> renderer;

    Rig()
    {
        VideoExportPreviewRenderer::Options options;
        options.checkBudget = [] {};
        options.compositor.watchMemoryPressure = false;
        options.compositor.checkBudget = [] {};
        options.compositor.renderer = [this] { return std::make_unique<FlatRenderer>(&renderSizes); };
        // The stop token is ignored, so a held read ends only when the gate opens, and the
        // renderer itself has to notice a cancel after the read.
        options.frames = [this](const RollTimeline& roll, MediaTime time, std::stop_token) {
            // A preview reads the first frame of a roll made of its one clip.
            EXPECT_EQ(time.value, 0);
            EXPECT_EQ(roll.segments.size(), 1u);
            std::unique_lock guard(lock);
            ++decodes;
            changed.notify_all();
            // The wait gives up the mutex, which lets setGate and waitForDecodes in while a read
            // is held.
            changed.wait(guard, [&] { return gateOpen; });
            ++finishedDecodes;
            return std::shared_ptr<const SourceVideoFrame>(flatFrame(64, 36, 0.5f));
        };
        renderer = std::make_unique<VideoExportPreviewRenderer>(std::move(options));
    }

    // Writes a movie of the same size as the reader's flat frames and inspects it, which records
    // the stamp of the file as it is now. A test may use a name again to put another file in its
    // place.
    VideoClip clip(const std::string& name)
    {
        const fs::path path = folder / name;
        test::TestMovieSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.frameCount = 3;
        test::writeTestMovie(path, spec);
        return VideoClip::inspect(path, 1, {}, {&contactCache, {}});
    }

    // Returns once the reads have begun, not ended, so with the gate shut the caller knows that
    // image() is inside the reader.
    void waitForDecodes(int count)
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return decodes >= count; }));
    }
    void setGate(bool open)
    {
        std::lock_guard guard(lock);
        gateOpen = open;
        changed.notify_all();
    }
};

const SizeD hd{1920, 1080};
const MediaTime pal{1, 25};

// Builds the key from the stamp the clip recorded when it was inspected, not from the file's
// present state.
std::string recordedKey(const VideoClip& clip, SizeD canvas = hd, MediaTime cadence = pal)
{
    return VideoExportPreviewRenderer::key(clip, canvas, cadence, clip.sourceStamp);
}

} // namespace

TEST(VideoExportPreviewRenderer, KeyFollowsEverythingTheExportDecides)
{
    Rig rig;
    const VideoClip clip = rig.clip("a.mov");
    ASSERT_TRUE(clip.sourceStamp);
    const std::string base = recordedKey(clip);
    EXPECT_EQ(base, recordedKey(clip));
    EXPECT_EQ(base.rfind(*clip.sourceStamp + "-", 0), 0u);
    EXPECT_TRUE(base.ends_with("-1920x1080-1/25")) << base;
    // The canvas is cut to whole pixels, so 1920.9 by 1080.7 shares the key of 1920 by 1080.
    EXPECT_EQ(VideoExportPreviewRenderer::key(clip, {1920.9, 1080.7}, pal, clip.sourceStamp), base);

    VideoClip recipe = clip;
    // The three copies keep the clip's stamp, so a different key can only come from the recipe,
    // the input settings or the path.
    recipe.recipe.state(ToolID::film)->options["profileID"] = "another";
    VideoClip input = clip;
    input.input.exposure = 1;
    VideoClip path = clip;
    path.url = rig.folder / "elsewhere.mov";
    for (const VideoClip& changed : {recipe, input, path})
        EXPECT_NE(recordedKey(changed), base);
    EXPECT_NE(recordedKey(clip, {3840, 2160}), base);
    EXPECT_NE(recordedKey(clip, hd, {1001, 30000}), base);

    // Without a stamp, from the file; for a file that is gone, random.
    EXPECT_EQ(VideoExportPreviewRenderer::key(clip, hd, pal, std::nullopt), base);
    // No movie is written at this path, so there is nothing to take a stamp from.
    const std::string first = VideoExportPreviewRenderer::key(path, hd, pal, std::nullopt);
    const std::string second = VideoExportPreviewRenderer::key(path, hd, pal, std::nullopt);
    EXPECT_NE(first, second);
    // A UUID is 36 characters long with dashes inside, so the search starts behind it. Only the
    // stamp's part is random; the rest of the key stays equal.
    EXPECT_EQ(first.substr(first.find('-', 36)), second.substr(second.find('-', 36)));
    EXPECT_TRUE(Uuid::parse(first.substr(0, 36)));

    // 1280 / 3840 is one third. A canvas that is already small enough keeps the scale 1 and is not
    // enlarged.
    EXPECT_DOUBLE_EQ(VideoExportPreviewRenderer::scale({3840, 2160}), 1280.0 / 3840.0);
    EXPECT_DOUBLE_EQ(VideoExportPreviewRenderer::scale({1000, 800}), 1.0);
}

TEST(VideoExportPreviewRenderer, RendersOnceAtMost1280AndServesTheCache)
{
    Rig rig;
    const VideoClip clip = rig.clip("a.mov");
    const SizeD uhd{3840, 2160};
    const auto still = rig.renderer->image(clip, uhd, pal, recordedKey(clip, uhd));
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->width, 1280u);
    EXPECT_EQ(still->height, 720u);
    ASSERT_EQ(rig.renderSizes.size(), 1u);
    // The compositor is asked for the reduced size at once, 3840 by 2160 times one third, and does
    // not draw the full canvas first.
    EXPECT_EQ(rig.renderSizes[0], (std::pair<std::size_t, std::size_t>{1280, 720}));
    // BT.709 0.5 is linear 0.2596, sRGB 0.5464.
    EXPECT_EQ(still->pixels[0], PreviewFrameConversion::srgbOf(0.5f));
    // Written out as a number as well, since the line above takes its expected value from the
    // conversion under test: 0.5464 * 255 = 139.3.
    EXPECT_EQ(still->pixels[0], 139);
    EXPECT_EQ(still->pixels[3], 255);

    // The very same object comes back, not an equal copy.
    EXPECT_EQ(rig.renderer->image(clip, uhd, pal, recordedKey(clip, uhd)), still);
    EXPECT_EQ(rig.decodes, 1);
}

TEST(VideoExportPreviewRenderer, AChangedMovieIsRefusedEvenWhenCached)
{
    Rig rig;
    const VideoClip clip = rig.clip("a.mov");
    ASSERT_NE(rig.renderer->image(clip, hd, pal, recordedKey(clip)), nullptr);
    // The new movie is written from the same spec, so the pause makes sure that at least its time
    // of writing differs.
    std::this_thread::sleep_for(10ms);
    fs::remove(clip.url);
    rig.clip("a.mov"); // the same name, another file
    try {
        // The old clip and key would find the cached still, so the file must be compared with the
        // clip's stamp before the cache may answer.
        rig.renderer->image(clip, hd, pal, recordedKey(clip));
        ADD_FAILURE() << "rendered a changed movie";
    } catch (const RenderError& error) {
        EXPECT_STREQ(error.what(), VideoExportPreviewRenderer::changedMessage);
    }
    fs::remove(clip.url);
    try {
        rig.renderer->image(clip, hd, pal, recordedKey(clip));
        ADD_FAILURE() << "rendered a removed movie";
    } catch (const RenderError& error) {
        // The message gives the file's name without its folder.
        EXPECT_STREQ(error.what(), "Cannot read a.mov");
    }
    // Neither refused call got as far as reading a frame.
    EXPECT_EQ(rig.decodes, 1);
}

TEST(VideoExportPreviewRenderer, ClearMemoryCancelsWhatRunsAndRendersAfresh)
{
    Rig rig;
    const VideoClip clip = rig.clip("a.mov");
    const std::string key = recordedKey(clip);
    rig.setGate(false);
    // image() blocks its caller until the still is ready, so it runs on another thread while this
    // one works the gate.
    auto running = std::async(std::launch::async, [&] { return rig.renderer->image(clip, hd, pal, key); });
    rig.waitForDecodes(1);
    // On a thread of its own too, so that this one can open the gate even if the clearing waits
    // for the held read.
    auto clearing = std::async(std::launch::async, [&] { rig.renderer->clearMemory(); });
    // The generation moves on once the clearing has taken hold. Opening the gate before that could
    // let the render finish as if nothing had happened.
    while (rig.renderer->generation() == 0)
        std::this_thread::sleep_for(1ms);
    rig.setGate(true);
    EXPECT_THROW(running.get(), CancellationError);
    clearing.get();

    ASSERT_NE(rig.renderer->image(clip, hd, pal, key), nullptr);
    // The cancelled read and the new one: a cancelled render leaves nothing in the cache.
    EXPECT_EQ(rig.decodes, 2);
    rig.renderer->clearMemory(); // the cache goes too
    ASSERT_NE(rig.renderer->image(clip, hd, pal, key), nullptr);
    EXPECT_EQ(rig.decodes, 3);
}

TEST(VideoExportPreviewRenderer, PauseCancelsUntilResumed)
{
    Rig rig;
    const VideoClip clip = rig.clip("a.mov");
    rig.renderer->pause();
    EXPECT_THROW(rig.renderer->image(clip, hd, pal, recordedKey(clip)), CancellationError);
    // While paused, the call is turned away before it reads anything.
    EXPECT_EQ(rig.decodes, 0);
    rig.renderer->resume();
    EXPECT_NE(rig.renderer->image(clip, hd, pal, recordedKey(clip)), nullptr);

    // A pause during the read ends the render after it.
    const VideoClip other = rig.clip("b.mov");
    rig.setGate(false);
    auto running = std::async(std::launch::async,
                              [&] { return rig.renderer->image(other, hd, pal, recordedKey(other)); });
    // The read of the first clip was number 1, so number 2 is the one held now.
    rig.waitForDecodes(2);
    // Has to return while the read is held, as the gate opens only on the next line of this
    // thread.
    rig.renderer->pause();
    rig.setGate(true);
    EXPECT_THROW(running.get(), CancellationError);

    // And a stop request from the caller.
    rig.renderer->resume();
    std::stop_source stop;
    stop.request_stop();
    // The render of this clip was cancelled above, so no finished still can answer in place of the
    // cancel.
    EXPECT_THROW(rig.renderer->image(other, hd, pal, recordedKey(other), stop.get_token()),
                 CancellationError);
}

TEST(VideoExportPreviewRenderer, DrainWaitsForEarlierWork)
{
    Rig rig;
    const VideoClip clip = rig.clip("a.mov");
    rig.setGate(false);
    auto running =
        std::async(std::launch::async, [&] { return rig.renderer->image(clip, hd, pal, recordedKey(clip)); });
    rig.waitForDecodes(1);
    auto draining = std::async(std::launch::async, [&] {
        rig.renderer->drain();
        // Read directly after drain() returns; had it returned early, the held read would not have
        // been counted and this would be 0.
        std::lock_guard guard(rig.lock);
        return rig.finishedDecodes;
    });
    // Still waiting after 100 ms, because the read ahead of it is held.
    EXPECT_EQ(draining.wait_for(100ms), std::future_status::timeout);
    rig.setGate(true);
    EXPECT_EQ(draining.get(), 1);
    // Draining only waits: unlike a pause or a clearing, it lets the running render deliver its
    // still.
    EXPECT_NE(running.get(), nullptr);
}

TEST(VideoExportPreviewRenderer, ConversionRefusesAFrameOfTheWrongSize)
{
    const PreviewFrameConversion conversion;
    // Two by two pixels of eight bytes need 32 bytes; this holds 24, one pixel short.
    const std::vector<std::byte> short_(8 * 3);
    try {
        conversion.convert(2, 2, short_);
        ADD_FAILURE();
    } catch (const RenderError& error) {
        EXPECT_STREQ(error.what(), VideoExportPreviewRenderer::cannotDisplayMessage);
    }
    // Levels outside 0 to 1 are clamped to the ends and do not wrap round in the byte.
    EXPECT_EQ(PreviewFrameConversion::srgbOf(-0.2f), 0);
    EXPECT_EQ(PreviewFrameConversion::srgbOf(1.3f), 255);
}

// On the device: the preview matches the same frame drawn for the screen.
TEST(VideoExportPreviewRenderer, MatchesTheScreenFrameOnTheDevice)
{
    TempDir folder;
    TempDir cacheFolder;
    VideoThumbnailCache contactCache{cacheFolder.path()};
    const fs::path path = folder / "a.mov";
    test::TestMovieSpec spec;
    spec.width = 96;
    spec.height = 54;
    spec.frameCount = 2;
    test::writeTestMovie(path, spec);
    const VideoClip clip = VideoClip::inspect(path, 1, {}, {&contactCache, {}});

    // A ramp across the picture, dark to bright, with some colour.
    auto source = std::make_shared<SourceVideoFrame>();
    source->width = 96;
    source->height = 54;
    source->format = gpu::PixelFormat::rgba32Float;
    std::vector<float> values(96 * 54 * 4);
    for (std::size_t y = 0; y < 54; ++y)
        for (std::size_t x = 0; x < 96; ++x) {
            float* p = values.data() + (y * 96 + x) * 4;
            // Each ramp is divided by its last index, so red and green reach 1 at the far edges;
            // blue reaches 0.5 at the corner, where x + y = 95 + 53 = 148.
            p[0] = float(x) / 95.0f;
            p[1] = float(y) / 53.0f;
            p[2] = 0.5f * float(x + y) / 148.0f;
            p[3] = 1;
        }
    source->pixels.resize(values.size() * sizeof(float));
    std::memcpy(source->pixels.data(), values.data(), source->pixels.size());

    VideoExportPreviewRenderer::Options options;
    options.compositor.watchMemoryPressure = false;
    // Both paths get this same frame, so a difference between the results cannot come from reading
    // the movie.
    options.frames = [source](const RollTimeline&, MediaTime, std::stop_token) { return source; };
    VideoExportPreviewRenderer renderer(options);
    const SizeD canvas{96, 54};
    const auto preview = renderer.image(clip, canvas, pal, recordedKey(clip, canvas));
    ASSERT_NE(preview, nullptr);

    const PreparedVideoRoll screen = VideoCompositionBuilder::make({clip}, 1, canvas, true);
    VideoCompositor compositor(VideoCompositor::Options{{}, {}, nullptr, false});
    std::promise<FrameOutcome> done;
    FrameRequest request;
    request.compositionTime = {0, 25};
    request.instruction = screen.composition.instruction;
    request.source = source;
    request.outputWidth = 96;
    request.outputHeight = 54;
    request.outputFormat = VideoFrameFormat::bgra8Unorm;
    request.frameDuration = pal;
    // A promise takes one value only, so finish must be called exactly once.
    request.finish = [&done](FrameOutcome outcome) { done.set_value(std::move(outcome)); };
    compositor.startRequest(std::move(request));
    const FrameOutcome outcome = done.get_future().get();
    ASSERT_EQ(outcome.kind, FrameOutcome::Kind::frame) << outcome.error;

    ASSERT_EQ(preview->width, 96u);
    ASSERT_EQ(preview->height, 54u);
    const auto* bgra = reinterpret_cast<const std::uint8_t*>(outcome.frame->pixels.data());
    int worst = 0;
    // The still is RGBA and the screen frame BGRA, so channel c is compared with 2 - c: red, c =
    // 0, with byte 2. Alpha is left out.
    for (std::size_t i = 0; i < 96 * 54; ++i)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(preview->pixels[i * 4 + c]) - int(bgra[i * 4 + 2 - c])));
    // One step of 255 is allowed for rounding, since the two paths reach eight bits separately.
    EXPECT_LE(worst, 1);

    // With the movie's own frame: the red block of the first frame shows in
    // the top-left corner.
    VideoExportPreviewRenderer decoding(
        VideoExportPreviewRenderer::Options{{}, VideoCompositor::Options{{}, {}, nullptr, false}, {}});
    // Asked of a second renderer, because the first would answer the same key from its cache with
    // the ramp.
    const auto decoded = decoding.image(clip, canvas, pal, recordedKey(clip, canvas));
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->width, 96u);
    const std::uint8_t* corner = decoded->pixels.data() + (10 * 96 + 10) * 4;
    const std::uint8_t* middle = decoded->pixels.data() + (40 * 96 + 70) * 4;
    // Column 10 of row 10 lies in the red block, so red must stand well above green; the point at
    // column 70 of row 40 lies outside it and has the two nearly equal.
    EXPECT_GT(int(corner[0]), int(corner[1]) + 60);
    EXPECT_NEAR(int(middle[0]), int(middle[1]), 12);
}
