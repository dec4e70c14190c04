#pragma once

// The grain stage: scan noise, film grain with a generator texture kept
// between photo renders, and compact film grain for video frames. Kernels in
// CoreKernels.cl.

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/hostmaths/CoreHostMapping.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"

#include <cstdint>
#include <vector>

namespace orvel {

class RenderEngine;
struct EditRecipe;

namespace render {

// "coreGrainGenerate", "coreCompactGrainGenerate": buffer 0.
struct GrainGeneratorUniforms {
    float limit; // 1.6
    float scale; // generatorScale
    float color;
    float gain;        // 1.0
    float time;        // the engine's videoTimer
    std::int32_t seed; // 1
    std::int32_t salt; // 1
};
static_assert(sizeof(GrainGeneratorUniforms) == 28);

// "coreGrainResample", "coreCompactGrainResample": buffer 0.
struct GrainToneUniforms {
    float amount; // filmAmount
    float shadows;
    float midtones;
    float highlights;
};
static_assert(sizeof(GrainToneUniforms) == 16);

// "coreScanGrain".
struct ScanGrainUniforms {
    float scale;  // scanScale
    float amount; // scanAmount
    float shadows;
    float midtones;
    float highlights;
    float limit; // 1.6
    float color;
    float time;
    std::int32_t seed; // 1
};
static_assert(sizeof(ScanGrainUniforms) == 36);

// The compact grain kernels' buffer 1.
struct CompactGrainUniforms {
    std::uint32_t referenceWidth;
    std::uint32_t referenceHeight;
    std::uint32_t outputWidth;
    std::uint32_t outputHeight;
    float scale;          // resamplerScale
    std::uint32_t packed; // 1: three grain texels per output pixel each way
};
static_assert(sizeof(CompactGrainUniforms) == 24);

// "extraGrainTiles" (the fast path's grain in tiles): buffer 3. The grain
// texture's size (the reference canvas, or the compact layout's, which
// buffer 2 then describes), whose texels the kernel makes where it uses them,
// and the runs of pixels a work-item takes.
struct GrainTileUniforms {
    std::uint32_t grainWidth;
    std::uint32_t grainHeight;
    float scale;           // resamplerScale
    std::uint32_t compact; // 1: buffer 2's compact layout places the texels
    std::uint32_t runs;    // 1 ... grainTileRuns
    std::uint32_t reserved0;
    std::uint32_t reserved1;
    std::uint32_t reserved2;
};
static_assert(sizeof(GrainTileUniforms) == 32);

// "extraGrainPreview" (a preview frame's grain on the reference canvas):
// buffer 3, with the compact layout at buffer 2.
struct GrainPreviewUniforms {
    std::uint32_t grainWidth; // the reference canvas's grain texture
    std::uint32_t grainHeight;
    float slope; // grainLimitSlope of the generator's limit
    std::uint32_t reserved0;
};
static_assert(sizeof(GrainPreviewUniforms) == 16);
// Footprints of "extraGrainPreview" are fewer than this many texels a side
// (EXTRA_GRAIN_PREVIEW_TAPS).
inline constexpr std::int64_t grainPreviewTaps = 16;

// The least-squares slope of the grain's soft limit x / sqrt(1 + (x /
// limit)^2) over unit-normal grain: E[x f(x)].
float grainLimitSlope(float limit);

// A work-item of "extraGrainTiles" (CoreKernels.cl): up to grainTileRuns
// runs of pixels (EXTRA_GRAIN_TILE_RUNS) whose texels stay within
// grainTileColumns columns (EXTRA_GRAIN_TILE_COLUMNS), grainTileRows rows
// (EXTRA_GRAIN_TILE_ROWS); footprints of at most grainTileTaps texels a side
// (EXTRA_GRAIN_TILE_TAPS) make their texels so, wider ones take the texture.
inline constexpr std::size_t grainTileRows = 32;
inline constexpr std::int64_t grainTileTaps = 8;
inline constexpr std::int64_t grainTileRuns = 4;
inline constexpr std::int64_t grainTileColumns = 128;

// The runs of pixels a work-item of "extraGrainTiles" takes for footprints
// `taps` texels a side, `spanX` texels apart: as many as keep their texel
// columns within grainTileColumns, at most grainTileRuns.
std::int64_t grainTileRunsFor(double spanX, std::int64_t taps);

struct CompactGrainLayout {
    CoreHostMapping::GrainTextureSize size;
    CompactGrainUniforms uniforms;
};

// Size of the compact grain texture of a width x height frame: the canvas
// region the frame needs at the resampler's scale (plus a texel each side),
// or three texels per output pixel each way when that is fewer (never when
// `mayPack` is false). Throws RenderError when a size does not fit 32 bits.
CompactGrainLayout compactGrainLayout(std::int64_t width, std::int64_t height,
                                      CoreHostMapping::GrainTextureSize referenceSize, float scale,
                                      bool mayPack = true);

// The separable softening filter of negative film for a radius in pixels:
// K and the 2K + 1 normalised weights.
struct GrainLineFilter {
    std::int32_t halfWidth = 0;
    std::vector<float> weights;
};
GrainLineFilter grainLineFilter(float radius);
// The same filter without the taps at either end that weigh nothing (the
// fast path's): the same sums from fewer reads.
GrainLineFilter withoutZeroTaps(GrainLineFilter filter);

// Largest radius the softening filter runs at directly; a larger radius runs
// at a reduced size, so that no pass loops over more than 2K + 1 = 83 taps
// per pixel whatever the recipe and canvas.
inline constexpr float grainLineFilterMaximumRadius = 48.0f;
// Largest grain texture, in texels: what the largest valid canvas gives for a
// frame of its own shape (half floats, 512 MiB). Textures that would be
// larger (very wide or tall frames, or canvases outside the valid range) are
// shrunk to it keeping their aspect.
inline constexpr std::int64_t grainTextureMaximumTexels = 8192LL * 8192LL;

// The grain reference size for a width x height input: grainTextureSize at
// most 16384 a side, then limited to grainTextureMaximumTexels.
CoreHostMapping::GrainTextureSize grainReferenceSize(std::int64_t width, std::int64_t height,
                                                     float canvasWidth, float canvasHeight);

// Texels a side of the resamplers' footprints over a width x height image
// that covers a region of the grain texture `regionWidth` x `regionHeight`
// texels large (the kernels' count: the box's width rounded up, one more).
std::int64_t grainFootprintTaps(std::int64_t width, std::int64_t height, double regionWidth, double regionHeight);

// The grained image: input's size, RGBA32Float (served as half floats while a
// video frame renders). `overscanMask` limits where grain shows (null: the
// engine's neutral mask). Encodes into `command` and never commits. Reads and
// writes the engine's grain records (film grain of photographs only: the
// generator texture is reused from cachedGrain, and a new one is offered in
// pendingGrain for the driver to keep once the render has completed) and
// sets lastFrameMetrics["grain_generator_cache_hit"] on reuse. The fast path
// makes the texels of film grain where it resamples them ("extraGrainTiles"),
// writing no grain texture and keeping none, for footprints up to
// grainTileTaps texels a side.
//
// A video frame that previews its picture at `previewScale` (below 1: the
// player's preview) takes the canvas texels its picture takes, where its
// picture takes them unpacked, so that its grain is its picture's grain
// seen at the smaller size. On the fast path, where each of its pixels
// covers four texels a side or more (and fewer than grainPreviewTaps), it
// sums them straight from the lattice ("extraGrainPreview"), their soft
// limit taken at grainLimitSlope: its cost is the lattice's, a few steps a
// texel, and it differs from the texels' own sum by about a fifth of the
// grain there, which is weak at that size.
//
// Throws RenderError "Invalid grain reference canvas" for a stored canvas
// side that is not finite or below 1 (nothing encoded), the messages of
// unavailable kernels, and the texture allocation errors.
gpu::ImageRef grain(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                    const gpu::ImageRef& overscanMask, gpu::CommandList& command, float previewScale = 1.0f);

} // namespace render
} // namespace orvel
