// Gradients through the tone and colour controls: grey and saturated ramps,
// in the sRGB gamut and read as Display P3 (whose saturated colours come in
// with negative channels and lumas at or below zero), rendered with each
// control alone and with the controls that share its pass or come next, on
// both render paths. No two neighbouring pixels of a rendered ramp may differ
// by more than 1.0 in CIEDE2000.
//
// The bound. Each ramp runs from black to its full colour in 1024 steps of
// the encoded value; the ramps' own largest neighbour step, as a display
// shows them, is under 0.2 (checked first). A control that raises a ramp's
// local contrast up to five times stays within 1.0; a break in a curve does
// not (the hard steps this guards against measure 3 to 22).

#include "ColourDifference.h"
#include "EngineTestSupport.h"
#include "GradientFixtures.h"

#include "OrvelVideo/render/pipeline/RenderPipeline.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "bench/render-file/RenderFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvel {
namespace {

constexpr int rampLength = 1024;

struct Step {
    double size = 0;
    std::size_t row = 0;
    int x = 0;
};

// The largest CIEDE2000 between neighbours along any row.
Step largestStep(const float* samples, std::size_t rows)
{
    Step worst;
    for (std::size_t row = 0; row < rows; ++row) {
        const float* line = samples + row * rampLength * 4;
        test::Lab before = test::labOf(line);
        for (int x = 1; x < rampLength; ++x) {
            const test::Lab here = test::labOf(line + x * 4);
            const double step = test::ciede2000(before, here);
            if (step > worst.size)
                worst = {step, row, x};
            before = here;
        }
    }
    return worst;
}

struct Control {
    ToolID tool;
    ToolValues values;
    ToolOptions options = {};
    ToolFlags flags = {};
};

struct SmoothCase {
    const char* name;
    std::vector<Control> controls;
};

// Every control on its own, then pairs: controls of one pass together, and a
// control with the one whose pass comes next (the developer before the white
// balance before the source tones, then compression, vignette, print, film,
// expand, colour head, the print's saturation and the output blend).
const std::vector<SmoothCase>& smoothCases()
{
    static const std::vector<SmoothCase> cases = {
        {"exposure +1.5", {{ToolID::source, {{"exposure", 1.5}}}}},
        {"exposure -1.5", {{ToolID::source, {{"exposure", -1.5}}}}},
        {"warm magenta balance", {{ToolID::source, {{"temp", 60}, {"tint", 40}}}}},
        {"cool green balance", {{ToolID::source, {{"temp", -100}, {"tint", -100}}}}},
        {"shadows -40", {{ToolID::source, {{"shadows", -40}}}}},
        {"shadows +20", {{ToolID::source, {{"shadows", 20}}}}},
        {"shadows -100", {{ToolID::source, {{"shadows", -100}}}}},
        {"shadows +100", {{ToolID::source, {{"shadows", 100}}}}},
        {"highlights -100", {{ToolID::source, {{"highlights", -100}}}}},
        {"highlights +100", {{ToolID::source, {{"highlights", 100}}}}},
        {"contrast boost 15", {{ToolID::developer, {{"contrastBoost", 15}}}}},
        {"contrast boost 100", {{ToolID::developer, {{"contrastBoost", 100}}}}},
        {"contrast boost -60", {{ToolID::developer, {{"contrastBoost", -60}}}}},
        {"gamma correction +40", {{ToolID::developer, {{"gammaCorrection", 40}}}}},
        {"gamma correction -40", {{ToolID::developer, {{"gammaCorrection", -40}}}}},
        {"colour separation 40", {{ToolID::developer, {{"colorSeparation", 40}}}}},
        {"colour boost +80", {{ToolID::developer, {{"colorBoost", 80}}}}},
        {"colour boost -80", {{ToolID::developer, {{"colorBoost", -80}}}}},
        {"compression", {{ToolID::compression, {}}}},
        {"compression on the luma, full impact",
         {{ToolID::compression,
           {{"impact", 100}, {"whitePoint", 80}, {"tonalRange", 80}, {"colorDensity", 100}}}}},
        {"vignette", {{ToolID::vignette, {{"exposure", -1.5}, {"size", 30}}}}},
        {"print", {{ToolID::print, {}}}},
        {"print exposure, contrast and saturation",
         {{ToolID::print,
           {{"exposure", 0.5}, {"tonalContrast", 30}, {"colorDensity", 40}, {"saturation", 60}}}}},
        {"film", {{ToolID::film, {}, {{"profileID", "portrait400"}}}}},
        {"film pushed", {{ToolID::film, {{"pushPull", 1.2}}, {{"profileID", "chrome200"}}}}},
        {"expand", {{ToolID::expand, {{"blackPoint", 8}, {"whitePoint", 85}}}}},
        {"expand on the luma",
         {{ToolID::expand, {{"blackPoint", -10}, {"whitePoint", 90}}, {{"colorMode", "Luma"}}}}},
        {"colour head filters", {{ToolID::colorHead, {{"yellow", 30}, {"magenta", -20}, {"cyan", 15}}}}},
        {"colour head filters at part impact",
         {{ToolID::colorHead, {{"yellow", -30}, {"cyan", 20}, {"preserveExposure", 0}, {"impact", 60}}}}},
        {"split toning, colour only",
         {{ToolID::colorHead,
           {{"shadowsTone", 80}, {"midtonesTone", -60}, {"highlightsTone", 70}},
           {},
           {{"splitToningEnabled", true}, {"colorOnly", true}}}}},

        {"shadows -40 after contrast boost 15",
         {{ToolID::developer, {{"contrastBoost", 15}}}, {ToolID::source, {{"shadows", -40}}}}},
        {"shadows +20 after contrast boost 15",
         {{ToolID::developer, {{"contrastBoost", 15}}}, {ToolID::source, {{"shadows", 20}}}}},
        {"shadows -100 after contrast boost 100",
         {{ToolID::developer, {{"contrastBoost", 100}}}, {ToolID::source, {{"shadows", -100}}}}},
        {"highlights +60 after contrast boost 40",
         {{ToolID::developer, {{"contrastBoost", 40}}}, {ToolID::source, {{"highlights", 60}}}}},
        {"shadows and highlights", {{ToolID::source, {{"shadows", 60}, {"highlights", -60}}}}},
        {"exposure with contrast boost",
         {{ToolID::source, {{"exposure", 0.8}}}, {ToolID::developer, {{"contrastBoost", 30}}}}},
        {"contrast and colour boost", {{ToolID::developer, {{"contrastBoost", 30}, {"colorBoost", 60}}}}},
        {"gamma and colour separation",
         {{ToolID::developer, {{"gammaCorrection", -30}, {"colorSeparation", 60}, {"colorBoost", -40}}}}},
        {"balance then shadows", {{ToolID::source, {{"temp", 50}, {"tint", -30}, {"shadows", -50}}}}},
        {"contrast boost, balance and shadows",
         {{ToolID::developer, {{"contrastBoost", 25}}},
          {ToolID::source, {{"temp", -40}, {"shadows", 30}, {"highlights", -30}}}}},
        {"shadows then compression",
         {{ToolID::source, {{"shadows", -40}, {"highlights", 40}}},
          {ToolID::compression, {{"impact", 100}}}}},
        {"compression then vignette", {{ToolID::compression, {}}, {ToolID::vignette, {{"exposure", -1}}}}},
        {"print then film",
         {{ToolID::print, {{"tonalContrast", 20}}}, {ToolID::film, {}, {{"profileID", "portrait400"}}}}},
        {"film then expand",
         {{ToolID::film, {}, {{"profileID", "portrait400"}}},
          {ToolID::expand, {{"blackPoint", 5}, {"whitePoint", 95}}}}},
        {"expand then colour head",
         {{ToolID::expand, {{"blackPoint", -5}, {"whitePoint", 110}}},
          {ToolID::colorHead, {{"yellow", -25}, {"shadowsTone", -60}}, {}, {{"splitToningEnabled", true}}}}},
        {"colour head then the print's saturation",
         {{ToolID::colorHead, {{"magenta", 25}}}, {ToolID::print, {{"saturation", 40}}}}},
        {"contrast boost blended back",
         {{ToolID::developer, {{"contrastBoost", 60}}}, {ToolID::output, {{"impact", 60}}}}},
    };
    return cases;
}

EditRecipe recipeOf(const SmoothCase& c)
{
    EditRecipe recipe = EditRecipe::initial();
    for (auto& [name, state] : recipe.tools)
        state.enabled = false;
    for (const Control& control : c.controls) {
        ToolState& state = *recipe.state(control.tool);
        state.enabled = true;
        for (const auto& [key, value] : control.values)
            state.values[key] = value;
        for (const auto& [key, value] : control.options)
            state.options[key] = value;
        for (const auto& [key, value] : control.flags)
            state.flags[key] = value;
    }
    return recipe;
}

TEST(GradientSmoothness, Ciede2000MatchesPublishedPairs)
{
    // Pairs of Sharma, Wu and Dalal's test data that the ramps lean on: the
    // blue region's rotation term (2, 3, 4), means of hues across 0 and 360
    // degrees (9, 11, 13, 15) and lightness near black (33, 34).
    struct Pair {
        int number;
        test::Lab one, two;
        double expected;
    };
    const std::vector<Pair> pairs = {
        {2, {50.0, 3.1571, -77.2803}, {50.0, 0.0, -82.7485}, 2.8615},
        {3, {50.0, 2.8361, -74.0200}, {50.0, 0.0, -82.7485}, 3.4412},
        {4, {50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 1.0000},
        {9, {50.0, 2.4900, -0.0010}, {50.0, -2.4900, 0.0009}, 7.1792},
        {11, {50.0, 2.4900, -0.0010}, {50.0, -2.4900, 0.0011}, 7.2195},
        {13, {50.0, -0.0010, 2.4900}, {50.0, 0.0009, -2.4900}, 4.8045},
        {15, {50.0, -0.0010, 2.4900}, {50.0, 0.0011, -2.4900}, 4.7461},
        {33, {6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
        {34, {2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const Pair& pair : pairs) {
        EXPECT_NEAR(test::ciede2000(pair.one, pair.two), pair.expected, 1e-4) << "pair " << pair.number;
        EXPECT_NEAR(test::ciede2000(pair.two, pair.one), pair.expected, 1e-4) << "pair " << pair.number;
    }
}

TEST(GradientSmoothness, RampsStaySmoothThroughEveryToneAndColourControl)
{
    const FloatImage chart = test::rampChart(rampLength, 1);
    const std::size_t rows = static_cast<std::size_t>(chart.height());
    const Step own = largestStep(chart.data(), rows);
    ASSERT_LT(own.size, 0.2) << test::rampName(std::int64_t(own.row), 1) << " ramp at " << own.x;

    RenderEngine& engine = test::sharedEngine();
    RenderSource source;
    source.identity = Uuid::random();
    source.url = "/ramps/chart.tif";
    source.width = chart.width();
    source.height = chart.height();
    source.metadata.depth = 16;
    source.image = std::make_shared<SourceImage>(FloatImage(chart));

    for (const SmoothCase& c : smoothCases()) {
        const EditRecipe recipe = recipeOf(c);
        const FilmTables luts = renderfile::filmTables({}, recipe);
        for (RenderPath path : {RenderPath::reference, RenderPath::fast}) {
            const test::ScopedRenderPath onPath(engine, path);
            const gpu::ImageRef result = engine.output(source, recipe, luts, std::nullopt, std::nullopt,
                                                       RawPreviewQuality::full, nullptr);
            ASSERT_EQ(result->width(), std::size_t(rampLength));
            ASSERT_EQ(result->height(), rows);
            const std::vector<float> samples = result->readFloats(*engine.queue);
            const Step step = largestStep(samples.data(), rows);
            EXPECT_LE(step.size, 1.0)
                << c.name << (path == RenderPath::fast ? " (fast)" : " (reference)") << ": "
                << test::rampName(std::int64_t(step.row), 1) << " ramp at " << step.x;
        }
    }
}

} // namespace
} // namespace orvel
