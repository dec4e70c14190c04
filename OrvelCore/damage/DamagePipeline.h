#pragma once

#include "OrvelCore/damage/DamageAssetStore.h"
#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/gpu/Program.h"
#include "OrvelCore/overscan/NativeOverscanAssemblyPlan.h"
#include "OrvelCore/overscan/NativeOverscanGeometry.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

namespace gpu {
class Device;
}

// One damage patch's record for "orvelDamageBatch", 80 bytes, packed back to
// back in the kernel's buffer 0.
struct PatchUniforms {
    float position[2];   // patch centre, 0...1 over the frame
    float scale[2];      // patch size on the frame = image size x scale, in pixels
    float viewportScale; // carried for viewport renders; the full frame needs only scale
    float angle;         // rotation in radians (0 for scratches)
    float warp[9];       // 3 x 3 perspective matrix, column by column
    float opacity;
    float chromaticity; // how much of the picture's colour the dirt keeps
    std::uint8_t flipVertical;
    std::uint8_t flipHorizontal;
    std::uint8_t inverse;  // 1 draws the patch as a negative (light dirt)
    std::uint8_t overlay;  // always 0
    std::uint8_t maskMode; // always 0
    std::uint8_t pad[7];
};
static_assert(sizeof(PatchUniforms) == 80);
static_assert(offsetof(PatchUniforms, scale) == 8 && offsetof(PatchUniforms, viewportScale) == 16 &&
              offsetof(PatchUniforms, angle) == 20 && offsetof(PatchUniforms, warp) == 24 &&
              offsetof(PatchUniforms, opacity) == 60 && offsetof(PatchUniforms, chromaticity) == 64 &&
              offsetof(PatchUniforms, flipVertical) == 68 && offsetof(PatchUniforms, flipHorizontal) == 69 &&
              offsetof(PatchUniforms, inverse) == 70 && offsetof(PatchUniforms, overlay) == 71 &&
              offsetof(PatchUniforms, maskMode) == 72 && offsetof(PatchUniforms, pad) == 73);

struct OverscanRenderResult {
    gpu::ImageRef image;
    gpu::ImageRef mask; // null when no overscan ran
};

// The render engine's vignette, given the placed picture and the frame plan;
// returns the picture with the vignette applied. May throw.
using OverscanVignette =
    std::function<gpu::ImageRef(const gpu::ImageRef& picture, const NativeOverscanGeometry::Plan& plan)>;

// The GPU side of the damage and overscan passes: the gate family catalog, the
// damage asset store, the passes' kernels from the fast-math program, a 1 x 1
// white mask, and the helpers both passes encode with. All work is recorded
// into the caller's command list; the pipeline never commits or waits. One
// pipeline belongs to one render engine and is used from its serial queue.
class DamagePipeline {
public:
    // The pipeline's error; what() is the message for the user.
    class Failure : public RenderError {
    public:
        using RenderError::RenderError;
    };

    // Kernels in the order construction looks them up; a program that lacks
    // one fails construction with "Missing Damage shader: " and its name.
    static constexpr const char* kernelNames[] = {
        "orvelDamageBatch",          "orvelDamageResize",    "orvelOverscanAssemble", "orvelAssetGeometry",
        "orvelNativePhotoTransform", "orvelOverscanOverlay", "coreConvolveLine",
    };

    // Reads "OverscanGeometry.json" from the resource folder, opens the asset
    // store (the "DamageAssets" folder when it exists, else the resource
    // folder itself, with images in its "assets" folder when that exists),
    // takes the kernels from `program` (the fast-math build of CoreKernels
    // and DamageKernels) and makes the white mask. Errors pass through: file
    // and decoding errors, DamageAssetStore::Failure, gpu::Error, or Failure.
    DamagePipeline(const gpu::Device& device, std::shared_ptr<const gpu::Program> program,
                   const std::filesystem::path& resourceDirectory);

    const gpu::Device& device() const { return *device_; }
    DamageAssetStore& store() { return store_; }
    const DamageAssetStore& store() const { return store_; }
    const std::vector<NativeOverscanGeometry::Family>& overscanFamilies() const { return overscanFamilies_; }
    // A 1 x 1 RGBA float image of (1, 1, 1, 1).
    const gpu::ImageRef& white() const { return white_; }
    bool hasKernel(const std::string& name) const { return kernels_.count(name) != 0; }

    // The mask of the last overscan pass: cleared when an overscan pass
    // starts, set when one succeeds, dropped by clearCaches(). The damage
    // pass never reads it: a render that takes its prefix from a checkpoint
    // runs no overscan pass, so this may describe another render (another
    // size or recipe). The mask reaches applyDamage() as an argument.
    const gpu::ImageRef& currentMask() const { return currentMask_; }

    // ---- The two passes. Everything is recorded into `list`; nothing is
    // committed. Errors: Failure, DamageAssetStore::Failure, or an asset's
    // read or decoding error.

    // The film damage of the recipe's "damage" tool (dust, hairs, scratches)
    // composited onto `source`, limited by `mask` (the overscan mask of this
    // render: 1 where damage may show; null shows it everywhere). Returns
    // `source` itself when nothing is drawn, else a new RGBA float image of
    // its size; `source` is never written. The pattern depends on the recipe
    // and the asset catalog only, never on the frame or the output size.
    gpu::ImageRef applyDamage(const gpu::ImageRef& source, const EditRecipe& recipe, gpu::CommandList& list,
                              const gpu::ImageRef& mask);

    // The host half of the damage pass: the patches of a frame of that size,
    // dust first, then hairs, then scratches, with their kernel records.
    // Loads no image. Errors: Failure ("No local <kind> textures").
    struct DamagePatch {
        DamageAssetStore::Asset asset;
        PatchUniforms uniforms;
    };
    std::vector<DamagePatch> damagePatches(const EditRecipe& recipe, std::int64_t width,
                                           std::int64_t height) const;
    // The perspective matrix (column by column) that carries the unit
    // square's corners (0, 1), (1, 1), (1, 0), (0, 0) to (c0, 1 - c1),
    // (1 - c2, 1 - c3), (1 - c4, c5), (c6, c7); the identity when no such
    // matrix exists.
    static std::array<float, 9> perspectiveWarp(const std::array<float, 8>& corners);

    // The picture placed inside a film gate with perforation strips, and the
    // mask of the picture area (1 inside the gate's opening, 0 on the frame),
    // both of the source's size. Without an enabled "overscan" tool, `source`
    // itself with no mask, and `vignette` is not called. Otherwise `vignette`,
    // when given, is called once with the placed picture and the plan, and its
    // result is framed; its errors pass through.
    OverscanRenderResult applyOverscan(const gpu::ImageRef& source, const EditRecipe& recipe,
                                       gpu::CommandList& list, const OverscanVignette& vignette = {});

    // The host half of the overscan pass for a picture of that size: the
    // family, shape, settings, variant draws, images and frame plan.
    // Errors: Failure ("Missing Overscan geometry") and the gate and
    // perforation lookups' DamageAssetStore::Failure.
    struct OverscanSelection {
        DamageAssetStore::GateFamily gateFamily;
        NativeOverscanGeometry::Family geometryFamily;
        std::string shape;
        NativeOverscanGeometry::Settings settings;
        std::int64_t gateIndex = 0, leftStripIndex = 0, rightStripIndex = 0;
        DamageAssetStore::Asset gate, leftStrip, rightStrip;
        NativeOverscanGeometry::Plan plan;
    };
    OverscanSelection selectOverscan(const EditRecipe& recipe,
                                     NativeOverscanAssemblyPlan::Size picture) const;
    // The shape an option value names: "Neat Normal", "Neat Sharp", "Neat
    // Rounded" and "OFF" by title, anything else with every "film_gate_"
    // removed and lower-cased.
    static std::string gateShapeName(std::string_view option);

    // Empties the asset store's texture cache and drops the current mask.
    void clearCaches();

    // ---- Helpers of the damage and overscan passes. They throw Failure unless
    // said otherwise; passes already recorded stay in the list.

    // A new image of that size; each side must lie in 1...16384.
    gpu::ImageRef texture(std::int64_t width, std::int64_t height, gpu::PixelFormat format) const;

    // A dispatch of the named kernel recorded into `list`, with image i of
    // `images` bound at image index i. Bind the buffers, then call finish().
    struct Encoder {
        gpu::Dispatch& dispatch;
        gpu::Kernel kernel;
    };
    Encoder encoder(const std::string& name, const std::vector<gpu::ImageRef>& images,
                    gpu::CommandList& list) const;
    // Gives the dispatch one thread per pixel of `image`, in groups one
    // execution width wide and at most 8 rows high. Does not throw.
    static void finish(Encoder& encoder, const gpu::ImageRef& image);

    // A copy of a rectangle of `image` (or the whole of it), turned by a
    // rotation mode (0 none, 1 and 2 quarter turns, as
    // NativeOverscanGeometry::rotateReadCoordinate) and mirrored left to right
    // when `flip` is set. Returns `image` itself when there is nothing to do.
    gpu::ImageRef geometry(const gpu::ImageRef& image,
                           const std::optional<NativeOverscanAssemblyPlan::Crop>& crop,
                           std::uint32_t rotation, bool flip, gpu::CommandList& list) const;

    // `image` resampled to `size` in `format` (the image's own format when
    // none is given): averaged over the covered pixels when reducing,
    // interpolated linearly when enlarging. Returns `image` itself when size
    // and format already match. Sizes below 1 are raised to 1.
    gpu::ImageRef resize(const gpu::ImageRef& image, NativeOverscanAssemblyPlan::Size size,
                         std::optional<gpu::PixelFormat> format, gpu::CommandList& list) const;

    // A separable blur of `image`: type 0 the fast blur tables, any other type
    // the gate defocus tables. Runs at reduced size in half float when the
    // tables ask for it and returns an image of the input's size and format;
    // returns `image` itself for a radius not above 0.001.
    gpu::ImageRef fastBlur(const gpu::ImageRef& image, float radius, int type, gpu::CommandList& list) const;

    // The random seed of a pass, from the tool's "seed" option and the
    // "refreshNonce" value of the overscan tool (for the overscan pass) or
    // of the damage tool (for any other). Does not throw.
    static std::uint64_t seed(const EditRecipe& recipe, ToolID tool);
    // The text the seed is hashed from, e.g. "damage:7:2.0".
    static std::string seedKey(const EditRecipe& recipe, ToolID tool);

private:
    // Construction runs in the order of these members.
    const gpu::Device* device_;
    std::vector<NativeOverscanGeometry::Family> overscanFamilies_;
    DamageAssetStore store_;
    std::shared_ptr<const gpu::Program> program_;
    std::map<std::string, gpu::Kernel> kernels_;
    gpu::ImageRef white_;
    gpu::ImageRef currentMask_;
};

// Uniform records of the two helper kernels (DamageKernels.cl).
struct DamageResizeUniforms {
    std::uint32_t width;
    std::uint32_t height;
};
static_assert(sizeof(DamageResizeUniforms) == 8);

struct AssetGeometryUniforms {
    std::int32_t cropX;
    std::int32_t cropY;
    std::uint32_t rotation;
    std::uint32_t flip; // 1 mirrors the copy left to right
};
static_assert(sizeof(AssetGeometryUniforms) == 16);

} // namespace orvel
