#pragma once

#include "OrvelCore/damage/DamageAssetStore.h"
#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/gpu/Program.h"
#include "OrvelCore/overscan/NativeOverscanAssemblyPlan.h"
#include "OrvelCore/overscan/NativeOverscanGeometry.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Errors.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

namespace gpu {
class Device;
}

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

    // Kernels in the order construction looks them up. A required kernel that
    // the program lacks fails construction with "Missing Damage shader: "
    // and its name. The damage and overscan passes' own kernels arrive with
    // those passes: until they are required, construction takes them when the
    // program has them, and a pass run without its kernel fails with
    // "Cannot encode " and the name.
    struct KernelEntry {
        const char* name;
        bool required;
    };
    static constexpr KernelEntry kernelTable[] = {
        {"orvelDamageBatch", false},  {"orvelDamageResize", true},          {"orvelOverscanAssemble", false},
        {"orvelAssetGeometry", true}, {"orvelNativePhotoTransform", false}, {"orvelOverscanOverlay", false},
        {"coreConvolveLine", true},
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

    // The mask that limits where damage shows: set by the overscan pass,
    // read by the damage pass; null when there is none.
    const gpu::ImageRef& currentMask() const { return currentMask_; }
    void setCurrentMask(gpu::ImageRef mask) { currentMask_ = std::move(mask); }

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
