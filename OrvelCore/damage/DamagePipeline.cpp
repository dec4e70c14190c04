/*
 * Loads the overscan geometry and the damage asset store, looks up the GPU kernels, and provides
 * the helpers that record image passes into a caller's command list. A pass takes its output from
 * texture(), opens a dispatch with encoder(), binds its uniforms and ends with finish(), which
 * sets the thread grid. Cropping and resizing are single passes of this kind; the blur chains
 * resizing with two convolutions. The seed functions stand apart and turn recipe values into a
 * repeatable 64-bit number.
 */
#include "OrvelCore/damage/DamagePipeline.h"

#include "OrvelCore/gpu/Error.h"
#include "OrvelCore/hostmaths/CoreHostMapping.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/FloatText.h"

#include <cmath>
#include <limits>

namespace orvel {
namespace {

// The bundled overscan geometry: a few kilobytes of JSON.
constexpr std::size_t maxOverscanGeometryBytes = 1 << 20;

using NativeOverscanAssemblyPlan::Crop;
using NativeOverscanAssemblyPlan::Size;

constexpr std::int64_t textureLimit = 16384;
const char* const limitMessage = "Overscan frame exceeds the GPU texture limit";

std::vector<NativeOverscanGeometry::Family> readFamilies(const std::filesystem::path& resourceDirectory)
{
    auto text = readFileBytes(resourceDirectory / "OverscanGeometry.json", maxOverscanGeometryBytes);
    return NativeOverscanGeometry::decodeCatalog(text).families;
}

// The two fallbacks are independent: images may lie in DamageAssets/assets, DamageAssets, assets
// or the resource folder itself. The catalogue is looked for in the base folder even when the
// images lie one folder deeper.
DamageAssetStore openStore(const std::filesystem::path& resourceDirectory, const gpu::Device& device)
{
    std::error_code error;
    auto base = resourceDirectory / "DamageAssets";
    if (!std::filesystem::exists(base, error))
        base = resourceDirectory;
    auto images = base / "assets";
    if (!std::filesystem::exists(images, error))
        images = base;
    return DamageAssetStore(images, base / "embedded-asset-catalog.json", device);
}

Size sizeOf(const gpu::ImageRef& image)
{
    return {static_cast<std::int64_t>(image->width()), static_cast<std::int64_t>(image->height())};
}

} // namespace

DamagePipeline::DamagePipeline(const gpu::Device& device, std::shared_ptr<const gpu::Program> program,
                               const std::filesystem::path& resourceDirectory)
    : device_(&device), overscanFamilies_(readFamilies(resourceDirectory)),
      store_(openStore(resourceDirectory, device)), program_(std::move(program))
{
    // Each listed kernel is resolved now, so a program that lacks one stops construction rather
    // than a later render.
    for (const std::string name : kernelNames) {
        if (!program_->hasKernel(name))
            throw Failure("Missing Damage shader: " + name);
        kernels_.emplace(name, program_->makeKernel(name));
    }
    const float one[4] = {1, 1, 1, 1};
    try {
        white_ = gpu::Image::create2D(device, 1, 1, gpu::PixelFormat::rgba32Float, one);
    } catch (const gpu::Error&) {
        throw Failure("Cannot allocate Damage mask");
    }
}

void DamagePipeline::clearCaches()
{
    store_.clearCache();
    currentMask_.reset();
}

gpu::ImageRef DamagePipeline::texture(std::int64_t width, std::int64_t height, gpu::PixelFormat format) const
{
    // The sides are checked while still signed: a negative one cast to size_t would become huge.
    if (width < 1 || height < 1 || width > textureLimit || height > textureLimit)
        throw Failure(limitMessage);
    try {
        return gpu::Image::create2D(*device_, static_cast<std::size_t>(width),
                                    static_cast<std::size_t>(height), format);
    } catch (const gpu::Error&) {
        throw Failure("Cannot allocate Damage image");
    }
}

// Images are bound by position, so their order must match the kernel's image arguments; the passes
// here give input first, output second. The checks come before the dispatch is made, so a refused
// call records nothing.
DamagePipeline::Encoder DamagePipeline::encoder(const std::string& name,
                                                const std::vector<gpu::ImageRef>& images,
                                                gpu::CommandList& list) const
{
    auto kernel = kernels_.find(name);
    if (kernel == kernels_.end() || !list.isRecording())
        throw Failure("Cannot encode " + name);
    gpu::Dispatch& dispatch = list.dispatch(kernel->second, name);
    for (std::size_t i = 0; i < images.size(); ++i)
        dispatch.setImage(images[i], static_cast<unsigned>(i));
    return {dispatch, kernel->second};
}

// Pass the output image, since its size sets the grid; after a crop or resize the input's size
// differs.
void DamagePipeline::finish(Encoder& encoder, const gpu::ImageRef& image)
{
    encoder.dispatch.threads({image->width(), image->height()}, encoder.kernel.standardGroup(8));
}

gpu::ImageRef DamagePipeline::geometry(const gpu::ImageRef& image, const std::optional<Crop>& crop,
                                       std::uint32_t rotation, bool flip, gpu::CommandList& list) const
{
    // A mirrored copy is asked for by `flip` alone, so only a call with none
    // of the three has nothing to do.
    if (!crop && rotation == 0 && !flip)
        return image;
    // A crop gives the output size as it stands, even with a rotation; only an uncropped turn
    // swaps the sides. A 300 x 200 image with rotation 1 gives 200 x 300, but with a 50 x 80 crop
    // it gives 50 x 80.
    Size size = sizeOf(image);
    if (crop)
        size = {crop->width, crop->height};
    else if (rotation != 0)
        size = {size.height, size.width};
    // Copies keep the input's format: every image here has four channels
    // (assets are expanded to RGBA when they load), so there is no one- or
    // two-channel format to widen.
    auto output = texture(size.width, size.height, image->format());

    const std::int64_t x = crop ? crop->x : 0, y = crop ? crop->y : 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    // The uniforms hold 32-bit offsets, so a wider value would be narrowed to a different
    // position. Negative offsets inside the range pass.
    if (x < lowest || x > highest || y < lowest || y > highest)
        throw Failure(limitMessage);
    const AssetGeometryUniforms uniforms{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), rotation,
                                         flip ? 1u : 0u};
    auto encoded = encoder("orvelAssetGeometry", {image, output}, list);
    encoded.dispatch.setRecord(uniforms, 0);
    finish(encoded, output);
    return output;
}

gpu::ImageRef DamagePipeline::resize(const gpu::ImageRef& image, Size size,
                                     std::optional<gpu::PixelFormat> format, gpu::CommandList& list) const
{
    const gpu::PixelFormat target = format ? *format : image->format();
    // The caller can get its own image back, so the result must not be taken for a fresh copy that
    // is free to overwrite.
    if (size == sizeOf(image) && target == image->format())
        return image;
    if (size.width > textureLimit || size.height > textureLimit)
        throw Failure(limitMessage);
    // Raised before the output and the uniforms are made, so both see the same size: 0 x 40
    // becomes 1 x 40.
    size = {std::max<std::int64_t>(size.width, 1), std::max<std::int64_t>(size.height, 1)};
    auto output = texture(size.width, size.height, target);
    const DamageResizeUniforms uniforms{static_cast<std::uint32_t>(size.width),
                                        static_cast<std::uint32_t>(size.height)};
    auto encoded = encoder("orvelDamageResize", {image, output}, list);
    encoded.dispatch.setRecord(uniforms, 0);
    finish(encoded, output);
    return output;
}

gpu::ImageRef DamagePipeline::fastBlur(const gpu::ImageRef& image, float radius, int type,
                                       gpu::CommandList& list) const
{
    // The negated comparison also sends a NaN radius back with the image untouched.
    if (!(radius > 0.001f))
        return image;
    const CoreHostMapping::FastBlurTables tables =
        type == 0 ? CoreHostMapping::fastBlur(radius) : CoreHostMapping::gateDefocusDetails(radius).tables;
    const Size full = sizeOf(image);
    const float factor = tables.downsampleFactor;
    // The division truncates, so a 1000-pixel side at factor 3 works at 333. A 2-pixel side at
    // factor 4 would truncate to 0 and is raised to 1.
    const Size working{
        std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<float>(full.width) / factor), 1),
        std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<float>(full.height) / factor), 1)};
    const bool reduced = factor > 1;
    const gpu::PixelFormat workingFormat = reduced ? gpu::PixelFormat::rgba16Float : image->format();
    auto resized = resize(image, working, workingFormat, list);
    if (tables.weights.empty())
        return image;

    struct ConvolveLineUniforms {
        std::uint32_t tapCount;
        std::uint32_t reserved;
        float directionX;
        float directionY;
    };
    static_assert(sizeof(ConvolveLineUniforms) == 16);
    const auto taps = tables.weights.size();
    // The kernel gets one tap count for both arrays, so each weight needs its own offset.
    if (taps >= (std::size_t(1) << 31) || tables.offsets.size() != taps)
        throw Failure("Cannot encode coreConvolveLine");
    auto pass = [&](const gpu::ImageRef& input, gpu::PixelFormat format, float dx, float dy) {
        auto output = texture(working.width, working.height, format);
        auto encoded = encoder("coreConvolveLine", {input, output}, list);
        encoded.dispatch.setRecord(ConvolveLineUniforms{static_cast<std::uint32_t>(taps), 0, dx, dy}, 0)
            .setArray(std::span<const float>(tables.weights), 1)
            .setArray(std::span<const float>(tables.offsets), 2);
        finish(encoded, output);
        return output;
    };
    auto horizontal = pass(resized, gpu::PixelFormat::rgba16Float, 1, 0);
    // The intermediate is half float whatever the input. At factor 1 this pass already writes the
    // input's size and format, so the last resize returns its image as is; after a reduction, that
    // resize restores both.
    auto vertical = pass(horizontal, reduced ? gpu::PixelFormat::rgba16Float : image->format(), 0, 1);
    return resize(vertical, full, image->format(), list);
}

std::string DamagePipeline::seedKey(const EditRecipe& recipe, ToolID tool)
{
    std::string seedText = recipe.option(tool, "seed");
    // An empty seed and "0" give the same key.
    if (seedText.empty())
        seedText = "0";
    // Overscan has its own nonce and the other tools read the damage tool's, but the key still
    // starts with the identifier of the tool that was asked for.
    const ToolID nonceTool = tool == ToolID::overscan ? ToolID::overscan : ToolID::damage;
    float nonce = static_cast<float>(recipe.value(nonceTool, "refreshNonce"));
    if (!std::isfinite(nonce))
        nonce = 0;
    return std::string(identifier(tool)) + ":" + seedText + ":" + shortestText(nonce);
}

std::uint64_t DamagePipeline::seed(const EditRecipe& recipe, ToolID tool)
{
    // FNV-1a's prime over the key's bytes, from a basis of our own.
    std::uint64_t hash = 0x14650FB0739D0383ull;
    // Unsigned bytes keep values from 0x80 up from being sign-extended into the hash's high bits,
    // and the product wraps modulo 2^64. Changing the basis, the order of the two operations or
    // the key's text would give existing recipes different seeds.
    for (unsigned char byte : seedKey(recipe, tool))
        hash = (hash ^ byte) * 0x100000001B3ull;
    return hash;
}

} // namespace orvel
