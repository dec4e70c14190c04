/*
 * Drives the shared render engine through whole renders, still pictures first and then video
 * frames, and compares the pixels with passes computed on the host or with other renders. The
 * tests use one engine, so its checkpoints, grain textures and last-frame metrics carry over from
 * render to render, and some tests empty them before they begin. The metrics serve as evidence of
 * the path taken: prefix_cache_hit is present after a reuse and absent after a render without one.
 * Passes are probed by removing a kernel, since a render that needs it then fails with a message
 * naming it. Video frames finish through a callback, which renderFrame turns into a blocking call.
 */
#include "PipelineReference.h"
#include "PipelineTestSupport.h"

#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/hostmaths/ExtraHostMapping.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/render/pipeline/RenderPipeline.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <set>

namespace orvel {
namespace {

using test::HostImage;
using test::ToolEdit;

// Built once on first use and handed out by reference, so a test that wants to change pixels
// copies it first. Its 24 x 16 size is repeated as plain numbers further down, for instance where
// the checkpoint test works out its working size, and has to change together with them.
const HostImage& picture()
{
    static const HostImage image = test::pattern(24, 16, 31);
    return image;
}

// Forwards to the shared engine at full raw quality. The engine takes the film and print tables
// before the size limit, the reverse of the order here. Passing nullopt as the limit asks for a
// full-resolution render, which later tests use because it bypasses the checkpoints.
gpu::ImageRef render(const RenderSource& source, const EditRecipe& recipe,
                     std::optional<std::int64_t> maxDimension, const FilmTables& luts = std::nullopt,
                     const FilmTables& printLUTs = std::nullopt,
                     const ThumbnailCancellation* cancellation = nullptr)
{
    return test::sharedEngine().output(source, recipe, luts, printLUTs, maxDimension, RawPreviewQuality::full,
                                       cancellation);
}

// Drops the values, because timings differ from run to run while the set of recorded names depends
// on the path the render took.
std::set<std::string> keysOf(const std::map<std::string, double>& metrics)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : metrics)
        keys.insert(key);
    return keys;
}

TEST(RenderPipeline, RefusesRecipesWhoseTablesAreMissing)
{
    const std::string film = "The selected film profile is unavailable. Import its profile package again.";
    const std::string print = "The selected print profile is unavailable. Import its profile package again.";
    const std::vector<FilmLUT> three = BuiltinLooks::all().at(1).tables();
    // Cuts the set short by taking the first two tables, so the look must have at least two. The
    // cases below expect an incomplete set to be refused with the same message as a missing one.
    const std::vector<FilmLUT> two(three.begin(), three.begin() + 2);
    struct Case {
        const char* what;
        ToolEdit edit;
        FilmTables luts;
        FilmTables printLUTs;
        std::string error;
    };
    // An empty error means that the render must succeed. The id "original" needs no tables, but an
    // empty id does not count as "original" and is refused. A tool that is off is not checked at
    // all, so the id "look" without tables passes there.
    const std::vector<Case> cases = {
        {"the original look needs no tables",
         {ToolID::film, true, {}, {{"profileID", "original"}}},
         {},
         {},
         ""},
        {"an empty film profile id", {ToolID::film, true, {}, {{"profileID", ""}}}, {}, {}, film},
        {"two film tables", {ToolID::film, true, {}, {{"profileID", "look"}}}, two, {}, film},
        {"a film tool that is off", {ToolID::film, false, {}, {{"profileID", "look"}}}, {}, {}, ""},
        {"a print profile without its tables",
         {ToolID::print, true, {}, {{"profileID", "paper"}}},
         {},
         two,
         print},
    };
    const RenderSource source = test::memorySource(picture());
    for (const Case& c : cases)
        EXPECT_EQ(
            test::thrownMessage([&] { render(source, test::edited({c.edit}), 16, c.luts, c.printLUTs); }),
            c.error)
            << c.what;
}

// The limit applies to the longer side, and the other side is scaled with it and rounded down:
// 20000 x 100 at 4096 gives 100 x 0.2048 = 20.48, so 20, and 6000 x 4000 at 4000 gives 2666. A
// limit above the picture's size does not enlarge it, and a single pixel grows to 2 x 2. Without a
// limit, 16384 is still accepted and 20000 yields no size.
TEST(RenderPipeline, WorkingSizeFitsTheLongerSideAndTheTextureLimit)
{
    struct Case {
        std::int64_t width, height;
        std::optional<std::int64_t> maxDimension;
        std::optional<render::WorkingSize> size;
    };
    for (const Case& c : std::vector<Case>{{20000, 100, 4096, render::WorkingSize{4096, 20}},
                                           {20000, 100, std::nullopt, std::nullopt},
                                           {16384, 16384, std::nullopt, render::WorkingSize{16384, 16384}},
                                           {1, 1, std::nullopt, render::WorkingSize{2, 2}},
                                           {3000, 2000, 6000, render::WorkingSize{3000, 2000}},
                                           {6000, 4000, 4000, render::WorkingSize{4000, 2666}}}) {
        const auto size = render::workingSize(c.width, c.height, c.maxDimension);
        // Has to stop the test on a mismatch, because the lines below read c.size whenever the
        // computed size is present.
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.width;
        if (size) {
            EXPECT_EQ(size->width, c.size->width);
            EXPECT_EQ(size->height, c.size->height);
        }
    }

    HostImage dot(1, 1);
    std::fill(dot.rgba.begin(), dot.rgba.end(), 0.5f);
    const gpu::ImageRef tiny = render(test::memorySource(dot), EditRecipe::initial(), std::nullopt);
    EXPECT_EQ(tiny->width(), 2u);
    EXPECT_EQ(tiny->height(), 2u);
    // The source still holds one pixel and just its stated width and height change. The refusal
    // therefore has to come from those numbers, before a texture of that size is asked for.
    RenderSource huge = test::memorySource(dot);
    huge.width = 20000;
    huge.height = 100;
    EXPECT_EQ(test::thrownMessage([&] { render(huge, EditRecipe::initial(), std::nullopt); }),
              "This image exceeds the GPU texture limit. Export a smaller source.");
}

// The first argument rules staging out when false, whatever the size or the switch. When it is
// true, 2048 x 1152 still goes into a single list and one more column tips it over. The switch
// counts just when it is exactly "1"; "true" leaves a 64 x 64 frame unstaged, as if nothing were
// set.
TEST(RenderPipeline, LargeVideoFramesAndTheSwitchChooseStagedLists)
{
    test::ScopedEnvironment environment;
    environment.set("ORVEL_VIDEO_FORCE_STAGES", std::nullopt);
    EXPECT_FALSE(render::stagedMode(true, {2048, 1152}));
    EXPECT_TRUE(render::stagedMode(true, {2049, 1152}));
    EXPECT_FALSE(render::stagedMode(false, {4096, 2160}));
    environment.set("ORVEL_VIDEO_FORCE_STAGES", "true");
    EXPECT_FALSE(render::stagedMode(true, {64, 64}));
    environment.set("ORVEL_VIDEO_FORCE_STAGES", "1");
    EXPECT_TRUE(render::stagedMode(true, {64, 64}));
    EXPECT_FALSE(render::stagedMode(false, {64, 64}));
}

TEST(RenderPipeline, FinishingPassesFollowThePrefixInOrder)
{
    RenderEngine& engine = test::sharedEngine();
    // The reference path's passes, formula by formula (the fast path keeps
    // half-float intermediates).
    const test::ScopedRenderPath reference(engine, RenderPath::reference);
    // The picture is smaller than the limit of 64 used below, so the render keeps its 24 x 16
    // pixels and can be compared with the host result one for one.
    const RenderSource source = test::memorySource(picture());
    const EditRecipe recipe = test::edited({{ToolID::source, true, {{"exposure", 0.3}}},
                                            {ToolID::expand, true, {{"blackPoint", 5}, {"whitePoint", 95}}},
                                            {ToolID::colorHead, true, {{"yellow", 20}, {"cyan", -10}}},
                                            {ToolID::output, true, {{"impact", 99.5}}}});
    // Kept apart from the running result because the output blend at the end mixes the finished
    // picture with this untouched one.
    HostImage initial = picture();
    HostImage expected =
        test::sourceDeveloper(initial, ExtraHostMapping::source({0.3f, 0, 0, 100, 0, false}));
    expected = test::expand(expected, render::finalExpandUniforms(recipe));
    HostImage white(1, 1);
    std::fill(white.rgba.begin(), white.rgba.end(), 1.0f);
    expected = test::colorHead(expected, white, render::colorHeadUniforms(recipe));
    // The impact of 99.5 percent becomes a weight of 0.995. It is chosen just below 100, because
    // at 100 the blend is left out and the last pass would go untested.
    expected = test::outputBlend(expected, initial, 0.995f);
    EXPECT_LT(test::maxDifference(test::download(engine, render(source, recipe, 64)), expected), 5e-5f);

    // Full impact skips the blend; the luma mode of expand keeps colour.
    test::RemovedKernel blend(engine, "orvelOutputBlend");
    // Built on top of the first recipe, so the two differ in the output impact alone. With the
    // blend kernel removed, this one must still render while the first fails, which shows that the
    // blend is skipped and not run with a weight of 1.
    const EditRecipe full = test::edited({{ToolID::output, true, {{"impact", 100}}}}, recipe);
    EXPECT_NO_THROW(render(source, full, 64));
    EXPECT_EQ(test::thrownMessage([&] { render(source, recipe, 64); }),
              "OpenCL operation unavailable: orvelOutputBlend");
    EXPECT_EQ(
        render::finalExpandUniforms(test::edited({{ToolID::expand, true, {}, {{"colorMode", "Luma"}}}})).mode,
        1u);
    EXPECT_EQ(render::finalExpandUniforms(full).impact, 1.0f);
}

TEST(RenderPipeline, CheckpointsLetEditsOutsideThePrefixSkipItsWork)
{
    RenderEngine& engine = test::sharedEngine();
    const RenderSource source = test::memorySource(picture());
    const EditRecipe first = test::edited({{ToolID::compression, true}});
    render(source, first, 20);
    // Comparing the exact set also shows that nothing was reused: a hit would add
    // prefix_cache_hit, and prepare_cpu_ms would be missing.
    EXPECT_EQ(keysOf(engine.lastFrameMetrics),
              (std::set<std::string>{"prepare_cpu_ms", "before_grain_cpu_ms", "through_grain_cpu_ms",
                                     "encode_cpu_ms", "wait_ms", "gpu_ms", "checkpoint_bytes"}));
    const auto size = render::workingSize(24, 16, 20);
    EXPECT_EQ(engine.lastFrameMetrics.at("checkpoint_bytes"), double(engine.checkpoints.bytes()));
    // Sixteen bytes a pixel is the size of one image with four 32-bit float channels. The check is
    // a lower bound, since a checkpoint can hold more than one picture.
    EXPECT_GE(engine.checkpoints.bytes(), size->width * size->height * 16);

    // Only the film tool changed: the prefix and the post-grain picture are reused.
    const EditRecipe film = test::edited({{ToolID::film, std::nullopt, {{"pushPull", 1}}}}, first);
    // Downloaded now because the same recipe is rendered again further down from an empty cache,
    // and the two results are compared there.
    const HostImage reused = test::download(engine, render(source, film, 20));
    EXPECT_EQ(engine.lastFrameMetrics.count("prefix_cache_hit"), 1u);
    EXPECT_EQ(engine.lastFrameMetrics.count("post_grain_cache_hit"), 1u);
    // The missing key shows that the source was not prepared again, which is the work a prefix hit
    // is meant to save.
    EXPECT_EQ(engine.lastFrameMetrics.count("prepare_cpu_ms"), 0u);
    // Only grain changed: the prefix is reused, grain is not.
    render(source, test::edited({{ToolID::grain, std::nullopt, {{"amount", 50}}}}, first), 20);
    // Grain comes after the prefix but goes into the post-grain picture. Changing its amount
    // therefore keeps the first hit and loses the second.
    EXPECT_EQ(engine.lastFrameMetrics.count("prefix_cache_hit"), 1u);
    EXPECT_EQ(engine.lastFrameMetrics.count("post_grain_cache_hit"), 0u);
    // A crop value is part of the prefix.
    render(source, test::edited({{ToolID::crop, std::nullopt, {{"top", 10}}}}, first), 20);
    EXPECT_EQ(engine.lastFrameMetrics.count("prefix_cache_hit"), 0u);

    // The reused picture is the one a fresh render makes.
    engine.checkpoints = CheckpointCache();
    // Compares without a tolerance, so a render from checkpoints must match a fresh one bit for
    // bit. A difference here would make a preview depend on what was rendered before it.
    EXPECT_EQ(test::download(engine, render(source, film, 20)).rgba, reused.rgba);

    // Full-resolution renders neither consult nor store checkpoints.
    const auto stored = engine.checkpoints.entries().size();
    render(source, film, std::nullopt);
    // The film recipe has just been stored at size 20, so a lookup that ignored the missing size
    // limit could have reported a hit here.
    EXPECT_EQ(engine.lastFrameMetrics.count("prefix_cache_hit"), 0u);
    EXPECT_EQ(engine.checkpoints.entries().size(), stored);
    // The byte count is reported for full-resolution renders too, even though they add nothing to
    // it.
    EXPECT_EQ(engine.lastFrameMetrics.at("checkpoint_bytes"), double(engine.checkpoints.bytes()));
}

TEST(RenderPipeline, DamageIsHeldBackByTheMaskOfItsOwnPrefix)
{
    RenderEngine& engine = test::sharedEngine();
    // Starts from an empty cache so that the first framed render has to miss, and the hit at the
    // end can then come from the checkpoint that this test stored.
    engine.checkpoints = CheckpointCache();
    const RenderSource source = test::memorySource(test::pattern(96, 64, 7));
    const ToolEdit damage{
        ToolID::damage,
        true,
        {{"totalAmount", 100}, {"dustScale", 100}, {"hairsScale", 100}, {"scratchesScale", 100}}};
    const EditRecipe framed = test::edited({{ToolID::overscan, true}, damage});
    const EditRecipe plain = test::edited({damage});
    // A limit of 96 equals the picture's own width, so this render has the same 96 x 64 pixels as
    // the unlimited ones below and can be compared with them directly. Giving a limit is what
    // makes it store a checkpoint.
    const HostImage first = test::download(engine, render(source, framed, 96));
    EXPECT_EQ(engine.lastFrameMetrics.count("prefix_cache_hit"), 0u);

    // The damage shows, and the frame holds it back where the film is (full
    // size renders, which keep no checkpoints).
    const HostImage undamaged =
        test::download(engine, render(source, test::edited({{ToolID::overscan, true}}), std::nullopt));
    const HostImage unframed = test::download(engine, render(source, plain, std::nullopt));
    const HostImage picture = test::download(engine, render(source, EditRecipe::initial(), std::nullopt));
    EXPECT_GT(test::maxDifference(first, undamaged), 0.05f);
    // Sums the changes in red, green and blue over two zones. Columns 0 to 9 and 86 to 95 count as
    // the frame and must not change at all. The rest must change somewhere, so any frame rows at
    // the top and bottom fall into the second sum and do no harm there.
    float onTheFrame = 0, onThePicture = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            for (int k = 0; k < 3; ++k) {
                const float changed = std::fabs(first.at(x, y)[k] - undamaged.at(x, y)[k]);
                (x < 10 || x >= 86 ? onTheFrame : onThePicture) += changed;
            }
    EXPECT_EQ(onTheFrame, 0.0f);
    EXPECT_GT(onThePicture, 0.0f);
    // Without overscan there is no frame, and the same damage has to show on the bare picture as
    // well.
    EXPECT_GT(test::maxDifference(unframed, picture), 0.05f);

    // Another size and another frame run the overscan stage last; the
    // checkpoint of the first render still brings its own mask.
    render(source,
           test::edited({{ToolID::overscan,
                          true,
                          {},
                          {{"gateType", "Ultra Panavision 65mm 2.76:1"}, {"orientation", "Horizontal"}}},
                         damage}),
           80);
    // Confirms that the pipeline now holds a mask left by the render at size 80. The next render
    // hits the older checkpoint, and if it used this mask instead of the checkpoint's own, its
    // damage would be held back in the wrong places.
    ASSERT_NE(engine.damagePipeline->currentMask(), nullptr);
    const HostImage again = test::download(engine, render(source, framed, 96));
    EXPECT_EQ(engine.lastFrameMetrics.count("prefix_cache_hit"), 1u);
    EXPECT_EQ(again.rgba, first.rgba);
}

TEST(RenderPipeline, GrainTexturesAreKeptOnlyFromFinishedPreviewRenders)
{
    RenderEngine& engine = test::sharedEngine();
    // The texture path's hand-off; the fast path makes grain in tiles and
    // keeps no texture (grain_test.cpp).
    const test::ScopedRenderPath onPath(engine, RenderPath::reference);
    // These three hold state left by earlier tests. A kept texture or a stored prefix would let
    // the first render below skip generating grain.
    engine.checkpoints = CheckpointCache();
    engine.pendingGrain.reset();
    engine.cachedGrain.reset();
    const RenderSource source = test::memorySource(picture());
    // A small reference canvas keeps the generator texture small.
    const EditRecipe grainy =
        test::edited({{ToolID::grain, true, {{"canvasWidth", 48}, {"canvasHeight", 32}, {"amount", 40}}}});

    // A preview render keeps the texture its grain generated.
    render(source, grainy, 20);
    // Must be an assertion that ends the test, because the texture is read through cachedGrain a
    // few lines on.
    ASSERT_TRUE(engine.cachedGrain);
    EXPECT_FALSE(engine.pendingGrain);
    EXPECT_EQ(engine.lastFrameMetrics.count("grain_generator_cache_hit"), 0u);
    // Held so that later checks compare the texture object itself. Equal pixels would not show
    // whether the texture was reused or generated again.
    const gpu::ImageRef kept = engine.cachedGrain->texture;

    // The next preview of the same prefix regrains with it.
    render(source, test::edited({{ToolID::grain, std::nullopt, {{"amount", 70}}}}, grainy), 20);
    EXPECT_EQ(engine.lastFrameMetrics.count("prefix_cache_hit"), 1u);
    // Changing the amount from 40 to 70 alters how strongly grain is applied, not the generated
    // texture, so the generator can be skipped even though the picture has to be grained anew.
    EXPECT_EQ(engine.lastFrameMetrics.count("grain_generator_cache_hit"), 1u);
    EXPECT_EQ(engine.cachedGrain->texture, kept);

    // Full resolution, a failed render and a cancelled one keep nothing new.
    render(source, grainy, std::nullopt);
    // pendingGrain must be empty after a render whether or not its texture was kept. A leftover
    // could otherwise be taken over by a later render it does not belong to.
    EXPECT_FALSE(engine.pendingGrain);
    EXPECT_EQ(engine.cachedGrain->texture, kept);
    {
        // Limited to this block so that the kernel is back for the renders that follow. Size 18
        // has not been rendered in this test, so no checkpoint for it exists here.
        test::RemovedKernel removed(engine, "extraExpand");
        EXPECT_ANY_THROW(render(source, test::edited({{ToolID::expand, true}}, grainy), 18));
    }
    EXPECT_EQ(engine.cachedGrain->texture, kept);
    ThumbnailCancellation cancellation;
    // The callback cancels while the source is being read. The render must therefore really read
    // this new source and not be served from the checkpoint stored at size 20 for the earlier one.
    const RenderSource cancelling = test::memorySource(picture(), 16, [&] { cancellation.cancel(); });
    EXPECT_THROW(render(cancelling, grainy, 20, {}, {}, &cancellation), CancellationError);
    EXPECT_EQ(engine.cachedGrain->texture, kept);

    // A finished preview of another size takes the place of the kept texture.
    render(source, grainy, 16);
    ASSERT_TRUE(engine.cachedGrain);
    // Only one texture is kept, so a finished preview at 16 replaces the one made at 20. The old
    // one stays reachable here through kept.
    EXPECT_NE(engine.cachedGrain->texture, kept);
    EXPECT_FALSE(engine.pendingGrain);
}

TEST(RenderPipeline, CancelledOrFailedRendersCommitNothingAndKeepNothing)
{
    RenderEngine& engine = test::sharedEngine();
    engine.checkpoints = CheckpointCache();
    ThumbnailCancellation cancelled;
    cancelled.cancel();
    // Planted so that an untouched map can be told from a cleared one. A render that had started
    // would have replaced it with its own timings.
    engine.lastFrameMetrics = {{"earlier", 1}};
    EXPECT_THROW(render(test::memorySource(picture()), EditRecipe::initial(), 16, {}, {}, &cancelled),
                 CancellationError);
    EXPECT_EQ(keysOf(engine.lastFrameMetrics),
              (std::set<std::string>{"earlier"})); // stopped before it started

    // Cancelled while the source is read: the recorded list is dropped.
    ThumbnailCancellation during;
    const RenderSource source = test::memorySource(picture(), 16, [&] { during.cancel(); });
    EXPECT_THROW(render(source, EditRecipe::initial(), 16, {}, {}, &during), CancellationError);
    EXPECT_TRUE(engine.checkpoints.entries().empty());
    // The missing encoding time shows that the render stopped after reading the source, before the
    // stage that records this metric.
    EXPECT_EQ(engine.lastFrameMetrics.count("encode_cpu_ms"), 0u);

    // A failing pass fails the render the same way.
    test::RemovedKernel removed(engine, "coreFilmCompression");
    EXPECT_EQ(test::thrownMessage([&] {
                  render(test::memorySource(picture()), test::edited({{ToolID::compression, true}}), 16);
              }),
              "OpenCL operation unavailable: coreFilmCompression");
    // Still empty from the start of the test: neither the cancelled renders nor the failing one
    // stored a prefix.
    EXPECT_TRUE(engine.checkpoints.entries().empty());
}

// ---- Video frames.

struct FrameResult {
    HostImage target;
    std::exception_ptr error;
    // Counts how often the completion callback ran, so that a test can require exactly one call.
    int calls = 0;
};

// Turns the asynchronous renderVideo into a blocking call. The callback writes to locals of this
// function, so it must have run before the function returns, which the wait ensures. If
// renderVideo throws before starting, the exception leaves here and nothing waits. No film or
// print tables are passed, so recipes must not select a profile that needs them.
FrameResult renderFrame(const HostImage& frame, const EditRecipe& recipe, int width, int height, bool display,
                        std::uint32_t seed = 7)
{
    RenderEngine& engine = test::sharedEngine();
    gpu::ImageRef target = engine.texture(width, height, gpu::PixelFormat::rgba32Float);
    std::promise<void> finished;
    FrameResult result;
    engine.renderVideo(std::make_shared<SourceImage>(test::toFloatImage(frame)), recipe, std::nullopt,
                       std::nullopt, seed, target, display, [&](std::exception_ptr error) {
                           result.error = error;
                           ++result.calls;
                           finished.set_value();
                       });
    // The target is downloaded after this point because its pixels are not finished until the
    // callback has run.
    finished.get_future().wait();
    result.target = test::download(engine, target);
    return result;
}

TEST(RenderPipeline, VideoFramesAreFittedCentredAndEncodedForTheirTarget)
{
    test::ScopedEnvironment environment;
    RenderEngine& engine = test::sharedEngine();
    const HostImage frame = test::pattern(24, 16, 41);
    const EditRecipe untouched = test::edited({{ToolID::source, false}});
    struct Case {
        const char* legacy;
        bool display;
        render::VideoTransfer transfer;
    };
    // Just the exact value "1" selects the legacy curve, and "true" behaves like an unset
    // variable. Display output takes precedence over the switch and leaves the values as they are.
    for (const Case& c :
         {Case{nullptr, false, render::VideoTransfer::bt709},
          Case{"1", false, render::VideoTransfer::gamma1961},
          Case{"true", false, render::VideoTransfer::bt709}, Case{"1", true, render::VideoTransfer::asIs}}) {
        environment.set("ORVEL_VIDEO_LEGACY_COLOR",
                        c.legacy ? std::optional<std::string>(c.legacy) : std::nullopt);
        // A 24 x 16 frame in a 30 x 16 target: black bars of 3 pixels each side.
        const FrameResult result = renderFrame(frame, untouched, 30, 16, c.display);
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.error, nullptr);
        // Video intermediates are half floats.
        HostImage half = frame;
        // Sends the frame through a half-float round trip, so that the expected picture carries
        // the same rounding as the rendered one and the tolerance can stay tight.
        half.rgba = gpu::decodePixels(gpu::PixelFormat::rgba16Float,
                                      gpu::encodePixels(gpu::PixelFormat::rgba16Float, frame.rgba));
        const HostImage expected =
            test::videoFrame(half, render::videoPlacement(24, 16, 30, 16, c.transfer), 30, 16);
        EXPECT_LT(test::maxDifference(result.target, expected), 2e-5f) << (c.legacy ? c.legacy : "unset");
        // Column 1 lies in the left bar, which covers columns 0 to 2, and must be exactly black.
        // Column 15 lies inside the picture, where red and green are added so that one channel at
        // zero does not fail the check.
        EXPECT_EQ(result.target.at(1, 8)[0], 0.0f);
        EXPECT_GT(result.target.at(15, 8)[0] + result.target.at(15, 8)[1], 0.0f);
    }
    // The frame's own video state is put back.
    EXPECT_EQ(engine.videoTimer, 0.37f);
    EXPECT_FALSE(engine.videoAllocationChecks);
    EXPECT_FALSE(engine.videoDisplayOutput);
    EXPECT_TRUE(engine.lastFrameMetrics.count("through_grain_cpu_ms"));
    // Still renders list gpu_ms among their metrics, while a video frame is expected to leave it
    // out.
    EXPECT_FALSE(engine.lastFrameMetrics.count("gpu_ms"));
}

TEST(RenderPipeline, BT709VideoOutputUndoesTheFrameDecoding)
{
    // A frame decoded from BT.709 into the engine's sRGB encoding comes back
    // with its original values when nothing is edited.
    HostImage decoded(16, 9), encodedValues(16, 9);
    for (int i = 0; i < 16 * 9; ++i) {
        const float v = float(i) / float(16 * 9 - 1);
        // Inverse of the BT.709 curve, with its straight part below 0.081: 0.045 becomes 0.045 /
        // 4.5 = 0.01, and 0.5 becomes (0.599 / 1.099) to the power 1 / 0.45, about 0.26. The 144
        // pixels step from 0 to 1, so both branches are covered.
        const float linear = v < 0.081f ? v / 4.5f : std::pow((v + 0.099f) / 1.099f, 1.0f / 0.45f);
        for (int k = 0; k < 3; ++k) {
            encodedValues.rgba[i * 4 + k] = v;
            decoded.rgba[i * 4 + k] = srgbEncode(linear);
        }
        encodedValues.rgba[i * 4 + 3] = decoded.rgba[i * 4 + 3] = 1.0f;
    }
    // Frame and target have the same size and the source tool is off, so neither fitting nor
    // editing can alter the values; what remains is the colour round trip.
    const FrameResult result = renderFrame(decoded, test::edited({{ToolID::source, false}}), 16, 9, false);
    EXPECT_LT(test::maxDifference(result.target, encodedValues), 2e-3f); // half-float intermediates
}

// A caller has two ways to learn of a failure. A recipe refused before any GPU work is thrown
// straight from renderVideo and the callback stays silent, so code that waits for the callback
// must not start waiting after such an exception.
TEST(RenderPipeline, VideoFailuresBeforeTheGpuWorkAreThrownAndNotReported)
{
    RenderEngine& engine = test::sharedEngine();
    gpu::ImageRef target = engine.texture(8, 8, gpu::PixelFormat::rgba32Float);
    int calls = 0;
    EXPECT_THROW(engine.renderVideo(std::make_shared<SourceImage>(test::toFloatImage(picture())),
                                    test::edited({{ToolID::film, true, {}, {{"profileID", "x"}}}}),
                                    std::nullopt, std::nullopt, 3, target, false,
                                    [&](std::exception_ptr) { ++calls; }),
                 RenderError);
    EXPECT_EQ(calls, 0);
    // The video state must also be put back when the call leaves through an exception, or the next
    // still render would run with the settings of a video frame.
    EXPECT_EQ(engine.videoTimer, 0.37f);
    EXPECT_FALSE(engine.videoAllocationChecks);
}

TEST(RenderPipeline, StagedVideoFramesMatchSingleListFramesAndReportTheirTiming)
{
    test::ScopedEnvironment environment;
    const HostImage frame = test::pattern(20, 12, 43);
    const EditRecipe recipe =
        test::edited({{ToolID::compression, true},
                      {ToolID::vignette, true},
                      {ToolID::grain, true, {{"canvasWidth", 40}, {"canvasHeight", 24}, {"amount", 30}}}});
    // A grain texture kept from a photograph never carries over into video.
    RenderEngine& engine = test::sharedEngine();
    // A made-up record that borrows the neutral mask as its texture. Its contents do not matter,
    // since the test asks just whether the record is still there after a video frame.
    const GrainTextureRecord photoGrain{engine.neutralMask, 2, 2, 1, 0.5f, engine.neutralMask};
    engine.cachedGrain = photoGrain;
    environment.set("ORVEL_VIDEO_FORCE_STAGES", std::nullopt);
    environment.set("ORVEL_VIDEO_TIMING", std::nullopt);
    const HostImage single = renderFrame(frame, recipe, 20, 12, false).target;
    EXPECT_FALSE(engine.cachedGrain);
    EXPECT_FALSE(engine.pendingGrain);

    // Planted a second time because the first frame has already removed it, and the staged path
    // has to drop it as well.
    engine.cachedGrain = photoGrain;
    environment.set("ORVEL_VIDEO_FORCE_STAGES", "1");
    environment.set("ORVEL_VIDEO_TIMING", "1");
    testing::internal::CaptureStdout();
    const FrameResult staged = renderFrame(frame, recipe, 20, 12, false);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(engine.cachedGrain);
    EXPECT_FALSE(engine.pendingGrain);
    // Both frames use renderFrame's default seed, so their grain is the same, and splitting the
    // work into stages must not change a single bit.
    EXPECT_EQ(staged.target.rgba, single.rgba);
    // Searching backwards from position 0 can match just at the start, so this tests that the
    // output begins with the label.
    EXPECT_EQ(printed.rfind("VIDEO_GPU_MS stages=[", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), ','), 1) << printed; // two stages
    EXPECT_NE(printed.find("] final="), std::string::npos);

    // The stage times are separated by a comma and a space, which is why one comma above means two
    // stages. Whole numbers print without a decimal point, and an empty list leaves bare brackets.
    EXPECT_EQ(render::videoTimingLine({3.25, 7.5}, 4), "VIDEO_GPU_MS stages=[3.25, 7.5] final=4");
    EXPECT_EQ(render::videoTimingLine({}, 0.5), "VIDEO_GPU_MS stages=[] final=0.5");
}

} // namespace
} // namespace orvel
