/*
 * Checks the damage pipeline's set-up, its helper passes, its seed strings and its cache clearing
 * against expected values worked out on the CPU. The functions at the top redo resizing, cropping
 * and turning, and blurring in plain loops over float pixels. The matching tests upload a pattern,
 * run the GPU pass, download the result and compare it with the loop's answer after rounding that
 * to the same pixel format. Tests of construction and of clearing build pipelines of their own,
 * while the helper tests share one per process, so they must leave its state as they found it.
 */
#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/hostmaths/CoreHostMapping.h"
#include "OrvelCore/support/JsonFields.h"
#include "tests/OrvelCore/damage/DamageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace orvel {
namespace {

namespace fs = std::filesystem;
using gpu::PixelFormat;
using NativeOverscanAssemblyPlan::Crop;
using NativeOverscanAssemblyPlan::Size;
using test::HostImage;

using test::failureOf;
// Commits the recorded work and waits for it, so a returned image can be downloaded at once. Tests
// that count recorded commands or expect a refusal make their own list instead.
const auto run = test::runList;

// ---- Plain C++ forms of the helper kernels' formulas.

struct Tap {
    // Already clamped to the image, so two taps of one output pixel may name the same input pixel.
    int index;
    // Share of the output value; the weights of one output pixel add up to 1 apart from float
    // rounding.
    float weight;
};

// Input pixels and weights of output pixel `o` of an axis of n input pixels
// scaled by s = n / output size.
std::vector<Tap> axisTaps(int o, float s, int n)
{
    // A tap beyond the border keeps its weight and reads the border pixel, so the weights still
    // add up to 1 there.
    auto clampIndex = [n](int i) { return std::clamp(i, 0, n - 1); };
    std::vector<Tap> taps;
    // Enlarging interpolates between the two nearest pixel centres. With n = 5 and 13 outputs, s
    // is about 0.385; output 0 gives p = -0.308, base -1 and t = 0.692, and both taps clamp to
    // pixel 0. At s = 1, p equals o and t is 0, which is a plain copy.
    if (s <= 1.0f) {
        const float p = (static_cast<float>(o) + 0.5f) * s - 0.5f;
        const float base = std::floor(p), t = p - base;
        taps.push_back({clampIndex(int(base)), 1.0f - t});
        taps.push_back({clampIndex(int(base) + 1), t});
        return taps;
    }
    // Reducing averages by covered length. With n = 13 and 5 outputs, s = 2.6; output 1 spans 2.6
    // to 5.2, so pixels 2 to 5 are covered by 0.4, 1, 1 and 0.2, which divided by 2.6 add up to 1.
    // The ceil(end) - 1 bound leaves out a pixel that the span merely touches when end is whole.
    const float start = static_cast<float>(o) * s, end = static_cast<float>(o + 1) * s;
    for (int i = int(std::floor(start)); i <= int(std::ceil(end)) - 1; ++i)
        taps.push_back(
            {clampIndex(i), std::max(std::min(end, float(i + 1)) - std::max(start, float(i)), 0.0f) / s});
    return taps;
}

// Multiplies the weights of both axes for every pair of taps and adds into the output, which
// therefore has to start at zero. Each axis has its own scale, so one may shrink while the other
// grows, as in 13x7 to 20x3.
HostImage resizeReference(const HostImage& in, int width, int height)
{
    HostImage out(width, height);
    const float sx = float(in.width) / float(width), sy = float(in.height) / float(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (const Tap& ty : axisTaps(y, sy, in.height))
                for (const Tap& tx : axisTaps(x, sx, in.width))
                    for (int k = 0; k < 4; ++k)
                        out.at(x, y)[k] += ty.weight * tx.weight * in.at(tx.index, ty.index)[k];
    return out;
}

// Walks the output and finds the input pixel for each position: the flip is undone first, then the
// turn, then the crop origin is added. Swapping these steps would mirror along the wrong axis for
// turned images. Width and height are those of the output.
HostImage geometryReference(const HostImage& in, int width, int height, int cropX, int cropY, int rotation,
                            bool flip)
{
    HostImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int px = flip ? width - 1 - x : x;
            int rx = px, ry = y;
            // After a turn rx runs over the output's height and ry over its width. For a 7x5 input
            // turned into 5x7, output (0, 0) reads input (6, 0) with rotation 1 and input (0, 4)
            // with rotation 2.
            if (rotation == 1)
                rx = height - 1 - y, ry = px;
            else if (rotation == 2)
                rx = y, ry = width - 1 - px;
            // The clamped read repeats the border: a 4x4 crop at (5, 3) of a 7x5 image asks for
            // columns 5 to 8 and gets 5, 6, 6, 6.
            std::copy_n(in.clamped(rx + cropX, ry + cropY), 4, out.at(x, y));
        }
    return out;
}

// One pass of coreConvolveLine along an axis: pairs of taps at +offset and
// -offset, each read by linear interpolation between neighbouring pixels.
HostImage convolveReference(const HostImage& in, const CoreHostMapping::FastBlurTables& tables,
                            bool horizontal)
{
    HostImage out(in.width, in.height);
    auto along = [&](int x, int y, float offset, int k) {
        const float p = float(horizontal ? x : y) + offset;
        // Floor, not a cast, because positions left of the image are negative: -1.4 must give base
        // -2 and t = 0.6, where truncation would give -1 and a negative t.
        const float base = std::floor(p), t = p - base;
        const int i = int(base);
        const float a = horizontal ? in.clamped(i, y)[k] : in.clamped(x, i)[k];
        const float b = horizontal ? in.clamped(i + 1, y)[k] : in.clamped(x, i + 1)[k];
        return a + (b - a) * t;
    };
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int k = 0; k < 4; ++k) {
                float sum = 0;
                // Each weight is applied twice, once on either side of the pixel, so an entry with
                // offset 0 would count the centre pixel double. The offsets must be at least as
                // many as the weights.
                for (std::size_t i = 0; i < tables.weights.size(); ++i)
                    sum += tables.weights[i] *
                           (along(x, y, tables.offsets[i], k) + along(x, y, -tables.offsets[i], k));
                out.at(x, y)[k] = sum;
            }
    return out;
}

// Follows the blur's stages: optional reduction, horizontal pass, vertical pass, optional
// enlargement. Each result is rounded to the format it is stored in before the next stage reads
// it, since leaving that out would let the reference drift from the GPU by more than the tolerance
// allows.
HostImage fastBlurReference(const HostImage& in, PixelFormat format,
                            const CoreHostMapping::FastBlurTables& tables)
{
    const bool reduced = tables.downsampleFactor > 1;
    // The division drops its fraction, so a width of 25 reduced by 2 becomes 12, and the floor of
    // 1 keeps a very small image from vanishing.
    const int w = std::max(int(float(in.width) / tables.downsampleFactor), 1);
    const int h = std::max(int(float(in.height) / tables.downsampleFactor), 1);
    // A reduced blur stays in half float until the last resize returns to the caller's format. At
    // full size the vertical pass writes that format directly, but the horizontal result is half
    // float in both cases.
    const PixelFormat working = reduced ? PixelFormat::rgba16Float : format;
    HostImage small = reduced ? test::storedAs(resizeReference(in, w, h), working) : in;
    HostImage across = test::storedAs(convolveReference(small, tables, true), PixelFormat::rgba16Float);
    HostImage down = test::storedAs(convolveReference(across, tables, false), working);
    return reduced ? test::storedAs(resizeReference(down, in.width, in.height), format) : down;
}

// Differences allowed against the reference: float rounding (the kernels are
// built with fast maths), one step of a half float near 4, one 8-bit level.
float tolerance(PixelFormat format)
{
    // These are absolute differences per channel. Half floats from 2 up to 4 lie about 0.00195
    // apart, which 2e-3 just covers; the extra hundredth of an 8-bit level absorbs float error in
    // the comparison itself.
    switch (format) {
    case PixelFormat::rgba32Float:
        return 1e-5f;
    case PixelFormat::rgba16Float:
        return 2e-3f;
    default:
        return 1.01f / 255.0f;
    }
}

// ---- Construction

TEST(DamagePipelineSetUp, BuildsFromTheBuildsResources)
{
    DamagePipeline& pipeline = test::sharedDamagePipeline();
    ASSERT_EQ(pipeline.overscanFamilies().size(), 7u);
    EXPECT_EQ(pipeline.overscanFamilies().front().id, "film_gates_super_8mm_133");
    EXPECT_FALSE(pipeline.store().damage("dust").empty());
    EXPECT_EQ(pipeline.store().directory(), resourceDirectory() / "DamageAssets" / "assets");
    for (const char* name : DamagePipeline::kernelNames)
        EXPECT_TRUE(pipeline.hasKernel(name)) << name;
    ASSERT_NE(pipeline.white(), nullptr);
    EXPECT_EQ(pipeline.white()->format(), PixelFormat::rgba32Float);
    EXPECT_EQ(test::download(pipeline.white()).rgba, (std::vector<float>{1, 1, 1, 1}));
    // This pipeline is shared by the process, so the expectation holds only while no earlier test
    // has left a mask in it. The test that creates a mask uses a separate pipeline for that
    // reason.
    EXPECT_EQ(pipeline.currentMask(), nullptr);
}

// Tries the four layouts in which the asset folder, the image folder, both or neither exist, and
// expects the store to settle on the folder that really holds the images.
TEST(DamagePipelineSetUp, FindsTheAssetsBesideOrInsideTheirFolder)
{
    struct Case {
        fs::path assets, images;
    } cases[] = {{"DamageAssets", "assets"}, {"DamageAssets", ""}, {"", "assets"}, {"", ""}};
    for (const auto& c : cases) {
        test::SmallResources resources(c.assets, c.images);
        DamagePipeline pipeline(test::damageTestDevice(), test::damageProgram(), resources.dir.path());
        fs::path expected = resources.dir.path();
        // Empty parts are skipped because appending an empty path adds a trailing separator, and
        // the result would no longer compare equal to the store's directory.
        for (const auto& part : {c.assets, c.images})
            if (!part.empty())
                expected /= part;
        EXPECT_EQ(pipeline.store().directory(), expected);
        auto texture = pipeline.store().texture(pipeline.store().assets().at(0));
        // Index 4 is the red value of the second pixel, whose grey is 250; reading it shows that
        // the image file itself was found and decoded, not just the catalog.
        EXPECT_EQ(test::download(texture).rgba[4], 250.0f / 255.0f) << c.assets << "/" << c.images;
    }
}

// Each case breaks one thing in an otherwise complete set-up, so the error can be traced to that
// piece. The exception types differ by cause, which is why only the kernel cases go through
// failureOf.
TEST(DamagePipelineSetUp, ConstructionFailures)
{
    const auto& device = test::damageTestDevice();
    // Each kernel in turn missing from an otherwise complete program.
    const std::string source = test::kernelFile("CoreKernels") + "\n" + test::kernelFile("DamageKernels");
    for (const std::string name : DamagePipeline::kernelNames) {
        std::string renamed = source;
        // The opening bracket is part of the search text, so a kernel whose name merely begins
        // with this one is not matched. Renaming instead of deleting keeps the program compilable,
        // leaving the lookup by name as the step that fails.
        const std::string declaration = "__kernel void " + name + "(";
        const auto at = renamed.find(declaration);
        ASSERT_NE(at, std::string::npos) << name;
        renamed.replace(at, declaration.size(), "__kernel void " + name + "Elsewhere(");
        const auto program = gpu::Program::build(device, renamed, gpu::fastMathOptions);
        EXPECT_EQ(failureOf([&] { DamagePipeline(device, program, resourceDirectory()); }),
                  "Missing Damage shader: " + name);
    }

    test::SmallResources noGeometry("DamageAssets", "assets");
    fs::remove(noGeometry.dir / "OverscanGeometry.json");
    EXPECT_THROW(DamagePipeline(device, test::damageProgram(), noGeometry.dir.path()), FileReadError);

    test::SmallResources badGeometry("DamageAssets", "assets");
    test::writeFile(badGeometry.dir / "OverscanGeometry.json", R"({"families": []})");
    EXPECT_THROW(DamagePipeline(device, test::damageProgram(), badGeometry.dir.path()), JsonDecodeError);

    test::SmallResources noCatalog("DamageAssets", "assets");
    fs::remove(noCatalog.dir.path() / "DamageAssets" / "embedded-asset-catalog.json");
    EXPECT_THROW(DamagePipeline(device, test::damageProgram(), noCatalog.dir.path()), FileReadError);

    test::SmallResources newerStorage("DamageAssets", "assets");
    test::writeFile(newerStorage.dir.path() / "DamageAssets" / "storage-manifest.json",
                    R"({"version": 2, "aliases": {}, "files": {}})");
    // EXPECT_THROW would check the type alone; catching by hand lets the message be compared, and
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        DamagePipeline pipeline(device, test::damageProgram(), newerStorage.dir.path());
        ADD_FAILURE() << "a version 2 manifest was accepted";
    } catch (const DamageAssetStore::Failure& failure) {
        EXPECT_EQ(failure.text(), "Unsupported asset storage");
    }
}

// ---- Helpers

TEST(DamagePipelineHelpers, TexturesMustFitTheDeviceLimit)
{
    const DamagePipeline& pipeline = test::sharedDamagePipeline();
    // Sizes are signed 64-bit, so -4 arrives as a negative number and is refused instead of
    // wrapping to a huge one. 16385 is one past the largest accepted side, which the 16384 case
    // below confirms.
    for (auto [w, h] : {std::pair<std::int64_t, std::int64_t>{0, 1}, {1, 0}, {16385, 1}, {1, 16385}, {-4, 4}})
        EXPECT_EQ(failureOf([&] { pipeline.texture(w, h, PixelFormat::rgba8Unorm); }),
                  "Overscan frame exceeds the GPU texture limit")
            << w << " x " << h;
    auto widest = pipeline.texture(16384, 1, PixelFormat::rgba8Unorm);
    EXPECT_EQ(widest->width(), 16384u);
}

TEST(DamagePipelineHelpers, EncoderNeedsAKernelAndARecordingList)
{
    const DamagePipeline& pipeline = test::sharedDamagePipeline();
    gpu::CommandList list(test::damageTestQueue());
    // The unknown name has to be tried while the list still records, and the valid name after the
    // commit; otherwise both causes would apply at once and the shared message could not tell them
    // apart.
    EXPECT_EQ(failureOf([&] { pipeline.encoder("noSuchKernel", {}, list); }), "Cannot encode noSuchKernel");
    list.commit();
    EXPECT_EQ(failureOf([&] { pipeline.encoder("orvelDamageResize", {}, list); }),
              "Cannot encode orvelDamageResize");
}

TEST(DamagePipelineHelpers, ResizeMatchesItsReference)
{
    const DamagePipeline& pipeline = test::sharedDamagePipeline();
    struct Case {
        int inW, inH, outW, outH;
        PixelFormat in;
        std::optional<PixelFormat> out;
    } cases[] = {
        {13, 7, 5, 3, PixelFormat::rgba32Float, std::nullopt},              // reduce by uneven factors
        {5, 3, 13, 7, PixelFormat::rgba32Float, std::nullopt},              // enlarge
        {13, 7, 20, 3, PixelFormat::rgba32Float, PixelFormat::rgba16Float}, // one of each, to half float
        {40, 30, 7, 5, PixelFormat::rgba8Unorm, std::nullopt},              // 8-bit stays 8-bit
        {12, 9, 12, 9, PixelFormat::rgba16Float, PixelFormat::rgba32Float}, // format only
        {9, 6, 9, 2, PixelFormat::bgra8Unorm, PixelFormat::rgba32Float},    // one axis
    };
    for (const auto& c : cases) {
        // The pattern is rounded to the input format first, so the reference starts from the very
        // values the GPU image holds.
        const HostImage source = test::storedAs(test::pattern(c.inW, c.inH), c.in);
        auto input = test::upload(source, c.in);
        auto output = run([&](gpu::CommandList& list) {
            return pipeline.resize(input, {c.outW, c.outH}, c.out, list);
        });
        // Without a requested format the output keeps the input's. Even the 12x9 to 12x9 case must
        // yield a new image, because its format changes.
        const PixelFormat format = c.out.value_or(c.in);
        ASSERT_NE(output, input);
        EXPECT_EQ(output->format(), format);
        const HostImage expected = test::storedAs(resizeReference(source, c.outW, c.outH), format);
        EXPECT_LE(test::maxDifference(test::download(output), expected), tolerance(format))
            << c.inW << "x" << c.inH << " -> " << c.outW << "x" << c.outH;
    }
}

TEST(DamagePipelineHelpers, ResizeEdgeCases)
{
    const DamagePipeline& pipeline = test::sharedDamagePipeline();
    auto input = test::upload(test::pattern(6, 4), PixelFormat::rgba32Float);
    gpu::CommandList list(test::damageTestQueue());
    // When neither size nor format changes, the input itself comes back and nothing is recorded.
    // The count is checked before the last resize, which does need a pass.
    EXPECT_EQ(pipeline.resize(input, {6, 4}, std::nullopt, list), input);
    EXPECT_EQ(pipeline.resize(input, {6, 4}, PixelFormat::rgba32Float, list), input);
    EXPECT_EQ(list.recordedCount(), 0u);
    EXPECT_EQ(failureOf([&] {
                  pipeline.resize(input, {16385, 4}, std::nullopt, list);
              }),
              "Overscan frame exceeds the GPU texture limit");
    // Sizes below 1 are raised to 1 here, whereas texture() refuses them, so the clamp must happen
    // before the texture is requested.
    auto tiny = pipeline.resize(input, {0, -3}, std::nullopt, list);
    EXPECT_EQ(tiny->width(), 1u);
    EXPECT_EQ(tiny->height(), 1u);
}

TEST(DamagePipelineHelpers, GeometryMatchesItsReference)
{
    const DamagePipeline& pipeline = test::sharedDamagePipeline();
    const HostImage source = test::pattern(7, 5);
    auto input = test::upload(source, PixelFormat::rgba32Float);
    struct Case {
        std::optional<Crop> crop;
        std::uint32_t rotation;
        bool flip;
        int width, height;
    } cases[] = {
        {Crop{2, 1, 3, 4}, 0, false, 3, 4},
        {std::nullopt, 1, false, 5, 7}, // turning exchanges width and height
        {std::nullopt, 2, false, 5, 7},
        {std::nullopt, 0, true, 7, 5}, // a mirrored copy, asked for by the flip alone
        {Crop{1, 0, 4, 5}, 0, true, 4, 5},
        {Crop{1, 1, 3, 2}, 1, false, 3, 2},
        {Crop{5, 3, 4, 4}, 0, false, 4, 4}, // reaching past the edge repeats it
    };
    // A crop gives the output size even when turned: Crop{1, 1, 3, 2} with rotation 1 yields 3x2
    // and reads a region 2 wide and 3 high starting at (1, 1).
    for (const auto& c : cases) {
        auto output = run([&](gpu::CommandList& list) {
            return pipeline.geometry(input, c.crop, c.rotation, c.flip, list);
        });
        ASSERT_EQ(output->width(), std::size_t(c.width));
        ASSERT_EQ(output->height(), std::size_t(c.height));
        EXPECT_EQ(output->format(), PixelFormat::rgba32Float);
        const HostImage expected = geometryReference(source, c.width, c.height, c.crop ? int(c.crop->x) : 0,
                                                     c.crop ? int(c.crop->y) : 0, int(c.rotation), c.flip);
        // Exact equality is possible because this pass moves whole pixels without filtering, and
        // 32-bit float storage does not round them.
        EXPECT_EQ(test::download(output).rgba, expected.rgba) << c.rotation << " " << c.flip;
    }
    gpu::CommandList list(test::damageTestQueue());
    EXPECT_EQ(pipeline.geometry(input, std::nullopt, 0, false, list), input);
    EXPECT_EQ(list.recordedCount(), 0u);
    EXPECT_EQ(failureOf([&] {
                  pipeline.geometry(input, Crop{0, 0, 16385, 1}, 0, false, list);
              }),
              "Overscan frame exceeds the GPU texture limit");
    // The 2x2 size is fine, but an origin of 2^31 does not fit a signed 32-bit integer, so the
    // range check must cover the origin as well as the size.
    EXPECT_EQ(failureOf([&] {
                  pipeline.geometry(input, Crop{std::int64_t(1) << 31, 0, 2, 2}, 0, false, list);
              }),
              "Overscan frame exceeds the GPU texture limit");
}

TEST(DamagePipelineHelpers, FastBlurMatchesItsReference)
{
    const DamagePipeline& pipeline = test::sharedDamagePipeline();
    struct Case {
        float radius;
        int type;
        PixelFormat format;
        int width, height;
    } cases[] = {
        {3.0f, 0, PixelFormat::rgba32Float, 24, 16},  // full size; the first pass is half float
        {1.3f, 0, PixelFormat::rgba8Unorm, 20, 12},   // the perforation blur
        {40.0f, 0, PixelFormat::rgba32Float, 64, 40}, // reduced by 2, in half float, and back
        {3.0f, 1, PixelFormat::rgba32Float, 24, 16},  // gate defocus tables
        {9.0f, 1, PixelFormat::rgba8Unorm, 30, 18},
    };
    for (const auto& c : cases) {
        const HostImage source = test::storedAs(test::pattern(c.width, c.height), c.format);
        auto input = test::upload(source, c.format);
        auto output =
            run([&](gpu::CommandList& list) { return pipeline.fastBlur(input, c.radius, c.type, list); });
        ASSERT_NE(output, input);
        EXPECT_EQ(output->width(), input->width());
        EXPECT_EQ(output->height(), input->height());
        EXPECT_EQ(output->format(), c.format);
        // The tables come from the host functions, so this test covers the passes and their
        // formats, not the table values. Type 0 uses the fast blur tables and type 1 those of the
        // gate defocus.
        const auto tables = c.type == 0 ? CoreHostMapping::fastBlur(c.radius)
                                        : CoreHostMapping::gateDefocusDetails(c.radius).tables;
        const HostImage expected = fastBlurReference(source, c.format, tables);
        // The half-float passes may each round one step apart.
        const float allowed = c.format == PixelFormat::rgba8Unorm ? tolerance(c.format) : 4e-3f;
        EXPECT_LE(test::maxDifference(test::download(output), expected), allowed)
            << c.radius << " " << c.type;
    }
    auto input = test::upload(test::pattern(8, 8), PixelFormat::rgba32Float);
    gpu::CommandList list(test::damageTestQueue());
    // Radii too small to matter return the input untouched. NaN is listed because it compares
    // false with everything, so a guard written as a plain "radius <= limit" would let it through.
    for (float radius : {0.001f, 0.0f, -2.0f, NAN})
        EXPECT_EQ(pipeline.fastBlur(input, radius, 0, list), input) << radius;
    EXPECT_EQ(list.recordedCount(), 0u);
}

TEST(DamagePipelineHelpers, SeedHashesToolSeedAndNonce)
{
    // The two tools get different nonces under the same seed, so a key built from the wrong tool's
    // nonce shows up in the expected text.
    auto recipe = [](std::string seed, double damageNonce, double overscanNonce) {
        EditRecipe r;
        r.tools["damage"] = ToolState(true, {{"refreshNonce", damageNonce}}, {{"seed", seed}});
        r.tools["overscan"] = ToolState(true, {{"refreshNonce", overscanNonce}}, {{"seed", seed}});
        return r;
    };
    struct Case {
        EditRecipe recipe;
        ToolID tool;
        std::string key;
        std::uint64_t seed;
    } cases[] = {
        {EditRecipe{}, ToolID::damage, "damage:0:0.0", 0xd2da2e1771a1655cull},
        {recipe("7", 2, 0), ToolID::damage, "damage:7:2.0", 0x13de002a2122efc3ull},
        {recipe("7", 0, 2), ToolID::overscan, "overscan:7:2.0", 0x9ed14d1deccc2ee1ull},
        {recipe("abc", 0.1, 5), ToolID::damage, "damage:abc:0.1", 0x44997e7ce6b579dfull},
        {recipe("", INFINITY, 0), ToolID::damage, "damage:0:0.0", 0xd2da2e1771a1655cull},
        {recipe("", 1e300, 0), ToolID::damage, "damage:0:0.0",
         0xd2da2e1771a1655cull}, // beyond float: not finite
        {recipe("", 0, 9), ToolID::grain, "grain:0:0.0",
         0x22c45bd325edc5acull}, // other tools: damage's nonce
    };
    // The key is tool, seed and nonce joined by colons: seed "7" with nonce 2 gives
    // "damage:7:2.0". An empty seed becomes 0, and so does a nonce that is not finite as a float,
    // such as 1e300. The hash covers this text, so changing how numbers are printed changes the
    // seeds too.
    for (const auto& c : cases) {
        EXPECT_EQ(DamagePipeline::seedKey(c.recipe, c.tool), c.key);
        EXPECT_EQ(DamagePipeline::seed(c.recipe, c.tool), c.seed) << c.key;
    }
}

TEST(DamagePipelineHelpers, ClearCachesEmptiesTheStoreAndDropsTheMask)
{
    // A separate pipeline, so that clearing does not empty the caches or alter the mask of the
    // shared one.
    DamagePipeline pipeline(test::damageTestDevice(), test::damageProgram(), resourceDirectory());
    // Loads one texture so the store has something to lose; the overscan run below does the same
    // for the mask. Without both, the checks after clearing would pass on a pipeline that had
    // cached nothing.
    pipeline.store().texture(pipeline.store().damage("dust").at(0));
    EditRecipe framed = EditRecipe::initial();
    framed.state(ToolID::overscan)->enabled = true;
    run([&](gpu::CommandList& list) {
        return pipeline
            .applyOverscan(test::upload(test::pattern(16, 12), PixelFormat::rgba32Float), framed, list)
            .image;
    });
    ASSERT_NE(pipeline.currentMask(), nullptr);
    pipeline.clearCaches();
    EXPECT_TRUE(pipeline.store().recent().empty());
    EXPECT_EQ(pipeline.store().cacheBytes(), 0);
    EXPECT_EQ(pipeline.currentMask(), nullptr);
}

} // namespace
} // namespace orvel
