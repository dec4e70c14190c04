// The fast path against the reference path: the same photograph through both
// with every golden recipe (the default recipe, each built-in look, every
// tool on) and the example look (grain, halation, bloom and print), as a
// photograph and as a video frame, compared pixel by pixel in CIEDE2000.
//
// Limits: 0.5 at the 99.9th percentile, 1.0 at most, 0.05 on average (a
// video frame's BT.709 values are read as sRGB ones, on both paths alike). Every
// recipe is compared at 1920 x 1080; at 3840 x 2160 (where the reduced-size
// work of halation and bloom and the grain texture differ most from 1080
// lines) the default recipe, the example look and every tool on, to keep the
// suite fast. Wide-gamut input, whose extended-range values the fast path's
// half-float intermediates and finishing table meet too, is compared on a
// small picture: the photograph read as Display P3 above a chart of saturated
// ramps (in the sRGB gamut and read as Display P3).

#include "ColourDifference.h"
#include "EngineTestSupport.h"
#include "GradientFixtures.h"
#include "PhotoFixtures.h"
#include "SceneFixture.h"
#include "stages/StageTestSupport.h"

#include "OrvelCore/support/ParallelRows.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/render/pipeline/RenderPipeline.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "bench/render-file/RenderFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>

namespace orvel {
namespace {

TEST(RenderPaths, Ciede2000MatchesPublishedPairs)
{
    // Pairs 1, 7, 17 and 25 of the CIEDE2000 test data.
    struct Pair {
        test::Lab one, two;
        double expected;
    };
    const std::vector<Pair> pairs = {{{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
                                     {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
                                     {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
                                     {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644}};
    for (const Pair& pair : pairs)
        EXPECT_NEAR(test::ciede2000(pair.one, pair.two), pair.expected, 1e-4);
}

// The picture as the engine hands it over: its samples and its size (a crop
// makes it smaller than the photograph).
struct Picture {
    std::vector<float> samples;
    std::int64_t width = 0, height = 0;
};

struct Difference {
    double mean = 0, percentile999 = 0, max = 0;
};

Difference compare(const Picture& reference, const Picture& fast)
{
    const std::size_t count = reference.samples.size() / 4;
    std::vector<float> differences(count);
    parallelRows(reference.height, [&](std::int64_t first, std::int64_t last) {
        for (auto i = static_cast<std::size_t>(first * reference.width);
             i < static_cast<std::size_t>(last * reference.width); ++i)
            differences[i] = static_cast<float>(
                test::ciede2000(test::labOf(&reference.samples[i * 4]), test::labOf(&fast.samples[i * 4])));
    });
    Difference d;
    double sum = 0;
    for (float v : differences)
        sum += v;
    d.mean = sum / static_cast<double>(differences.size());
    const auto at = differences.begin() + static_cast<std::ptrdiff_t>(0.999 * double(differences.size() - 1));
    std::nth_element(differences.begin(), at, differences.end());
    d.percentile999 = *at;
    d.max = *std::max_element(at, differences.end());
    return d;
}

struct PathCase {
    std::string name;
    EditRecipe recipe;
};

std::vector<PathCase> recipes(bool all)
{
    std::vector<PathCase> cases = {{"default", EditRecipe::initial()},
                                   {"look", renderfile::exampleRecipe("look")},
                                   {"all", renderfile::exampleRecipe("all")}};
    if (all)
        for (const BuiltinLook& look : BuiltinLooks::all()) {
            EditRecipe recipe = EditRecipe::initial();
            recipe.state(ToolID::film)->enabled = true;
            recipe.state(ToolID::film)->options["profileID"] = look.id;
            cases.push_back({"look-" + look.id, recipe});
        }
    return cases;
}

// Source tones after a contrast boost, which drives the zero channels of
// saturated colours below 0 (their lumas through 0).
PathCase tonesAfterContrastBoost()
{
    EditRecipe recipe = EditRecipe::initial();
    recipe.state(ToolID::source)->values["shadows"] = -40;
    recipe.state(ToolID::developer)->enabled = true;
    recipe.state(ToolID::developer)->values["contrastBoost"] = 15;
    return {"shadows after contrast boost", recipe};
}

Picture renderOn(RenderPath path, const FloatImage& pixels, const EditRecipe& recipe, bool video)
{
    RenderEngine& engine = test::sharedEngine();
    const test::ScopedRenderPath onPath(engine, path);
    renderfile::Options options;
    const FilmTables luts = renderfile::filmTables(options, recipe);
    gpu::ImageRef result;
    {
        if (video) {
            // The video budget counts every texture the process holds: the
            // idle ones of earlier renders go first.
            engine.texturePool.trim(0);
            const gpu::ImageRef target =
                gpu::Image::create2D(*engine.device, std::size_t(pixels.width()),
                                     std::size_t(pixels.height()), gpu::PixelFormat::rgba32Float);
            std::promise<std::exception_ptr> finished;
            engine.renderVideo(std::make_shared<SourceImage>(FloatImage(pixels)), recipe, luts, std::nullopt,
                               7, target, false,
                               [&](std::exception_ptr error) { finished.set_value(error); });
            if (std::exception_ptr error = finished.get_future().get())
                std::rethrow_exception(error);
            result = target;
        } else {
            RenderSource source;
            source.identity = Uuid::random();
            source.url = "/paths/photograph.tif";
            source.width = pixels.width();
            source.height = pixels.height();
            source.metadata.depth = 16;
            source.image = std::make_shared<SourceImage>(FloatImage(pixels));
            result = engine.output(source, recipe, luts, std::nullopt, std::nullopt, RawPreviewQuality::full,
                                   nullptr);
        }
    }
    return {result->readFloats(*engine.queue), static_cast<std::int64_t>(result->width()),
            static_cast<std::int64_t>(result->height())};
}

// `picture` names the input in the messages.
void expectWithinLimits(const FloatImage& pixels, const std::string& picture,
                        const std::vector<PathCase>& cases)
{
    for (const PathCase& c : cases)
        for (bool video : {false, true}) {
            // Every tool on is past the video memory budget at 2160 lines
            // (on both paths).
            if (video && c.name == "all" && pixels.height() > 2048)
                continue;
            const Picture reference = renderOn(RenderPath::reference, pixels, c.recipe, video);
            const Picture fast = renderOn(RenderPath::fast, pixels, c.recipe, video);
            ASSERT_EQ(reference.width, fast.width);
            ASSERT_EQ(reference.height, fast.height);
            const Difference d = compare(reference, fast);
            const std::string what = c.name + (video ? " (video)" : " (photo)") + " " + picture;
            EXPECT_LE(d.percentile999, 0.5) << what;
            EXPECT_LE(d.max, 1.0) << what;
            EXPECT_LE(d.mean, 0.05) << what;
            std::printf("%s: mean %.4f, 99.9%% %.4f, max %.4f\n", what.c_str(), d.mean, d.percentile999,
                        d.max);
        }
}

// The scene at 1080 lines through every recipe, and at 2160 lines through
// the example recipes: one case per recipe and size, since each is a long
// render of its own and the cases run side by side.
struct SizedCase {
    std::int64_t height;
    std::size_t recipe; // in recipes(height <= 1080)
};

void PrintTo(const SizedCase& c, std::ostream* out)
{
    *out << c.height << " lines, " << recipes(c.height <= 1080)[c.recipe].name;
}

std::vector<SizedCase> sizedCases()
{
    std::vector<SizedCase> cases;
    for (const std::int64_t height : {1080, 2160})
        for (std::size_t recipe = 0; recipe < recipes(height <= 1080).size(); ++recipe)
            cases.push_back({height, recipe});
    return cases;
}

std::string sizedCaseName(const testing::TestParamInfo<SizedCase>& info)
{
    std::string name = std::to_string(info.param.height) + "Lines_" +
                       recipes(info.param.height <= 1080)[info.param.recipe].name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class FastPathStaysWithinTheColourLimits : public testing::TestWithParam<SizedCase> {};

TEST_P(FastPathStaysWithinTheColourLimits, At)
{
    const SizedCase& c = GetParam();
    const std::int64_t width = c.height * 16 / 9;
    expectWithinLimits(test::lookScene(width, c.height), "at " + std::to_string(c.height),
                       {recipes(c.height <= 1080)[c.recipe]});
}

INSTANTIATE_TEST_SUITE_P(RenderPaths, FastPathStaysWithinTheColourLimits, testing::ValuesIn(sizedCases()),
                         sizedCaseName);

// One small picture, as most of a small render's time does not depend on its
// size: the photograph read as Display P3 above the chart of ramps. The ramps
// have 4096 steps, so that some of their pixels lie within a half-float step
// of where a formula changes its way; each is laid out over four rows.
TEST(RenderPaths, FastPathStaysWithinTheColourLimitsOnWideGamutInput)
{
    const FloatImage photograph = test::readAsDisplayP3(test::lookScene(1024, 256));
    const FloatImage chart = test::rampChart(4096, 1);
    FloatImage pixels(1024, photograph.height() + chart.height() * 4);
    std::copy_n(photograph.data(), photograph.width() * photograph.height() * 4, pixels.data());
    std::copy_n(chart.data(), chart.width() * chart.height() * 4, pixels.pixel(0, photograph.height()));
    std::vector<PathCase> cases = recipes(true);
    cases.push_back(tonesAfterContrastBoost());
    expectWithinLimits(pixels, "read as Display P3 and on the ramps", cases);
}

// The fast path bakes print, film table and saturation into a table once
// for what they are made from, and again when any of it changes.
TEST(RenderPaths, FinishingTableIsBakedAgainOnlyWhenItsStepsChange)
{
    RenderEngine& engine = test::sharedEngine();
    const test::ScopedRenderPath fast(engine, RenderPath::fast);
    RenderSource source;
    source.identity = Uuid::random();
    source.width = 64;
    source.height = 36;
    source.metadata.depth = 16;
    source.image = std::make_shared<SourceImage>(test::lookScene(64, 36));
    const EditRecipe look = renderfile::exampleRecipe("look");
    const FilmTables luts = renderfile::filmTables({}, look);
    const auto render = [&](const EditRecipe& recipe) {
        engine.output(source, recipe, luts, std::nullopt, std::nullopt, RawPreviewQuality::full, nullptr);
    };
    render(look);
    const test::RemovedKernel bake(engine, "extraBakeFinish");
    EXPECT_NO_THROW(render(look));
    EditRecipe saturated = look;
    saturated.state(ToolID::print)->values["saturation"] = 80;
    EXPECT_EQ(test::thrownMessage([&] { render(saturated); }),
              "OpenCL operation unavailable: extraBakeFinish");
}

// Grain follows the frame seed on both paths: the same frame twice is the
// same picture, another seed another grain.
TEST(RenderPaths, GrainIsDeterministicPerFrameSeed)
{
    RenderEngine& engine = test::sharedEngine();
    const FloatImage pixels = test::lookScene(320, 180);
    EditRecipe recipe = EditRecipe::initial();
    recipe.state(ToolID::grain)->enabled = true;
    for (RenderPath path : {RenderPath::reference, RenderPath::fast}) {
        const test::ScopedRenderPath onPath(engine, path);
        const auto frame = [&](std::uint32_t seed) {
            const gpu::ImageRef target =
                gpu::Image::create2D(*engine.device, 320, 180, gpu::PixelFormat::rgba32Float);
            std::promise<std::exception_ptr> finished;
            engine.renderVideo(std::make_shared<SourceImage>(FloatImage(pixels)), recipe, std::nullopt,
                               std::nullopt, seed, target, false,
                               [&](std::exception_ptr error) { finished.set_value(error); });
            EXPECT_FALSE(finished.get_future().get());
            return target->readFloats(*engine.queue);
        };
        EXPECT_EQ(frame(3), frame(3));
        EXPECT_NE(frame(3), frame(4));
    }
}

} // namespace
} // namespace orvel
