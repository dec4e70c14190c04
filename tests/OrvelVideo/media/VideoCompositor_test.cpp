/*
 * Drives a VideoCompositor through its request calls, mostly with a fake renderer that blocks
 * until the test lets it draw, so that admission, cancelling, failure and teardown can be watched
 * at a known moment. A Rig joins the compositor to the fake and builds requests whose finish
 * callback appends to a list of outcomes; a test starts requests, waits for a number of outcomes,
 * then reads the list and the fake's records. Both are written on the compositor's side and have a
 * mutex each, so a test that reads them without locking first waits for the outcomes concerned.
 * The last test draws with the compositor's default options instead.
 */
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <thread>

using namespace orvel;
using namespace std::chrono_literals;

namespace {

// A renderer whose frames wait at a gate the test opens, recording what it
// was asked to draw.
struct FakeRenderer : CompositorRenderer {
    // Held by shared_ptr because the compositor owns the renderer and may drop it in the middle of
    // a test, while the records must stay readable. The mutex guards every other field.
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        int released = 0;
        bool open = false;
        int rendering = 0;
        int made = 0;
        std::vector<std::uint32_t> seeds;
        std::vector<std::size_t> sourceWidths;
        std::vector<std::vector<float>> firstRows; // red of the source's top row (float frames)
    };
    explicit FakeRenderer(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
    void render(const Frame& frame, ComposedVideoFrame& target) override
    {
        std::unique_lock lock(shared->lock);
        ++shared->rendering;
        shared->changed.notify_all();
        // Passes when the gate is open for good or a permit is left. The wait gives up the mutex,
        // so the test can still take it while a frame is held here.
        shared->changed.wait(lock, [&] { return shared->open || shared->released > 0; });
        if (!shared->open)
            --shared->released;
        // Counted down, and the seed noted, only past the gate: a frame still held shows in
        // rendering but not yet in seeds.
        --shared->rendering;
        shared->seeds.push_back(frame.frameSeed);
        shared->sourceWidths.push_back(frame.source->width);
        if (frame.source->format == gpu::PixelFormat::rgba32Float) {
            // A texel is four floats, so x * 4 is the red of column x.
            const auto* texels = reinterpret_cast<const float*>(frame.source->pixels.data());
            std::vector<float> row;
            for (std::size_t x = 0; x < frame.source->width; ++x)
                row.push_back(texels[x * 4]);
            shared->firstRows.push_back(std::move(row));
        }
        target.pixels.assign(target.width * target.height * 4, std::byte{7});
    }
    std::shared_ptr<Shared> shared;
};

// Collects outcomes in the order they arrive. The list is never cleared, so counts and indices run
// from the start of the test.
struct Outcomes {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<FrameOutcome> list;

    std::function<void(FrameOutcome)> collector()
    {
        // Captures this, so the callback may be called only while this object exists.
        return [this](FrameOutcome outcome) {
            std::lock_guard guard(lock);
            list.push_back(std::move(outcome));
            changed.notify_all();
        };
    }
    // The count is a minimum and covers outcomes that came before the call. Returns false after
    // ten seconds, so a lost callback fails the test and does not hang it.
    bool waitFor(std::size_t count)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 10s, [&] { return list.size() >= count; });
    }
};

// At 600 units a second a frame of 1/25 s is exactly 24 units, so the frame times used in the
// tests need no rounding.
VideoSegment segmentAt(double start, double duration, std::uint32_t seed)
{
    VideoSegment segment;
    segment.id = Uuid::random();
    segment.start = MediaTime::fromSeconds(start, 600);
    segment.duration = MediaTime::fromSeconds(duration, 600);
    segment.frameDuration = {1, 25};
    segment.recipe = EditRecipe::initial();
    segment.seed = seed;
    return segment;
}

std::shared_ptr<const VideoInstruction> instruction(bool displayOutput = false)
{
    auto made = std::make_shared<VideoInstruction>();
    // Two segments of four seconds, end to end, with seeds far enough apart that a recorded seed
    // tells both segment and frame: 2005 is frame 5 of the second.
    made->segments = {segmentAt(0, 4, 1000), segmentAt(4, 4, 2000)};
    made->duration = {8, 1};
    made->displayOutput = displayOutput;
    return made;
}

std::shared_ptr<const SourceVideoFrame> source(std::size_t width = 8, std::size_t height = 4)
{
    auto frame = std::make_shared<SourceVideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->format = gpu::PixelFormat::rgba32Float;
    // 16 bytes a pixel: four channels of four bytes.
    frame->pixels.assign(width * height * 16, std::byte{0});
    return frame;
}

struct Rig {
    std::shared_ptr<FakeRenderer::Shared> shared = std::make_shared<FakeRenderer::Shared>();
    // The compositor's options call this and failMaking through the rig, so a test can replace
    // either after the compositor is built. Do so only when no request is under way, as the
    // compositor's side reads them without a lock.
    std::function<void()> budget = [] {};
    std::function<void()> failMaking;
    std::unique_ptr<VideoCompositor> compositor;
    Outcomes outcomes;

    Rig()
    {
        VideoCompositor::Options options;
        options.watchMemoryPressure = false;
        options.checkBudget = [this] { budget(); };
        // failMaking runs before the count, so made holds only the renderers that were really
        // handed over.
        options.renderer = [this]() -> std::unique_ptr<CompositorRenderer> {
            if (failMaking)
                failMaking();
            std::lock_guard lock(shared->lock);
            ++shared->made;
            return std::make_unique<FakeRenderer>(shared);
        };
        compositor = std::make_unique<VideoCompositor>(options);
    }
    // The default argument is evaluated at each call, so such requests each carry an instruction
    // of their own with fresh segment ids.
    FrameRequest request(double seconds, std::shared_ptr<const VideoInstruction> roll = instruction())
    {
        FrameRequest made;
        made.compositionTime = MediaTime::fromSeconds(seconds, 600);
        made.instruction = std::move(roll);
        made.source = source();
        made.outputWidth = 8;
        made.outputHeight = 4;
        made.frameDuration = {1, 25};
        made.finish = outcomes.collector();
        return made;
    }
    void release(int count)
    {
        std::lock_guard lock(shared->lock);
        shared->released += count;
        shared->changed.notify_all();
    }
    // The gate stays open for the rest of the test, so later frames pass without waiting.
    void open()
    {
        std::lock_guard lock(shared->lock);
        shared->open = true;
        shared->changed.notify_all();
    }
    bool waitRendering(int count)
    {
        std::unique_lock lock(shared->lock);
        return shared->changed.wait_for(lock, 10s, [&] { return shared->rendering == count; });
    }
};

} // namespace

TEST(VideoCompositor, AdmitsFourAndRefusesTheFifth)
{
    Rig rig;
    for (int i = 0; i < 4; ++i)
        rig.compositor->startRequest(rig.request(0.04 * i));
    ASSERT_TRUE(rig.waitRendering(1));
    rig.compositor->startRequest(rig.request(1));
    // With the gate shut none of the four admitted frames can finish, so the first outcome has to
    // be the refusal.
    ASSERT_TRUE(rig.outcomes.waitFor(1));
    EXPECT_EQ(rig.outcomes.list[0].kind, FrameOutcome::Kind::failed);
    EXPECT_EQ(rig.outcomes.list[0].error, VideoCompositor::tooManyFramesMessage);
    rig.open();
    ASSERT_TRUE(rig.outcomes.waitFor(5));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(rig.outcomes.list[i].kind, FrameOutcome::Kind::frame) << i;
    // Times 0, 0.04, 0.08 and 0.12 s are frames 0 to 3, each added to the segment's seed of 1000.
    EXPECT_EQ(rig.shared->seeds, (std::vector<std::uint32_t>{1000, 1001, 1002, 1003})) << "in order";
    // Read straight after the last callback, so a request must give back its place before its
    // finish is called.
    EXPECT_EQ(rig.compositor->admittedRequests(), 0);
}

TEST(VideoCompositor, ASeekCancelsWhatWaitsAndWhatIsOnTheDevice)
{
    Rig rig;
    for (int i = 0; i < 4; ++i)
        rig.compositor->startRequest(rig.request(0.04 * i));
    ASSERT_TRUE(rig.waitRendering(1));
    // Must return while a frame is still being drawn: the gate opens only on the next line of this
    // same thread, so waiting for that frame here would never end.
    rig.compositor->cancelAllPendingRequests();
    rig.open();
    ASSERT_TRUE(rig.outcomes.waitFor(4));
    for (const auto& outcome : rig.outcomes.list)
        EXPECT_EQ(outcome.kind, FrameOutcome::Kind::cancelled);
    EXPECT_EQ(rig.shared->seeds.size(), 1u) << "only the frame already on the device was drawn";
    EXPECT_EQ(rig.compositor->admittedRequests(), 0);
    // Later requests render again.
    rig.compositor->startRequest(rig.request(0));
    ASSERT_TRUE(rig.outcomes.waitFor(5));
    EXPECT_EQ(rig.outcomes.list[4].kind, FrameOutcome::Kind::frame);
}

TEST(VideoCompositor, FrameIndexSeedAndTags)
{
    const auto roll = instruction();
    struct Case {
        double seconds;
        // The index counts from the segment's own start: 4.2 s is 0.2 s into the second segment,
        // 0.2 * 25 = 5. A time past the end stays with the last segment: (100 - 4) * 25 = 2400,
        // and the seed is 2000 + 2400.
        std::uint32_t index;
        std::uint32_t seed;
    } cases[] = {{0, 0, 1000}, {3.96, 99, 1099}, {4, 0, 2000}, {4.2, 5, 2005}, {100, 2400, 4400}};
    for (const auto& c : cases) {
        const auto time = MediaTime::fromSeconds(c.seconds, 600);
        const auto* segment = roll->segment(time);
        EXPECT_EQ(VideoCompositor::frameIndex(time, *segment, {1, 25}), c.index) << c.seconds;
        EXPECT_EQ(segment->seed + c.index, c.seed) << c.seconds;
    }
    // With a duration of 1/25 the same time would give 25; a zero duration must yield 0 and not
    // divide.
    EXPECT_EQ(VideoCompositor::frameIndex({1, 1}, roll->segments[0], {0, 0}), 0u) << "no numeric frame duration";

    Rig rig;
    rig.open();
    rig.compositor->startRequest(rig.request(4.2));
    rig.compositor->startRequest(rig.request(4.2, instruction(true)));
    ASSERT_TRUE(rig.outcomes.waitFor(2));
    // The display flag changes the tags of the result but not the seed, so both requests draw the
    // same grain of time.
    EXPECT_EQ(rig.shared->seeds, (std::vector<std::uint32_t>{2005, 2005}));
    EXPECT_EQ(rig.outcomes.list[0].frame->tags.transfer, ColorTransfer::bt709);
    EXPECT_EQ(rig.outcomes.list[1].frame->tags.transfer, ColorTransfer::srgb);
}

// The display matrix turns the picture by quarter turns and mirrors only;
// its scale is left to the engine's fitting (a matrix that makes a small
// picture 100 times larger turns nothing and writes nothing outside it).
TEST(VideoCompositor, TurnsByTheMatrixsQuarterTurnOnly)
{
    // First rows expected from an 8 by 4 picture holding x + 10 y. The quarter turn maps (x, y) to
    // (4 - y, x), so the new top row is the old left column read from the bottom: 30, 20, 10, 0.
    const std::vector<float> straight = {0, 1, 2, 3, 4, 5, 6, 7}, mirrored = {7, 6, 5, 4, 3, 2, 1, 0},
                             turned = {30, 20, 10, 0};
    struct Case {
        AffineTransform transform;
        std::vector<float> firstRow;
    } cases[] = {{{1, 0, 0, 1, 0, 0}, straight},     {{0, 1, -1, 0, 4, 0}, turned},
                 {{-1, 0, 0, 1, 8, 0}, mirrored},    {{100, 0, 0, 100, 0, 0}, straight},
                 {{0, 100, -100, 0, 400, 0}, turned}, {{0.5, 0, 0, 0.5, 0, 0}, straight}};
    Rig rig;
    rig.open();
    for (const auto& c : cases) {
        // instruction() returns a const object, so the test changes a copy before it hands it
        // over.
        auto roll = std::make_shared<VideoInstruction>(*instruction());
        roll->segments[0].transform = c.transform;
        auto request = rig.request(0, roll);
        auto frame = std::make_shared<SourceVideoFrame>(*source());
        // Texel (x, y) holds x + 10 y in red.
        auto* texels = reinterpret_cast<float*>(frame->pixels.data());
        for (std::size_t y = 0; y < frame->height; ++y)
            for (std::size_t x = 0; x < frame->width; ++x)
                texels[(y * frame->width + x) * 4] = float(x + 10 * y);
        request.source = frame;
        // Each case finishes before the next starts, which keeps firstRows in the order of the
        // cases and lets this size be read without the lock.
        const std::size_t before = rig.outcomes.list.size();
        rig.compositor->startRequest(std::move(request));
        ASSERT_TRUE(rig.outcomes.waitFor(before + 1));
    }
    ASSERT_EQ(rig.shared->firstRows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rig.shared->firstRows[i], cases[i].firstRow) << i;
}

TEST(VideoCompositor, FailuresLeaveItUsable)
{
    Rig rig;
    rig.open();
    int attempts = 0;
    // Throws for the first renderer only, so the second request finds the set-up working.
    rig.failMaking = [&] {
        if (attempts++ == 0)
            throw RenderError("CameraInput.cl is missing. Reinstall Orvel Video.");
    };
    rig.compositor->startRequest(rig.request(0));
    rig.compositor->startRequest(rig.request(0));
    auto noInstruction = rig.request(0);
    noInstruction.instruction = nullptr;
    rig.compositor->startRequest(std::move(noInstruction));
    // The budget hook is replaced only after all three requests have finished, since the
    // compositor may read it until then.
    ASSERT_TRUE(rig.outcomes.waitFor(3));
    // Two GiB held against one GiB, so the check throws inside the compositor's budget hook.
    rig.budget = [] { VideoResourceBudget::check(std::uint64_t(2) << 30, std::uint64_t(1) << 30); };
    rig.compositor->startRequest(rig.request(0));
    ASSERT_TRUE(rig.outcomes.waitFor(4));
    // The indices rely on outcomes arriving in the order of the requests, although the third has
    // no instruction to draw.
    const auto& list = rig.outcomes.list;
    EXPECT_EQ(list[0].error, "CameraInput.cl is missing. Reinstall Orvel Video.");
    EXPECT_EQ(list[1].kind, FrameOutcome::Kind::frame) << "a failed set-up keeps nothing, the next frame retries";
    EXPECT_EQ(list[2].error, VideoCompositor::unavailableMessage);
    EXPECT_EQ(list[3].error, VideoResourceBudget::exceededMessage);
    EXPECT_EQ(rig.compositor->admittedRequests(), 0);
}

TEST(VideoCompositor, MemoryIsGivenUpAndMadeAgain)
{
    Rig rig;
    rig.open();
    rig.compositor->startRequest(rig.request(0));
    ASSERT_TRUE(rig.outcomes.waitFor(1));
    rig.compositor->releaseResources();
    rig.compositor->startRequest(rig.request(0));
    ASSERT_TRUE(rig.outcomes.waitFor(2));
    // A renderer kept across the release would leave this at 1.
    EXPECT_EQ(rig.shared->made, 2);
    EXPECT_EQ(rig.outcomes.list[1].kind, FrameOutcome::Kind::frame);
}

TEST(VideoCompositor, EveryRequestFinishesOnceWhenTheCompositorGoes)
{
    Rig rig;
    int throwingCalls = 0;
    for (int i = 0; i < 4; ++i) {
        auto request = rig.request(0);
        if (i == 1)
            request.finish = [&](FrameOutcome) {
                ++throwingCalls;
                throw std::runtime_error("a completion that throws");
            };
        rig.compositor->startRequest(std::move(request));
    }
    ASSERT_TRUE(rig.waitRendering(1));
    // The destructor has to wait for the frame held in render, and reset() blocks this thread, so
    // another thread must open the gate. The delay gives the teardown time to begin; with the gate
    // open earlier, frames could still be drawn and not cancelled.
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        rig.open();
    });
    rig.compositor.reset();
    opener.join();
    // Three, because the request whose finish throws adds nothing to the list.
    ASSERT_TRUE(rig.outcomes.waitFor(3));
    // One call even though it threw: the exception must neither bring a second call nor keep the
    // other requests from finishing. It is read without a lock, so the callback has to be over
    // when reset() returns.
    EXPECT_EQ(throwingCalls, 1);
    for (const auto& outcome : rig.outcomes.list)
        EXPECT_EQ(outcome.kind, FrameOutcome::Kind::cancelled);
}

TEST(VideoCompositor, RendersAFrameOnTheDevice)
{
    VideoCompositor compositor;
    Outcomes outcomes;
    FrameRequest request;
    request.compositionTime = {0, 1};
    request.instruction = instruction();
    auto frame = std::make_shared<SourceVideoFrame>();
    frame->width = 64;
    frame->height = 36;
    frame->format = gpu::PixelFormat::rgba32Float;
    // Alpha is 0.5 too, yet the output is expected to be opaque.
    std::vector<float> grey(64 * 36 * 4, 0.5f);
    frame->pixels.resize(grey.size() * sizeof(float));
    std::memcpy(frame->pixels.data(), grey.data(), frame->pixels.size());
    request.source = frame;
    request.outputWidth = 64;
    request.outputHeight = 36;
    request.frameDuration = {1, 25};
    request.finish = outcomes.collector();
    compositor.startRequest(std::move(request));
    ASSERT_TRUE(outcomes.waitFor(1));
    const auto& outcome = outcomes.list[0];
    ASSERT_EQ(outcome.kind, FrameOutcome::Kind::frame) << outcome.error;
    ASSERT_EQ(outcome.frame->pixels.size(), 64u * 36u * 4u);
    // Mid-grey R'G'B' through the default look comes out as a grey of
    // similar level (BGRA, opaque).
    const auto* pixel = reinterpret_cast<const std::uint8_t*>(outcome.frame->pixels.data()) + (18 * 64 + 32) * 4;
    // Blue against red at the centre, column 32 of row 18. The bounds are wide because the look
    // may move the level, but it must not tint the grey.
    EXPECT_NEAR(pixel[0], pixel[2], 6);
    EXPECT_GT(pixel[1], 60);
    EXPECT_LT(pixel[1], 200);
    EXPECT_EQ(pixel[3], 255);
}
