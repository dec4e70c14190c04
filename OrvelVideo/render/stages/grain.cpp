/*
 * Adds film grain or scan noise to an image that is first softened by the radius for its mode.
 * Noise mode ends after one pass. Film grain is laid out on a reference canvas and reaches the
 * image in one of two ways: kernels that make texels where they are used, on the fast path and for
 * small footprints, or a generated texture that a second pass resamples. The engine's
 * videoAllocationChecks picks a compact texture over the whole reference. The size helpers decide
 * which way fits, so they run before any grain pass is encoded.
 */
#include "OrvelVideo/render/stages/grain.h"

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <array>
#include <cmath>
#include <limits>

namespace orvel::render {

namespace {

// Bounds the sides of the reference texture and also the tripled sides of a packed layout.
constexpr std::int64_t grainTextureSideLimit = 16384;
// A generator texture is offered for reuse only while it and the input fit
// this many bytes together.
constexpr std::int64_t grainCacheByteLimit = 268435456;

struct Canvas {
    float width;
    float height;
};

// Reads the stored values directly, each side on its own, so a recipe that sets only the width
// keeps the default height.
Canvas referenceCanvas(const EditRecipe& recipe)
{
    Canvas canvas{CoreHostMapping::grainDefaultCanvas.width, CoreHostMapping::grainDefaultCanvas.height};
    if (const ToolState* state = recipe.state(ToolID::grain)) {
        if (const auto found = state->values.find("canvasWidth"); found != state->values.end())
            canvas.width = static_cast<float>(found->second);
        if (const auto found = state->values.find("canvasHeight"); found != state->values.end())
            canvas.height = static_cast<float>(found->second);
    }
    // The negated test also rejects NaN, which would pass a plain "side < 1". Later sizes are
    // derived from these sides, so bad ones stop here.
    for (float side : {canvas.width, canvas.height})
        if (!(std::isfinite(side) && side >= 1.0f))
            throw RenderError("Invalid grain reference canvas");
    return canvas;
}

float valueOf(const EditRecipe& recipe, const char* key)
{
    return static_cast<float>(recipe.value(ToolID::grain, key));
}

// Callers look the kernel up before they open a dispatch, so a missing kernel or a closed command
// list throws without leaving a half-filled pass. The reference points into engine.pipelines and
// holds only while that entry stays.
const gpu::Kernel& kernelOf(RenderEngine& engine, const std::string& name, gpu::CommandList& command,
                            const std::string& unavailable)
{
    const auto found = engine.pipelines.find(name);
    if (found == engine.pipelines.end() || !command.isRecording())
        throw RenderError(unavailable);
    return found->second;
}

// The grids and group of the grain passes: a work-item of a resampler or of
// the scan noise makes a run of pixels along a row (CORE_GRAIN_PIXELS in
// CoreKernels.cl, the engine's pixel run: pixelRunGrid), a generator's a
// block of such runs of texels one below the other (CORE_GRAIN_RUN by
// CORE_GRAIN_ROWS); the groups are those of the line passes (lineRunGroup).
constexpr std::size_t generatorRun = 8;
constexpr std::size_t generatorRows = 4;

gpu::GridSize runGrid(const gpu::ImageRef& image)
{
    return pixelRunGrid(image->width(), image->height());
}

// Rounded up so that the last columns and rows are covered: 100 x 50 texels give 13 x 13
// work-items, the outermost of which reach past the image.
gpu::GridSize generatorGrid(const gpu::ImageRef& grain)
{
    return {(grain->width() + generatorRun - 1) / generatorRun,
            (grain->height() + generatorRows - 1) / generatorRows, 1};
}

// A resampling pass: images [softened, output, grain, mask], the tones at
// buffer 0, one run of output pixels per work-item; the caller adds buffer 1.
gpu::Dispatch& resamplePass(gpu::Dispatch& pass, const gpu::Kernel& kernel,
                            const std::array<gpu::ImageRef, 4>& images, const GrainToneUniforms& tones)
{
    for (unsigned i = 0; i < images.size(); ++i)
        pass.setImage(images[i], i);
    // The grid follows images[1], the output, and not the grain texture, whose size differs.
    // Returning the dispatch lets the caller chain its own record.
    return pass.setRecord(tones, 0).threads(runGrid(images[1]), lineRunGroup(kernel));
}

// Checks before narrowing, because a negative or too large value would otherwise wrap silently
// into a plausible size.
std::uint32_t fitUnsigned(std::int64_t value)
{
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
        throw RenderError("Compact grain unavailable");
    return static_cast<std::uint32_t>(value);
}

// The input softened by the negative film's resolution: the line filter
// horizontally, then vertically. Radii above the filter's limit run on a
// copy reduced by a whole factor, then return to the input's size.
gpu::ImageRef softenNegative(RenderEngine& engine, const gpu::ImageRef& input, float radius,
                             gpu::CommandList& command)
{
    const auto width = static_cast<std::int64_t>(input->width());
    const auto height = static_cast<std::int64_t>(input->height());
    gpu::ImageRef work = input;
    std::int64_t factor = 1;
    if (radius > grainLineFilterMaximumRadius) {
        // Rounding up brings the divided radius to the limit or below. A radius of 2.5 times the
        // limit gives factor 3: the filter runs at about 0.83 of the limit on a copy a third the
        // size, which covers the same share of the picture.
        factor = static_cast<std::int64_t>(std::ceil(radius / grainLineFilterMaximumRadius));
        radius /= static_cast<float>(factor);
        work =
            engine.resize(input, std::max<std::int64_t>(width / factor, 1),
                          std::max<std::int64_t>(height / factor, 1), command, gpu::PixelFormat::rgba32Float);
    }
    GrainLineFilter filter = grainLineFilter(radius);
    // The fast path leaves out the taps that weigh nothing (most of them
    // where the radius is a pixel or two): the same sums, fewer reads.
    if (engine.renderPath == RenderPath::fast)
        filter = withoutZeroTaps(std::move(filter));
    const std::string name = "orvelOpticalLine";
    // One direction of the filter into a new texture. The step (1, 0) reads along rows and (0, 1)
    // along columns, and the grid of work-items is chosen to match.
    const auto pass = [&](const gpu::ImageRef& from, std::int32_t stepX, std::int32_t stepY) {
        gpu::ImageRef to =
            engine.texture(static_cast<std::int64_t>(from->width()),
                           static_cast<std::int64_t>(from->height()), gpu::PixelFormat::rgba32Float);
        const gpu::Kernel& kernel = kernelOf(engine, name, command, "OpenCL operation unavailable: " + name);
        command.dispatch(kernel, name)
            .setImage(from, 0)
            .setImage(to, 1)
            .setRecord(LineFilterUniforms{filter.halfWidth, 0, stepX, stepY}, 0)
            .setArray(std::span<const float>(filter.weights), 1)
            .threads(stepX == 0 && stepY != 0 ? render::columnRunGrid(to->width(), to->height())
                                              : render::lineRunGrid(to->width(), to->height()),
                     render::lineRunGroup(kernel));
        return to;
    };
    // The inner call is the horizontal pass and the outer one reads its result, so two line
    // filters stand in for a two-dimensional one.
    const gpu::ImageRef vertical = pass(pass(work, 1, 0), 0, 1);
    // The return to full size matters to later passes: tiledGrain takes its output's size from the
    // softened image.
    return factor > 1 ? engine.resize(vertical, width, height, command, gpu::PixelFormat::rgba32Float)
                      : vertical;
}

// Grain made by a kernel that takes output rows in tiles of grainTileRows
// and `runWidth` pixels a work-item: the softened picture, the output and
// the mask; the generator, tones, layout and the kernel's own record.
template <typename Record>
gpu::ImageRef tiledGrain(RenderEngine& engine, const std::string& name, const gpu::ImageRef& softened,
                         const gpu::ImageRef& mask, const GrainGeneratorUniforms& generator,
                         const GrainToneUniforms& tones, const CompactGrainUniforms& layout, const Record& record,
                         std::size_t runWidth, gpu::CommandList& command)
{
    gpu::ImageRef output = engine.texture(static_cast<std::int64_t>(softened->width()),
                                          static_cast<std::int64_t>(softened->height()), gpu::PixelFormat::rgba32Float);
    const gpu::Kernel& kernel = kernelOf(engine, name, command, "OpenCL operation unavailable: " + name);
    // A work-item makes runWidth x grainTileRows pixels, and both counts are rounded up to cover
    // the right and bottom edges. Buffer 3 holds the record that differs between the two kernels;
    // the other bindings are shared, so both must declare them alike.
    command.dispatch(kernel, name)
        .setImage(softened, 0)
        .setImage(output, 1)
        .setImage(mask, 2)
        .setRecord(generator, 0)
        .setRecord(tones, 1)
        .setRecord(layout, 2)
        .setRecord(record, 3)
        .threads({(output->width() + runWidth - 1) / runWidth, (output->height() + grainTileRows - 1) / grainTileRows, 1},
                 {1, 1});
    return output;
}

// The fast path's film grain: the texels made where they are resampled.
gpu::ImageRef grainTiles(RenderEngine& engine, const gpu::ImageRef& softened, const gpu::ImageRef& mask,
                         const GrainGeneratorUniforms& generator, const GrainToneUniforms& tones,
                         const CompactGrainUniforms& layout, const GrainTileUniforms& tile, gpu::CommandList& command)
{
    // The grid's run width comes from the same `runs` that the kernel reads in its record. If the
    // two differed, tiles would overlap or leave gaps.
    return tiledGrain(engine, "extraGrainTiles", softened, mask, generator, tones, layout, tile,
                      pixelRun * tile.runs, command);
}

// A preview frame's grain on the reference canvas, its texels' limit taken
// at its slope ("extraGrainPreview").
gpu::ImageRef previewGrain(RenderEngine& engine, const gpu::ImageRef& softened, const gpu::ImageRef& mask,
                           const GrainGeneratorUniforms& generator, const GrainToneUniforms& tones,
                           const CompactGrainUniforms& layout, std::int64_t grainWidth, std::int64_t grainHeight,
                           gpu::CommandList& command)
{
    // The grain size here is the layout's texture size, though no such texture is made: the kernel
    // needs it as the extent of the texels it computes.
    const GrainPreviewUniforms preview{fitUnsigned(grainWidth), fitUnsigned(grainHeight),
                                       grainLimitSlope(generator.limit), 0};
    return tiledGrain(engine, "extraGrainPreview", softened, mask, generator, tones, layout, preview, pixelRun,
                      command);
}

} // namespace

// Gives the straight-line gain that stands for the soft limit on average over normally distributed
// values. As |f(x)| is at most |x|, the result lies between 0 and 1 and nears 1 as the limit
// grows. The limit must be above 0, since the middle sample at x = 0 divides by it.
float grainLimitSlope(float limit)
{
    // E[x f(x)] for unit normal x and the limit f(x) = x / sqrt(1 + (x / limit)^2)
    // (E[x^2] = 1), by Simpson's rule over +-8.
    const auto integrand = [limit](double x) {
        const double q = x / static_cast<double>(limit);
        return x * x / std::sqrt(1.0 + q * q) * std::exp(-0.5 * x * x);
    };
    // Simpson's rule needs an even number of steps; 800 over a width of 16 make h = 0.02. At the
    // ends the weight is exp(-32), so what lies beyond adds practically nothing.
    constexpr int steps = 800;
    constexpr double from = -8.0, to = 8.0, h = (to - from) / steps;
    double sum = integrand(from) + integrand(to);
    // The end points are already in the sum with weight 1; inner points alternate 4, 2, 4 and so
    // end on 4.
    for (int i = 1; i < steps; ++i)
        sum += (i % 2 == 1 ? 4.0 : 2.0) * integrand(from + i * h);
    // h / 3 completes Simpson's rule, and the square root of 2 pi turns the bare exponential into
    // the normal density.
    return static_cast<float>(sum * h / 3.0 / std::sqrt(2.0 * 3.14159265358979323846));
}

// How many texels a side one output pixel may touch, taken from the wider direction. A stretch of
// n texels at an arbitrary offset can touch n + 1, hence the added 1. For 1920 pixels over 5000
// texels the span is about 2.6, giving 3 + 1 = 4; spans below 1 count as 1, so the result is at
// least 2.
std::int64_t grainFootprintTaps(std::int64_t width, std::int64_t height, double regionWidth, double regionHeight)
{
    const double spanX = std::max(regionWidth / static_cast<double>(width), 1.0);
    const double spanY = std::max(regionHeight / static_cast<double>(height), 1.0);
    return static_cast<std::int64_t>(std::max(std::ceil(spanX), std::ceil(spanY))) + 1;
}

// Picks the longest tile whose texels fit the kernel's columns, trying from the largest down. With
// a span of 2.5 and 4 taps, two runs need ceil(15 x 2.5) + 4 + 2 = 44 columns. One run is returned
// untested; grain compares the taps with grainTileTaps before it asks.
std::int64_t grainTileRunsFor(double spanX, std::int64_t taps)
{
    // Runs r reach ceil((8 r - 1) spanX) + taps columns, and one more either side.
    for (std::int64_t runs = grainTileRuns; runs > 1; --runs)
        if (std::ceil(static_cast<double>(8 * runs - 1) * std::max(spanX, 1.0)) + static_cast<double>(taps) + 2.0 <=
            static_cast<double>(grainTileColumns))
            return runs;
    return 1;
}

// The radius must be above 0, because the centre tap divides 0 by it; grain calls softenNegative
// only for such radii.
GrainLineFilter grainLineFilter(float radius)
{
    GrainLineFilter filter;
    // For radius 2, m is 4 and k is (5 / 2 + 4) | 1 = 7, so the list has 15 weights. Those at a
    // distance of 3 or more are exactly 0, as 3 / 2 reaches the cut at 1.5.
    const auto m = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(1.5f * radius)), 4);
    // Setting the lowest bit makes the half width odd.
    const std::int64_t k = ((m + 1) / 2 + 4) | 1;
    filter.halfWidth = static_cast<std::int32_t>(k);
    filter.weights.reserve(static_cast<std::size_t>(2 * k + 1));
    float sum = 0.0f;
    for (std::int64_t i = -k; i <= k; ++i) {
        const float u = static_cast<float>(i) / radius;
        const float a = std::fabs(u);
        const float w = a >= 1.5f ? 0.0f : a <= 0.5f ? 4.0f / 3.0f - u * u : (1.5f - a) * (1.5f - a) * 0.5f;
        filter.weights.push_back(w);
        sum += w;
    }
    // The weights then add up to 1, so an even area keeps its level.
    for (float& w : filter.weights)
        w /= sum;
    return filter;
}

// Removes taps in pairs, one from each end, so the centre weight stays at index halfWidth and the
// list keeps 2 x halfWidth + 1 entries. The 15 weights for radius 2 shrink to 5, with half width
// 2.
GrainLineFilter withoutZeroTaps(GrainLineFilter filter)
{
    // The exact comparison works because grainLineFilter writes a literal 0 outside its reach, and
    // dividing that by the sum leaves 0. The half-width test stops the loop at a single tap.
    while (filter.halfWidth > 0 && filter.weights.front() == 0.0f && filter.weights.back() == 0.0f) {
        filter.weights.erase(filter.weights.begin());
        filter.weights.pop_back();
        --filter.halfWidth;
    }
    return filter;
}

CoreHostMapping::GrainTextureSize grainReferenceSize(std::int64_t width, std::int64_t height,
                                                     float canvasWidth, float canvasHeight)
{
    CoreHostMapping::GrainTextureSize size =
        CoreHostMapping::grainTextureSize(width, height, canvasWidth, canvasHeight, grainTextureSideLimit);
    if (size.width * size.height > grainTextureMaximumTexels) {
        // The square root spreads the cut evenly over both sides and so keeps the proportions:
        // four times too many texels give 0.5 for each side. Truncating rounds down, toward the
        // limit, and the floor of 1 avoids an empty texture.
        const double shrink = std::sqrt(static_cast<double>(grainTextureMaximumTexels) /
                                        static_cast<double>(size.width * size.height));
        size.width =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(size.width) * shrink));
        size.height =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(size.height) * shrink));
    }
    return size;
}

// Decides how large a grain texture the image needs: either the part of the reference that the
// scale leaves in use, or a packed one with 3 x 3 texels for each output pixel.
CompactGrainLayout compactGrainLayout(std::int64_t width, std::int64_t height,
                                      CoreHostMapping::GrainTextureSize referenceSize, float scale, bool mayPack)
{
    // With scale 2, a side of 1000 needs 500 + 2 texels. With scale 1 the 2 spare texels would
    // exceed the side, so the result stays at 1000.
    const auto needed = [scale](std::int64_t side) {
        const auto texels = static_cast<std::int64_t>(std::ceil(static_cast<float>(side) / scale)) + 2;
        return std::min(texels, side);
    };
    const std::int64_t cw = needed(referenceSize.width);
    const std::int64_t ch = needed(referenceSize.height);
    // Packing has to save texels and keep both sides within the limit. For 640 x 360 pixels it
    // takes 9 x 230400 = 2073600 texels, so it wins over a 3000 x 2000 part of the reference with
    // 6000000.
    const bool packed = mayPack && width * 3 <= grainTextureSideLimit && height * 3 <= grainTextureSideLimit &&
                        9 * width * height < cw * ch;
    CompactGrainLayout layout;
    layout.size = packed ? CoreHostMapping::GrainTextureSize{3 * width, 3 * height}
                         : CoreHostMapping::GrainTextureSize{cw, ch};
    // The uniforms carry the reference and output sizes, not the size of the texture itself, which
    // is only in layout.size.
    layout.uniforms = {fitUnsigned(referenceSize.width),
                       fitUnsigned(referenceSize.height),
                       fitUnsigned(width),
                       fitUnsigned(height),
                       scale,
                       packed ? 1u : 0u};
    return layout;
}

gpu::ImageRef grain(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                    const gpu::ImageRef& overscanMask, gpu::CommandList& command, float previewScale)
{
    const Canvas canvas = referenceCanvas(recipe);
    const auto width = static_cast<std::int64_t>(texture->width());
    const auto height = static_cast<std::int64_t>(texture->height());

    const bool positive = recipe.option(ToolID::grain, "filmType") == "Positive";
    const CoreHostMapping::Grain g = CoreHostMapping::grain(
        {valueOf(recipe, "size"), valueOf(recipe, "amount"), valueOf(recipe, "resolution"),
         valueOf(recipe, "color"), positive, static_cast<float>(width), static_cast<float>(height),
         canvas.width, canvas.height, 1.0f, 1.0f});
    const bool noise = recipe.option(ToolID::grain, "mode") == "Noise";
    const float radius = noise ? g.scanResolutionRadius : g.filmResolutionRadius;

    // With a radius of 0, negative film passes on the input itself without a copy. Positive film
    // goes through the blur whatever the radius.
    gpu::ImageRef softened = texture;
    if (positive)
        softened = engine.blur(texture, radius, command);
    else if (radius > 0.0f)
        softened = softenNegative(engine, texture, radius, command);

    const float shadows = CoreHostMapping::grainSegment(valueOf(recipe, "shadows"));
    const float midtones = CoreHostMapping::grainSegment(valueOf(recipe, "midtones"));
    const float highlights = CoreHostMapping::grainSegment(valueOf(recipe, "highlights"));

    // Noise needs no grain texture, mask or reference size, so it returns before those are worked
    // out; previewScale has no effect on it.
    if (noise) {
        gpu::ImageRef output =
            engine.texture(static_cast<std::int64_t>(softened->width()),
                           static_cast<std::int64_t>(softened->height()), gpu::PixelFormat::rgba32Float);
        const std::string name = "coreScanGrain";
        const gpu::Kernel& kernel = kernelOf(engine, name, command, "OpenCL operation unavailable: " + name);
        command.dispatch(kernel, name)
            .setImage(softened, 0)
            .setImage(output, 1)
            .setRecord(ScanGrainUniforms{g.scanScale, g.scanAmount, shadows, midtones, highlights, 1.6f,
                                         g.color, engine.videoTimer, 1},
                       0)
            .threads(runGrid(output), lineRunGroup(kernel));
        return output;
    }

    const GrainGeneratorUniforms generator{1.6f, g.generatorScale, g.color, 1.0f, engine.videoTimer, 1, 1};
    const GrainToneUniforms tones{g.filmAmount, shadows, midtones, highlights};
    // The film grain kernels bind a mask in every case, so the engine's neutral one fills in when
    // the caller gives none.
    const gpu::ImageRef& mask = overscanMask ? overscanMask : engine.neutralMask;
    const CoreHostMapping::GrainTextureSize reference =
        grainReferenceSize(width, height, canvas.width, canvas.height);

    // The fast path makes the texels where it uses them, for footprints that
    // stay within the kernel's reach (one tap short of it, so that the
    // device's own rounding never needs more).
    const bool tiles = engine.renderPath == RenderPath::fast;
    if (engine.videoAllocationChecks) {
        // A preview may pack only if its full picture would, or the two would take their grain
        // from different layouts.
        bool mayPack = true;
        if (previewScale < 1.0f) {
            const auto picture = [previewScale](std::int64_t side) {
                return std::max<std::int64_t>(
                    1, std::llround(static_cast<double>(side) / static_cast<double>(previewScale)));
            };
            // A 640 x 360 preview at 0.5 stands for 1280 x 720, which would take 8294400 packed
            // texels. Against a 6000000-texel part the picture is not packed, so neither is the
            // preview, though its own 2073600 would qualify.
            mayPack = compactGrainLayout(picture(width), picture(height), reference, g.resamplerScale)
                          .uniforms.packed != 0u;
        }
        const CompactGrainLayout layout = compactGrainLayout(width, height, reference, g.resamplerScale, mayPack);
        // The texels that the whole image spans: three for each pixel when packed, else the
        // reference divided by the resampler's scale. This is not layout.size, which includes the
        // spare texels.
        const double regionWidth = layout.uniforms.packed ? 3.0 * static_cast<double>(width)
                                                          : static_cast<double>(reference.width) / g.resamplerScale;
        const double regionHeight = layout.uniforms.packed ? 3.0 * static_cast<double>(height)
                                                           : static_cast<double>(reference.height) / g.resamplerScale;
        const std::int64_t taps = grainFootprintTaps(width, height, regionWidth, regionHeight);
        // A preview whose pixels each cover four canvas texels a side or
        // more takes its picture's texels at the limit's slope: the
        // difference from the texels themselves shrinks with the grain's
        // strength, which falls as the pixels widen.
        const bool wide = regionWidth >= 4.0 * static_cast<double>(width) &&
                          regionHeight >= 4.0 * static_cast<double>(height);
        // Tried before the tile kernel, whose condition such a preview may meet as well. A packed
        // layout is left out, as it has just three texels a side for each pixel and could not pass
        // the test for four.
        if (tiles && previewScale < 1.0f && !layout.uniforms.packed && wide && taps < grainPreviewTaps)
            return previewGrain(engine, softened, mask, generator, tones, layout.uniforms, layout.size.width,
                                layout.size.height, command);
        // The 1 in the record goes with the compact layout passed beside it; the call for the
        // whole reference, further down, sends 0 with an empty layout.
        if (tiles && taps < grainTileTaps)
            return grainTiles(engine, softened, mask, generator, tones, layout.uniforms,
                              {fitUnsigned(layout.size.width), fitUnsigned(layout.size.height), g.resamplerScale, 1,
                               static_cast<std::uint32_t>(grainTileRunsFor(regionWidth / static_cast<double>(width), taps)),
                               0, 0, 0},
                              command);
        // The two-pass way, for the standard path or for footprints too wide for a tile. The
        // generator fills the compact texture and the resampler reads it, so they must be encoded
        // in this order and with the same layout record.
        gpu::ImageRef compact =
            engine.texture(layout.size.width, layout.size.height, gpu::PixelFormat::rgba16Float);
        gpu::ImageRef output = engine.texture(width, height, gpu::PixelFormat::rgba32Float);
        const std::string generate = "coreCompactGrainGenerate", resample = "coreCompactGrainResample";
        const gpu::Kernel& generatorKernel = kernelOf(engine, generate, command, "Compact grain unavailable");
        command.dispatch(generatorKernel, generate)
            .setImage(texture, 0)
            .setImage(compact, 1)
            .setRecord(generator, 0)
            .setRecord(layout.uniforms, 1)
            .threads(generatorGrid(compact), lineRunGroup(generatorKernel));
        const gpu::Kernel& resampler = kernelOf(engine, resample, command, "Compact grain unavailable");
        resamplePass(command.dispatch(resampler, resample), resampler, {softened, output, compact, mask},
                     tones)
            .setRecord(layout.uniforms, 1);
        return output;
    }

    // From here on the grain covers the whole reference, with no compact layout and no special
    // case for previews.
    const double regionWidth = static_cast<double>(reference.width) / g.resamplerScale;
    const std::int64_t taps =
        grainFootprintTaps(width, height, regionWidth, static_cast<double>(reference.height) / g.resamplerScale);
    if (tiles && taps < grainTileTaps)
        return grainTiles(engine, softened, mask, generator, tones, CompactGrainUniforms{},
                          {fitUnsigned(reference.width), fitUnsigned(reference.height), g.resamplerScale, 0,
                           static_cast<std::uint32_t>(grainTileRunsFor(regionWidth / static_cast<double>(width), taps)),
                           0, 0, 0},
                          command);

    gpu::ImageRef grainTexture;
    const std::optional<GrainTextureRecord>& cached = engine.cachedGrain;
    // The texture is reused only for the same source image, reference size, generator scale and
    // colour. Amount and tones are not compared, because they enter in the resampling pass, which
    // runs either way.
    if (cached && cached->source == texture && cached->width == reference.width &&
        cached->height == reference.height && cached->scale == g.generatorScale && cached->color == g.color) {
        grainTexture = cached->texture;
        engine.lastFrameMetrics["grain_generator_cache_hit"] = 1;
    } else {
        grainTexture = engine.texture(reference.width, reference.height, gpu::PixelFormat::rgba16Float);
        const std::string name = "coreGrainGenerate";
        const gpu::Kernel& kernel = kernelOf(engine, name, command, "OpenCL operation unavailable: " + name);
        command.dispatch(kernel, name)
            .setImage(texture, 0)
            .setImage(grainTexture, 1)
            .setRecord(generator, 0)
            .threads(generatorGrid(grainTexture), lineRunGroup(kernel));
        // Half-float texels take 8 bytes and the input counts as 16 a pixel. A 5000 x 3000 texture
        // with a 3840 x 2160 input makes 120000000 + 132710400 bytes, which is within the limit.
        const auto bytes = static_cast<std::int64_t>(grainTexture->width() * grainTexture->height()) * 8 +
                           width * height * 16;
        // The record goes to pendingGrain, while the lookup above reads cachedGrain, so this call
        // alone does not make the texture reusable. Above the limit it is still used for this
        // frame but not offered.
        if (bytes <= grainCacheByteLimit)
            engine.pendingGrain = GrainTextureRecord{texture,          reference.width, reference.height,
                                                     g.generatorScale, g.color,         grainTexture};
    }

    gpu::ImageRef output = engine.texture(width, height, gpu::PixelFormat::rgba32Float);
    const gpu::Kernel& resampler =
        kernelOf(engine, "coreGrainResample", command, "Grain resampler unavailable");
    // Reads grainTexture whether it was found or has just been generated. In the latter case the
    // generator's pass is already in the command list ahead of this one.
    resamplePass(command.dispatch(resampler), resampler, {softened, output, grainTexture, mask}, tones)
        .setRecord(g.resamplerScale, 1);
    return output;
}

} // namespace orvel::render
