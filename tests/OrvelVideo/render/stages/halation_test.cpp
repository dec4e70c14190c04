#include "LightStageTest.h"

#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/stages/halation.h"

namespace orvel {
namespace {

using gpu::PixelFormat;
using test::HostImage;
namespace light = test::light;

// A textured frame with highlights: values up to 0.9, a few pixels of 1.0 to 2.5.
HostImage highlightFrame(int width, int height, unsigned seed)
{
    HostImage frame = test::pattern(width, height, seed);
    for (std::size_t i = 0; i < frame.rgba.size(); ++i)
        frame.rgba[i] = (i % 4 == 3) ? 1.0f : std::fmod(frame.rgba[i], 1.0f) * 0.9f;
    for (int k = 0; k < 6; ++k) {
        float* p = frame.at((k * 7 + 3) % width, (k * 131 + height / 3) % height);
        p[0] = 1.0f + 0.3f * k;
        p[1] = 1.0f + 0.2f * k;
        p[2] = 0.95f;
    }
    return frame;
}

// The stage as plain C++: the same passes over the reference primitives,
// rounded to half floats where the stage's images are.
HostImage halationReference(const HostImage& input, const EditRecipe& recipe)
{
    const RenderEngine::Size work = render::halationWorkingSize(input.width, input.height);
    const int ww = static_cast<int>(work.width), wh = static_cast<int>(work.height);
    const CoreHostMapping::Halation h = render::halationParameters(recipe, work.height);
    const HostImage a = test::resampled(input, ww, wh);
    const HostImage b =
        light::normalBlend(a, test::morphology(a, 1, false, PixelFormat::rgba32Float), h.smoothness, ww, wh);
    const HostImage mask =
        test::quantized(light::halationMask(input, h.low, h.high, ww, wh), PixelFormat::rgba16Float);
    const HostImage sources = test::morphology(mask, h.maskDilateSize, true, PixelFormat::rgba16Float);
    const HostImage contrast = light::halationContrast(b, h.low, 1.0f);
    const auto slopes = render::halationSlopes(h);
    const float accuracy = render::halationBlurAccuracy;
    const HostImage local = test::channelBlurred(sources, {{0, h.radiusR}, {1, h.radiusG}}, slopes, accuracy,
                                                 PixelFormat::rgba16Float);
    const HostImage spread =
        test::channelBlurred(contrast, {{0, h.radiusR}, {1, h.radiusG}}, slopes, accuracy);
    const HostImage scattered =
        test::channelBlurred(spread, {{0, h.amplifiedRadiusR}, {1, h.amplifiedRadiusG}},
                             render::halationAmplifiedSlopes, accuracy);
    const HostImage base = light::normalBlend(input, test::morphology(b, 1, false, PixelFormat::rgba32Float),
                                              h.smoothness, ww, wh);
    return light::halationCombine(input, base, scattered, local,
                                  {h.scattering, h.scatteringAmp, h.defringe, h.impact});
}

// The minimum per channel of the 3 x 3 pixels around each pixel, edge pixels
// repeated, in floats throughout (the fast path's erosion within its blend).
HostImage erodedBy3x3(const HostImage& input)
{
    return test::morphed(test::morphed(input, 1, false, 1, 0), 1, false, 0, 1);
}

class HalationTest : public test::LightStageTest {
protected:
    HostImage halation(const HostImage& input, const EditRecipe& recipe)
    {
        const gpu::ImageRef source = image(input);
        return run([&](gpu::CommandList& list) { return render::halation(engine, source, recipe, list); });
    }
};

TEST_F(HalationTest, KernelsMatchTheirFormulas)
{
    const HostImage big = highlightFrame(29, 17, 1), small = highlightFrame(11, 7, 2),
                    tiny = highlightFrame(5, 3, 3);
    struct Case {
        const char* what;
        HostImage actual, expected;
    };
    const Case cases[] = {
        {"mask, reducing",
         pass("coreHalationMask", big, {}, render::HalationMaskUniforms{0.3f, 0.81f}, {11, 7}),
         light::halationMask(big, 0.3f, 0.81f, 11, 7)},
        {"mask, enlarging",
         pass("coreHalationMask", tiny, {}, render::HalationMaskUniforms{0.0f, 0.5f}, {8, 6}),
         light::halationMask(tiny, 0.0f, 0.5f, 8, 6)},
        {"mask, highest level", pass("coreHalationMask", big, {}, render::HalationMaskUniforms{0.95f, 1.0f}),
         light::halationMask(big, 0.95f, 1.0f, 29, 17)},
        {"contrast", pass("coreHalationContrast", big, {}, render::HalationContrastUniforms{0.2f, 1.0f}),
         light::halationContrast(big, 0.2f, 1.0f)},
        {"blend, same size", pass("coreNormalBlend", small, {highlightFrame(11, 7, 4)}, 0.35f),
         light::normalBlend(small, highlightFrame(11, 7, 4), 0.35f, 11, 7)},
        {"blend, reducing", pass("coreNormalBlend", big, {small}, 0.6f, {11, 7}),
         light::normalBlend(big, small, 0.6f, 11, 7)},
        // The fast path's blend with its 3 x 3 erosion: runs ending inside
        // the picture, one column, a reduced picture read under another.
        {"erode and blend, same size", pass("extraErodeBlend", big, {big}, 0.35f),
         light::normalBlend(big, erodedBy3x3(big), 0.35f, 29, 17)},
        {"erode and blend, one column",
         pass("extraErodeBlend", highlightFrame(1, 4, 6), {highlightFrame(1, 4, 6)}, 0.7f),
         light::normalBlend(highlightFrame(1, 4, 6), erodedBy3x3(highlightFrame(1, 4, 6)), 0.7f, 1, 4)},
        {"erode and blend, reducing", pass("extraErodeBlend", big, {small}, 0.6f, {11, 7}),
         light::normalBlend(big, erodedBy3x3(small), 0.6f, 11, 7)},
        {"combine",
         pass("coreHalationCombine", big, {small, highlightFrame(11, 7, 5), tiny},
              render::HalationCombineUniforms{0.4f, 0.5f, 0.3f, 0.8f, 0}),
         light::halationCombine(big, small, highlightFrame(11, 7, 5), tiny, {0.4f, 0.5f, 0.3f, 0.8f})},
    };
    for (const Case& c : cases)
        EXPECT_LT(test::relativeDifference(c.actual, c.expected), 2e-6f) << c.what;
}

// The erode-and-blend pass over each pairing of float and half-float
// pictures into a float one: the pairings the stage blends (a float picture
// or a half-float video frame over float layers) and the others, at the same
// size and reducing.
TEST_F(HalationTest, ErodeBlendReadsEveryFormat)
{
    const HostImage big = highlightFrame(29, 17, 1), small = highlightFrame(11, 7, 2);
    struct Case {
        PixelFormat first, source;
    };
    const Case cases[] = {{PixelFormat::rgba32Float, PixelFormat::rgba32Float},
                          {PixelFormat::rgba16Float, PixelFormat::rgba32Float},
                          {PixelFormat::rgba32Float, PixelFormat::rgba16Float},
                          {PixelFormat::rgba16Float, PixelFormat::rgba16Float}};
    for (const Case& c : cases)
        for (const HostImage* over : {&big, &small}) {
            SCOPED_TRACE(testing::Message() << "first " << static_cast<int>(c.first) << ", source "
                                            << static_cast<int>(c.source) << ", " << over->width << " x "
                                            << over->height);
            const gpu::ImageRef first = image(big, c.first), source = image(*over, c.source);
            const HostImage actual = run([&](gpu::CommandList& list) {
                return engine.encode("extraErodeBlend", first, {source}, 0.45f, list,
                                     RenderEngine::Size{over->width, over->height});
            });
            const HostImage expected =
                light::normalBlend(test::quantized(big, c.first), erodedBy3x3(test::quantized(*over, c.source)),
                                   0.45f, over->width, over->height);
            EXPECT_LT(test::relativeDifference(actual, expected), 2e-6f);
        }
}

TEST_F(HalationTest, StageIsTheChainOfPassesAtItsWorkingSize)
{
    // The reference path's chain; the fast path's is held to it below.
    const test::ScopedRenderPath onPath(engine, RenderPath::reference);
    struct Case {
        int width, height;
        std::map<std::string, double> values;
    };
    // Full size; 1500 lines worked at 1080 with smoothing, no green spread
    // (hue 0) and blue compensation; a single pixel worked at 2 x 2.
    const Case cases[] = {
        {36, 24, {{"localDiffusion", 80}, {"globalDiffusion", 60}}},
        {12,
         1500,
         {{"smoothness", 40}, {"hue", 0}, {"blueComp", 70}, {"sourceLimiter", 30}, {"amplify", 100}}},
        {1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const HostImage input = highlightFrame(c.width, c.height, 7);
        const EditRecipe recipe = test::recipeWith(ToolID::halation, c.values);
        EXPECT_LT(test::relativeDifference(halation(input, recipe), halationReference(input, recipe)), 2e-4f);
    }
}

// The fast path's chain (its channel blurs as recursive pairs) against the
// reference chain, whose Gaussians end at about three deviations: the
// recipes of the test above, the defaults at 1080 lines and wide radii that
// work at reduced scales.
TEST_F(HalationTest, FastPathStaysCloseToTheReferenceChain)
{
    struct Case {
        int width, height;
        std::map<std::string, double> values;
    };
    const Case cases[] = {
        {36, 24, {{"localDiffusion", 80}, {"globalDiffusion", 60}}},
        {12,
         1500,
         {{"smoothness", 40}, {"hue", 0}, {"blueComp", 70}, {"sourceLimiter", 30}, {"amplify", 100}}},
        {1, 1, {}},
        {96, 1080, {}},
        {64, 1080, {{"localDiffusion", 100}, {"globalDiffusion", 100}, {"amplify", 100}, {"hue", 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const HostImage input = highlightFrame(c.width, c.height, 7);
        const EditRecipe recipe = test::recipeWith(ToolID::halation, c.values);
        HostImage onPath[2];
        for (RenderPath path : {RenderPath::reference, RenderPath::fast}) {
            const test::ScopedRenderPath scoped(engine, path);
            onPath[path == RenderPath::fast ? 1 : 0] = halation(input, recipe);
        }
        EXPECT_LT(test::relativeDifference(onPath[1], onPath[0]), 3e-3f);
    }
}

// Film halation: red-orange light around highlights, fading with distance,
// stronger for brighter light, and nothing at all without highlights.
TEST_F(HalationTest, LooksLikeFilmHalation)
{
    constexpr int width = 160, height = 1080, cx = 80, cy = 540, radius = 6;
    const EditRecipe recipe = test::recipeWith(ToolID::halation, {{"localDiffusion", 60}});

    std::map<float, HostImage> results;
    HostImage dark = test::flatFrame(width, height, 0.2f, 0.2f, 0.2f);
    for (float light : {0.9f, 1.0f, 1.5f}) {
        HostImage frame = dark;
        test::paintDisc(frame, cx, cy, radius, light, light, light);
        results.emplace(light, halation(frame, recipe));
    }
    const auto gain = [&](float light, int distance, int channel) {
        return results.at(light).at(cx + radius + distance, cy)[channel] - 0.2f;
    };

    for (float light : {0.9f, 1.0f, 1.5f}) {
        SCOPED_TRACE(light);
        for (int distance : {2, 6, 12}) {
            SCOPED_TRACE(distance);
            EXPECT_GT(gain(light, distance, 0), gain(light, distance, 1)); // more red than green
            EXPECT_GE(gain(light, distance, 1), 0.0f);
            EXPECT_EQ(gain(light, distance, 2), 0.0f); // no blue without blue compensation
        }
        EXPECT_GT(gain(light, 2, 1), 0.01f); // orange close to the source
        EXPECT_GT(gain(light, 2, 0), gain(light, 6, 0));
        EXPECT_GT(gain(light, 6, 0), gain(light, 12, 0));
        EXPECT_GT(gain(light, 12, 0), 0.0f);
        // Far from the source the frame is untouched.
        EXPECT_LT(std::fabs(results.at(light).at(cx, 20)[0] - 0.2f), 1e-4f);
    }
    for (int distance : {2, 6, 12}) {
        EXPECT_LT(gain(0.9f, distance, 0), gain(1.0f, distance, 0)) << distance;
        EXPECT_LT(gain(1.0f, distance, 0), gain(1.5f, distance, 0)) << distance;
    }

    // Texture up to 0.7: no light source, no scattering, not a bit changed.
    HostImage plain = test::pattern(width, 270, 9);
    for (std::size_t i = 0; i < plain.rgba.size(); ++i)
        plain.rgba[i] = (i % 4 == 3) ? 1.0f : std::fmod(plain.rgba[i], 1.0f) * 0.7f;
    EXPECT_EQ(test::maxDifference(halation(plain, recipe), plain), 0.0f);
}

TEST_F(HalationTest, WorksOnAtMost1080Lines)
{
    struct Case {
        std::int64_t width, height, workWidth, workHeight;
    };
    for (const Case& c : {Case{4000, 3000, 1440, 1080}, Case{1920, 800, 1920, 800}, Case{1, 1, 2, 2},
                          Case{1080, 1920, 607, 1080}, Case{6000, 1081, 5994, 1080}}) {
        const RenderEngine::Size work = render::halationWorkingSize(c.width, c.height);
        EXPECT_EQ(work.width, c.workWidth) << c.width << "x" << c.height;
        EXPECT_EQ(work.height, c.workHeight) << c.width << "x" << c.height;
    }
}

// A preview that keeps its picture's look works at its share of its
// picture's 1080 lines (no fewer than 540), its radii and reaches those of
// its picture scaled to that size.
TEST_F(HalationTest, PreviewWorksAtItsShareOfItsPictureWithRadiiToMatch)
{
    struct Case {
        std::int64_t width, height;
        float previewScale;
        std::int64_t workWidth, workHeight;
        float radiusShare;
    };
    const EditRecipe recipe = test::recipeWith(ToolID::halation, {{"amplify", 55}});
    const CoreHostMapping::Halation full = render::halationParameters(recipe, 1080);
    // 4K at Half and Quarter, 1080p at Half, and a full-size frame.
    for (const Case& c : {Case{1920, 1080, 0.5f, 960, 540, 0.5f}, Case{960, 540, 0.25f, 960, 540, 0.5f},
                          Case{960, 540, 0.5f, 960, 540, 0.5f}, Case{3840, 2160, 1.0f, 1920, 1080, 1.0f}}) {
        const RenderEngine::Size work = render::halationWorkingSize(c.width, c.height, c.previewScale);
        EXPECT_EQ(work.width, c.workWidth) << c.width << "x" << c.height << " at " << c.previewScale;
        EXPECT_EQ(work.height, c.workHeight) << c.width << "x" << c.height << " at " << c.previewScale;
        const CoreHostMapping::Halation h =
            render::previewHalationParameters(recipe, c.height, work.height, c.previewScale);
        EXPECT_FLOAT_EQ(h.radiusR, full.radiusR * c.radiusShare) << c.previewScale;
        EXPECT_FLOAT_EQ(h.amplifiedRadiusG, full.amplifiedRadiusG * c.radiusShare) << c.previewScale;
        EXPECT_EQ(h.maskDilateSize,
                  std::max<std::int64_t>(1, std::llround(double(full.maskDilateSize) * c.radiusShare)))
            << c.previewScale;
        EXPECT_FLOAT_EQ(h.impact, full.impact) << c.previewScale;
    }
}

TEST_F(HalationTest, MissingKernelsAreNamed)
{
    const gpu::ImageRef source = image(highlightFrame(8, 6, 1));
    const EditRecipe recipe = test::recipeWith(ToolID::halation, {});
    // The reference path blends after its erosion passes, the fast path
    // erodes within its blends.
    const std::pair<RenderPath, const char*> paths[] = {{RenderPath::reference, "coreNormalBlend"},
                                                        {RenderPath::fast, "extraErodeBlend"}};
    for (const auto& [path, blend] : paths) {
        const test::ScopedRenderPath onPath(engine, path);
        for (const char* name : {"coreResampleBilinear", blend, "coreHalationMask", "coreHalationContrast",
                                 "coreHalationCombine"}) {
            test::RemovedKernel removed(engine, name);
            gpu::CommandList list(*engine.queue);
            EXPECT_EQ(test::thrownMessage([&] { render::halation(engine, source, recipe, list); }),
                      std::string("OpenCL operation unavailable: ") + name);
        }
    }
}

} // namespace
} // namespace orvel
