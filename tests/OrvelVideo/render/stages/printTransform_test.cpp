/*
 * Checks the GPU print pass against a CPU copy of its formula. Slider values become a recipe,
 * printSettings turns the recipe into uniforms, and hostCube and printed turn those uniforms into
 * the expected image. The fixture renders the same recipe on a shared engine, so its print cache
 * is cleared around each test. The number of recorded passes tells whether a cube was generated or
 * kept.
 */
#include "StageTestSupport.h"

#include "OrvelCore/hostmaths/ExtraHostMapping.h"
#include "OrvelCore/tables/FilmLUT.h"
#include "OrvelVideo/render/stages/printTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvel {
namespace {

using gpu::PixelFormat;
using test::HostImage;

// Values in slider units: a tonalContrast or colorDensity of 50 reaches the uniforms as 0.5, while
// exposure is passed on as it is.
struct PrintSliders {
    double exposure = 0, tonalContrast = 0, colorDensity = 0;
    bool limiter = false;
};

EditRecipe printRecipe(const PrintSliders& s)
{
    EditRecipe recipe = EditRecipe::initial();
    ToolState& print = *recipe.state(ToolID::print);
    print.enabled = true;
    print.values["exposure"] = s.exposure;
    print.values["tonalContrast"] = s.tonalContrast;
    print.values["colorDensity"] = s.colorDensity;
    print.flags["analogueLimiter"] = s.limiter;
    return recipe;
}

// The cube's formula ("extraGeneratePrintLUT"), as a lookup table.
FilmLUT hostCube(const ExtraHostMapping::PrintUniforms& u)
{
    const int n = static_cast<int>(render::printCubeSize);
    FilmLUT::Entries entries;
    // Red runs fastest and blue slowest, so the entry index is r + g * n + b * n * n. The texel
    // comparison below walks both cubes with one index and needs this order.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const int index[3] = {r, g, b};
                float curved[3];
                for (int c = 0; c < 3; ++c) {
                    // Dividing by n - 1 puts the last grid point at exactly 1, the upper end of
                    // the table's domain.
                    const float value = static_cast<float>(index[c]) / static_cast<float>(n - 1);
                    // With exposure 1.2 the factor is about 1.46, so 0.5 becomes 0.73 and values
                    // above about 0.69 clip to 1. Without the clamp, 1 - exposed could go negative
                    // and pow would give NaN for a fractional k.
                    const float exposed = std::clamp(value * std::exp2(u.exposure / 2.2f), 0.0f, 1.0f);
                    const float k = 1.0f + u.contrast;
                    const float lifted = std::pow(exposed, k), rest = std::pow(1.0f - exposed, k);
                    // An S-curve that keeps 0, 0.5 and 1 in place for positive k. With k = 2, 0.25
                    // becomes 0.0625 / 0.625 = 0.1; k = 1 changes nothing.
                    curved[c] = lifted / (lifted + rest);
                }
                // Taken after the curve. The weights add up to 1, so a grey has luma equal to its
                // channels and colorDensity leaves it alone.
                const float luma = 0.2126f * curved[0] + 0.7152f * curved[1] + 0.0722f * curved[2];
                FilmLUT::Entry entry{0, 0, 0, 1};
                for (int c = 0; c < 3; ++c) {
                    // Scales the distance from luma: -0.6 keeps 40% of it, 0.8 makes it 1.8 times
                    // as large, which is why the result is clamped.
                    float y = std::clamp(luma + (curved[c] - luma) * (1.0f + u.colorDensity), 0.0f, 1.0f);
                    if (u.analogueLimiter) {
                        // Density 4 gives s = 0.16: 0.25 drops to 0.235 and 0.75 rises to 0.765,
                        // while 0, 0.5 and 1 stay put.
                        const float s = u.density / 25.0f;
                        y = y - s * y * (1.0f - y) * (1.0f - 2.0f * y);
                    }
                    entry[c] = y;
                }
                entries.push_back(entry);
            }
    return FilmLUT("print", n, {0, 0, 0}, {1, 1, 1}, std::move(entries));
}

// "extraPrintApply" with the host cube.
HostImage printed(const HostImage& in, const ExtraHostMapping::PrintUniforms& settings, const FilmLUT& cube)
{
    const float opacity = ExtraHostMapping::printOpacity(settings).opacity;
    HostImage out(in.width, in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const float* p = in.at(x, y);
            const FilmLUT::Rgb rgb = cube.sample({p[0], p[1], p[2]});
            // Opacity 0 leaves the input colour and 1 gives the cube's colour. Alpha is copied
            // from the input, not taken from the cube.
            for (int c = 0; c < 3; ++c)
                out.at(x, y)[c] = p[c] + (rgb[c] - p[c]) * opacity;
            out.at(x, y)[3] = p[3];
        }
    return out;
}

// Includes values below 0 and above 1, beyond the cube's domain. Alpha is scaled along with the
// colours.
HostImage inputColours()
{
    HostImage image = test::pattern(11, 7, 21);
    for (float& v : image.rgba)
        v = v * 0.6f - 0.1f; // -0.1 ... 1.6
    return image;
}

class PrintTransformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A cube left by an earlier test would turn an expected count of 2 into 1.
        engine.printCache.reset();
        engine.pendingPrint.reset();
    }
    void TearDown() override { SetUp(); }

    // Encodes one print pass and says how many passes it recorded (2 with a
    // newly generated cube, 1 with a kept one).
    std::size_t encode(const EditRecipe& recipe, gpu::CommandList& list, gpu::ImageRef* output = nullptr)
    {
        // The count below covers the whole list, so pass a new list to count one print.
        const gpu::ImageRef out = render::printTransform(engine, input, recipe, list);
        if (output)
            *output = out;
        return list.recordedCount();
    }
    std::size_t renderPasses(const EditRecipe& recipe, HostImage* result = nullptr)
    {
        gpu::CommandList list(*engine.queue);
        gpu::ImageRef out;
        const std::size_t passes = encode(recipe, list, &out);
        // The output holds no result until the list has been committed and has finished, so the
        // download must come after both.
        list.commit();
        list.waitUntilCompleted();
        if (result)
            *result = test::download(engine, out);
        return passes;
    }

    // The order of these members matters: input is uploaded from colours through engine.
    RenderEngine& engine = test::sharedEngine();
    HostImage colours = inputColours();
    gpu::ImageRef input = test::upload(engine, colours, PixelFormat::rgba32Float);
};

TEST_F(PrintTransformTest, CacheKeyUsesTheShortestFloatText)
{
    struct Case {
        PrintSliders sliders;
        const char* key;
    };
    // Key order is exposure, contrast, colour density, limiter, model. Slider 20 gives the float
    // just below the one that prints as 0.2, and the key must show it, or neighbouring settings
    // would share a cube.
    const Case cases[] = {
        {{}, "0.0,0.0,0.0,0,200"},
        {{0.5, 50, 0, true}, "0.5,0.5,0.0,1,200"},
        {{0, 20, 0, false}, "0.0,0.19999999,0.0,0,200"},
        {{-1.5, -35, 35, false}, "-1.5,-0.35,0.35,0,200"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::printCacheKey(render::printSettings(printRecipe(c.sliders))), c.key);
    const ExtraHostMapping::PrintUniforms settings = render::printSettings(printRecipe({1, 2, 3, true}));
    // Density is a uniform of its own: the colorDensity slider is 3 here.
    EXPECT_EQ(settings.density, 4.0f);
    EXPECT_EQ(settings.model, 200u);
}

TEST_F(PrintTransformTest, CubeAndApplyMatchTheirFormula)
{
    for (const PrintSliders& s :
         {PrintSliders{}, PrintSliders{0, 0, 0, true}, PrintSliders{0.003, 0, 0, false},
          PrintSliders{1.2, 35, -60, false}, PrintSliders{-2, -40, 80, true}}) {
        // Each case needs an empty cache to record two passes.
        SetUp();
        const EditRecipe recipe = printRecipe(s);
        const ExtraHostMapping::PrintUniforms settings = render::printSettings(recipe);
        const FilmLUT expected = hostCube(settings);
        HostImage out;
        EXPECT_EQ(renderPasses(recipe, &out), 2u);
        EXPECT_LT(test::maxDifference(out, printed(colours, settings, expected)), 2e-5f)
            << render::printCacheKey(settings);

        // The cube itself, texel by texel.
        ASSERT_TRUE(engine.pendingPrint);
        // Right after its first render a cube is found in pendingPrint; printCache is checked only
        // after a later encode.
        const std::vector<float> cube = engine.pendingPrint->cube->readFloats(*engine.queue);
        float worst = 0;
        for (std::size_t i = 0; i < expected.rgba().size(); ++i)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::fabs(cube[i * 4 + c] - expected.rgba()[i][c]));
        EXPECT_LT(worst, 2e-5f) << render::printCacheKey(settings);
    }
    // Neutral settings give opacity 0: the image comes back as it was (the
    // cube is still made and bound); the limiter applies in full.
    HostImage neutral;
    renderPasses(printRecipe({}), &neutral);
    // Compared exactly, without a tolerance.
    EXPECT_EQ(neutral.rgba, colours.rgba);
    EXPECT_EQ(ExtraHostMapping::printOpacity(render::printSettings(printRecipe({0, 0, 0, true}))).opacity,
              1.0f);
}

TEST_F(PrintTransformTest, GeneratesTheCubeOncePerSettings)
{
    EXPECT_EQ(renderPasses(printRecipe({0, 10, 0, false})), 2u);
    EXPECT_EQ(renderPasses(printRecipe({0, 10, 0, false})), 1u);
    EXPECT_EQ(renderPasses(printRecipe({0, 20, 0, false})), 2u);
    // One cube is kept at a time: settings 20 replaced the cube for 10, so returning to 10
    // generates it again.
    EXPECT_EQ(renderPasses(printRecipe({0, 10, 0, false})), 2u);
    EXPECT_EQ(renderPasses(printRecipe({0, 10, 0, false})), 1u);
    ASSERT_TRUE(engine.printCache);
    EXPECT_EQ(engine.printCache->first, "0.0,0.099999994,0.0,0,200");
}

TEST_F(PrintTransformTest, ACubeFromADroppedRenderIsNeverReused)
{
    const EditRecipe recipe = printRecipe({0.8, 30, 20, false});
    const auto settings = render::printSettings(recipe);
    const HostImage expected = printed(colours, settings, hostCube(settings));
    // Leaves a finished neutral cube, which must still be the cached one after the cancelled
    // render.
    renderPasses(printRecipe({}));

    // A render cancelled after the print pass was encoded: its list is
    // dropped, so its cube is never written.
    {
        gpu::CommandList cancelled(*engine.queue);
        // Both passes are recorded, but the list leaves scope without a commit.
        EXPECT_EQ(encode(recipe, cancelled), 2u);
    }
    EXPECT_EQ(engine.printCache->first, "0.0,0.0,0.0,0,200");

    // The next render with the same settings makes the cube again, and the one
    // after that may keep it.
    HostImage out;
    EXPECT_EQ(renderPasses(recipe, &out), 2u);
    EXPECT_LT(test::maxDifference(out, expected), 2e-5f);
    EXPECT_EQ(renderPasses(recipe, &out), 1u);
    EXPECT_LT(test::maxDifference(out, expected), 2e-5f);
}

TEST_F(PrintTransformTest, UnavailableKernelsAreReported)
{
    renderPasses(printRecipe({}));
    {
        test::RemovedKernel removed(engine, "extraGeneratePrintLUT");
        gpu::CommandList list(*engine.queue);
        EXPECT_EQ(test::thrownMessage([&] {
                      encode(printRecipe({1, 0, 0, false}), list);
                  }),
                  "Cannot prepare the Print transform");
        // A failed encode does not cost the cube that was already kept.
        EXPECT_EQ(engine.printCache->first, "0.0,0.0,0.0,0,200");
    }
    test::RemovedKernel removed(engine, "extraPrintApply");
    gpu::CommandList list(*engine.queue);
    // Neutral settings match the kept cube, so this error comes from the apply kernel and not from
    // generating.
    EXPECT_EQ(test::thrownMessage([&] { encode(printRecipe({}), list); }),
              "OpenCL operation unavailable: extraPrintApply");
}

} // namespace
} // namespace orvel
