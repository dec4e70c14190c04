#pragma once

// The first half of every render: the source rasterised at the working size,
// the crop geometry, the source corrections and every effect that comes
// before grain (optical distortion, film compression, halation and bloom,
// vignette, overscan). All work is recorded into the driver's command list;
// nothing here commits or waits.

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/hostmaths/ExtraUniforms.h"
#include "OrvelCore/overscan/NativeOverscanGeometry.h"
#include "OrvelCore/support/RawPreviewQuality.h"
#include "OrvelVideo/render/engine/RenderCaches.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace orvel {

class RenderEngine;
class ThumbnailCancellation;
struct EditRecipe;
struct RenderSource;

namespace render {

using Clock = std::chrono::steady_clock;

struct PrefixRequest {
    const RenderSource& source;
    const EditRecipe& recipe;
    std::int64_t width = 0; // working size
    std::int64_t height = 0;
    std::optional<std::int64_t> maxDimension;
    RawPreviewQuality quality = RawPreviewQuality::full;
    const ThumbnailCancellation* cancellation = nullptr;
    Clock::time_point start;
};

// What the pass leaves for the driver: the picture after the crop geometry
// (initial), the pre-grain picture (current), the overscan mask (null without
// overscan), and a freshly developed RAW texture that may be kept once the
// render has finished.
struct PrefixResult {
    gpu::ImageRef initial;
    gpu::ImageRef current;
    gpu::ImageRef mask;
    std::optional<RawPreviewCache::Entry> rawPreviewCandidate;
};

// With a checkpoint the three textures come from it and nothing is recorded
// ("prefix_cache_hit"); otherwise the whole pass runs ("prepare_cpu_ms").
// Throws CancellationError when cancelled after rasterising, RenderError
// with the user's message, and the errors of the stages it calls.
PrefixResult prepareSource(RenderEngine& engine, gpu::CommandList& command, const Checkpoint* checkpoint,
                           const PrefixRequest& request);

// ---- Steps of the pass, each recording into `command`.

// Rotation (with an expanded canvas), perspective and the crop rectangle of
// an enabled crop tool; the input itself when none applies.
gpu::ImageRef cropGeometry(RenderEngine& engine, const gpu::ImageRef& image, const EditRecipe& recipe,
                           gpu::CommandList& command);

// The vignette record of the recipe over the whole picture, and the one the
// overscan frame asks for: sized by the lens zoom, mirrored for a turned
// frame, moved with the photograph inside the frame.
ExtraHostMapping::VignetteUniforms vignetteUniforms(const EditRecipe& recipe);
ExtraHostMapping::VignetteUniforms overscanVignetteUniforms(const EditRecipe& recipe,
                                                            const NativeOverscanGeometry::Plan& plan);

// The callback the overscan stage calls with the photograph it places in the
// film frame: the vignette drawn on it, or the photograph itself when the
// vignette tool is off.
gpu::ImageRef overscanVignette(RenderEngine& engine, const gpu::ImageRef& photograph,
                               const NativeOverscanGeometry::Plan& plan, const EditRecipe& recipe,
                               gpu::CommandList& command);

// Source pixels per working pixel along the shorter working side (1 at full
// resolution): how much larger the full picture is than the one bloom sees.
float viewportRatio(const RenderSource& source, std::int64_t width, std::int64_t height,
                    std::optional<std::int64_t> maxDimension);

// The share of its picture's size a video frame scaled down before it came
// here is rendered at (the player's preview), 1 for any other render: its
// halos, glows and grain follow its picture's, at that share of their size,
// so the preview keeps the look and costs its share of it.
float previewScale(const RenderEngine& engine, const PrefixRequest& request);

} // namespace render
} // namespace orvel
