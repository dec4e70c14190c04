/*
 * Tests the grain stage from its kernels up to the finished picture. Kernels are compared with
 * host formulas, size and filter helpers with plain numbers, and rendered ramps are judged by
 * mean, deviation and correlation. Further tests follow the engine's state: a render may offer its
 * generator texture in pendingGrain, the fixture moves it to cachedGrain once the work is done,
 * and a later render may reuse it. Those records, the video timer and the video switch live in one
 * shared engine, so the fixture resets them before and after each test.
 */
#include "GrainReference.h"
#include "PrimitiveReference.h"
#include "StageTestSupport.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/stages/grain.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <numeric>

namespace orvel {
namespace {

using gpu::PixelFormat;
using test::HostImage;
namespace ref = test::grainref;

// ---- Fixtures.

// A horizontal grey ramp from 0.1 to 0.9.
HostImage greyRamp(int width, int height)
{
    HostImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Dividing by width - 1 puts 0.9 on the last column and needs a width of at least 2.
            // On 96 columns one step is 0.8 / 95, about 0.0084.
            const float v = 0.1f + 0.8f * static_cast<float>(x) / static_cast<float>(width - 1);
            float* p = image.at(x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = 1.0f;
        }
    return image;
}

// Random texel values in -2 ... 2, exact in half floats.
HostImage randomTexels(int width, int height, unsigned seed)
{
    HostImage image = test::pattern(width, height, seed);
    // A value of 0.25 becomes -1. Values of 2 and more lose another 8, so 2.5 gives 10 - 2 - 8 = 0
    // and not 8.
    for (float& v : image.rgba)
        v = v * 4.0f - 2.0f - (v >= 2.0f ? 8.0f : 0.0f);
    // After this round trip the host copy equals what an rgba16Float texture holds, so the
    // resampler tests do not measure rounding from the upload.
    image.rgba =
        gpu::decodePixels(PixelFormat::rgba16Float, gpu::encodePixels(PixelFormat::rgba16Float, image.rgba));
    return image;
}

using Settings = std::map<std::string, double>;

// The initial recipe with grain on, a small reference canvas (so that test
// renders stay fast) and the given grain values and options.
EditRecipe grainRecipe(const Settings& values, const std::map<std::string, std::string>& options = {})
{
    EditRecipe recipe = EditRecipe::initial();
    ToolState& grain = *recipe.state(ToolID::grain);
    grain.enabled = true;
    // These defaults go in before the caller's values, which may replace them.
    grain.values["canvasWidth"] = 144;
    grain.values["canvasHeight"] = 96;
    grain.values["resolution"] = 100; // no visible softening
    for (const auto& [key, value] : values)
        grain.values[key] = value;
    for (const auto& [key, value] : options)
        grain.options[key] = value;
    return recipe;
}

class GrainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed timer makes the grain pattern repeatable. Dropping both records keeps a test
        // from hitting a texture left by an earlier one.
        engine.videoTimer = 0.37f;
        engine.videoAllocationChecks = false;
        engine.pendingGrain.reset();
        engine.cachedGrain.reset();
        engine.lastFrameMetrics.clear();
    }
    // Some tests end with the video switch on or with another timer. Running the same reset again
    // keeps that from reaching the next user of the engine.
    void TearDown() override { SetUp(); }

    // This member has the same name as the namespace. The call to render::grain inside it still
    // finds the namespace, because lookup of a name before :: ignores functions.
    HostImage render(const gpu::ImageRef& input, const EditRecipe& recipe,
                     const gpu::ImageRef& mask = nullptr)
    {
        return test::download(engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                                  return render::grain(engine, input, recipe, mask, list);
                              }));
    }

    // Renders as a photo render of the driver does: the offered generator
    // texture is kept once the work has completed.
    HostImage renderKeepingGrain(const gpu::ImageRef& input, const EditRecipe& recipe)
    {
        // The old offer is dropped first so that whatever is found afterwards stems from this
        // render. The metrics are cleared for the same reason, since callers read the cache hit
        // from them.
        engine.pendingGrain.reset();
        engine.lastFrameMetrics.clear();
        HostImage out = render(input, recipe);
        // A render that reuses the kept texture offers no new one, and the kept one must then stay
        // in place.
        if (engine.pendingGrain)
            engine.cachedGrain = engine.pendingGrain;
        return out;
    }

    RenderEngine& engine = test::sharedEngine();
};

// ---- Kernels against their formulas, in both compilations of the grain
// kernels (fast-math, the default, and precise).

RenderEngine& plainGrainEngine()
{
    // Built on first use and shared by the tests that need it. It is held by a pointer and not
    // deleted, so no engine teardown runs when the process exits.
    static RenderEngine* const engine = new RenderEngine(std::nullopt, false);
    return *engine;
}

TEST_F(GrainTest, GeneratorKernelsMatchTheirFormula)
{
    struct Case {
        render::GrainGeneratorUniforms u;
        std::optional<render::CompactGrainUniforms> layout;
    };
    // Rows without a layout run the full-canvas kernel and the others the compact one, with one
    // packed and one unpacked layout.
    const Case cases[] = {
        {{1.6f, 0.5f, 0.0f, 1.0f, 0.37f, 1, 1}, std::nullopt},
        {{1.6f, 1.4f, 0.5f, 1.0f, 0.37f, 1, 1}, std::nullopt},
        {{1.2f, 1.0f, 1.0f, 0.7f, 12.25f, 3, 5}, std::nullopt},
        {{1.6f, 1.4f, 0.5f, 1.0f, 0.37f, 1, 1}, render::CompactGrainUniforms{400, 300, 16, 12, 1.0f, 1}},
        {{1.6f, 0.8f, 0.2f, 1.0f, 3.5f, 1, 1}, render::CompactGrainUniforms{60, 40, 30, 20, 2.0f, 0}},
    };
    for (RenderEngine* candidate : {&test::sharedEngine(), &plainGrainEngine()}) {
        RenderEngine& e = *candidate;
        // The input is 8 x 8 while the grain below is 29 x 17. The grid follows the grain texture,
        // and the host formula takes no pixels of the input at all.
        const gpu::ImageRef input = test::upload(e, test::pattern(8, 8), PixelFormat::rgba32Float);
        for (const Case& c : cases) {
            // Both numbers are prime, so no work group wider or taller than 1 divides the grid
            // evenly and the leftover edges are covered as well.
            const int width = 29, height = 17;
            const gpu::ImageRef grain =
                gpu::Image::create2D(*e.device, width, height, PixelFormat::rgba16Float);
            test::runToCompletion(e, [&](gpu::CommandList& list) {
                const std::string name = c.layout ? "coreCompactGrainGenerate" : "coreGrainGenerate";
                gpu::Dispatch& pass =
                    e.dispatch(name, list).setImage(input, 0).setImage(grain, 1).setRecord(c.u, 0);
                // The compact kernel takes its layout as a second record; the plain one is given
                // the generator record alone.
                if (c.layout)
                    pass.setRecord(*c.layout, 1);
                pass.threads({width, height, 1}, e.pipelines.at(name).standardGroup());
                return grain;
            });
            const HostImage expected = ref::generate(width, height, c.u, c.layout ? &*c.layout : nullptr);
            // The texels have been stored as half floats, which lie about 0.001 apart between 1
            // and 2. The bound is therefore much looser than for passes that write 32 bit floats.
            EXPECT_LT(test::maxDifference(test::download(e, grain), expected), 2e-3f)
                << "scale " << c.u.scale << " color " << c.u.color << (c.layout ? " compact" : "");
        }
    }
}

TEST_F(GrainTest, ResamplerKernelsMatchTheirFormula)
{
    struct Case {
        const char* what;
        int grainWidth, grainHeight, width, height;
        float scale;
        std::optional<render::CompactGrainUniforms> layout;
        bool fullMask;
    };
    // Texels per pixel set the width of the filter: 40 / 16 = 2.5 in the first row, 20 / 32 in the
    // second and 200 / 6, about 33, in the third. The unpacked compact row covers 60 / 2 = 30 by
    // 40 / 2 = 20 texels, held in a 32 x 22 texture with two to spare each way. The packed row has
    // three texels a side for each of its 16 x 12 pixels.
    const Case cases[] = {
        {"minified", 40, 30, 16, 12, 1.0f, std::nullopt, false},
        {"magnified", 20, 15, 32, 24, 1.0f, std::nullopt, true},
        {"wide footprint", 200, 150, 6, 5, 1.0f, std::nullopt, false},
        {"large grain", 40, 30, 16, 12, 2.5f, std::nullopt, true},
        {"compact packed", 48, 36, 16, 12, 1.0f, render::CompactGrainUniforms{400, 300, 16, 12, 1.0f, 1},
         false},
        {"compact", 32, 22, 16, 12, 2.0f, render::CompactGrainUniforms{60, 40, 16, 12, 2.0f, 0}, true},
        {"seven taps, two tile rows", 180, 135, 30, 40, 1.0f, std::nullopt, true},
        // Boxes reaching past the texture's edges, the first tile's
        // entirely: its texels all repeat the edge column.
        {"region wider than the grain", 40, 30, 48, 36, 0.5f, std::nullopt, false},
    };
    const render::GrainToneUniforms tones{0.7f, 0.3f, 0.9f, 0.5f};
    const render::GrainGeneratorUniforms generator{1.6f, 1.4f, 0.5f, 1.0f, 0.37f, 1, 1};
    for (RenderEngine* candidate : {&test::sharedEngine(), &plainGrainEngine()}) {
        RenderEngine& e = *candidate;
        for (const Case& c : cases) {
            const HostImage softened = test::pattern(c.width, c.height, 3);
            const HostImage grain = randomTexels(c.grainWidth, c.grainHeight, 4);
            HostImage mask(1, 1);
            // A single texel of 1 lets the grain through everywhere. With fullMask the mask has
            // the frame's size instead, and its pattern values are capped at 1.
            std::fill(mask.rgba.begin(), mask.rgba.end(), 1.0f);
            if (c.fullMask) {
                mask = test::pattern(c.width, c.height, 5);
                for (float& v : mask.rgba)
                    v = std::min(v, 1.0f);
            }
            const gpu::ImageRef softenedImage = test::upload(e, softened, PixelFormat::rgba32Float);
            const gpu::ImageRef grainImage = test::upload(e, grain, PixelFormat::rgba16Float);
            const gpu::ImageRef maskImage = test::upload(e, mask, PixelFormat::rgba32Float);
            const gpu::ImageRef output = test::runToCompletion(e, [&](gpu::CommandList& list) {
                const std::string name = c.layout ? "coreCompactGrainResample" : "coreGrainResample";
                gpu::ImageRef out = e.texture(c.width, c.height, PixelFormat::rgba32Float);
                gpu::Dispatch& pass = e.dispatch(name, list)
                                          .setImage(softenedImage, 0)
                                          .setImage(out, 1)
                                          .setImage(grainImage, 2)
                                          .setImage(maskImage, 3)
                                          .setRecord(tones, 0);
                // Slot 1 differs in type between the two kernels: the whole layout for the compact
                // one, a lone float with the grain scale for the other.
                if (c.layout)
                    pass.setRecord(*c.layout, 1);
                else
                    pass.setRecord(c.scale, 1);
                pass.threads({out->width(), out->height(), 1}, e.pipelines.at(name).standardGroup());
                return out;
            });
            const HostImage expected = c.layout
                                           ? ref::compactResample(softened, grain, mask, tones, *c.layout)
                                           : ref::resample(softened, grain, mask, tones, c.scale);
            EXPECT_LT(test::maxDifference(test::download(e, output), expected), 1e-4f) << c.what;

            // The fast path's tiles make the texels they resample: the
            // generator's formula rounded to half floats as the texture
            // stores it, then the resampler's, for the footprints the tiles
            // reach (as grain() chooses them), a run of pixels a work-item
            // and as many as the host gives one. Tighter than the texture
            // resampler's bound: texels left unrounded would show.
            const double regionWidth = !c.layout        ? c.grainWidth / static_cast<double>(c.scale)
                                       : c.layout->packed ? 3.0 * c.width
                                                          : c.layout->referenceWidth / static_cast<double>(c.scale);
            const double regionHeight = !c.layout        ? c.grainHeight / static_cast<double>(c.scale)
                                        : c.layout->packed ? 3.0 * c.height
                                                           : c.layout->referenceHeight / static_cast<double>(c.scale);
            // More texels a pixel need more taps. From grainTileTaps on the tiles do not reach far
            // enough, so such a case ends with the texture comparison above. The wide footprint
            // row leaves here.
            const std::int64_t taps = render::grainFootprintTaps(c.width, c.height, regionWidth, regionHeight);
            if (taps >= render::grainTileTaps)
                continue;
            // The random texels used above cannot serve as the reference now, because the tiles
            // generate their own texels from the generator record.
            const HostImage generated = test::quantized(
                ref::generate(c.grainWidth, c.grainHeight, generator, c.layout ? &*c.layout : nullptr),
                PixelFormat::rgba16Float);
            const HostImage made = c.layout ? ref::compactResample(softened, generated, mask, tones, *c.layout)
                                            : ref::resample(softened, generated, mask, tones, c.scale);
            // Both ends are tried, a single run and the largest number the host would choose. If
            // that number is 1 as well, the same tile size simply runs twice.
            const auto most = static_cast<std::uint32_t>(render::grainTileRunsFor(regionWidth / c.width, taps));
            for (std::uint32_t runs : {1u, most}) {
                const render::GrainTileUniforms tile{static_cast<std::uint32_t>(c.grainWidth),
                                                     static_cast<std::uint32_t>(c.grainHeight),
                                                     c.scale,
                                                     c.layout ? 1u : 0u,
                                                     runs,
                                                     0,
                                                     0,
                                                     0};
                const gpu::ImageRef tiled = test::runToCompletion(e, [&](gpu::CommandList& list) {
                    gpu::ImageRef out = e.texture(c.width, c.height, PixelFormat::rgba32Float);
                    // A run is 8 pixels wide and the tile counts are rounded up. For 30 columns
                    // and one run that makes (30 + 7) / 8 = 4 tiles, which reach to column 32, so
                    // the last one hangs over the right edge.
                    const std::size_t tileWidth = 8 * runs;
                    // The layout record is bound even without a layout, filled with default
                    // values. The fourth field of the tile record tells whether there is one.
                    e.dispatch("extraGrainTiles", list)
                        .setImage(softenedImage, 0)
                        .setImage(out, 1)
                        .setImage(maskImage, 2)
                        .setRecord(generator, 0)
                        .setRecord(tones, 1)
                        .setRecord(c.layout.value_or(render::CompactGrainUniforms{}), 2)
                        .setRecord(tile, 3)
                        .threads({(out->width() + tileWidth - 1) / tileWidth,
                                  (out->height() + render::grainTileRows - 1) / render::grainTileRows, 1},
                                 {1, 1});
                    return out;
                });
                EXPECT_LT(test::maxDifference(test::download(e, tiled), made), 2e-5f)
                    << c.what << ", tiles of " << runs << " runs";
            }
        }
    }
}

TEST_F(GrainTest, PreviewGrainKernelMatchesItsFormula)
{
    // The soft limit's slope over unit-normal grain: 1 where the limit is
    // far, less as it closes in (the least-squares slope of x / sqrt(1 + x^2
    // / L^2), from sums over a fine grid here).
    for (float limit : {1.2f, 1.6f, 100.0f}) {
        // Both sums carry the same unnormalised density and the same step, which cancel in the
        // quotient. Stopping at 9 loses nothing that matters, as the density there is exp(-40.5).
        // For a limit of 100 the slope is about 1 - 3 / 20000 = 0.99985.
        double xf = 0, xx = 0;
        for (double x = -9.0; x <= 9.0; x += 1e-3) {
            const double density = std::exp(-0.5 * x * x);
            xf += density * x * x / std::sqrt(1.0 + x * x / (double(limit) * limit));
            xx += density * x * x;
        }
        EXPECT_NEAR(render::grainLimitSlope(limit), xf / xx, 1e-4) << "limit " << limit;
    }

    // The kernel against the resampler's footprint of the canvas texels
    // taken linearly: smoothed lattice, colour mix, the slope for the limit.
    struct Case {
        const char* what;
        int grainWidth, grainHeight, width, height;
        render::GrainGeneratorUniforms generator;
        bool fullMask;
    };
    // Across, the rows have 64 / 16 = 4, 132 / 22 = 6, 90 / 20 = 4.5 and 252 / 21 = 12 texels a
    // pixel. The third is uneven because it has 215 / 43 = 5 down. A width of 22 is two runs of 8
    // and a rest of 6, the partial run.
    const Case cases[] = {
        {"four texels a pixel", 64, 48, 16, 12, {1.6f, 1.4f, 0.5f, 1.0f, 0.37f, 1, 1}, false},
        {"six, a partial run", 132, 66, 22, 11, {1.6f, 0.5f, 0.0f, 1.0f, 3.5f, 1, 1}, true},
        {"uneven, two tile rows", 90, 215, 20, 43, {1.2f, 1.0f, 1.0f, 0.7f, 12.25f, 3, 5}, true},
        {"thirteen taps", 252, 115, 21, 10, {1.6f, 1.4f, 0.3f, 1.0f, 0.37f, 1, 1}, false},
    };
    const render::GrainToneUniforms tones{0.7f, 0.3f, 0.9f, 0.5f};
    RenderEngine& e = test::sharedEngine();
    for (const Case& c : cases) {
        const HostImage softened = test::pattern(c.width, c.height, 3);
        HostImage mask(1, 1);
        std::fill(mask.rgba.begin(), mask.rgba.end(), 1.0f);
        if (c.fullMask) {
            mask = test::pattern(c.width, c.height, 5);
            for (float& v : mask.rgba)
                v = std::min(v, 1.0f);
        }
        // An unpacked layout whose canvas is the texel grid itself, at scale 1, so the reference
        // resampler spreads the whole grid over the frame.
        const render::CompactGrainUniforms layout{static_cast<std::uint32_t>(c.grainWidth),
                                                  static_cast<std::uint32_t>(c.grainHeight),
                                                  static_cast<std::uint32_t>(c.width),
                                                  static_cast<std::uint32_t>(c.height),
                                                  1.0f,
                                                  0};
        const render::GrainGeneratorUniforms& u = c.generator;
        const float slope = render::grainLimitSlope(u.limit);
        // The reference builds its texels without the soft limit and multiplies by the limit's
        // slope instead. They stay in 32 bit floats, because the kernel writes no grain texture in
        // between; that allows the tight bound at the end.
        HostImage texels(c.grainWidth, c.grainHeight);
        const std::uint32_t seed = ref::seedOf(u.time, u.seed, u.salt);
        // The channel's own noise and the shared noise add up as independent values, so dividing
        // by the root of the summed squares keeps the strength the same for any colour setting. At
        // 0.5 both weights are 0.5 and the factor is 1 / sqrt(0.5), about 1.41.
        const float mono = 1.0f - u.color, mix = 1.0f / std::sqrt(mono * mono + u.color * u.color);
        for (int y = 0; y < c.grainHeight; ++y)
            for (int x = 0; x < c.grainWidth; ++x) {
                const ref::Vec4 n = ref::texel(x, y, seed, u.scale);
                float* t = texels.at(x, y);
                for (int k = 0; k < 3; ++k)
                    t[k] = (n[k] * u.color + n[3] * mono) * mix * slope * u.gain;
                // The fourth channel carries the shared noise alone. Its weight is 1, so it needs
                // no mix factor.
                t[3] = n[3] * slope * u.gain;
            }
        const HostImage expected = ref::compactResample(softened, texels, mask, tones, layout);

        const gpu::ImageRef softenedImage = test::upload(e, softened, PixelFormat::rgba32Float);
        const gpu::ImageRef maskImage = test::upload(e, mask, PixelFormat::rgba32Float);
        const gpu::ImageRef output = test::runToCompletion(e, [&](gpu::CommandList& list) {
            gpu::ImageRef out = e.texture(c.width, c.height, PixelFormat::rgba32Float);
            // One work-item handles a run of 8 columns over grainTileRows rows, and both counts
            // are rounded up. 22 columns make (22 + 7) / 8 = 3 of them, the last one partly
            // outside the picture.
            e.dispatch("extraGrainPreview", list)
                .setImage(softenedImage, 0)
                .setImage(out, 1)
                .setImage(maskImage, 2)
                .setRecord(u, 0)
                .setRecord(tones, 1)
                .setRecord(layout, 2)
                .setRecord(render::GrainPreviewUniforms{static_cast<std::uint32_t>(c.grainWidth),
                                                        static_cast<std::uint32_t>(c.grainHeight), slope, 0},
                           3)
                .threads({(out->width() + 7) / 8, (out->height() + render::grainTileRows - 1) / render::grainTileRows,
                          1},
                         {1, 1});
            return out;
        });
        EXPECT_LT(test::maxDifference(test::download(e, output), expected), 2e-5f) << c.what;
    }
}

TEST_F(GrainTest, ScanNoiseAndLineFilterKernelsMatchTheirFormula)
{
    const HostImage softened = test::pattern(23, 17, 6);
    const gpu::ImageRef input = test::upload(engine, softened, PixelFormat::rgba32Float);
    for (const render::ScanGrainUniforms& u :
         {render::ScanGrainUniforms{0.4f, 0.3f, 0.2f, 0.8f, 0.5f, 1.6f, 0.0f, 0.37f, 1},
          render::ScanGrainUniforms{3.7f, 0.5f, 1.0f, 0.6f, 0.2f, 1.6f, 0.6f, 9.0f, 2}}) {
        const gpu::ImageRef output = test::runToCompletion(engine, [&](gpu::CommandList& list) {
            return engine.encode("coreScanGrain", input, {}, u, list);
        });
        EXPECT_LT(test::maxDifference(test::download(engine, output), ref::scan(softened, u)), 1e-5f)
            << "scale " << u.scale;
    }
    for (float radius : {0.3f, 2.5f, 9.0f}) {
        // Rows near the top and bottom have taps that fall off the image, so the treatment of the
        // edges is compared too. The last two fields of the record below are the step between
        // taps, here one row down.
        const render::GrainLineFilter filter = render::grainLineFilter(radius);
        const gpu::ImageRef output = test::runToCompletion(engine, [&](gpu::CommandList& list) {
            gpu::ImageRef out = engine.texture(23, 17, PixelFormat::rgba32Float);
            engine.dispatch("orvelOpticalLine", list)
                .setImage(input, 0)
                .setImage(out, 1)
                .setRecord(render::LineFilterUniforms{filter.halfWidth, 0, 0, 1}, 0)
                .setArray(std::span<const float>(filter.weights), 1)
                .threads({23, 17, 1}, engine.pipelines.at("orvelOpticalLine").standardGroup());
            return out;
        });
        EXPECT_LT(
            test::maxDifference(test::download(engine, output), ref::lineFilter(softened, filter, 0, 1)),
            1e-5f)
            << "radius " << radius;
    }
}

// ---- Sizes and limits.

TEST_F(GrainTest, CompactLayoutGeneratesNoMoreThanTheFrameNeeds)
{
    struct Case {
        std::int64_t width, height;
        CoreHostMapping::GrainTextureSize reference;
        float scale;
        CoreHostMapping::GrainTextureSize size;
        std::uint32_t packed;
    };
    // 640 x 360 needs 3 x 640 = 1920 by 1080 texels, less than the canvas, so it is packed. 1920
    // columns would need 5760, more than 5511, so the canvas is used instead. At scale 2.5 the
    // region is 5511 / 2.5 = 2204.4 by 1240 texels; rounded up, with two to spare each way, that
    // gives 2207 by 1242.
    const Case cases[] = {
        {640, 360, {5511, 3100}, 1.0f, {1920, 1080}, 1},
        {1920, 1080, {5511, 3100}, 1.0f, {5511, 3100}, 0},
        {1920, 1080, {5511, 3100}, 2.5f, {2207, 1242}, 0},
        {6000, 100, {5511, 3100}, 1.0f, {5511, 3100}, 0}, // three times 6000 does not fit a texture
    };
    for (const Case& c : cases) {
        const render::CompactGrainLayout layout =
            render::compactGrainLayout(c.width, c.height, c.reference, c.scale);
        EXPECT_EQ(layout.size, c.size) << c.width << "x" << c.height;
        EXPECT_EQ(layout.uniforms.packed, c.packed);
        EXPECT_EQ(layout.uniforms.referenceWidth, c.reference.width);
        EXPECT_EQ(layout.uniforms.outputHeight, c.height);
        EXPECT_EQ(layout.uniforms.scale, c.scale);
    }
}

// The first expected size shows how canvas and frame combine: the canvas height of 3100 is kept
// and the width follows the frame's shape, 3100 x 1920 / 1080, about 5511, instead of the 5200
// asked for.
TEST_F(GrainTest, GrainTextureAndSofteningFilterStayBounded)
{
    // The default canvas is untouched; a very wide frame, or a canvas beyond
    // the valid range, is shrunk to the texel budget keeping its shape.
    EXPECT_EQ(render::grainReferenceSize(1920, 1080, 5200, 3100),
              (CoreHostMapping::GrainTextureSize{5511, 3100}));
    for (const auto& [width, height, canvas] :
         {std::tuple{16384, 1024, 8192.0f}, std::tuple{4000, 3000, 1.0e9f}, std::tuple{2, 16384, 8192.0f}}) {
        const auto size = render::grainReferenceSize(width, height, canvas, canvas);
        // This size is limited to 16384 a side but not by the texel budget, so it supplies the
        // shape that the shrunk size has to keep.
        const auto unbounded = CoreHostMapping::grainTextureSize(width, height, canvas, canvas, 16384);
        EXPECT_LE(size.width * size.height, render::grainTextureMaximumTexels) << width << "x" << height;
        // Staying under the budget is not enough. Using less than 99 percent of it fails as well,
        // so a size shrunk further than needed is noticed.
        EXPECT_GT(size.width * size.height, render::grainTextureMaximumTexels * 99 / 100)
            << width << "x" << height;
        EXPECT_NEAR(static_cast<double>(size.width) / size.height,
                    static_cast<double>(unbounded.width) / unbounded.height, 0.01);
    }

    // The softening filter: K odd, weights summing to 1, and at most 83 taps
    // per pass, which larger radii never exceed because they run reduced.
    const render::GrainLineFilter widest = render::grainLineFilter(render::grainLineFilterMaximumRadius);
    // A half width of h means 2h + 1 taps, so 41 gives the 83 weights expected next.
    EXPECT_EQ(widest.halfWidth, 41);
    EXPECT_EQ(widest.weights.size(), 83u);
    EXPECT_NEAR(std::accumulate(widest.weights.begin(), widest.weights.end(), 0.0), 1.0, 1e-5);
    EXPECT_EQ(render::grainLineFilter(2.0f).halfWidth, 7);
    // The fast path's filter drops only the taps at the ends that weigh
    // nothing: the same middle weights, nonzero at both ends.
    for (float radius : {0.9f, 2.0f, 5.0f, render::grainLineFilterMaximumRadius}) {
        const render::GrainLineFilter full = render::grainLineFilter(radius);
        const render::GrainLineFilter trimmed = render::withoutZeroTaps(full);
        // The number of taps removed at each end. The trimmed weights must equal the full ones
        // from this index on; taking the same number off both ends keeps the middle tap in the
        // middle.
        const auto cut = static_cast<std::size_t>(full.halfWidth - trimmed.halfWidth);
        ASSERT_EQ(trimmed.weights.size(), static_cast<std::size_t>(2 * trimmed.halfWidth + 1)) << radius;
        EXPECT_NE(trimmed.weights.front(), 0.0f) << radius;
        EXPECT_TRUE(std::equal(trimmed.weights.begin(), trimmed.weights.end(), full.weights.begin() + cut))
            << radius;
        EXPECT_TRUE(std::all_of(full.weights.begin(), full.weights.begin() + cut, [](float w) { return w == 0.0f; }));
    }
    EXPECT_EQ(render::withoutZeroTaps(render::grainLineFilter(0.9f)).halfWidth, 1);

    // A one-pixel canvas asks for a softening radius of hundreds of pixels
    // on this image: the render stays cheap and comes out smooth.
    const HostImage input = test::pattern(64, 48, 2);
    // Resolution 0 and amount 100 come on top of the tiny canvas, so the softening radius is
    // pushed up while the grain setting is high.
    EditRecipe recipe =
        grainRecipe({{"canvasWidth", 1}, {"canvasHeight", 1}, {"resolution", 0}, {"amount", 100}});
    const HostImage out = render(test::upload(engine, input, PixelFormat::rgba32Float), recipe);
    for (float v : out.rgba)
        ASSERT_TRUE(std::isfinite(v));
    // A new HostImage holds zeros, so each residual is the spread of the picture itself. The
    // output, grain included, must have less than half the spread of the input.
    EXPECT_LT(test::residual(out, HostImage(64, 48)).deviation,
              0.5 * test::residual(input, HostImage(64, 48)).deviation);
}

// ---- What the grain looks like.

TEST_F(GrainTest, GreyRampKeepsItsMeanAndGainsDeviationWithAmount)
{
    const HostImage ramp = greyRamp(96, 64);
    const gpu::ImageRef input = test::upload(engine, ramp, PixelFormat::rgba32Float);
    for (const bool video : {false, true})
        for (const char* mode : {"Analogue", "Noise"}) {
            // The switch stays on after the last turn; the fixture's reset turns it off again.
            engine.videoAllocationChecks = video;
            // Starts over for each mode and path, because strengths are compared within one
            // combination only. The comparison is strict, so even amount 0 has to show a deviation
            // above 0.
            double previous = 0;
            for (double amount : {0.0, 25.0, 50.0, 100.0}) {
                const HostImage out = render(input, grainRecipe({{"amount", amount}}, {{"mode", mode}}));
                for (int channel = 0; channel < 3; ++channel) {
                    // The mean has to hold in all three channels, while the growth with the amount
                    // is judged on the first one alone. Each amount must exceed the one before by
                    // more than 15 percent.
                    const test::Spread spread = test::residual(out, ramp, channel);
                    EXPECT_LT(std::fabs(spread.mean), 0.003) << mode << " amount " << amount;
                    if (channel == 0) {
                        EXPECT_GT(spread.deviation, previous * 1.15)
                            << mode << (video ? " video" : "") << " amount " << amount;
                        previous = spread.deviation;
                    }
                }
            }
            EXPECT_GT(previous, 0.01) << mode << ": grain at full amount is visible";
        }
}

TEST_F(GrainTest, GrainFollowsLuminanceSizeAndColour)
{
    const HostImage ramp = greyRamp(96, 64);
    const gpu::ImageRef input = test::upload(engine, ramp, PixelFormat::rgba32Float);

    // Tone response: strong highlights and weak shadows.
    const HostImage toned = render(input, grainRecipe({{"amount", 60}, {"shadows", 0}, {"highlights", 100}}));
    // The ramp rises from left to right, so the first 12 columns hold values from 0.1 to about
    // 0.19 and the last 12 from about 0.81 to 0.9.
    const double dark = test::residual(toned, ramp, 0, 0, 12).deviation;
    const double bright = test::residual(toned, ramp, 0, 84, 96).deviation;
    EXPECT_GT(bright, 2.5 * dark);

    // Size: the largest grain is coarser (neighbouring pixels agree more).
    const auto neighbourCorrelation = [&](const HostImage& out) {
        // The ramp is subtracted before comparing. Its slope alone would make neighbouring pixels
        // agree, whatever the grain looks like.
        std::vector<double> left, right;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x + 1 < out.width; ++x) {
                left.push_back(out.at(x, y)[1] - ramp.at(x, y)[1]);
                right.push_back(out.at(x + 1, y)[1] - ramp.at(x + 1, y)[1]);
            }
        return test::correlation(left, right);
    };
    const double fine = neighbourCorrelation(render(input, grainRecipe({{"amount", 60}, {"size", 1}})));
    const double coarse = neighbourCorrelation(render(input, grainRecipe({{"amount", 60}, {"size", 48}})));
    // Fine grain must be close to independent from one pixel to the next. The second check asks
    // for a clear gap between the two sizes rather than for a fixed value of the coarse one.
    EXPECT_LT(fine, 0.25);
    EXPECT_GT(coarse, fine + 0.25);

    // Colour: none gives the same grain in every channel, full colour
    // independent grain.
    const auto channel = [&](const HostImage& out, int c) {
        std::vector<double> values;
        for (int i = 0; i < out.width * out.height; ++i)
            values.push_back(out.rgba[static_cast<std::size_t>(i) * 4 + c] -
                             ramp.rgba[static_cast<std::size_t>(i) * 4 + c]);
        return values;
    };
    const HostImage mono = render(input, grainRecipe({{"amount", 60}, {"color", 0}}));
    // Exact equality is possible because the ramp has the same value in its colour channels, so
    // equal grain gives equal sums and equal differences.
    EXPECT_EQ(channel(mono, 0), channel(mono, 2));
    const HostImage colour = render(input, grainRecipe({{"amount", 60}, {"color", 100}}));
    EXPECT_LT(std::fabs(test::correlation(channel(colour, 0), channel(colour, 2))), 0.2);
}

TEST_F(GrainTest, GrainHoldsStillForOneTimeAndMovesWithTheVideoTimer)
{
    const HostImage ramp = greyRamp(48, 32);
    const gpu::ImageRef input = test::upload(engine, ramp, PixelFormat::rgba32Float);
    // The first channel stands for the whole pixel here, hence the step of 4.
    const auto grainOf = [&](const HostImage& out) {
        std::vector<double> values;
        for (std::size_t i = 0; i < out.rgba.size(); i += 4)
            values.push_back(out.rgba[i] - ramp.rgba[i]);
        return values;
    };
    for (const bool video : {false, true})
        for (const char* mode : {"Analogue", "Noise"}) {
            engine.videoAllocationChecks = video;
            const EditRecipe recipe = grainRecipe({{"amount", 60}}, {{"mode", mode}});
            // The timer has to be set again on each turn, since the turn before left it at 0.52.
            engine.videoTimer = 0.37f;
            const HostImage first = render(input, recipe);
            const HostImage again = render(input, recipe);
            // The same timer must give the same bits, so nothing else may change from one render
            // to the next, such as a counter or a random source.
            EXPECT_EQ(first.rgba, again.rgba) << mode << (video ? " video" : "");
            engine.videoTimer = 0.52f;
            const HostImage next = render(input, recipe);
            // A pattern that had only become stronger or weaker would still correlate at nearly 1.
            // A value below 0.2 means that the new timer really gave another pattern.
            EXPECT_LT(std::fabs(test::correlation(grainOf(first), grainOf(next))), 0.2) << mode;
        }
}

TEST_F(GrainTest, VideoGrainHasThePhotoGrainsStrengthAndKeepsNoTexture)
{
    // Frames large and small against the canvas: the compact texture is the
    // canvas region, or three texels per pixel (packed) for the small one.
    for (const auto& [width, height] : {std::pair{96, 64}, std::pair{24, 16}}) {
        const HostImage ramp = greyRamp(width, height);
        const gpu::ImageRef input = test::upload(engine, ramp, PixelFormat::rgba32Float);
        // The recipe's own canvas replaces the small default one, and photo and video share it so
        // that their strengths can be compared.
        const EditRecipe recipe = grainRecipe({{"amount", 80}, {"canvasWidth", 600}, {"canvasHeight", 400}});
        const double photo = test::residual(render(input, recipe), ramp).deviation;
        engine.videoAllocationChecks = true;
        // The stage is called directly because the test needs the image handle to read its pixel
        // format; the fixture's render returns host pixels only.
        const gpu::ImageRef frame = test::runToCompletion(engine, [&](gpu::CommandList& list) {
            return render::grain(engine, input, recipe, nullptr, list);
        });
        // Has to be off again before the next turn, whose photo measurement would otherwise take
        // the video path as well.
        engine.videoAllocationChecks = false;
        EXPECT_EQ(frame->format(), PixelFormat::rgba16Float);
        const double video = test::residual(test::download(engine, frame), ramp).deviation;
        // The photo and video patterns need not match pixel by pixel, so the deviations are
        // compared, with the video's between 0.6 and 1.6 times the photo's.
        EXPECT_GT(video, 0.6 * photo) << width;
        EXPECT_LT(video, 1.6 * photo) << width;
    }
    // Emptied first, because the photo renders above may have left an offer that the last check
    // would mistake for one from the video frame.
    engine.pendingGrain.reset();
    engine.videoAllocationChecks = true;
    const gpu::ImageRef input = test::upload(engine, greyRamp(32, 32), PixelFormat::rgba32Float);
    render(input, grainRecipe({}));
    EXPECT_FALSE(engine.pendingGrain);
}

// The fast path makes the texels of film grain where it resamples them: the
// texture path's grain (the reference path's) to rounding, for photographs
// and video frames (compact textures, packed and not), footprints of two to
// seven texels a side, grain sizes that magnify, widths that are no whole
// number of runs and a mask; and no generator texture is offered to keep.
// Footprints wider than the tiles reach take the texture on both paths.
TEST_F(GrainTest, FastPathMakesTheTexturePathsGrainWithoutATexture)
{
    struct Case {
        int width, height;
        Settings values;
        bool video;
    };
    const Case cases[] = {
        {200, 120, {}, false},                                              // magnified: 2 taps
        {96, 64, {}, false},                                                // 3 taps
        {101, 67, {{"canvasWidth", 400}, {"canvasHeight", 240}}, false},    // 5 taps
        {128, 72, {{"canvasWidth", 560}, {"canvasHeight", 315}}, false},    // 7 taps
        {100, 62, {{"canvasWidth", 600}, {"canvasHeight", 400}}, false},    // 8 taps: the texture
        {96, 64, {{"size", 20}, {"color", 90}}, false},                     // larger grain
        {96, 64, {{"canvasWidth", 300}, {"canvasHeight", 200}}, true},      // packed compact texture
        {97, 61, {}, true},                                                 // the canvas region
    };
    HostImage maskPicture(7, 5);
    // The mask repeats the values 0, 0.5 and 1 on a 7 x 5 grid, which matches none of the frame
    // sizes, so it also has to be scaled to the frame.
    for (int i = 0; i < 35; ++i)
        std::fill_n(maskPicture.at(i % 7, i / 7), 4, (i % 3) * 0.5f);
    const gpu::ImageRef mask = test::upload(engine, maskPicture, PixelFormat::rgba32Float);
    for (const Case& c : cases)
        for (const gpu::ImageRef& maskOrNone : {gpu::ImageRef(), mask}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.video ? " video" : "") +
                         (maskOrNone ? " masked" : ""));
            const gpu::ImageRef input = test::upload(engine, greyRamp(c.width, c.height), PixelFormat::rgba32Float);
            const EditRecipe recipe = grainRecipe(c.values);
            // Index 0 holds the result of the reference path and index 1 that of the fast path.
            HostImage onPath[2];
            for (RenderPath path : {RenderPath::reference, RenderPath::fast}) {
                const test::ScopedRenderPath scoped(engine, path);
                // Without this reset an offer made on the reference path would still be there when
                // the fast path is checked.
                engine.pendingGrain.reset();
                engine.videoAllocationChecks = c.video;
                onPath[path == RenderPath::fast ? 1 : 0] = render(input, recipe, maskOrNone);
                engine.videoAllocationChecks = false;
                // Width 100 marks the one case whose footprint takes the texture on the fast path
                // too. Another case with that width would silently skip this check.
                if (path == RenderPath::fast && c.width != 100) {
                    EXPECT_FALSE(engine.pendingGrain);
                }
            }
            // Video frames come out in half floats, which the two sums of one
            // value may round either way.
            EXPECT_LT(test::maxDifference(onPath[1], onPath[0]), c.video ? 5e-4f : 2e-5f);
            // Two pictures without grain would agree as well, so the fast one must show some. For
            // the comparison above, one half-float step between 0.5 and 1 is 2^-11, about 0.00049,
            // just under the bound used for video.
            EXPECT_GT(test::residual(onPath[1], greyRamp(c.width, c.height)).deviation, 1e-3);
        }
}

TEST_F(GrainTest, SofteningFollowsTheFilmTypeAndTheMaskLimitsTheGrain)
{
    const HostImage input = test::pattern(40, 30, 7);
    const gpu::ImageRef image = test::upload(engine, input, PixelFormat::rgba32Float);
    // A new HostImage is all zeros, which as a mask removes the grain and leaves the softening
    // alone to compare.
    const gpu::ImageRef zeroMask = test::upload(engine, HostImage(40, 30), PixelFormat::rgba32Float);
    const Settings soft{{"resolution", 20}, {"amount", 70}, {"canvasWidth", 60}, {"canvasHeight", 45}};

    // With the grain masked away the output is the softened input.
    const EditRecipe negative = grainRecipe(soft);
    // These arguments repeat the recipe by hand: amount 70, resolution 20, the 40 x 30 image and
    // the 60 x 45 canvas. A change to soft has to be made here and in the call for positive film
    // as well.
    const CoreHostMapping::Grain g = CoreHostMapping::grain({1, 70, 20, 50, false, 40, 30, 60, 45, 1, 1});
    const render::GrainLineFilter filter = render::grainLineFilter(g.filmResolutionRadius);
    // The filter runs across first and then down on the result of the first pass.
    const HostImage softened = ref::lineFilter(ref::lineFilter(input, filter, 1, 0), filter, 0, 1);
    EXPECT_LT(test::maxDifference(render(image, negative, zeroMask), softened), 1e-5f);

    const EditRecipe positive = grainRecipe(soft, {{"filmType", "Positive"}});
    const float positiveRadius =
        CoreHostMapping::grain({1, 70, 20, 50, true, 40, 30, 60, 45, 1, 1}).filmResolutionRadius;
    // Positive film is softened with the engine's blur instead of the line filter. The expected
    // picture comes from that very function, which allows a tighter bound than for negative film.
    const HostImage blurred =
        test::download(engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                           return engine.blur(image, positiveRadius, list);
                       }));
    EXPECT_LT(test::maxDifference(render(image, positive, zeroMask), blurred), 1e-6f);

    // A radius of 0 (resolution beyond its slider) leaves the input as it is.
    EXPECT_EQ(render(image, grainRecipe({{"resolution", 101}}), zeroMask).rgba, input.rgba);

    // A mask of 0 on the left half and 1 on the right.
    HostImage half(40, 30);
    // Only columns 20 to 39 let the grain through. The two measurements below split the picture at
    // the same column; their end column is not included.
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            std::fill(half.at(x, y), half.at(x, y) + 4, 1.0f);
    const HostImage flat = greyRamp(40, 30);
    const HostImage masked =
        render(test::upload(engine, flat, PixelFormat::rgba32Float), grainRecipe({{"amount", 80}}),
               test::upload(engine, half, PixelFormat::rgba32Float));
    EXPECT_LT(test::residual(masked, flat, 0, 0, 20).deviation, 1e-6);
    EXPECT_GT(test::residual(masked, flat, 0, 20, 40).deviation, 0.01);
}

// ---- The generator texture kept between photo renders.

TEST_F(GrainTest, GeneratorTextureIsReusedOnlyForTheSameSourceAndGenerator)
{
    // The texture path's records; the fast path keeps no generator texture.
    const test::ScopedRenderPath onPath(engine, RenderPath::reference);
    const HostImage ramp = greyRamp(48, 32);
    const gpu::ImageRef input = test::upload(engine, ramp, PixelFormat::rgba32Float);
    struct Case {
        const char* what;
        Settings before, after;
        bool reused;
    };
    // Amount, resolution and tones do not change what the generator makes, so its texture can be
    // kept. Colour does. Size goes both ways: the step from 1 to 1.2 asks for another texture, the
    // one from 20 to 48 does not.
    const Case cases[] = {
        {"amount", {{"amount", 20}}, {{"amount", 90}}, true},
        {"resolution", {{"resolution", 100}}, {{"resolution", 30}}, true},
        {"tones", {}, {{"shadows", 10}, {"midtones", 20}, {"highlights", 90}}, true},
        {"colour", {{"color", 50}}, {{"color", 60}}, false},
        {"size 1 to 1.2", {{"size", 1}}, {{"size", 1.2}}, false},
        {"size 20 to 48", {{"size", 20}}, {{"size", 48}}, true},
    };
    for (const Case& c : cases) {
        // Drops the texture of the previous case, so that a hit can only come from the render in
        // the next line.
        SetUp();
        renderKeepingGrain(input, grainRecipe(c.before));
        ASSERT_TRUE(engine.cachedGrain) << c.what;
        // The record is tied to the input by its handle and not by its pixels, which the end of
        // this test relies on.
        EXPECT_EQ(engine.cachedGrain->source, input);
        const gpu::ImageRef kept = engine.cachedGrain->texture;

        const EditRecipe after = grainRecipe(c.after);
        gpu::CommandList list(*engine.queue);
        // The stage is encoded by hand here because the pending record and the metrics have to be
        // read right after it, and the output is still needed once the list has completed.
        engine.pendingGrain.reset();
        engine.lastFrameMetrics.clear();
        const gpu::ImageRef out = render::grain(engine, input, after, nullptr, list);
        // A hit is noted in the metrics and offers nothing new; a miss leaves the metrics without
        // the entry and offers its texture. Both signs are checked, so they cannot drift apart.
        EXPECT_EQ(engine.lastFrameMetrics.count("grain_generator_cache_hit"), c.reused ? 1u : 0u) << c.what;
        EXPECT_EQ(!engine.pendingGrain, c.reused) << c.what;
        list.commit();
        list.waitUntilCompleted();
        if (c.reused) {
            // The kept texture is the grain: the same as generating it anew.
            engine.cachedGrain.reset();
            // With the cache empty this render has to generate its grain. Equality is exact
            // because the timer has not moved since the first render.
            EXPECT_EQ(test::download(engine, out).rgba, render(input, after).rgba) << c.what;
        }
    }

    // Another input texture, even with the same pixels, generates anew.
    SetUp();
    renderKeepingGrain(input, grainRecipe({}));
    // The helper clears the metrics at its start, so the check below sees only this second render.
    // The record of the first one is still in the cache at that point and must not match.
    renderKeepingGrain(test::upload(engine, ramp, PixelFormat::rgba32Float), grainRecipe({}));
    EXPECT_FALSE(engine.lastFrameMetrics.count("grain_generator_cache_hit"));
}

TEST_F(GrainTest, KeepsGeneratorTexturesOnlyWithinTheByteBudget)
{
    // The texture path's records; the fast path keeps no generator texture.
    const test::ScopedRenderPath onPath(engine, RenderPath::reference);
    // The default canvas: 5511 x 3100 grain for both inputs; with a 4K input
    // the two need 269,383,200 bytes, just over 256 MiB. Encoded only.
    EditRecipe recipe = EditRecipe::initial();
    // The recipe is built without grainRecipe, whose small canvas would keep the texture far below
    // the budget.
    recipe.state(ToolID::grain)->enabled = true;
    // The grain takes 5511 x 3100 x 8 = 136,672,800 bytes. An HD input adds 1920 x 1080 x 16 =
    // 33,177,600 and fits into the 268,435,456 of the budget; a 4K input adds 132,710,400 and does
    // not.
    for (const auto& [width, height, kept] : {std::tuple{1920, 1080, true}, std::tuple{3840, 2160, false}}) {
        engine.pendingGrain.reset();
        const gpu::ImageRef input =
            gpu::Image::create2D(*engine.device, width, height, PixelFormat::rgba32Float);
        // The list is not committed, so it does not matter that the input image was never filled.
        // The offer is made while the passes are recorded.
        gpu::CommandList list(*engine.queue);
        render::grain(engine, input, recipe, nullptr, list);
        // This has to stop the test on failure, because the record is dereferenced below.
        ASSERT_EQ(engine.pendingGrain.has_value(), kept) << width;
        if (kept) {
            EXPECT_EQ(engine.pendingGrain->width, 5511);
            EXPECT_EQ(engine.pendingGrain->height, 3100);
            EXPECT_EQ(engine.pendingGrain->texture->format(), PixelFormat::rgba16Float);
            EXPECT_EQ(engine.pendingGrain->scale, 1.0f);
            EXPECT_EQ(engine.pendingGrain->color, 0.5f);
        }
    }
}

TEST_F(GrainTest, ScanNoiseNeitherReadsNorWritesTheGrainRecords)
{
    // The texture path's records; the fast path keeps no generator texture.
    const test::ScopedRenderPath onPath(engine, RenderPath::reference);
    const gpu::ImageRef input = test::upload(engine, greyRamp(32, 32), PixelFormat::rgba32Float);
    // Fills the cache with film grain first, so that the noise render has a record it could
    // wrongly use or replace.
    renderKeepingGrain(input, grainRecipe({}));
    const gpu::ImageRef kept = engine.cachedGrain->texture;
    engine.pendingGrain.reset();
    engine.lastFrameMetrics.clear();
    render(input, grainRecipe({}, {{"mode", "Noise"}}));
    EXPECT_FALSE(engine.pendingGrain);
    EXPECT_EQ(engine.cachedGrain->texture, kept);
    // Both checks above concern the texture; empty metrics show that no cache hit was noted
    // either.
    EXPECT_TRUE(engine.lastFrameMetrics.empty());
}

// ---- Failures.

TEST_F(GrainTest, RefusesAnUnusableCanvasAndNamesUnavailableKernels)
{
    const gpu::ImageRef input = test::upload(engine, greyRamp(16, 16), PixelFormat::rgba32Float);
    // A side below 1 is refused, while the one-pixel canvas in an earlier test is accepted. NaN
    // compares false with any number, so a plain test for less than 1 would let it through.
    for (double side : {0.0, 0.5, -3.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        gpu::CommandList list(*engine.queue);
        EXPECT_EQ(test::thrownMessage([&] {
                      render::grain(engine, input, grainRecipe({{"canvasHeight", side}}), nullptr, list);
                  }),
                  "Invalid grain reference canvas")
            << side;
        // The canvas has to be checked before the first pass is recorded, so that a refused frame
        // leaves the caller's list as it was.
        EXPECT_EQ(list.recordedCount(), 0u);
    }

    struct Case {
        const char* kernel;
        const char* mode;
        const char* filmType;
        bool video;
        const char* message;
    };
    // The resampler and the two compact kernels are reported with messages of their own, the
    // others in the common form that ends in the kernel's name.
    const Case cases[] = {
        {"coreScanGrain", "Noise", "Negative", false, "OpenCL operation unavailable: coreScanGrain"},
        {"orvelOpticalLine", "Analogue", "Negative", false, "OpenCL operation unavailable: orvelOpticalLine"},
        {"coreGrainGenerate", "Analogue", "Positive", false,
         "OpenCL operation unavailable: coreGrainGenerate"},
        {"coreGrainResample", "Analogue", "Positive", false, "Grain resampler unavailable"},
        {"coreCompactGrainGenerate", "Analogue", "Positive", true, "Compact grain unavailable"},
        {"coreCompactGrainResample", "Analogue", "Negative", true, "Compact grain unavailable"},
    };
    {
        // The texture path's kernels.
        const test::ScopedRenderPath onPath(engine, RenderPath::reference);
        for (const Case& c : cases) {
            // One kernel is missing at a time and comes back at the end of the turn, so a message
            // can only stem from the kernel of its own row.
            test::RemovedKernel removed(engine, c.kernel);
            engine.videoAllocationChecks = c.video;
            gpu::CommandList list(*engine.queue);
            const EditRecipe recipe = grainRecipe({}, {{"mode", c.mode}, {"filmType", c.filmType}});
            EXPECT_EQ(test::thrownMessage([&] { render::grain(engine, input, recipe, nullptr, list); }),
                      c.message);
        }
    }
    // The fast path's grain in tiles, for photographs and video frames (a
    // picture large enough against the canvas for the tiles to reach).
    const test::ScopedRenderPath onPath(engine, RenderPath::fast);
    test::RemovedKernel removed(engine, "extraGrainTiles");
    // On the canvas 144 texels wide, 16 columns get 9 texels each, too many for the tiles. With 96
    // columns it is 144 / 96 = 1.5, so the stage does ask for the removed kernel.
    const gpu::ImageRef larger = test::upload(engine, greyRamp(96, 64), PixelFormat::rgba32Float);
    for (bool video : {false, true}) {
        engine.videoAllocationChecks = video;
        gpu::CommandList list(*engine.queue);
        EXPECT_EQ(test::thrownMessage([&] { render::grain(engine, larger, grainRecipe({}), nullptr, list); }),
                  "OpenCL operation unavailable: extraGrainTiles")
            << video;
    }
    engine.videoAllocationChecks = false;
}

TEST_F(GrainTest, APreviewSumsTheLatticeOnlyOnTheFastPathWhereItsPixelsAreWide)
{
    // The 144 x 96 canvas: six texels a pixel at 24 x 16, three at 48 x 32.
    // Without the lattice kernel, only the wide preview on the fast path
    // fails, naming it; a photograph or a full-size frame of the same size
    // never asks for it.
    struct Case {
        const char* what;
        int width, height;
        RenderPath path;
        bool video;
        float previewScale;
        bool takesLattice;
    };
    // The first row meets all the conditions for the lattice. Each of the others breaks at least
    // one: pixels too narrow, the reference path, a preview scale of 1, or no video at all.
    const Case cases[] = {
        {"wide preview", 24, 16, RenderPath::fast, true, 0.5f, true},
        {"narrow preview", 48, 32, RenderPath::fast, true, 0.5f, false},
        {"wide preview, reference path", 24, 16, RenderPath::reference, true, 0.5f, false},
        {"full-size frame", 24, 16, RenderPath::fast, true, 1.0f, false},
        {"photograph", 24, 16, RenderPath::fast, false, 1.0f, false},
    };
    // The kernel is missing for all the rows. One that does not need it throws nothing and yields
    // an empty message, which shows that the kernel was not asked for.
    test::RemovedKernel removed(engine, "extraGrainPreview");
    for (const Case& c : cases) {
        const test::ScopedRenderPath onPath(engine, c.path);
        engine.videoAllocationChecks = c.video;
        const gpu::ImageRef input = test::upload(engine, greyRamp(c.width, c.height), PixelFormat::rgba32Float);
        // Recording is enough for this test, since a missing kernel is reported while the pass is
        // being recorded, so the list is not committed.
        gpu::CommandList list(*engine.queue);
        const std::string message = test::thrownMessage(
            [&] { render::grain(engine, input, grainRecipe({}), nullptr, list, c.previewScale); });
        EXPECT_EQ(message, c.takesLattice ? "OpenCL operation unavailable: extraGrainPreview" : "") << c.what;
    }
    engine.videoAllocationChecks = false;
}

} // namespace
} // namespace orvel
