/*
 * Checks the service that makes preset thumbnails in the background. A request looks in the cache
 * first, renders on a miss, stores the result and hands it to a completion. Most tests replace the
 * renderer with one that counts its calls and can be held at a gate, so a test decides what is
 * running when it invalidates or suspends. Counts is shared between the test and the threads that
 * render, under one mutex and condition variable. Every request here is expected to complete, with
 * a null image where there is nothing to show. The last test uses the default renderer.
 */
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/media/VideoPresetRenderer.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

using namespace orvel;
using namespace std::chrono_literals;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The shade 128 differs from the 200 that CountingRenderer writes, so a poster handed back
// unrendered would be noticed.
std::shared_ptr<const Rgba8Image> poster(std::uint32_t width = 64, std::uint32_t height = 40)
{
    auto made = std::make_shared<Rgba8Image>();
    made->width = width;
    made->height = height;
    made->pixels.assign(std::size_t{4} * width * height, 128);
    return made;
}

// Counts what is made and rendered; a render can be held at a gate.
struct Counts {
    // Guards the fields below while a render may be running. The tests read them without it once a
    // request has completed.
    std::mutex lock;
    std::condition_variable changed;
    int made = 0;
    int dropped = 0;
    int started = 0;
    int rendered = 0;
    bool gateOpen = true;
    int failMaking = 0;
};

struct CountingRenderer : PresetThumbnailRenderer {
    explicit CountingRenderer(Counts& counts) : counts(counts) {}
    // Counting here shows when the service lets go of its renderer, not just that it made one.
    ~CountingRenderer() override
    {
        std::lock_guard guard(counts.lock);
        ++counts.dropped;
    }
    Rgba8Image render(const Rgba8Image& source, const VideoInputSettings& reference,
                      const EditRecipe&) override
    {
        // The settings must already be reduced to the reference input: reducing them again changes
        // nothing.
        EXPECT_EQ(reference, VideoPresetCache::referenceInput(reference));
        std::unique_lock guard(counts.lock);
        // Counted and announced before the gate, so waitForStarted() can return while the render
        // is held.
        ++counts.started;
        counts.changed.notify_all();
        // Waiting releases the mutex, so setGate() can take it and open the gate.
        counts.changed.wait(guard, [&] { return counts.gateOpen; });
        ++counts.rendered;
        Rgba8Image out = source;
        out.pixels.assign(out.pixels.size(), 200);
        return out;
    }
    Counts& counts;
};

// Collects the result of one request. The completion holds this, so an Outcome must live until its
// request has completed.
struct Outcome {
    std::promise<std::shared_ptr<const Rgba8Image>> image;
    std::thread::id thread;
    VideoPresetRenderer::Completion completion()
    {
        return [this](std::shared_ptr<const Rgba8Image> result) {
            // Written before set_value(), so a test that has returned from get() can read it
            // without a race.
            thread = std::this_thread::get_id();
            image.set_value(std::move(result));
        };
    }
    // A promise gives out its future once, so call this at most once for each Outcome.
    std::shared_ptr<const Rgba8Image> get() { return image.get_future().get(); }
};

// The renderer is declared last and so destroyed first. Its CountingRenderer locks counts when it
// is destroyed, and its cache works in folder, so both must still exist then.
struct Rig {
    TempDir folder;
    fs::path movie = folder / "clip.mov";
    Counts counts;
    NativeProfileStore& profiles = NativeProfileStore::shared();
    std::unique_ptr<VideoPresetRenderer> renderer;

    Rig()
    {
        test::writeFile(movie, "movie");
        VideoPresetRenderer::Options options;
        options.directory = folder / "PresetPreviews-v1";
        options.diskLimitMB = [] { return std::int64_t{128}; };
        options.renderer = [this](NativeProfileStore&) -> std::unique_ptr<PresetThumbnailRenderer> {
            std::lock_guard guard(counts.lock);
            // A failed attempt uses up one failure and leaves made alone, so made counts
            // successes.
            if (counts.failMaking > 0) {
                --counts.failMaking;
                throw std::runtime_error("no device");
            }
            ++counts.made;
            return std::make_unique<CountingRenderer>(counts);
        };
        renderer = std::make_unique<VideoPresetRenderer>(std::move(options));
    }

    // Different profile names give different cache keys, so tests use them to ask for separate
    // thumbnails.
    EditRecipe recipe(const std::string& profile = "original")
    {
        EditRecipe made = EditRecipe::initial();
        made.state(ToolID::film)->options["profileID"] = profile;
        return made;
    }
    void ask(Outcome& outcome, const EditRecipe& look)
    {
        renderer->request(movie, poster(), VideoInputSettings{}, look, profiles, outcome.completion());
    }
    // Blocks until the request completes. With the gate closed, a request that needs a render
    // would wait here for ever.
    std::shared_ptr<const Rgba8Image> thumbnail(const EditRecipe& look)
    {
        Outcome outcome;
        ask(outcome, look);
        return outcome.get();
    }
    void setGate(bool open)
    {
        std::lock_guard guard(counts.lock);
        counts.gateOpen = open;
        counts.changed.notify_all();
    }
    void waitForStarted(int count)
    {
        std::unique_lock guard(counts.lock);
        counts.changed.wait(guard, [&] { return counts.started >= count; });
    }
};

} // namespace

TEST(VideoPresetRenderer, EqualRequestsRenderOnce)
{
    Rig rig;
    const auto first = rig.thumbnail(rig.recipe());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixels[0], 200);
    // Another exposure is the same thumbnail.
    Outcome again;
    VideoInputSettings brighter;
    brighter.exposure = 2;
    rig.renderer->request(rig.movie, poster(), brighter, rig.recipe(), rig.profiles, again.completion());
    // The same pointer, so the image came from memory; one read from the JPEG would be a new
    // object.
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(rig.counts.rendered, 1);
    EXPECT_EQ(rig.counts.made, 1);
}

TEST(VideoPresetRenderer, ASuspendedRequestCompletesAtOnceOnTheCaller)
{
    Rig rig;
    rig.renderer->suspendAndDrain();
    Outcome outcome;
    rig.ask(outcome, rig.recipe());
    // Can be read before get(), because the completion has already run on this thread, inside
    // request().
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    EXPECT_EQ(outcome.get(), nullptr);
    rig.renderer->resume();
    EXPECT_NE(rig.thumbnail(rig.recipe()), nullptr);
    // One render, for the request after resume(); the suspended one was not kept for later.
    EXPECT_EQ(rig.counts.rendered, 1);
}

TEST(VideoPresetRenderer, StaleRequestsCompleteWithNothingAndRenderNothing)
{
    Rig rig;
    // Holds "a" inside its render while "b" is queued behind it. Invalidating before the gate
    // opens makes both stale.
    rig.setGate(false);
    Outcome running, waiting;
    rig.ask(running, rig.recipe("a"));
    rig.waitForStarted(1);
    rig.ask(waiting, rig.recipe("b"));
    rig.renderer->invalidate();
    rig.setGate(true);
    // The running one is stored but dropped; the waiting one never renders.
    EXPECT_EQ(running.get(), nullptr);
    EXPECT_EQ(waiting.get(), nullptr);
    EXPECT_EQ(rig.counts.rendered, 1);
    // The finished render of "a" was cached although its completion got null, so asking again does
    // not raise the count.
    EXPECT_NE(rig.thumbnail(rig.recipe("a")), nullptr);
    EXPECT_EQ(rig.counts.rendered, 1);
}

TEST(VideoPresetRenderer, AMissingMovieOrPosterGivesNothing)
{
    Rig rig;
    Outcome noPoster;
    rig.renderer->request(rig.movie, nullptr, {}, rig.recipe(), rig.profiles, noPoster.completion());
    EXPECT_EQ(noPoster.get(), nullptr);
    fs::remove(rig.movie);
    // No cache key can be made for a missing file. The request still completes instead of leaving
    // its caller waiting.
    EXPECT_EQ(rig.thumbnail(rig.recipe()), nullptr);
    EXPECT_EQ(rig.counts.rendered, 0);
}

TEST(VideoPresetRenderer, MakesItsRendererAgainAfterReleaseOrFailure)
{
    Rig rig;
    rig.counts.failMaking = 1;
    // Making the renderer throws once. The request completes with null, and the failure is not
    // remembered: the same look succeeds next time.
    EXPECT_EQ(rig.thumbnail(rig.recipe("a")), nullptr);
    ASSERT_NE(rig.thumbnail(rig.recipe("a")), nullptr);
    EXPECT_EQ(rig.counts.made, 1);

    rig.renderer->releaseMemory();
    // The renderer is already gone when releaseMemory() returns.
    EXPECT_EQ(rig.counts.dropped, 1);
    // On disk still: served without a render or a renderer.
    const auto fromDisk = rig.thumbnail(rig.recipe("a"));
    ASSERT_NE(fromDisk, nullptr);
    // Not exactly 200, because the image has been through a JPEG file.
    EXPECT_NEAR(fromDisk->pixels[0], 200, 2);
    EXPECT_EQ(rig.counts.made, 1);
    EXPECT_EQ(rig.counts.rendered, 1);
    // A new look makes a new renderer.
    EXPECT_NE(rig.thumbnail(rig.recipe("b")), nullptr);
    EXPECT_EQ(rig.counts.made, 2);

    rig.renderer->clearCache();
    rig.renderer->releaseMemory();
    // The disk copy was cleared too, so "a" is rendered again: a, b and a make three.
    EXPECT_NE(rig.thumbnail(rig.recipe("a")), nullptr);
    EXPECT_EQ(rig.counts.rendered, 3);
}

TEST(VideoPresetRenderer, SuspendAndDrainWaitsForARunningRender)
{
    Rig rig;
    rig.setGate(false);
    Outcome running;
    rig.ask(running, rig.recipe());
    rig.waitForStarted(1);
    std::atomic<pid_t> suspender{0};
    auto suspending = std::async(std::launch::async, [&] {
        // Published before the blocking call, so the test can find this thread and wait until it
        // is blocked.
        suspender = ::gettid();
        rig.renderer->suspendAndDrain();
        std::lock_guard guard(rig.counts.lock);
        return std::pair{rig.counts.rendered, rig.counts.dropped};
    });
    orvel::test::waitUntilBlocked(suspender);
    EXPECT_EQ(suspending.wait_for(0ms), std::future_status::timeout) << "returned while a render ran";
    rig.setGate(true);
    // Draining waited for the render to finish and then dropped the renderer, giving one of each.
    EXPECT_EQ(suspending.get(), (std::pair{1, 1}));
    EXPECT_EQ(running.get(), nullptr); // suspended before it completed
}

TEST(VideoPresetRenderer, RendersAThumbnailOnTheDevice)
{
    TempDir folder;
    const fs::path movie = folder / "clip.mov";
    test::writeFile(movie, "movie");
    // No renderer option is set, so the service makes its own.
    VideoPresetRenderer::Options options;
    options.directory = folder / "PresetPreviews-v1";
    options.diskLimitMB = [] { return std::int64_t{128}; };
    VideoPresetRenderer renderer(options);
    Outcome outcome;
    renderer.request(movie, poster(640, 400), {}, EditRecipe::initial(), NativeProfileStore::shared(),
                     outcome.completion());
    const auto thumbnail = outcome.get();
    ASSERT_NE(thumbnail, nullptr);
    // 640 by 400 is scaled by three quarters to 480 by 300, which keeps the shape.
    EXPECT_EQ(thumbnail->width, 480u);
    EXPECT_EQ(thumbnail->height, 300u);
    EXPECT_EQ(VideoPresetCache::diskUsage(folder / "PresetPreviews-v1").count, 1);
}
