// Golden images: a small synthetic photograph through the whole pipeline
// with the default recipe, each built-in look and a recipe with every tool
// on, rendered as orvel-render-file renders it and compared with the stored
// 16-bit PNGs in golden/.
//
// Tolerance: no pixel may differ by more than 0.1 in CIE ΔE*ab (1976, D65)
// from the stored image (rendered on the reference path), a tenth of a just-noticeable difference. One 16-bit
// code step is about 0.002, and on one device the pipeline repeats itself
// exactly, so the margin is for arithmetic differences between devices only;
// a change as small as 1 % more print saturation moves pixels by 0.35 and
// fails.
//
// After an intended change of the look, write the images again with
//     ORVEL_REGENERATE_GOLDEN=1 build/test/bin/video_render_tests --gtest_filter='Golden*'
// and review the new files before committing them.

#include "ColourDifference.h"
#include "EngineTestSupport.h"
#include "PhotoFixtures.h"

#include "OrvelCore/imaging/SrgbTransfer.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "bench/render-file/RenderFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace orvel {
namespace {

namespace fs = std::filesystem;

constexpr int photoWidth = 96;
constexpr int photoHeight = 64;

// Sky, a sunlit wall with a warm face-coloured disc, a row of colour patches,
// a bright highlight and a grey ramp: smooth tones, saturated colours,
// highlights and both ends of the range.
float syntheticPhotograph(int x, int y, int c)
{
    const float u = (x + 0.5f) / photoWidth, v = (y + 0.5f) / photoHeight;
    std::array<float, 3> rgb;
    if (y >= photoHeight - 6) {
        rgb = {u, u, u}; // grey ramp
    } else if (y >= 40 && y < 50) {
        rgb = test::colourPatches[std::min(5, x * 6 / photoWidth)];
    } else if (v < 0.35f) {
        rgb = {0.35f + 0.4f * v, 0.55f + 0.3f * v, 0.85f + 0.1f * v}; // sky
        const float dx = x - 80.0f, dy = y - 8.0f;
        if (dx * dx + dy * dy < 16.0f)
            rgb = {1.0f, 1.0f, 0.98f}; // the sun's highlight
    } else {
        rgb = {0.62f - 0.2f * u, 0.5f - 0.15f * u, 0.38f - 0.1f * u}; // wall
        const float dx = x - 30.0f, dy = y - 30.0f;
        if (dx * dx + dy * dy < 64.0f)
            rgb = {0.86f, 0.62f, 0.5f};
    }
    return c == 3 ? 1.0f : rgb[c];
}

struct GoldenCase {
    std::string name;
    EditRecipe recipe;
};

std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> cases = {{"default", EditRecipe::initial()}};
    for (const BuiltinLook& look : BuiltinLooks::all()) {
        EditRecipe recipe = EditRecipe::initial();
        recipe.state(ToolID::film)->enabled = true;
        recipe.state(ToolID::film)->options["profileID"] = look.id;
        cases.push_back({"look-" + look.id, recipe});
    }
    cases.push_back({"all", renderfile::exampleRecipe("all")});
    return cases;
}

double worstDeltaE(const FloatImage& a, const FloatImage& b)
{
    double worst = 0.0;
    for (std::int64_t y = 0; y < a.height(); ++y)
        for (std::int64_t x = 0; x < a.width(); ++x) {
            const test::Lab p = test::labOf(a.pixel(x, y)), q = test::labOf(b.pixel(x, y));
            worst = std::max(worst, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
        }
    return worst;
}

fs::path goldenFolder()
{
    // Beside this file (CMake names sources by absolute path), wherever the
    // program runs from; ctest also says where the sources are.
    if (const char* root = std::getenv("ORVEL_TEST_SOURCE_DIR"))
        return fs::path(root) / "tests" / "OrvelVideo" / "render" / "golden";
    return fs::path(__FILE__).parent_path() / "golden";
}

TEST(Golden, SyntheticPhotographThroughTheWholePipeline)
{
    const char* regenerate = std::getenv("ORVEL_REGENERATE_GOLDEN");
    const bool writing = regenerate && std::string_view(regenerate) == "1";
    test::TempDir dir;
    const fs::path photograph = dir.path() / "synthetic.png";
    test::writePng(photograph, photoWidth, photoHeight, syntheticPhotograph, {.bits = 16});

    // The golden images hold the reference path; the fast path is held to
    // the reference path in RenderPaths_test.cpp.
    const test::ScopedRenderPath reference(test::sharedEngine(), RenderPath::reference);
    for (const GoldenCase& golden : goldenCases()) {
        renderfile::Options options;
        options.input = photograph;
        options.output = dir.path() / (golden.name + ".png");
        const auto rendered = renderfile::render(test::sharedEngine(), options, golden.recipe,
                                                 renderfile::filmTables(options, golden.recipe));
        renderfile::writeImage(options.output, rendered.image);
        const fs::path stored = goldenFolder() / (golden.name + ".png");
        if (writing) {
            fs::create_directories(stored.parent_path());
            fs::copy_file(options.output, stored, fs::copy_options::overwrite_existing);
            continue;
        }
        ASSERT_TRUE(fs::exists(stored)) << stored << " is missing; see the top of " << __FILE__;
        const FloatImage expected = decodePng(stored).pixels;
        const FloatImage actual = decodePng(options.output).pixels;
        ASSERT_EQ(actual.width(), expected.width()) << golden.name;
        ASSERT_EQ(actual.height(), expected.height()) << golden.name;
        EXPECT_LE(worstDeltaE(actual, expected), 0.1) << golden.name;
    }
    if (writing)
        GTEST_SKIP() << "golden images written to " << goldenFolder();
}

} // namespace
} // namespace orvel
