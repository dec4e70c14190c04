/*
 * Checks the bloom effect on the GPU against plain C++ arithmetic, first one kernel at a time and
 * then as the whole stage. A generated frame with a few bright pixels is uploaded, the work runs
 * to completion, and the downloaded pixels are compared with the same steps computed on the host.
 * Further tests pin down the visible behaviour of the glow, the working sizes and scaled radii,
 * and the error raised when a kernel is absent. The tests use one shared engine, so a change of
 * render path or kernel table is held by an object whose scope ends with the case.
 */
#include "LightStageTest.h"

#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/stages/StageSupport.h"
#include "OrvelVideo/render/stages/bloom.h"

namespace orvel {
namespace {

using gpu::PixelFormat;
using test::HostImage;
namespace light = test::light;

// A textured frame with bright patches: values up to 1, some pixels to 1.8.
HostImage bloomFrame(int width, int height, unsigned seed)
{
    // Colour is wrapped below 1 so that only the pixels written afterwards exceed it; every fourth
    // float is alpha and is set to 1.
    HostImage frame = test::pattern(width, height, seed);
    for (std::size_t i = 0; i < frame.rgba.size(); ++i)
        frame.rgba[i] = (i % 4 == 3) ? 1.0f : std::fmod(frame.rgba[i], 1.0f);
    // The modulo keeps the five pixels inside small frames, where they may coincide and the later
    // one wins. In a 5x3 frame the column is 2 for all five and the rows are 1, 2, 0, 1, 2, which
    // leaves three bright pixels.
    for (int k = 0; k < 5; ++k) {
        float* p = frame.at((k * 5 + 2) % width, (k * 97 + height / 2) % height);
        p[0] = 1.8f - 0.1f * k;
        p[1] = 1.2f;
        p[2] = 0.7f + 0.1f * k;
    }
    return frame;
}

// The stage's chain of passes as plain C++ on either path (the fast path's
// wide blurs are recursive).
HostImage bloomReference(const HostImage& input, const EditRecipe& recipe, float viewportRatio,
                         RenderPath path)
{
    // Size and parameters come from the stage's own functions, so a comparison with this reference
    // tests the passes and their order. The working sizes are checked against literal numbers in
    // separate tests below.
    const RenderEngine::Size work = render::bloomWorkingSize(input.width, input.height, viewportRatio);
    const CoreHostMapping::Bloom b = render::bloomParameters(recipe);
    // The fast path needs the same minimum pair count as the stage, because that constant takes
    // part in choosing which blurs are recursive; with another value the two sides could sum
    // differently.
    const auto blur = [path](const HostImage& in, float radius) {
        return path == RenderPath::fast ? test::fastBlurred(in, radius, PixelFormat::rgba32Float,
                                                            render::recursiveBlurMinimumPairs)
                                        : test::blurred(in, radius, PixelFormat::rgba32Float);
    };
    // All passes up to the glow start from this resampled copy; the input at its own size returns
    // only in the final combine.
    const HostImage a =
        light::bloomResample(input, static_cast<int>(work.width), static_cast<int>(work.height));
    // Read from the inside out: blur the details, take the derivative, then blur the edges. The
    // first blur acts on the picture and the last on the edge mask, so their radii cannot be
    // exchanged.
    const HostImage detailEdges =
        blur(light::derivativeEdges(blur(a, b.detailsBlurRadius), b.derivativeRadius, b.derivativeStrength),
             b.edgeBlurRadius);
    // The thresholded highlights feed two branches: reversed edges with a blur of their own, and a
    // diffused, brightened copy. They meet again in the inverse mask.
    const HostImage highlights = light::bloomThreshold(a, b.upper, b.falloff);
    const HostImage wideCalm = blur(light::bloomReversedEdges(highlights, true), b.inverseMaskBlurRadius);
    const HostImage bright =
        light::bloomBrightness(blur(highlights, b.diffusionBlurRadius), b.brightnessLevel);
    // Used twice: masked by the detail edges and blurred it becomes the glow, and unblurred it
    // goes into the combine beside the saved-lights level.
    const HostImage lights = light::bloomInverseMask(bright, wideCalm);
    const HostImage glow = blur(light::bloomEdgeMask(lights, detailEdges), b.finalBlurRadius);
    return light::bloomCombine(input, glow, lights, {b.lightsMaskLevel, b.impact, b.saturation, true});
}

class BloomTest : public test::LightStageTest {
protected:
    // Uploads as 32-bit float, the default of image(), so the input is not rounded to half floats
    // before the stage reads it. The call returns after the GPU has finished and the result is
    // downloaded.
    HostImage bloom(const HostImage& input, const EditRecipe& recipe, float viewportRatio = 1.0f)
    {
        const gpu::ImageRef source = image(input);
        return run([&](gpu::CommandList& list) {
            return render::bloom(engine, source, recipe, viewportRatio, list);
        });
    }
};

TEST_F(BloomTest, KernelsMatchTheirFormulas)
{
    // The sizes differ on purpose: kernels with extra inputs get an 11x7 or 5x3 image beside the
    // 29x17 source and must read it at another scale, as the final combine does with glow and
    // lights.
    const HostImage big = bloomFrame(29, 17, 1), small = bloomFrame(11, 7, 2), tiny = bloomFrame(5, 3, 3);
    // Twice the size of its reduction (as 2160 lines reduce to 1080), wide
    // enough for whole runs away from the edges.
    const HostImage even = bloomFrame(64, 14, 4);
    // Computed on the host, so the edge cases below get a correct input even when the threshold
    // kernel fails. It is also the expected result of the threshold case.
    const HostImage masked = light::bloomThreshold(big, 0.6f, 0.3f);
    struct Case {
        const char* what;
        HostImage actual, expected;
    };
    // Initialising the array runs all the GPU passes before the first comparison, so an exception
    // in one of them ends the test without a verdict on the others.
    const Case cases[] = {
        {"resample, reducing", pass("desktopBloomResample", big, {}, std::uint32_t{0}, {11, 7}),
         light::bloomResample(big, 11, 7)},
        {"resample, halving", pass("desktopBloomResample", even, {}, std::uint32_t{0}, {32, 7}),
         light::bloomResample(even, 32, 7)},
        // Whole ratios whose footprint points fall on texel centres, into
        // rows that end within a run.
        {"resample, halving, part run",
         pass("desktopBloomResample", bloomFrame(26, 14, 5), {}, std::uint32_t{0}, {13, 7}),
         light::bloomResample(bloomFrame(26, 14, 5), 13, 7)},
        {"resample, by three and by two",
         pass("desktopBloomResample", bloomFrame(39, 14, 6), {}, std::uint32_t{0}, {13, 7}),
         light::bloomResample(bloomFrame(39, 14, 6), 13, 7)},
        {"resample, quartering",
         pass("desktopBloomResample", bloomFrame(52, 12, 7), {}, std::uint32_t{0}, {13, 3}),
         light::bloomResample(bloomFrame(52, 12, 7), 13, 3)},
        {"resample, enlarging", pass("desktopBloomResample", tiny, {}, std::uint32_t{0}, {12, 5}),
         light::bloomResample(tiny, 12, 5)},
        {"derivative edges",
         pass("coreDerivativeEdges", big, {}, render::DerivativeEdgesUniforms{1.5f, 2.0f}),
         light::derivativeEdges(big, 1.5f, 2.0f)},
        {"threshold", pass("coreBloomThreshold", big, {}, render::BloomThresholdUniforms{0.6f, 0.3f}),
         masked},
        {"hard threshold", pass("coreBloomThreshold", big, {}, render::BloomThresholdUniforms{0.5f, 0.0f}),
         light::bloomThreshold(big, 0.5f, 0.0f)},
        {"reversed edges", pass("coreBloomReversedEdges", masked, {}, std::uint32_t{1}),
         light::bloomReversedEdges(masked, true)},
        {"edges", pass("coreBloomReversedEdges", masked, {}, std::uint32_t{0}),
         light::bloomReversedEdges(masked, false)},
        {"brightness", pass("coreBloomBrightness", big, {}, 1.375f), light::bloomBrightness(big, 1.375f)},
        {"inverse mask", pass("coreBloomInverseMask", big, {small}, std::uint32_t{0}),
         light::bloomInverseMask(big, small)},
        {"edge mask", pass("coreBloomEdgeMask", big, {small}, std::uint32_t{0}),
         light::bloomEdgeMask(big, small)},
        {"combine, screen",
         pass("coreBloomCombine", big, {small, masked}, render::BloomCombineUniforms{0.7f, 0.6f, 0.4f, 1}),
         light::bloomCombine(big, small, masked, {0.7f, 0.6f, 0.4f, true})},
        {"combine, added",
         pass("coreBloomCombine", big, {small, tiny}, render::BloomCombineUniforms{0.0f, 1.0f, 1.5f, 0}),
         light::bloomCombine(big, small, tiny, {0.0f, 1.0f, 1.5f, false})},
    };
    // The bound is absolute up to 1 and relative above it: an expected 1.8 allows 3.6e-6. A wrong
    // output size or a NaN counts as infinite difference and fails too.
    for (const Case& c : cases)
        EXPECT_LT(test::relativeDifference(c.actual, c.expected), 2e-6f) << c.what;
}

TEST_F(BloomTest, StageIsTheChainOfPassesAtItsWorkingSize)
{
    struct Case {
        int width, height;
        float viewportRatio;
        std::map<std::string, double> values;
    };
    // Full size; 1500 lines worked at 1080; a preview that stands for four
    // times its size (k = 0.25 x 1080 / 400); no diffusion (no blurs but
    // the detail ones) with the finest details.
    const Case cases[] = {
        {36, 24, 1.0f, {}},
        {16, 1500, 1.0f, {{"details", 20}, {"saturation", 40}}},
        {24, 400, 0.25f, {{"diffusion", 100}, {"saveLights", 30}}},
        {30, 20, 1.0f, {{"diffusion", 0}, {"details", 100}, {"highlights", 100}}},
    };
    // Both paths get the same frames and recipes, and the reference is told the path as well,
    // since its blurs must follow the engine's choice.
    for (RenderPath path : {RenderPath::reference, RenderPath::fast}) {
        const test::ScopedRenderPath onPath(engine, path);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                         (path == RenderPath::fast ? " fast" : " reference"));
            const HostImage input = bloomFrame(c.width, c.height, 11);
            const EditRecipe recipe = test::recipeWith(ToolID::bloom, c.values);
            // The recursive blurs sum in another order than the host's
            // loops: a half-float intermediate may round the other way
            // (2.4e-4 of values below 1).
            EXPECT_LT(test::relativeDifference(bloom(input, recipe, c.viewportRatio),
                                               bloomReference(input, recipe, c.viewportRatio, path)),
                      path == RenderPath::fast ? 5e-4f : 1e-5f);
        }
    }
}

// A soft glow of the highlight's own colour (grey without saturation),
// weaker on the light itself when lights are saved, and none without
// highlights.
TEST_F(BloomTest, GlowsAroundHighlightsInTheirColour)
{
    // The disc of radius 5 covers columns 55 to 64 on row 40. The samples at distances 8 and 14,
    // columns 68 and 74, therefore lie on the flat 0.1 background, where any gain is glow.
    constexpr int width = 120, height = 80, cx = 60, cy = 40;
    HostImage frame = test::flatFrame(width, height, 0.1f, 0.1f, 0.1f);
    // Each channel is twice the next, so a glow that keeps the colour passes the factor of 1.5
    // below with room to spare, while a grey one fails it.
    test::paintDisc(frame, cx, cy, 5, 1.0f, 0.5f, 0.25f);
    struct Case {
        double saturation, saveLights;
    };
    std::vector<HostImage> results;
    // The order matters, as gain() takes the index: 0 is saturated with lights saved, 1 has no
    // saturation, 2 does not save the lights.
    for (const Case& c : {Case{100, 100}, Case{0, 100}, Case{100, 0}})
        results.push_back(bloom(frame, test::recipeWith(ToolID::bloom, {{"saturation", c.saturation},
                                                                        {"saveLights", c.saveLights}})));
    const auto gain = [&](std::size_t result, int x, int channel) {
        return results[result].at(x, cy)[channel] - frame.at(x, cy)[channel];
    };
    for (int distance : {8, 14}) {
        SCOPED_TRACE(distance);
        const int x = cx + distance;
        EXPECT_GT(gain(0, x, 2), 0.002f);
        EXPECT_GT(gain(0, x, 0), 1.5f * gain(0, x, 1));
        EXPECT_GT(gain(0, x, 1), 1.5f * gain(0, x, 2));
        EXPECT_NEAR(gain(1, x, 0), gain(1, x, 2), 1e-3f);
        EXPECT_GT(gain(0, cx + 8, 0), gain(0, cx + 14, 0));
    }
    // Measured inside the disc, where saving the lights must hold back the brightening; results 0
    // and 2 differ in that value alone.
    EXPECT_LT(gain(0, cx, 1), gain(2, cx, 1));

    // Nothing reaches the highlight level: not a bit changes.
    HostImage plain = test::pattern(width, height, 5);
    // Wrapping and then scaling keeps colour below 0.4: a pattern value of 1.75 becomes 0.75 and
    // then 0.3. Alpha is left out of the scaling and stays 1.
    for (std::size_t i = 0; i < plain.rgba.size(); ++i)
        plain.rgba[i] = (i % 4 == 3) ? 1.0f : std::fmod(plain.rgba[i], 1.0f) * 0.4f;
    // The empty map keeps the initial values but still switches the tool on, so it is the lack of
    // highlights that must leave the picture unchanged.
    EXPECT_EQ(test::maxDifference(bloom(plain, test::recipeWith(ToolID::bloom, {})), plain), 0.0f);
}

TEST_F(BloomTest, WorkingSizeFollowsTheViewportRatio)
{
    struct Case {
        std::int64_t width, height;
        float viewportRatio;
        std::int64_t workWidth, workHeight;
    };
    // The rows fit a scale of ratio x 1080 / height, capped at 1. For 6000x4000 it is 0.27, giving
    // 1620x1080; for 1500x1000 at ratio 4 it would be 4.32, so the size stays. The 1x1 row shows a
    // floor of 2, which may exceed the image.
    for (const Case& c : {Case{6000, 4000, 1.0f, 1620, 1080}, Case{1500, 1000, 4.0f, 1500, 1000},
                          Case{1920, 1080, 0.5f, 960, 540}, Case{1, 1, 1.0f, 2, 2}}) {
        const RenderEngine::Size work = render::bloomWorkingSize(c.width, c.height, c.viewportRatio);
        EXPECT_EQ(work.width, c.workWidth) << c.width << "x" << c.height << " at " << c.viewportRatio;
        EXPECT_EQ(work.height, c.workHeight) << c.width << "x" << c.height << " at " << c.viewportRatio;
    }
}

// A preview that keeps its picture's look works at its share of its
// picture's working size (at least half of it), with the radii scaled alike.
TEST_F(BloomTest, PreviewWorksAtItsShareOfItsPictureWithRadiiToMatch)
{
    // radiusShare is the preview's working height over that of its full picture. 960x540 at 0.25
    // stands for 3840x2160, which works at 1920x1080; a quarter of that would be 480x270, but the
    // floor of one half gives 960x540 and a share of 0.5.
    struct Case {
        std::int64_t width, height;
        float previewScale;
        std::int64_t workWidth, workHeight;
        float radiusShare;
    };
    const EditRecipe recipe = test::recipeWith(ToolID::bloom, {{"diffusion", 60}});
    const CoreHostMapping::Bloom full = render::bloomParameters(recipe);
    // 4K at Half and Quarter, 1080p at Half, and a full-size frame.
    for (const Case& c : {Case{1920, 1080, 0.5f, 960, 540, 0.5f}, Case{960, 540, 0.25f, 960, 540, 0.5f},
                          Case{960, 540, 0.5f, 960, 540, 0.5f}, Case{3840, 2160, 1.0f, 1920, 1080, 1.0f}}) {
        // The viewport ratio is the inverse of the preview scale, 2 for a half-size preview, so
        // the limit is reckoned for the picture and not for the small frame.
        const RenderEngine::Size work = render::bloomWorkingSize(c.width, c.height, 1.0f / c.previewScale, c.previewScale);
        EXPECT_EQ(work.width, c.workWidth) << c.width << "x" << c.height << " at " << c.previewScale;
        EXPECT_EQ(work.height, c.workHeight) << c.width << "x" << c.height << " at " << c.previewScale;
        const CoreHostMapping::Bloom b = render::previewBloomParameters(recipe, c.height, work.height, c.previewScale);
        EXPECT_FLOAT_EQ(b.finalBlurRadius, full.finalBlurRadius * c.radiusShare) << c.previewScale;
        EXPECT_FLOAT_EQ(b.detailsBlurRadius, full.detailsBlurRadius * c.radiusShare) << c.previewScale;
        EXPECT_FLOAT_EQ(b.derivativeRadius, full.derivativeRadius * c.radiusShare) << c.previewScale;
        // The threshold is a brightness and not a length, so it must stay the same at any preview
        // scale.
        EXPECT_FLOAT_EQ(b.upper, full.upper) << c.previewScale;
    }
}

TEST_F(BloomTest, MissingKernelsAreNamed)
{
    const gpu::ImageRef source = image(bloomFrame(8, 6, 1));
    const EditRecipe recipe = test::recipeWith(ToolID::bloom, {});
    // The initial bloom values must reach each of these passes; if a change lets the stage skip
    // one, nothing is thrown for it and its expectation fails on an empty message.
    for (const char* name :
         {"desktopBloomResample", "coreDerivativeEdges", "coreBloomThreshold", "coreBloomReversedEdges",
          "coreBloomBrightness", "coreBloomInverseMask", "coreBloomEdgeMask", "coreBloomCombine"}) {
        // Lives for one turn of the loop: its destructor puts the kernel back before the next name
        // is taken out. Otherwise the error could name an earlier kernel, and later tests on the
        // shared engine would lack it.
        test::RemovedKernel removed(engine, name);
        // This list is never committed, because the error is expected while the stage is still
        // recording.
        gpu::CommandList list(*engine.queue);
        EXPECT_EQ(test::thrownMessage([&] { render::bloom(engine, source, recipe, 1.0f, list); }),
                  std::string("OpenCL operation unavailable: ") + name);
    }
}

} // namespace
} // namespace orvel
