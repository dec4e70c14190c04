// The pipeline's own kernels on the device against the plain C++ of
// PipelineReference.h, on small patterned images (values up to about 3, with
// a hard edge, so the extended range and the curves' both branches are hit).

#include "EngineTestSupport.h"
#include "PipelineReference.h"
#include "stages/LightReference.h"
#include "stages/StageTestSupport.h"

#include "OrvelCore/crop/DesktopCropMapping.h"
#include "OrvelCore/hostmaths/ExtraHostMapping.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace orvel {
namespace {

using test::HostImage;

// Largest difference relative to the reference's magnitude (absolute below 1).
float worstError(const HostImage& device, const HostImage& reference)
{
    // A size mismatch returns infinity, which fails whichever EXPECT_LT bound the caller uses and
    // keeps the loop from reading past the end of the smaller picture.
    if (device.width != reference.width || device.height != reference.height)
        return INFINITY;
    float worst = 0.0f;
    for (std::size_t i = 0; i < device.rgba.size(); ++i) {
        // Against a reference of 3.0 a difference of 3e-5 counts as 1e-5, while against 0.1 a
        // difference of 1e-5 stays 1e-5. Without the floor of 1, values near 0 would turn plain
        // rounding into huge relative errors.
        const float scale = std::max(1.0f, std::fabs(reference.rgba[i]));
        worst = std::max(worst, std::fabs(device.rgba[i] - reference.rgba[i]) / scale);
    }
    return worst;
}

// A pattern with negative (out-of-gamut) values too.
HostImage signedPattern(int width, int height, unsigned seed)
{
    HostImage image = test::pattern(width, height, seed);
    // The negative green lands on diagonals: (0, 0), (7, 0) and (6, 1) are hit, (1, 0) is not.
    // Red, blue and alpha keep the pattern's values, so the hit pixels mix signs between channels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x + y) % 7 == 0)
                image.at(x, y)[1] = -0.125f;
    return image;
}

// One pass in two forms, on the device and in plain C++. Both closures hold copies of the same
// record, so the two sides cannot drift apart in their settings. The formula test uses both, the
// continuity test only the device side.
struct KernelCase {
    // More than a label for failures: the formula test compares it with "normalise for native
    // tables" to decide whether the NaN stays in the input, so renaming that case means changing
    // the comparison too.
    std::string name;
    // Records the pass on the uploaded input and returns its output.
    std::function<gpu::ImageRef(RenderEngine&, const gpu::ImageRef&, gpu::CommandList&)> run;
    std::function<HostImage(const HostImage&)> reference;
};

gpu::ImageRef uploaded(const HostImage& image)
{
    // 32-bit floats carry the negative values, the values above 1 and the NaN to the device as
    // they are. A half float resolves only about 1e-3 near 1, far coarser than the tolerances of
    // 1e-6 to 2e-5 used below.
    return test::upload(test::sharedEngine(), image, gpu::PixelFormat::rgba32Float);
}

std::vector<KernelCase> colourCases()
{
    using namespace ExtraHostMapping;
    std::vector<KernelCase> cases;
    // Builds a case for a pass that reads nothing but its input. The inner closures capture by
    // value because they outlive this function; the outer capture by reference is used only while
    // the list is being filled.
    const auto simple = [&](std::string name, std::string kernel, auto record, auto reference) {
        cases.push_back({std::move(name),
                         [=](RenderEngine& engine, const gpu::ImageRef& input, gpu::CommandList& list) {
                             return engine.encode(kernel, input, {}, record, list);
                         },
                         [=](const HostImage& in) { return reference(in, record); }});
    };

    simple("exposure", "extraSourceDeveloper", source({1.5f, 0, 0, 100, 0, false}), test::sourceDeveloper);
    simple("developer", "extraSourceDeveloper", source({0, 40, -30, 70, 50, true}), test::sourceDeveloper);
    // The three source developer cases run the exposure alone, the developer alone and then both
    // together, with the exposure's sign reversed in the last.
    simple("exposure and developer", "extraSourceDeveloper", source({-0.75f, -60, 45, 100, -80, true}),
           test::sourceDeveloper);
    simple("warm magenta balance", "extraWhiteBalance", whiteBalance(60, 35), test::whiteBalance);
    simple("cool green balance", "extraWhiteBalance", whiteBalance(-100, -100), test::whiteBalance);
    simple("source tones", "orvelSourceTone", render::SourceToneUniforms{0.6f, -0.4f}, test::sourceTone);
    simple("film compression", "coreFilmCompression", render::FilmCompressionUniforms{60, 100, 30, 50},
           test::filmCompression);
    simple("compression without range", "coreFilmCompression", render::FilmCompressionUniforms{100, 80, 0, 0},
           test::filmCompression);
    simple("vignette", "extraVignette", vignette({-0.25f, 50, 100, 0, 0, 0, 100, {0, 0}, {1, 1}}),
           test::vignette);
    simple("wide moved vignette in a region", "extraVignette",
           vignette({-1.5f, 30, 0, 60, 0.4f, -0.2f, 70, {0.1f, 0.2f}, {0.9f, 0.7f}}), test::vignette);
    simple("tall vignette", "extraVignette", vignette({1.0f, 40, 20, -80, 0, 0, 100, {0, 0}, {1, 1}}),
           test::vignette);
    simple("expand colour", "extraExpand", expand({-10, 90, 0, 1.0f}), test::expand);
    simple("expand luma", "extraExpand", expand({20, 110, 1, 1.0f}), test::expand);
    simple("saturation", "extraSaturation", saturation(30), test::saturation);
    // The record is filled in directly, because saturation() takes a single amount and this case
    // also sets the level.
    simple("saturation above a level", "extraSaturation", SaturationUniforms{0.5f, 0.0f}, test::saturation);
    // This reference takes only the picture, so a small adapter drops the record that simple()
    // passes along. The kernel is still given a record, with nothing in it but zero.
    simple("normalise for native tables", "orvelNormalizeRecoveredCLUT", render::ReservedUniforms{0},
           [](const HostImage& in, auto) { return test::normalizeRecovered(in); });

    // Like simple(), with a mask as second image. The mask is captured as a host picture and
    // uploaded on each run, and the same copy goes to the reference.
    const auto head = [&](std::string name, ColorHeadUniforms record, HostImage mask) {
        cases.push_back({std::move(name),
                         [=](RenderEngine& engine, const gpu::ImageRef& input, gpu::CommandList& list) {
                             return engine.encode("extraColorHead", input, {uploaded(mask)}, record, list);
                         },
                         [=](const HostImage& in) { return test::colorHead(in, mask, record); }});
    };
    // A mask need not have the picture's size: this one is a single pixel and the one below is 5
    // by 4, against an input of 19 by 13. Ones in all four channels leave the colour head at full
    // strength everywhere.
    HostImage white(1, 1);
    std::fill(white.rgba.begin(), white.rgba.end(), 1.0f);
    head("colour head", colorHead({20, -15, 35, 60, 80, 0, 0, 0, false, false}), white);
    head("split toning, colour only", colorHead({-40, 10, 0, 100, 100, 70, -50, 90, true, true}), white);
    HostImage mask(5, 4);
    // Index i is column i % 5 of row i / 5, and the values cycle through 0, 0.5 and 1: i = 7 is
    // column 2 of row 1 and gets 0.5. The four channels are equal, so it does not matter which of
    // them a pass reads.
    for (int i = 0; i < 20; ++i)
        std::fill_n(mask.at(i % 5, i / 5), 4, (i % 3) * 0.5f);
    head("colour head inside a mask", colorHead({30, 30, -30, 50, 100, 0, 0, 0, false, false}), mask);
    return cases;
}

TEST(PipelineKernels, ColourAndTonePassesMatchTheirFormulas)
{
    RenderEngine& engine = test::sharedEngine();
    HostImage input = signedPattern(19, 13, 3);
    input.at(4, 4)[0] = std::numeric_limits<float>::quiet_NaN(); // only the normaliser is asked about NaN
    for (const KernelCase& kernel : colourCases()) {
        // Each case starts from a fresh copy, so replacing the NaN for one case does not take it
        // away from the normaliser's. The others get 0.25 there, since a NaN would spread through
        // their formulas on both sides.
        HostImage in = input;
        if (kernel.name != "normalise for native tables")
            in.at(4, 4)[0] = 0.25f;
        // The upload and the pass are recorded inside the callback, and the image it returns is
        // what is read back, after the commands have finished.
        const HostImage device =
            test::download(engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                               return kernel.run(engine, uploaded(in), list);
                           }));
        EXPECT_LT(worstError(device, kernel.reference(in)), 2e-5f) << kernel.name;
    }
}

// Every colour and tone pass is continuous: pixels a hair to either side of
// where a formula changes its way (a luma of 0, reached by an out-of-gamut
// blue whose negative channels outweigh it, a luma of 1, a channel through
// 0, the joint of the sRGB curve) come out about as close as they went in:
// no more than 20 times as far apart (the steepest of these passes, the
// strongest exposure, stretches differences some threefold). Each side is a
// picture of its own, so that passes that depend on the position (vignette,
// mask) see both members of a pair at the same place.
TEST(PipelineKernels, ColourAndTonePassesAreContinuous)
{
    RenderEngine& engine = test::sharedEngine();
    // The two sides of a pair are 2e-4 apart, being moved by this much each way. The bound of 40
    // hairs below, 4e-3, is therefore the 20 times named above.
    constexpr float hair = 1e-4f;
    // Where each probe sits, and the direction it is moved in.
    struct Probe {
        test::Rgb at, along;
    };
    // Where a luma is wanted, one channel is solved from the other two with the Rec. 709 weights.
    // In the first probe red and green of -0.075 weigh -0.0696 together, which a blue of about
    // 0.964 times 0.0722 cancels; in the fifth, blue comes to about 1.107 for a luma of 1.
    const std::vector<Probe> probes = {
        {{-0.075f, -0.075f, 0.075f * (0.2126f + 0.7152f) / 0.0722f}, {0, 0, 1}},      // luma 0
        {{-0.3f, (0.3f * 0.2126f - 0.16f * 0.0722f) / 0.7152f, 0.16f}, {0.2f, 1, 0}}, // luma 0
        {{0.0f, 0.0f, 0.0f}, {1, 1, 1}},
        {{1.0f, 1.0f, 1.0f}, {1, 1, 1}},
        {{1.3f, 0.9f, (1.0f - 0.2126f * 1.3f - 0.7152f * 0.9f) / 0.0722f}, {1, 1, 1}}, // luma 1
        {{0.4f, 0.0f, 0.7f}, {0, 1, 0}},
        {{0.04045f, 0.5f, 0.2f}, {1, 0, 0}},
    };
    // One row with a pixel for each probe. The second picture starts as a copy of the first only
    // to get its size, as the loop below writes each channel of both.
    HostImage below(static_cast<int>(probes.size()), 1), above = below;
    for (std::size_t i = 0; i < probes.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            // Alpha is 1 on both sides and never moves, so only the colours can drive a pass
            // apart. The last probe, with its red at 0.04045, becomes 0.04035 in one picture and
            // 0.04055 in the other.
            const float move = k < 3 ? hair * probes[i].along[std::size_t(k)] : 0.0f;
            const float at = k < 3 ? probes[i].at[std::size_t(k)] : 1.0f;
            below.at(int(i), 0)[k] = at - move;
            above.at(int(i), 0)[k] = at + move;
        }
    for (const KernelCase& kernel : colourCases()) {
        const auto run = [&](const HostImage& in) {
            return test::download(engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                                      return kernel.run(engine, uploaded(in), list);
                                  }));
        };
        const HostImage low = run(below), high = run(above);
        // The two device results are compared with each other, not with the reference, so this
        // also catches a jump that kernel and reference share.
        for (std::size_t i = 0; i < probes.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_LT(std::fabs(high.at(int(i), 0)[k] - low.at(int(i), 0)[k]), 40 * hair)
                    << kernel.name << ", probe " << i << ", channel " << k;
    }
}

TEST(PipelineKernels, HalationAndBloomMixAddWhatEachEffectChanged)
{
    RenderEngine& engine = test::sharedEngine();
    // Three seeds give three different pictures, so a mixer that swapped glow and halo or read the
    // base twice would not match.
    const HostImage base = test::pattern(11, 7, 1), glow = test::pattern(11, 7, 2),
                    halo = test::pattern(11, 7, 3);
    // The first two settings turn on one effect alone. The last two set the mask mode of an effect
    // that is itself off, where the reference decides what the mode may still change.
    const std::vector<render::AdditiveMixerUniforms> flags = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}};
    for (const auto& record : flags) {
        const HostImage device =
            test::download(engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                               return engine.encode("coreAdditiveMixer", uploaded(base),
                                                    {uploaded(glow), uploaded(halo)}, record, list);
                           }));
        EXPECT_LT(worstError(device, test::additiveMixer(base, glow, halo, record)), 1e-6f)
            << record.bloomEnabled << record.halationEnabled << record.bloomMaskMode
            << record.halationMaskMode;
    }
}

// The fast path's mix: the halation layers, the bloom layer and the mix
// itself are the two combines and the mixer, to rounding. A picture that is
// no whole number of runs wide; layers at about half its size (halation)
// and at another size again (bloom), at its own size, and larger than it
// (whose runs span more columns than the mix keeps at once); the glow
// screened and added; each mixer setting.
TEST(PipelineKernels, FastLightMixIsBothCombinesAndTheMixer)
{
    RenderEngine& engine = test::sharedEngine();
    // With runs of eight pixels, a width of 29 is three whole runs and one of five, so the last
    // run crosses the right edge.
    const HostImage input = signedPattern(29, 13, 4);
    struct Layers {
        int halationWidth, halationHeight, bloomWidth, bloomHeight;
        bool screen;
    };
    // Half of 29 by 13, rounded up, is 15 by 7. In the last case eight picture pixels span 8 * 64
    // / 29, or nearly 18, halation columns and about 11 bloom columns.
    const Layers layerCases[] = {
        {15, 7, 11, 6, true}, {15, 7, 11, 6, false}, {29, 13, 29, 13, true}, {64, 20, 40, 30, true}};
    for (const Layers& sizes : layerCases) {
        const int hw = sizes.halationWidth, hh = sizes.halationHeight;
        HostImage smoothed = test::pattern(hw, hh, 5), scattered = test::pattern(hw, hh, 6),
                  nearby = test::pattern(hw, hh, 7),
                  glow = signedPattern(sizes.bloomWidth, sizes.bloomHeight, 8),
                  lights = test::pattern(sizes.bloomWidth, sizes.bloomHeight, 9);
        // Folds the lights into [0, 1), since the pattern reaches about 3: 2.75 becomes 0.75.
        for (float& v : lights.rgba)
            v = std::fmod(v, 1.0f);
        // The same strengths are written again for the two reference combines below, as those take
        // parameter types of their own. A number changed here has to change there too.
        const render::HalationCombineUniforms halation{0.4f, 0.5f, 0.3f, 0.8f, 0};
        const render::BloomCombineUniforms bloom{0.7f, 0.6f, 0.4f, sizes.screen ? 1u : 0u};
        // The references of the two combines do not depend on the mixer's flags, so they are
        // worked out once for each set of sizes and reused for each setting.
        const HostImage halo =
            test::light::halationCombine(input, smoothed, scattered, nearby, {0.4f, 0.5f, 0.3f, 0.8f});
        const HostImage bloomed =
            test::light::bloomCombine(input, glow, lights, {0.7f, 0.6f, 0.4f, sizes.screen});
        const std::vector<render::AdditiveMixerUniforms> flags = {
            {1, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 0, 1}};
        for (const auto& mixer : flags) {
            // One record holds the settings of both combines and of the mixer, and all three
            // dispatches are handed the same one.
            const render::LightMixUniforms record{halation, bloom, mixer};
            const HostImage device = test::download(
                engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                    // The halation kernel writes two images, which encode() with its single output
                    // cannot return. The targets are therefore made here and the kernel is
                    // dispatched by hand.
                    const gpu::ImageRef first = engine.texture(hw, hh, gpu::PixelFormat::rgba32Float);
                    const gpu::ImageRef second = engine.texture(hw, hh, gpu::PixelFormat::rgba32Float);
                    // Images 0, 2 and 3 are the inputs, 1 and 4 the outputs. The grid counts runs
                    // of pixels of the layer, not of the picture, because the layer has a size of
                    // its own.
                    engine.dispatch("extraHalationLayers", list)
                        .setImage(uploaded(smoothed), 0)
                        .setImage(first, 1)
                        .setImage(uploaded(scattered), 2)
                        .setImage(uploaded(nearby), 3)
                        .setImage(second, 4)
                        .setRecord(record, 0)
                        .threads(
                            render::pixelRunGrid(static_cast<std::size_t>(hw), static_cast<std::size_t>(hh)),
                            {1, 1});
                    const gpu::ImageRef layer =
                        engine.encode("extraBloomLayers", uploaded(glow), {uploaded(lights)}, record, list);
                    // Recorded last, as it reads what the two dispatches before it wrote: both
                    // halation layers and the bloom layer.
                    return engine.encode("extraLightMix", uploaded(input), {first, second, layer}, record,
                                         list);
                }));
            // The expected picture is made the long way, by putting the two finished combines
            // through the ordinary mixer. The bloomed picture comes before the halo in the
            // argument list.
            EXPECT_LT(worstError(device, test::additiveMixer(input, bloomed, halo, mixer)), 2e-5f)
                << hw << "x" << hh << " layers, bloom " << sizes.bloomWidth << "x" << sizes.bloomHeight
                << (sizes.screen ? " screened, " : " added, ") << mixer.bloomEnabled << mixer.halationEnabled
                << mixer.bloomMaskMode << mixer.halationMaskMode;
        }
    }
}

// The fast path's baked finish inside its table's domain [-1/4, 5/4]: one
// trilinear sample of the table (red along its width), on the domain's
// edges too (where red reads the last entry).
TEST(PipelineKernels, BakedFinishSamplesItsTableTrilinearly)
{
    RenderEngine& engine = test::sharedEngine();
    constexpr int n = 5;
    std::vector<float> table(n * n * n * 4);
    // Multiplying by a large odd number scatters neighbouring entries over -0.5 to about 1.5, so a
    // read from the wrong cell shows. Entry 1 has the remainder 761, which gives 1.022.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<float>((i * 2654435761u) % 1000) / 500.0f - 0.5f;
    const gpu::ImageRef baked =
        gpu::Image::create3D(*engine.device, n, n, n, gpu::PixelFormat::rgba32Float, table.data());
    HostImage input(19, 3);
    for (int y = 0; y < input.height; ++y)
        for (int x = 0; x < input.width; ++x) {
            float* p = input.at(x, y);
            // The remainder over 18 maps onto -0.25 to 1.25. As 7 and 19 share no factor, each
            // channel takes all nineteen levels once in a row of 19 pixels, both edges of the
            // domain included.
            for (int c = 0; c < 3; ++c)
                p[c] = -0.25f + 1.5f * static_cast<float>((x * 7 + y * 3 + c * 5) % 19) / 18.0f;
            p[3] = 0.5f;
        }
    // Red moves fastest, then green, then blue, with four floats an entry: entry(1, 2, 3, 0) is
    // float ((3 * 5 + 2) * 5 + 1) * 4 = 344. The 3D image is created from the same array.
    const auto entry = [&](int x, int y, int z, int c) { return table[((z * n + y) * n + x) * 4 + c]; };
    HostImage expected = input;
    for (int y = 0; y < input.height; ++y)
        for (int x = 0; x < input.width; ++x) {
            const float* p = input.at(x, y);
            float t[3], f[3];
            int i0[3], i1[3];
            for (int c = 0; c < 3; ++c) {
                // A channel of 0.3125 becomes 0.375 of the domain and position 1.5, halfway
                // between entries 1 and 2. At 1.25 the position is 4: both indices are held at 4
                // and the fraction is 0, so nothing past the table is read.
                t[c] = std::clamp((p[c] + 0.25f) / 1.5f, 0.0f, 1.0f) * (n - 1);
                i0[c] = std::min(static_cast<int>(std::floor(t[c])), n - 1);
                i1[c] = std::min(i0[c] + 1, n - 1);
                f[c] = t[c] - std::floor(t[c]);
            }
            for (int c = 0; c < 4; ++c) {
                const auto along = [&](int yy, int zz) {
                    const float a = entry(i0[0], yy, zz, c);
                    return a + (entry(i1[0], yy, zz, c) - a) * f[0];
                };
                const float c0 = along(i0[1], i0[2]) + (along(i1[1], i0[2]) - along(i0[1], i0[2])) * f[1];
                const float c1 = along(i0[1], i1[2]) + (along(i1[1], i1[2]) - along(i0[1], i1[2])) * f[1];
                // The table has a fourth channel with values of its own, but alpha must come from
                // the picture. Taking it from the table would show here, where the input's alpha
                // is 0.5 throughout.
                expected.at(x, y)[c] = c < 3 ? c0 + (c1 - c0) * f[2] : p[3];
            }
        }
    // Each step is switched off and the other four slots hold the same table, because inside the
    // domain the result must come from the first table alone.
    const render::FinishPointUniforms off{};
    const HostImage device =
        test::download(engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                           return engine.encode("extraFinishBaked", uploaded(input),
                                                {baked, baked, baked, baked, baked}, off, list);
                       }));
    EXPECT_LT(worstError(device, expected), 2e-6f);
}

// Outside the table's domain the baked finish takes the
// steps themselves: the print cube at the pixel (clamped into 0 ... 1) mixed
// in by its opacity, the normal film table and the one on the exposure's
// side, each over its own domain, blended by exp(-2 v^2), then the
// saturation above its luma level. A run wholly inside the domain, one with
// a single pixel outside and one across the picture's right edge; the
// exposure on either side.
TEST(PipelineKernels, BakedFinishTakesTheStepsOutsideItsTable)
{
    RenderEngine& engine = test::sharedEngine();
    constexpr int n = 4;
    // Keeps the entries beside the texture made from them, so that the reference samples the same
    // numbers as the device.
    struct Table {
        std::vector<float> entries;
        gpu::ImageRef texture;
    };
    const auto makeTable = [&](unsigned seed) {
        Table t{std::vector<float>(n * n * n * 4), nullptr};
        // The seed moves the sequence on by 977 entries, so the five tables differ and reading one
        // in place of another gives a wrong colour. Values run from -0.1 to just under 1.15.
        for (std::size_t i = 0; i < t.entries.size(); ++i)
            t.entries[i] = static_cast<float>(((i + seed * 977u) * 2654435761u) % 1000) / 800.0f - 0.1f;
        t.texture = gpu::Image::create3D(*engine.device, n, n, n, gpu::PixelFormat::rgba32Float, t.entries.data());
        return t;
    };
    const Table baked = makeTable(1), cube = makeTable(2), under = makeTable(3), normal = makeTable(4),
                over = makeTable(5);
    // coreSampleLattice3D: t clamped into [0, 1], along red, green, blue.
    const auto sample = [&](const Table& table, const float* t, int c) {
        float f[3];
        int i0[3], i1[3];
        for (int a = 0; a < 3; ++a) {
            // With four entries an axis, 0.5 lands at position 1.5 and blends entries 1 and 2
            // equally. A coordinate beyond 1 is held at position 3, where both indices are 3 and
            // the fraction is 0.
            const float p = std::clamp(t[a], 0.0f, 1.0f) * (n - 1);
            i0[a] = std::min(static_cast<int>(std::floor(p)), n - 1);
            i1[a] = std::min(i0[a] + 1, n - 1);
            f[a] = p - std::floor(p);
        }
        const auto at = [&](int x, int y, int z) { return table.entries[((z * n + y) * n + x) * 4 + c]; };
        const auto along = [&](int y, int z) { return at(i0[0], y, z) + (at(i1[0], y, z) - at(i0[0], y, z)) * f[0]; };
        const float c0 = along(i0[1], i0[2]) + (along(i1[1], i0[2]) - along(i0[1], i0[2])) * f[1];
        const float c1 = along(i0[1], i1[2]) + (along(i1[1], i1[2]) - along(i0[1], i1[2])) * f[1];
        return c0 + (c1 - c0) * f[2];
    };
    HostImage input(19, 2);
    for (int y = 0; y < input.height; ++y)
        for (int x = 0; x < input.width; ++x) {
            float* p = input.at(x, y);
            // These values stay within 0.1 to 0.9, well inside the baked domain, so only the three
            // pixels set below can push a run out of it.
            for (int c = 0; c < 3; ++c)
                p[c] = 0.1f + 0.8f * static_cast<float>((x * 5 + y * 3 + c * 7) % 11) / 10.0f;
            // Alpha takes 0.25, 0.75 and 1.25 in turn. The expected picture starts as a copy of
            // the input and only its colours are overwritten, so a kernel that changed alpha would
            // fail.
            p[3] = 0.25f + 0.5f * static_cast<float>(x % 3);
        }
    // Three pixels, each with a different channel out of range, two above and one below. They
    // leave the middle run of the first row and the outer two of the second inside, so the short
    // run at the right edge is tried both ways.
    input.at(3, 0)[0] = 1.4f;  // the first run outside
    input.at(10, 1)[2] = -0.5f; // the second run of the second row
    input.at(17, 0)[1] = 2.0f;  // the run across the right edge
    // The sign picks the second film table and the size its share: at -0.7 the normal table weighs
    // exp(-0.98), about 0.375, and at 0.4 exp(-0.32), about 0.726.
    for (const float exposure : {-0.7f, 0.4f}) {
        render::FinishPointUniforms u{};
        const float lows[3] = {-0.2f, 0.0f, -0.1f}, highs[3] = {1.5f, 1.0f, 2.1f};
        // The tables get different red and green domains, so normalising with another table's
        // domain gives a different colour. The first runs from -0.2 to 1.5 in red, -0.1 to 1.75 in
        // green and 0 to 1.5 in blue.
        for (int d = 0; d < 3; ++d)
            u.film.domains[d] = {lows[d], lows[d] * 0.5f, 0.0f, 0.0f, highs[d], highs[d] + 0.25f, 1.5f, 0.0f};
        u.film.exposure = exposure;
        // The level, the factor and the opacity on the next line are repeated as plain numbers in
        // the reference below, and have to be changed in both places.
        u.saturation = {0.5f, 0.6f};
        u.printOpacity = 0.7f;
        u.printEnabled = u.filmEnabled = u.saturationEnabled = 1;
        const HostImage device = test::download(
            engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                return engine.encode("extraFinishBaked", uploaded(input),
                                     {baked.texture, cube.texture, under.texture, normal.texture, over.texture}, u,
                                     list);
            }));
        HostImage expected = input;
        const float mixing = std::exp((2.0f * exposure) * ((2.0f * exposure) * -0.5f));
        for (int y = 0; y < input.height; ++y)
            for (int run = 0; run < input.width; run += 8) {
                // The choice is made for a whole run, not for a pixel: one channel outside sends
                // up to eight pixels through the steps. Deciding by pixel would take the inside
                // ones from the baked table, whose scattered entries do not agree with the steps.
                // The edges -0.25 and 1.25 count as inside.
                bool within = true;
                for (int x = run; x < std::min(run + 8, input.width); ++x)
                    for (int c = 0; c < 3; ++c)
                        within = within && input.at(x, y)[c] >= -0.25f && input.at(x, y)[c] <= 1.25f;
                for (int x = run; x < std::min(run + 8, input.width); ++x) {
                    float* e = expected.at(x, y);
                    float p[3] = {e[0], e[1], e[2]};
                    if (within) {
                        const float t[3] = {(p[0] + 0.25f) / 1.5f, (p[1] + 0.25f) / 1.5f, (p[2] + 0.25f) / 1.5f};
                        for (int c = 0; c < 3; ++c)
                            e[c] = sample(baked, t, c);
                        continue;
                    }
                    // All three channels are sampled before the mix below changes p, because each
                    // sample reads red, green and blue together.
                    float printed[3];
                    for (int c = 0; c < 3; ++c)
                        printed[c] = sample(cube, p, c);
                    for (int c = 0; c < 3; ++c)
                        p[c] += (printed[c] - p[c]) * 0.7f;
                    // Reads p after the print has been mixed in, so the order of the two steps
                    // matters. Domain 0 belongs to the under table, 1 to the normal one and 2 to
                    // the over one; sample() clamps what falls outside a domain.
                    const auto lookup = [&](const Table& table, int d, int c) {
                        const render::PortableFilmDomain& m = u.film.domains[d];
                        const float t[3] = {(p[0] - m.minR) / (m.maxR - m.minR), (p[1] - m.minG) / (m.maxG - m.minG),
                                            (p[2] - m.minB) / (m.maxB - m.minB)};
                        return sample(table, t, c);
                    };
                    float film[3];
                    for (int c = 0; c < 3; ++c)
                        film[c] = lookup(normal, 1, c) * mixing +
                                  (exposure < 0.0f ? lookup(under, 0, c) : lookup(over, 2, c)) * (1.0f - mixing);
                    const float luma = 0.2126f * film[0] + 0.7152f * film[1] + 0.0722f * film[2];
                    const float keep = luma >= 0.5f ? 0.6f : 1.0f;
                    // Moves each channel towards the luma by the factor. A film colour with a luma
                    // of 0.6 and a red of 0.9 ends at 0.3 * 0.6 + 0.6 = 0.78; below a luma of 0.5
                    // it stays as it is.
                    for (int c = 0; c < 3; ++c)
                        e[c] = (film[c] - luma) * keep + luma;
                }
            }
        EXPECT_LT(worstError(device, expected), 2e-6f) << "exposure " << exposure;
    }
}

TEST(PipelineKernels, OutputBlendMixesBackTowardsTheCroppedPicture)
{
    RenderEngine& engine = test::sharedEngine();
    const HostImage current = test::pattern(12, 9, 5);
    // The second initial picture is smaller than the current one, 7 by 5 against 12 by 9, so the
    // blend has to find matching places by proportion and not by pixel index.
    for (const HostImage& initial : {test::pattern(12, 9, 6), test::pattern(7, 5, 7)}) {
        const HostImage device = test::download(
            engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                return engine.encode("orvelOutputBlend", uploaded(current), {uploaded(initial)},
                                     render::OutputBlendUniforms{0.995f}, list);
            }));
        EXPECT_LT(worstError(device, test::outputBlend(current, initial, 0.995f)), 1e-6f) << initial.width;
    }
}

TEST(PipelineKernels, CineonStreamReadsCodeValuesThroughTheInverseCurve)
{
    RenderEngine& engine = test::sharedEngine();
    const std::string bytes = readFileBytes(resourceDirectory() / "Cineon" / "inverse-curve.f32");
    // 65 samples of four bytes. The check has to stop the test before the copy, which takes its
    // length from the file and would otherwise overrun the vector.
    ASSERT_EQ(bytes.size(), 260u);
    std::vector<float> curve(65);
    std::memcpy(curve.data(), bytes.data(), bytes.size());

    HostImage input = signedPattern(16, 8, 9);
    input.at(0, 0)[0] = 1.0f; // the last sample exactly
    const HostImage device =
        test::download(engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                           // The device reads the engine's own table while the reference reads the
                           // resource file, so this also checks that the engine holds the curve
                           // the file does.
                           return engine.encode("extraCineonStream", uploaded(input), {engine.cineonLUT},
                                                render::ReservedUniforms{0}, list);
                       }));
    EXPECT_LT(worstError(device, test::cineonStream(input, curve)), 2e-5f);
}

TEST(PipelineKernels, WarpsSampleTheirMatrixWithABlackBorder)
{
    RenderEngine& engine = test::sharedEngine();
    const HostImage input = test::pattern(20, 14, 11);
    const DesktopCropMapping::Size size{20, 14};
    const DesktopCropMapping::Rotation turn = DesktopCropMapping::rotation(size, 30.0, true);
    const auto quad = DesktopCropMapping::quadrilateral(60.0, -40.0);
    // May come back empty, so the assertion has to come before the value is used in the list of
    // cases below.
    const auto perspective = DesktopCropMapping::perspectiveInverse(size, quad);
    ASSERT_TRUE(perspective);

    struct Case {
        const char* name;
        DesktopCropMapping::WarpUniforms matrix;
        DesktopCropMapping::Size output;
    };
    // The rotation is rendered at the destination size that comes with its matrix, the perspective
    // at the size of the input.
    for (const Case& c :
         {Case{"rotation", turn.inverse, turn.destinationSize}, Case{"perspective", *perspective, size}}) {
        const HostImage device = test::download(
            engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                return engine.encode("desktopWarpPerspective", uploaded(input), {}, c.matrix, list,
                                     RenderEngine::Size{c.output.width, c.output.height});
            }));
        EXPECT_LT(worstError(device, test::warp(input, c.matrix, c.output.width, c.output.height)), 1e-5f)
            << c.name;
    }

    const HostImage device = test::download(
        engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
            return engine.encode("desktopCropROI", uploaded(input), {}, render::CropOriginUniforms{3, 5},
                                 list, RenderEngine::Size{9, 6});
        }));
    // Compared for equality, without a tolerance, because a crop only copies pixels: columns 3 to
    // 11 and rows 5 to 10 of the input.
    EXPECT_EQ(device.rgba, test::cropped(input, 3, 5, 9, 6).rgba);
}

TEST(PipelineKernels, VideoOutputFitsCentresAndEncodesTheFrame)
{
    RenderEngine& engine = test::sharedEngine();
    const HostImage picture = test::pattern(16, 12, 13);
    struct Case {
        int width, height;
        render::VideoTransfer transfer;
    };
    // The reference kernel a pixel a work-item, the fast path's a run of
    // pixels (the same colour, eight pixels at a time).
    for (const bool runs : {false, true})
        for (const Case& c :
             {Case{24, 12, render::VideoTransfer::bt709}, Case{16, 20, render::VideoTransfer::gamma1961},
              Case{13, 9, render::VideoTransfer::asIs}, Case{35, 12, render::VideoTransfer::bt709}}) {
            // The 16 by 12 repeats the size of the picture above. The frames are wider than it,
            // taller, smaller both ways, and 35 wide, which is four runs of eight and three pixels
            // over.
            const auto record = render::videoPlacement(16, 12, c.width, c.height, c.transfer);
            // Made outside the callback because the kernel writes into it as image 1 and it is
            // read back after the run has finished.
            gpu::ImageRef target = engine.texture(c.width, c.height, gpu::PixelFormat::rgba32Float);
            const std::string name = runs ? "extraVideoOutput" : "orvelVideoOutput";
            test::runToCompletion(engine, [&](gpu::CommandList& list) {
                // The grid has to suit the kernel: a work-item for each pixel with the reference
                // kernel, one for each run with the fast one. The group size comes from the
                // pipeline of the same name.
                engine.dispatch(name, list)
                    .setImage(uploaded(picture), 0)
                    .setImage(target, 1)
                    .setRecord(record, 0)
                    .threads(runs ? render::pixelRunGrid(target->width(), target->height())
                                  : gpu::GridSize{target->width(), target->height(), 1},
                             engine.pipelines.at(name).standardGroup());
                return target;
            });
            // Both kernels are held to the same reference frame, so they also agree with each
            // other to about twice the tolerance.
            EXPECT_LT(worstError(test::download(engine, target),
                                 test::videoFrame(picture, record, c.width, c.height)),
                      2e-5f)
                << name << " " << c.width << "x" << c.height;
        }
}

} // namespace
} // namespace orvel
