/*
 * Exercises the part of a render that comes before grain: reading the source, crop geometry,
 * corrections, lens and light stages, and overscan. The prepare helper runs render::prepareSource
 * in a command list of its own, waits for the GPU and returns the textures with the number of
 * recorded passes. Expected pictures come from host versions of the passes applied in the same
 * order, or from calling single stages directly. The tests share one engine, so its metrics,
 * caches, current overscan mask and video flag can outlast a test.
 */
#include "PhotoFixtures.h"
#include "PipelineReference.h"
#include "PipelineTestSupport.h"

#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/hostmaths/ExtraHostMapping.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelVideo/render/pipeline/RenderPipeline.h"
#include "OrvelVideo/render/color/SourceColorProfiles.h"
#include "OrvelVideo/render/pipeline/SourcePreparation.h"
#include "OrvelVideo/render/stages/bloom.h"
#include "OrvelVideo/render/stages/defringe.h"
#include "OrvelVideo/render/stages/halation.h"
#include "OrvelVideo/render/stages/opticalDistortion.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvel {
namespace {

using test::HostImage;
using test::ToolEdit;

struct Prepared {
    render::PrefixResult result;
    // Lets the checkpoint test tell a preparation that recorded no GPU work from one that merely
    // produced the same pixels.
    std::size_t recorded = 0;
};

// The metrics are cleared first, so what a test reads afterwards belongs to this call alone. The
// source must fit the texture limit, because the working size is used without asking whether there
// is one. When prepareSource throws, the list is not committed, although metrics written up to
// then remain readable.
Prepared prepare(const RenderSource& source, const EditRecipe& recipe,
                 std::optional<std::int64_t> maxDimension = {}, const Checkpoint* checkpoint = nullptr,
                 const ThumbnailCancellation* cancellation = nullptr,
                 RawPreviewQuality quality = RawPreviewQuality::full)
{
    RenderEngine& engine = test::sharedEngine();
    const auto size = render::workingSize(source.width, source.height, maxDimension);
    engine.lastFrameMetrics.clear();
    gpu::CommandList list(*engine.queue);
    Prepared prepared;
    prepared.result = render::prepareSource(engine, list, checkpoint,
                                            {source, recipe, size->width, size->height, maxDimension, quality,
                                             cancellation, render::Clock::now()});
    // Read before the commit, while the list still holds what prepareSource recorded.
    prepared.recorded = list.recordedCount();
    list.commit();
    // Waiting here means that the returned textures hold finished pixels and that a test can
    // change engine state without a pass still running.
    list.waitUntilCompleted();
    return prepared;
}

const HostImage& picture()
{
    static const HostImage image = test::pattern(24, 16, 21);
    return image;
}

TEST(SourcePreparation, PassesRunOnlyWhenTheirSettingsAskForThem)
{
    struct Case {
        const char* what;
        ToolEdit edit;
        const char* kernel;
        bool encoded;
    };
    // Each row removes one kernel and states whether the edit needs it, so a pass that is skipped
    // shows up as a render without error. The two tiny rotations lie on either side of a millionth
    // of a degree. The rows for tools that are off carry values that would otherwise trigger the
    // pass, which shows that the switch wins over the values.
    const std::vector<Case> cases = {
        {"a rotation below a millionth of a degree",
         {ToolID::crop, true, {{"rotation", 0.0000005}}},
         "desktopWarpPerspective",
         false},
        {"a rotation of 0.00001 degrees",
         {ToolID::crop, true, {{"rotation", 0.00001}}},
         "desktopWarpPerspective",
         true},
        {"a perspective", {ToolID::crop, true, {{"perspectiveV", -20}}}, "desktopWarpPerspective", true},
        {"a crop of the whole picture", {ToolID::crop, true}, "desktopCropROI", false},
        {"a crop", {ToolID::crop, true, {{"left", 30}, {"width", 90}}}, "desktopCropROI", true},
        {"a crop tool that is off",
         {ToolID::crop, false, {{"left", 30}, {"rotation", 5}}},
         "desktopCropROI",
         false},
        {"temperature and tint 0",
         {ToolID::source, true, {{"temp", 0}, {"tint", 0}}},
         "extraWhiteBalance",
         false},
        {"tint 1", {ToolID::source, true, {{"tint", 1}}}, "extraWhiteBalance", true},
        {"white balance of a source tool that is off",
         {ToolID::source, false, {{"temp", 40}}},
         "extraWhiteBalance",
         false},
        {"shadows and highlights 0", {ToolID::source, true}, "orvelSourceTone", false},
        {"highlights", {ToolID::source, true, {{"highlights", 5}}}, "orvelSourceTone", true},
        {"source and developer off", {ToolID::source, false}, "extraSourceDeveloper", false},
        {"the source tool", {ToolID::source, true}, "extraSourceDeveloper", true},
        {"compression", {ToolID::compression, true}, "coreFilmCompression", true},
        {"vignette without overscan", {ToolID::vignette, true}, "extraVignette", true},
        {"defringe",
         {ToolID::source, true, {}, {}, {{"defringeEnabled", true}}},
         "extraDefringeCombine",
         true},
        {"defringe switched off", {ToolID::source, true}, "extraDefringeCombine", false},
        {"defringe of a source tool that is off",
         {ToolID::source, false, {}, {}, {{"defringeEnabled", true}}},
         "extraDefringeCombine",
         false},
        {"a lens distortion", {ToolID::optical, true, {{"distortion", 20}}}, "opticalDistortion", true},
        {"a lens without faults", {ToolID::optical, true}, "opticalDistortion", false},
        {"lens distortion alone builds no blur pyramid",
         {ToolID::optical, true, {{"distortion", 20}}},
         "opticalLinearPyramid",
         false},
        {"lens softness", {ToolID::optical, true, {{"softness", 30}}}, "opticalLinearPyramid", true},
        {"halation", {ToolID::halation, true}, "coreHalationCombine", true},
        {"halation and bloom off", {ToolID::halation, false}, "coreAdditiveMixer", false},
        {"bloom", {ToolID::bloom, true}, "coreBloomCombine", true},
        {"bloom is mixed in", {ToolID::bloom, true}, "coreAdditiveMixer", true},
    };
    RenderEngine& engine = test::sharedEngine();
    const RenderSource source = test::memorySource(picture());
    const auto check = [&](const std::vector<Case>& table) {
        for (const Case& c : table) {
            const EditRecipe recipe = test::edited({c.edit});
            // Lives for one turn of the loop, so each row runs with just its own kernel missing.
            test::RemovedKernel removed(engine, c.kernel);
            const std::string error = test::thrownMessage([&] { prepare(source, recipe); });
            EXPECT_EQ(error, c.encoded ? std::string("OpenCL operation unavailable: ") + c.kernel : "")
                << c.what;
        }
    };
    {
        // The block ends the reference path before the fast one is selected below. The first table
        // names the separate combine and mixer kernels, which the fast path replaces.
        const test::ScopedRenderPath reference(engine, RenderPath::reference);
        check(cases);
    }
    // The fast path mixes both effects in one pass, combines included.
    const test::ScopedRenderPath fast(engine, RenderPath::fast);
    // The same two effects are checked from both sides: the shared mixing kernel is needed, their
    // own combine kernels are not. With both effects off, the mix itself is left out.
    check({{"halation", {ToolID::halation, true}, "extraLightMix", true},
           {"halation's own combine", {ToolID::halation, true}, "coreHalationCombine", false},
           {"bloom", {ToolID::bloom, true}, "extraLightMix", true},
           {"bloom's own combine", {ToolID::bloom, true}, "coreBloomCombine", false},
           {"halation and bloom off", {ToolID::halation, false}, "extraLightMix", false}});
}

TEST(SourcePreparation, CropGeometryTurnsSkewsAndCutsInThatOrder)
{
    RenderEngine& engine = test::sharedEngine();
    const RenderSource source = test::memorySource(picture());
    const DesktopCropMapping::Size size{24, 16};

    // Left 30 % with width 90 % keeps 70 % of the width.
    const HostImage cut = test::download(
        engine,
        prepare(source, test::edited({{ToolID::crop, true, {{"left", 30}, {"width", 90}, {"top", 25}}},
                                      {ToolID::source, false}}))
            .result.current);
    // The same crop as fractions: starting at 30 percent leaves 70 percent of the width although
    // 90 were asked for, and starting at 25 percent leaves 75 percent of the height.
    const auto rect = DesktopCropMapping::pixelRect({0.3, 0.25, 0.7, 0.75}, size);
    ASSERT_TRUE(rect);
    EXPECT_EQ(cut.width, rect->width);
    // No tolerance is given, because a plain crop copies pixels and must not resample them.
    EXPECT_EQ(cut.rgba, test::cropped(picture(), rect->x, rect->y, rect->width, rect->height).rgba);

    // Rotation, then perspective on the turned canvas, then the crop.
    const auto turn = DesktopCropMapping::rotation(size, 12.0, true);
    // The turned picture lies on a canvas of its own size. The perspective and the crop below are
    // worked out from that size and not from 24 x 16, and using the original size would shift
    // both.
    const HostImage turned =
        test::warp(picture(), turn.inverse, turn.destinationSize.width, turn.destinationSize.height);
    const auto quad = DesktopCropMapping::quadrilateral(50, 0);
    const auto skew = DesktopCropMapping::perspectiveInverse(turn.destinationSize, quad);
    ASSERT_TRUE(skew);
    const HostImage skewed = test::warp(turned, *skew, turned.width, turned.height);
    // The 10 percent margins and 80 percent sides of the edit, taken on the turned canvas.
    const auto inner = DesktopCropMapping::pixelRect({0.1, 0.1, 0.8, 0.8}, turn.destinationSize);
    ASSERT_TRUE(inner);
    const HostImage expected = test::cropped(skewed, inner->x, inner->y, inner->width, inner->height);

    // The exposure is added to separate the two results: the initial picture must show the
    // geometry alone, and the current one the geometry followed by the correction.
    const auto prepared = prepare(source, test::edited({{ToolID::crop,
                                                         true,
                                                         {{"rotation", 12},
                                                          {"perspectiveH", 50},
                                                          {"left", 10},
                                                          {"top", 10},
                                                          {"width", 80},
                                                          {"height", 80}}},
                                                        {ToolID::source, true, {{"exposure", 0.5}}}}));
    const HostImage initial = test::download(engine, prepared.result.initial);
    // The sizes have to agree before the pixels are compared. The width follows from the turned
    // canvas, so a wrong order of steps can already show here.
    ASSERT_EQ(initial.width, expected.width);
    EXPECT_LT(test::maxDifference(initial, expected), 2e-5f);
    // Corrections come after the crop and leave the initial picture alone.
    const auto exposure = ExtraHostMapping::source({0.5f, 0, 0, 100, 0, false});
    EXPECT_LT(test::maxDifference(test::download(engine, prepared.result.current),
                                  test::sourceDeveloper(expected, exposure)),
              2e-5f);
}

TEST(SourcePreparation, CorrectionsFollowEachOtherWithTheirRecords)
{
    RenderEngine& engine = test::sharedEngine();
    const RenderSource source = test::memorySource(picture());

    // The developer runs with the source tool off, with no exposure.
    const EditRecipe developerOnly =
        test::edited({{ToolID::source, false, {{"exposure", 2}}},
                      {ToolID::developer, true, {{"contrastBoost", 30}, {"gammaCorrection", -20}}}});
    // The exposure of 2 belongs to a source tool that is off, so the expected mapping has 0 in its
    // place. The final true goes with the developer tool being on; the expectations for the source
    // tool alone pass false there.
    EXPECT_LT(test::maxDifference(
                  test::download(engine, prepare(source, developerOnly).result.current),
                  test::sourceDeveloper(picture(), ExtraHostMapping::source({0, 30, -20, 100, 0, true}))),
              2e-5f);

    // Source tool: exposure, white balance, tones, then compression and vignette.
    const EditRecipe full = test::edited(
        {{ToolID::source, true, {{"exposure", -0.5}, {"temp", 20}, {"tint", -10}, {"shadows", 40}}},
         {ToolID::compression, true},
         {ToolID::vignette, true, {{"exposure", -1}}}});
    // Applies the host passes one after another in the order the stage must keep. Several of them
    // are not linear, so swapping two would change the result by more than the tolerance.
    HostImage expected =
        test::sourceDeveloper(picture(), ExtraHostMapping::source({-0.5f, 0, 0, 100, 0, false}));
    expected = test::whiteBalance(expected, ExtraHostMapping::whiteBalance(20, -10));
    // Shadows of 40 percent become 0.4, while highlights were not set and stay at 0.
    expected = test::sourceTone(expected, {0.4f, 0.0f});
    // The edit gives compression no values of its own, so these four are what it runs with when it
    // is merely switched on.
    expected = test::filmCompression(expected, {60, 100, 30, 50});
    // The settings come from the same function that the renderer offers, so this line checks the
    // pass and its place in the chain. The mapping itself is compared with written-out numbers in
    // the overscan vignette test.
    expected = test::vignette(expected, render::vignetteUniforms(full));
    EXPECT_LT(test::maxDifference(test::download(engine, prepare(source, full).result.current), expected),
              5e-5f);
}

// Defringe after the source corrections, then the lens, then halation and
// bloom both from the same picture, mixed by what each added.
TEST(SourcePreparation, LightStagesFollowTheCorrectionsInTheirOrder)
{
    RenderEngine& engine = test::sharedEngine();
    const RenderSource source = test::memorySource(test::pattern(48, 32, 5));
    const ToolEdit corrections{ToolID::source, true, {{"exposure", 0.3}}, {}, {{"defringeEnabled", true}}};
    const EditRecipe recipe =
        test::edited({corrections,
                      {ToolID::optical, true, {{"distortion", 20}, {"softness", 40}, {"chroma", 10}}},
                      {ToolID::halation, true, {{"localDiffusion", 70}}},
                      {ToolID::bloom, true, {{"diffusion", 40}}}});
    // Half of the 48-pixel width, so the working picture is 24 x 16 and each working pixel covers
    // two source pixels in either direction.
    constexpr std::int64_t preview = 24;
    const HostImage actual = test::download(engine, prepare(source, recipe, preview).result.current);

    // Repeats the corrections with defringe switched off. Preparing with this edit alone gives the
    // picture as it stands just before the stages that are run by hand below.
    ToolEdit plain = corrections;
    plain.flags = {{"defringeEnabled", false}};
    // Uploaded as 32-bit floats so that the detour through the host adds no rounding before the
    // stages run.
    const gpu::ImageRef corrected = test::upload(
        engine, test::download(engine, prepare(source, test::edited({plain}), preview).result.current),
        gpu::PixelFormat::rgba32Float);
    gpu::ImageRef base, halo, glow;
    test::runToCompletion(engine, [&](gpu::CommandList& list) {
        base = render::defringe(engine, corrected, recipe, list);
        base = render::opticalDistortion(engine, base, recipe, RawPreviewQuality::full, list);
        // Halation and bloom both read the same base picture. If bloom were given the halation
        // result, its glow would include light that halation had added.
        halo = render::halation(engine, base, recipe, list);
        glow = render::bloom(engine, base, recipe, render::viewportRatio(source, 24, 16, preview), list);
        return base;
    });
    HostImage expected = test::download(engine, base);
    const HostImage haloed = test::download(engine, halo), glowing = test::download(engine, glow);
    // Adds to the base what each effect contributed: with 0.5 in the base, 0.6 after bloom and
    // 0.55 after halation, the result is 0.5 + 0.1 + 0.05 = 0.65. Every fourth value is alpha and
    // keeps the value of the base.
    for (std::size_t i = 0; i < expected.rgba.size(); ++i)
        if (i % 4 != 3) {
            const float b = expected.rgba[i];
            float c = b;
            c += glowing.rgba[i] - b;
            c += haloed.rgba[i] - b;
            expected.rgba[i] = c;
        }
    ASSERT_EQ(actual.width, 24);
    EXPECT_LT(test::maxDifference(actual, expected), 1e-6f);
    // Guards against a comparison that passes because the stages did nothing: together they must
    // move some value by more than 0.05.
    EXPECT_GT(test::maxDifference(actual, test::download(engine, corrected)), 0.05f);

    // The whole render runs through them.
    const gpu::ImageRef rendered =
        engine.output(source, recipe, std::nullopt, std::nullopt, preview, RawPreviewQuality::full, nullptr);
    EXPECT_EQ(rendered->width(), 24u);
    EXPECT_EQ(rendered->height(), 16u);
}

TEST(SourcePreparation, CheckpointHitTakesItsTexturesAndRecordsNothing)
{
    RenderEngine& engine = test::sharedEngine();
    const RenderSource source = test::memorySource(picture());
    // Initial and pre-grain picture hold the same pattern but are separate textures, so the
    // identity checks below can tell whether each one ends up in its own field.
    const Checkpoint checkpoint{PrefixKey{},
                                test::upload(engine, picture(), gpu::PixelFormat::rgba32Float),
                                test::upload(engine, picture(), gpu::PixelFormat::rgba16Float),
                                engine.neutralMask,
                                std::nullopt,
                                nullptr};
    // Cancelled before the call on purpose. Taking a checkpoint must go through without throwing,
    // since there is no source work left to interrupt.
    ThumbnailCancellation cancelled;
    cancelled.cancel();
    const Prepared prepared = prepare(source, EditRecipe::initial(), 24, &checkpoint, &cancelled);
    EXPECT_EQ(prepared.recorded, 0u);
    EXPECT_EQ(prepared.result.initial, checkpoint.initial);
    EXPECT_EQ(prepared.result.current, checkpoint.preGrain);
    EXPECT_EQ(prepared.result.mask, checkpoint.mask);
    // The hit is the sole metric, so no preparation time was recorded either.
    EXPECT_EQ(engine.lastFrameMetrics, (std::map<std::string, double>{{"prefix_cache_hit", 1}}));
}

TEST(SourcePreparation, OverscanFramesThePictureAndLeavesItsMask)
{
    RenderEngine& engine = test::sharedEngine();
    const RenderSource source = test::memorySource(test::pattern(48, 32, 5));
    const Prepared plain = prepare(source, EditRecipe::initial());
    EXPECT_EQ(plain.result.mask, nullptr);
    // A preparation without overscan must also leave the damage pipeline without a mask. An
    // earlier test may have set one on this shared engine, and damage would then be held back on a
    // picture that has no frame.
    EXPECT_EQ(engine.damagePipeline->currentMask(), nullptr);

    const Prepared framed = prepare(source, test::edited({{ToolID::overscan, true}}));
    ASSERT_NE(framed.result.mask, nullptr);
    // The result and the damage pipeline share one mask texture, so damage drawn later follows the
    // frame that was just made.
    EXPECT_EQ(framed.result.mask, engine.damagePipeline->currentMask());
    const HostImage mask = test::download(engine, framed.result.mask);
    const HostImage image = test::download(engine, framed.result.current);
    EXPECT_EQ(mask.width, 48);
    EXPECT_EQ(mask.height, 32);
    EXPECT_EQ(image.width, 48);
    EXPECT_EQ(image.height, 32);
    // The mask is 1 in the middle, on the photograph, and 0 in the corner, on the frame.
    EXPECT_NEAR(mask.at(24, 16)[0], 1.0f, 1e-6);
    EXPECT_NEAR(mask.at(0, 0)[0], 0.0f, 1e-6);
    EXPECT_GT(test::maxDifference(image, test::download(engine, plain.result.current)), 0.1f);

    // The vignette is drawn on the photograph inside the frame, through the
    // stage's callback; without overscan over the whole picture.
    test::RemovedKernel removed(engine, "extraVignette");
    EXPECT_EQ(test::thrownMessage([&] {
                  prepare(source, test::edited({{ToolID::overscan, true}, {ToolID::vignette, true}}));
              }),
              "OpenCL operation unavailable: extraVignette");
    // The counterpart to the check above: with the kernel still missing, overscan alone succeeds,
    // so the failure came from the vignette and not from the frame.
    EXPECT_EQ(test::thrownMessage([&] { prepare(source, test::edited({{ToolID::overscan, true}})); }), "");

    // A height of 3 is one pixel short of the minimum and is refused with a message, although the
    // width of 48 would do.
    EXPECT_EQ(test::thrownMessage([&] {
                  prepare(test::memorySource(test::pattern(48, 3)), test::edited({{ToolID::overscan, true}}));
              }),
              "Overscan requires a crop of at least 4 × 4 pixels");
}

TEST(SourcePreparation, CancellationIsNoticedOnceTheSourceIsRasterised)
{
    RenderEngine& engine = test::sharedEngine();
    ThumbnailCancellation cancellation;
    // The callback cancels while the picture is being read, so the token is still clear when
    // preparation starts and has to be looked at again afterwards.
    const RenderSource source = test::memorySource(picture(), 8, [&] { cancellation.cancel(); });
    EXPECT_THROW(prepare(source, EditRecipe::initial(), std::nullopt, nullptr, &cancellation),
                 CancellationError);
    // The preparation time is written even though the call ends in an exception.
    EXPECT_TRUE(engine.lastFrameMetrics.count("prepare_cpu_ms"));
}

TEST(SourcePreparation, PhotographsKeepTheirDepthAndTheirConversion)
{
    RenderEngine& engine = test::sharedEngine();
    // Values on 8-bit steps, as an 8-bit file holds them.
    HostImage steps(6, 4);
    // Because 37 and 256 have no common factor, the 96 values of this 6 x 4 picture are all
    // different. For example, the value at index 7 is 259 modulo 256 = 3, stored as 3 / 255.
    for (std::size_t i = 0; i < steps.rgba.size(); ++i)
        steps.rgba[i] = float((i * 37) % 256) / 255.0f;
    for (int depth : {8, 16}) {
        const gpu::ImageRef raster =
            prepare(test::memorySource(steps, depth), test::edited({{ToolID::source, false}})).result.current;
        // An 8-bit photograph fits into half floats, while a 16-bit one needs 32-bit floats to
        // keep its steps.
        EXPECT_EQ(raster->format(),
                  depth == 16 ? gpu::PixelFormat::rgba32Float : gpu::PixelFormat::rgba16Float);
        const HostImage read = test::download(engine, raster);
        // Compares after rounding back to 8-bit steps, because a half float cannot hold most of
        // these fractions exactly. Its error is far smaller than half a step, so rounding still
        // finds the original value.
        for (std::size_t i = 0; i < read.rgba.size(); ++i)
            ASSERT_EQ(std::lround(read.rgba[i] * 255.0f), std::lround(steps.rgba[i] * 255.0f))
                << depth << " " << i;
    }

    // A reduced render averages the covered area.
    const HostImage reduced = test::download(
        engine,
        prepare(test::memorySource(picture()), test::edited({{ToolID::source, false}}), 12).result.current);
    EXPECT_EQ(reduced.width, 12);
    EXPECT_EQ(reduced.height, 8);
    float mean = 0;
    // At half size the pixel at (1, 1) covers source columns 2 and 3 and rows 2 and 3, so its
    // value must be the mean of those four.
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            mean += picture().at(2 + dx, 2 + dy)[0] / 4;
    EXPECT_NEAR(reduced.at(1, 1)[0], mean, 1e-5f);

    // The colour conversion of a file is kept per input profile and depth.
    test::TempDir dir;
    test::writeTiff(dir.path() / "photo.tif", 8, 6, test::gradientPattern(8, 6), {.bits = 16});
    const RenderSource file = RenderSource::open(dir.path() / "photo.tif");
    const std::string assigned = SourceColorProfiles::names().at(1);
    prepare(file, EditRecipe::initial());
    // The key joins the file's identity, its input profile and its bit depth. The pointer is kept
    // so that the second preparation can be shown to return the same conversion and not an equal
    // new one.
    const auto embedded = engine.preparedSourceCache.find({file.identity, "Embedded", 16});
    ASSERT_NE(embedded, nullptr);
    prepare(file, EditRecipe::initial());
    EXPECT_EQ(engine.preparedSourceCache.find({file.identity, "Embedded", 16}), embedded);
    const HostImage converted = test::download(
        engine, prepare(file, test::edited({{ToolID::source, true, {}, {{"inputProfile", assigned}}}}))
                    .result.initial);
    // Choosing another input profile for the same file drops the earlier conversion. The test
    // still reads it through embedded below, so that pointer has to keep the pixels alive on its
    // own.
    EXPECT_EQ(engine.preparedSourceCache.find({file.identity, "Embedded", 16}), nullptr);
    const auto reinterpreted = engine.preparedSourceCache.find({file.identity, assigned, 16});
    ASSERT_NE(reinterpreted, nullptr);
    EXPECT_EQ(converted.rgba, test::toHostImage(*reinterpreted).rgba);
    // The assigned profile must really change the colours, or the check before it would also pass
    // if the setting were ignored.
    EXPECT_NE(converted.rgba, test::toHostImage(*embedded).rgba);
}

TEST(SourcePreparation, RawAndFloatSourcesOfferOnlyCacheableDecodes)
{
    RenderEngine& engine = test::sharedEngine();
    test::TempDir dir;
    test::writeDng(dir.path() / "camera.dng", 32, 24, test::gradientPattern(32, 24));
    test::writeTiff(dir.path() / "float.tif", 8, 6, test::gradientPattern(8, 6), {.bits = 32});
    const RenderSource raw = RenderSource::open(dir.path() / "camera.dng");
    const RenderSource floating = RenderSource::open(dir.path() / "float.tif");
    ASSERT_TRUE(raw.isRaw);
    ASSERT_TRUE(floating.metadata.isFloat);

    // At full quality without a size limit, a raw file is developed for this render alone and
    // nothing is offered for keeping.
    EXPECT_FALSE(prepare(raw, EditRecipe::initial()).result.rawPreviewCandidate);
    const auto preview =
        prepare(raw, EditRecipe::initial(), 16, nullptr, nullptr, RawPreviewQuality::thumbnail);
    ASSERT_TRUE(preview.result.rawPreviewCandidate);
    const RawPreviewKey& key = preview.result.rawPreviewCandidate->key;
    // For a preview of 16 pixels the raw file is decoded at 32, or at its own width if that is
    // smaller, and the key records this decode size. The finished texture is still 16 wide, as the
    // check on its width shows.
    EXPECT_EQ(key.decodeDimension, std::optional<std::int64_t>(std::min<std::int64_t>(32, raw.width)));
    EXPECT_EQ(key.raw, std::nullopt); // the raw tool is off in the default recipe
    EXPECT_EQ(preview.result.rawPreviewCandidate->texture->width(), std::size_t(16));

    // Once kept, the same render takes the kept texture instead of developing.
    engine.rawPreviewCache.store(key, preview.result.rawPreviewCandidate->texture);
    // Preparation just offers a candidate; the test stored it in the cache itself in the line
    // above. The repeated call must now find it by key, return that very texture and offer nothing
    // new.
    const auto again =
        prepare(raw, EditRecipe::initial(), 16, nullptr, nullptr, RawPreviewQuality::thumbnail);
    EXPECT_FALSE(again.result.rawPreviewCandidate);
    EXPECT_EQ(again.result.initial, preview.result.rawPreviewCandidate->texture);

    // A floating-point file offers no raw preview candidate even for a reduced render.
    EXPECT_FALSE(prepare(floating, EditRecipe::initial(), 4).result.rawPreviewCandidate);
    const HostImage decoded =
        test::download(engine, prepare(floating, test::edited({{ToolID::source, false}})).result.current);
    // Floating-point pixels are compared exactly, so nothing may round them or convert their
    // colours when the source tool is off.
    EXPECT_EQ(decoded.rgba, test::toHostImage(floating.image->pixels()).rgba);
}

TEST(SourcePreparation, VideoFramesOnTheDeviceAreTakenAsTheyAre)
{
    RenderEngine& engine = test::sharedEngine();
    const gpu::ImageRef frame = test::upload(engine, picture(), gpu::PixelFormat::rgba16Float);
    const RenderSource video = RenderSource::fromVideoTexture(frame);
    const EditRecipe untouched = test::edited({{ToolID::source, false}});
    // Set by hand because these calls go around renderVideo, which puts the flag back itself. It
    // must be false again before the next test, as others check for that on the same engine.
    engine.videoAllocationChecks = true;
    // At its own size the frame is handed on as the same texture, without a copy. The limit of 12
    // below forces a new, smaller one.
    EXPECT_EQ(prepare(video, untouched, 24).result.current, frame);
    const HostImage smaller = test::download(engine, prepare(video, untouched, 12).result.current);
    engine.videoAllocationChecks = false;
    EXPECT_EQ(smaller.width, 12);

    const RenderSource host =
        RenderSource::fromVideoImage(std::make_shared<SourceImage>(test::toFloatImage(picture())));
    // A frame that starts in host memory must also arrive with its values unchanged, here with the
    // video flag off.
    EXPECT_EQ(test::download(engine, prepare(host, untouched).result.current).rgba, picture().rgba);
}

TEST(SourcePreparation, OverscanVignetteFollowsThePhotographInTheFrame)
{
    const EditRecipe recipe =
        test::edited({{ToolID::vignette,
                       true,
                       {{"size", 40}, {"aspectRatio", 30}, {"positionX", 0.1}, {"positionY", -0.2}}}});
    // The photograph sits inside the frame at half size and slightly moved, so the vignette has to
    // shrink and move with it.
    NativeOverscanGeometry::Plan plan;
    plan.photoLensZoom = 0.5f;
    plan.photoTranslation = {0.05f, -0.1f};
    plan.normalizedInternalOffset = {0.02f, 0.03f};
    const auto plain = render::vignetteUniforms(recipe);
    const auto framed = render::overscanVignetteUniforms(recipe, plan);
    // The size of 40 is multiplied by the zoom of 0.5 to give 20. Each position moves by twice the
    // negated sum of translation and offset: 0.1 + 2 x (-0.07) = -0.04 across and -0.2 + 2 x 0.07
    // = -0.06 down.
    const auto expected = ExtraHostMapping::vignette({-0.25f,
                                                      20.0f,
                                                      100.0f,
                                                      30.0f,
                                                      0.1f + 2.0f * (-0.05f - 0.02f),
                                                      -0.2f + 2.0f * (0.1f - 0.03f),
                                                      100.0f,
                                                      {0, 0},
                                                      {1, 1}});
    // Compares the records byte by byte, so the expected sums above are written to round exactly
    // as the stage does. Regrouping them could change a last bit and fail the test.
    EXPECT_EQ(std::memcmp(&framed, &expected, sizeof framed), 0);
    EXPECT_EQ(plain.ratio, 30.0f * 0.01f);
    // With this mode set to 1 the aspect ratio changes sign, from 0.3 to -0.3.
    plan.preRotationMode = 1;
    EXPECT_EQ(render::overscanVignetteUniforms(recipe, plan).ratio, -30.0f * 0.01f);

    RenderEngine& engine = test::sharedEngine();
    const gpu::ImageRef photograph = test::upload(engine, picture(), gpu::PixelFormat::rgba32Float);
    // Not committed here, since the checks compare just which texture is returned. With the
    // vignette off, the photograph itself comes back; with it on, a new texture does.
    gpu::CommandList list(*engine.queue);
    EXPECT_EQ(
        render::overscanVignette(engine, photograph, plan, test::edited({{ToolID::vignette, false}}), list),
        photograph);
    EXPECT_NE(render::overscanVignette(engine, photograph, plan, recipe, list), photograph);
}

TEST(SourcePreparation, BloomSeesSourcePixelsPerWorkingPixel)
{
    // A width and a height are enough for this calculation, so the source has no pixels.
    RenderSource source;
    source.width = 6000;
    source.height = 4000;
    EXPECT_EQ(render::viewportRatio(source, 4000, 2666, std::nullopt), 1.0f);
    // Without a size limit the ratio is 1, whatever the two sizes are. With one, the height
    // decides in this case: 4000 / 2666 is slightly more than the 1.5 that the width would give.
    // In the upright case below both sides agree, as 3000 / 500 and 6000 / 1000 are both 6.
    EXPECT_EQ(render::viewportRatio(source, 4000, 2666, 4000), 4000.0f / 2666.0f);
    source.width = 3000;
    source.height = 6000;
    EXPECT_EQ(render::viewportRatio(source, 500, 1000, 1000), 6.0f);
}

} // namespace
} // namespace orvel
