/*
 * Checks the removal of purple and green fringes against a second computation of it on the host.
 * Single kernels are first compared with their formulas on pattern images, then the whole stage
 * with defringeReference, which chains the same formulas at the stage's working size. Further
 * tests look at the picture itself, at the numbers derived from a recipe and at the message for a
 * removed kernel. The reference takes its size and settings from the stage's own helper functions,
 * so an error in those shows only in the test that lists their expected values.
 */
#include "LightStageTest.h"

#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/stages/StageSupport.h"
#include "OrvelVideo/render/stages/defringe.h"

namespace orvel {
namespace {

using gpu::PixelFormat;
using test::HostImage;
namespace light = test::light;

// Dark and bright neutral halves with a purple band on the dark side of
// their border and a green band on the bright side, and a flat purple patch
// away from every strong edge.
HostImage fringedFrame(int width, int height)
{
    HostImage frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = frame.at(x, y);
            const float v = x < width / 2 ? 0.08f : 0.9f;
            p[0] = p[1] = p[2] = v;
            p[3] = 1.0f;
            if (x >= width / 2 - 3 && x < width / 2) {
                p[0] = 0.45f, p[1] = 0.15f, p[2] = 0.55f;
            } else if (x >= width / 2 && x < width / 2 + 2) {
                p[0] = 0.7f, p[1] = 0.95f, p[2] = 0.7f;
            }
        }
    // Both upper bounds shrink with the frame. At 96 wide the patch covers columns 4 to 27, at 64
    // wide columns 4 to 23. At 12 wide, width / 2 - 8 is -2, so the inner loop never runs and
    // there is no patch.
    for (int y = 4; y < std::min(28, height); ++y)
        for (int x = 4; x < std::min(28, width / 2 - 8); ++x) {
            float* p = frame.at(x, y);
            p[0] = 0.3f, p[1] = 0.12f, p[2] = 0.36f;
        }
    return frame;
}

HostImage defringeReference(const HostImage& input, const EditRecipe& recipe)
{
    const RenderEngine::Size work = render::defringeWorkingSize(input.width, input.height);
    const render::DefringeSettings s = render::defringeSettings(recipe);
    const HostImage a = test::resampled(input, static_cast<int>(work.width), static_cast<int>(work.height));
    const float r = s.channelRadius;
    const HostImage smoothed =
        test::channelBlurred(a, {{0, r}, {1, r}, {2, r}}, {12.75f, 12.75f, 12.75f, 0.0f}, 0.001f);
    const HostImage edges =
        test::blurred(light::derivativeEdges(test::blurred(a, 1.0f, PixelFormat::rgba32Float), 3.0f, 4.0f),
                      2.0f, PixelFormat::rgba32Float);
    const HostImage mask =
        test::morphology(light::defringeMask(a, edges, smoothed, s.mask.amount, s.mask.spread), 1, true,
                         PixelFormat::rgba32Float);
    // The average is taken from the reduced copy itself, not from the smoothed one, first across
    // and then down. The combine step below gets the input at full size but mask and average at
    // the working size.
    const HostImage average =
        light::defringeAverage(light::defringeAverage(a, s.halfWidth, 1, 0), s.halfWidth, 0, 1);
    return light::defringeCombine(input, mask, average);
}

float chroma(const float* p)
{
    // Zero for a neutral grey. The purple band gives 0.55 - 0.15 = 0.40 and the green one 0.95 -
    // 0.70 = 0.25.
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

class DefringeTest : public test::LightStageTest {
protected:
    HostImage defringe(const HostImage& input, const EditRecipe& recipe)
    {
        const gpu::ImageRef source = image(input);
        return run([&](gpu::CommandList& list) { return render::defringe(engine, source, recipe, list); });
    }
};

TEST_F(DefringeTest, KernelsMatchTheirFormulas)
{
    const HostImage frame = test::pattern(29, 17, 1), other = test::pattern(29, 17, 2);
    HostImage scaled = test::pattern(29, 17, 3);
    for (float& v : scaled.rgba)
        v *= 12.75f;
    // The combine case reads a mask and an average whose sizes differ from the frame's and from
    // each other, so it also covers the mapping between sizes.
    const HostImage small = test::pattern(11, 7, 4), tiny = test::pattern(5, 3, 5);
    struct Case {
        const char* what;
        HostImage actual, expected;
    };
    // The passes run while this array is being built, so the loop below only compares finished
    // pictures.
    const Case cases[] = {
        {"mask", pass("extraDefringeMask", frame, {other, scaled}, render::DefringeMaskUniforms{0.8f, 0.6f}),
         light::defringeMask(frame, other, scaled, 0.8f, 0.6f)},
        {"mask, full amount and spread",
         pass("extraDefringeMask", frame, {other, frame}, render::DefringeMaskUniforms{1.0f, 1.5f}),
         light::defringeMask(frame, other, frame, 1.0f, 1.5f)},
        {"average across",
         pass("extraDefringeAverage", frame, {}, render::LineFilterUniforms{1, 0, 1, 0}),
         light::defringeAverage(frame, 1, 1, 0)},
        {"average down", pass("extraDefringeAverage", frame, {}, render::LineFilterUniforms{4, 0, 0, 1}),
         light::defringeAverage(frame, 4, 0, 1)},
        {"combine", pass("extraDefringeCombine", frame, {small, tiny}, std::uint32_t{0}),
         light::defringeCombine(frame, small, tiny)},
    };
    for (const Case& c : cases)
        EXPECT_LT(test::relativeDifference(c.actual, c.expected), 2e-6f) << c.what;
}

TEST_F(DefringeTest, StageIsTheChainOfPassesAtItsWorkingSize)
{
    struct Case {
        int width, height;
        std::map<std::string, double> values;
    };
    // Full size; 1000 lines worked at 720; radius 0 (no colour smoothing,
    // a 3-pixel average); the largest amount and radius.
    const Case cases[] = {
        {64, 40, {}},
        {12, 1000, {{"defringe", 80}, {"defringeRadius", 20}}},
        {64, 40, {{"defringeRadius", 0}}},
        {64, 40, {{"defringe", 100}, {"defringeRadius", 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const HostImage input = fringedFrame(c.width, c.height);
        const EditRecipe recipe = test::recipeWith(ToolID::source, c.values);
        // Rounding adds up over the chain of passes, so the bound is 1e-5 here against 2e-6 for a
        // single kernel.
        EXPECT_LT(test::relativeDifference(defringe(input, recipe), defringeReference(input, recipe)), 1e-5f);
    }
}

TEST_F(DefringeTest, RemovesFringesAlongEdgesOnly)
{
    // The border lies at column 48, which puts the purple band on columns 45 to 47 and the green
    // one on 48 and 49. Row 40 is below the patch, whose last row is 27. Purple has to fall below
    // a chroma of 0.20 and green below 0.125.
    const HostImage frame = fringedFrame(96, 64);
    const HostImage out = defringe(frame, test::recipeWith(ToolID::source, {{"defringe", 100}}));
    for (int x : {45, 46, 47, 48, 49}) {
        SCOPED_TRACE(x);
        EXPECT_LT(chroma(out.at(x, 40)), 0.5f * chroma(frame.at(x, 40)));
    }
    // Neutral areas, and the purple patch away from its edges, stay.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{16, 16}, {10, 50}, {80, 20}, {40, 40}})
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out.at(x, y)[c], frame.at(x, y)[c]) << x << "," << y;
    // Amount 0 changes nothing.
    EXPECT_EQ(
        test::maxDifference(defringe(frame, test::recipeWith(ToolID::source, {{"defringe", 0}})), frame),
        0.0f);
}

TEST_F(DefringeTest, SettingsAndWorkingSize)
{
    struct Settings {
        double amount, radius;
        float channelRadius, maskAmount, spread;
        std::int32_t halfWidth;
    };
    // A straight line from 1 to 4 would give a half width of 2.5 at radius 50; the expected value
    // there is 3. Radius 0 still leaves a half width of 1.
    for (const Settings& c : {Settings{50, 50, 3.0f, 0.5f, 0.75f, 3}, Settings{0, 0, 0.0f, 0.0f, 0.0f, 1},
                              Settings{100, 100, 6.0f, 1.0f, 1.5f, 4}}) {
        const render::DefringeSettings s = render::defringeSettings(
            test::recipeWith(ToolID::source, {{"defringe", c.amount}, {"defringeRadius", c.radius}}));
        EXPECT_FLOAT_EQ(s.channelRadius, c.channelRadius) << c.radius;
        EXPECT_FLOAT_EQ(s.mask.amount, c.maskAmount) << c.amount;
        EXPECT_FLOAT_EQ(s.mask.spread, c.spread) << c.radius;
        EXPECT_EQ(s.halfWidth, c.halfWidth) << c.radius;
    }
    struct Size {
        std::int64_t width, height, workWidth, workHeight;
    };
    // 4500 x 3000 is scaled by 720 / 3000 = 0.24. A height of 480 is below 720 and stays as it is,
    // and a single pixel is raised to two on each side.
    for (const Size& c : {Size{4500, 3000, 1080, 720}, Size{854, 480, 854, 480}, Size{1, 1, 2, 2}}) {
        const RenderEngine::Size work = render::defringeWorkingSize(c.width, c.height);
        EXPECT_EQ(work.width, c.workWidth) << c.width << "x" << c.height;
        EXPECT_EQ(work.height, c.workHeight) << c.width << "x" << c.height;
    }
}

TEST_F(DefringeTest, MissingKernelsAreNamed)
{
    const gpu::ImageRef source = image(fringedFrame(16, 12));
    const EditRecipe recipe = test::recipeWith(ToolID::source, {});
    for (const char* name : {"coreResampleBilinear", "coreDerivativeEdges", "extraDefringeMask",
                             "extraDefringeAverage", "extraDefringeCombine"}) {
        // One kernel is missing per turn. The guard has to end with the loop body, since a kernel
        // still absent from an earlier turn could be named in place of this one.
        test::RemovedKernel removed(engine, name);
        gpu::CommandList list(*engine.queue);
        EXPECT_EQ(test::thrownMessage([&] { render::defringe(engine, source, recipe, list); }),
                  std::string("OpenCL operation unavailable: ") + name);
    }
}

} // namespace
} // namespace orvel
