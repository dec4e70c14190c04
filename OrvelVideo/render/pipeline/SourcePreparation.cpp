/*
 * Turns a source and its recipe into the picture that grain starts from, recording GPU passes into
 * a list that the caller commits. One of three rasterisers brings the source to the working size,
 * depending on whether it is video, raw or float, or an ordinary decoded image. Crop, source
 * corrections, optical effects and overscan then follow in a fixed order, each taking the picture
 * the last one left. A checkpoint replaces all of this with stored pictures. The engine supplies
 * the shared caches, texture pool and metrics, and a newly made raw preview is handed back as a
 * candidate, not stored here.
 */
#include "OrvelVideo/render/pipeline/SourcePreparation.h"

#include "OrvelCore/crop/DesktopCropMapping.h"
#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/hostmaths/ExtraHostMapping.h"
#include "OrvelCore/imaging/AreaResample.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelVideo/render/pipeline/PipelineRecords.h"
#include "OrvelVideo/render/sources/RawDevelopment.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "OrvelVideo/render/color/SourceColorProfiles.h"
#include "OrvelVideo/render/stages/bloom.h"
#include "OrvelVideo/render/stages/defringe.h"
#include "OrvelVideo/render/stages/halation.h"
#include "OrvelVideo/render/stages/opticalDistortion.h"
#include "OrvelVideo/render/stages/StageSupport.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvel::render {

namespace {

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void stopIfCancelled(const ThumbnailCancellation* cancellation)
{
    if (cancellation && cancellation->isCancelled())
        throw CancellationError();
}

// Recipe values are doubles and the shader records hold floats; the narrowing happens here.
float valueOf(const EditRecipe& recipe, ToolID tool, std::string_view key)
{
    return static_cast<float>(recipe.value(tool, key));
}

DesktopCropMapping::Size cropSizeOf(const gpu::ImageRef& image)
{
    return {static_cast<int>(image->width()), static_cast<int>(image->height())};
}

// The picture at the working size: the picture itself when it has that
// size (no copy is made; `resized` stays empty), else reduced into `resized`
// by averaging the covered source area (a plain scale would alias a large
// photograph shown small).
const FloatImage& atWorkingSize(const FloatImage& picture, std::int64_t width, std::int64_t height,
                                FloatImage& resized)
{
    if (picture.empty())
        throw RenderError("Cannot read the photograph");
    // The result refers to one of the two arguments, so both must outlive its use.
    // rasterisePrepared also compares addresses to learn which of them it was given.
    if (picture.width() == width && picture.height() == height)
        return picture;
    resized = areaResized(picture, width, height);
    return resized;
}

// ---- Rasterisation, by source kind.

gpu::ImageRef rasteriseVideoFrame(RenderEngine& engine, const RenderSource& source, std::int64_t width,
                                  std::int64_t height, gpu::CommandList& command)
{
    // A frame already on the device is preferred; the host picture serves when there is no such
    // texture or when the resampled size does not match.
    if (source.frameTexture) {
        // On the device already: resampled there (or taken as it is when it
        // has the working size and format).
        const gpu::PixelFormat format =
            engine.videoAllocationChecks ? gpu::PixelFormat::rgba16Float : gpu::PixelFormat::rgba32Float;
        // Size and format must both match for the frame's own texture to be returned without a
        // pass. The render then reads the very texture that the source holds.
        if (source.frameTexture->width() == static_cast<std::size_t>(width) &&
            source.frameTexture->height() == static_cast<std::size_t>(height) &&
            source.frameTexture->format() == format)
            return source.frameTexture;
        const gpu::ImageRef resized = engine.resize(source.frameTexture, width, height, command, format);
        if (resized->width() == static_cast<std::size_t>(width) &&
            resized->height() == static_cast<std::size_t>(height))
            return resized;
        // The resampler makes at least 2 x 2; a frame that small is read from
        // the host picture's path below instead.
    }
    if (!source.image)
        throw RenderError("Cannot read the video frame");
    // Declared outside the call so that a reduced picture lives until the texture has been made
    // from it.
    FloatImage resized;
    return engine.texture(atWorkingSize(source.image->pixels(), width, height, resized),
                          gpu::PixelFormat::rgba32Float);
}

// Handles raw files and float images. A kept preview is returned straight away; otherwise the file
// is developed, or reinterpreted through its input profile, or taken as decoded, in that order of
// preference, and then reduced to the working size.
gpu::ImageRef rasteriseRawOrFloat(RenderEngine& engine, const PrefixRequest& request, PrefixResult& result)
{
    const RenderSource& source = request.source;
    const EditRecipe& recipe = request.recipe;
    const std::int64_t longSide = std::max(source.width, source.height);

    // Left empty, this sets no decode limit. Thumbnails decode at twice the requested size, which
    // leaves detail for the averaging reduction, but never above the source's long side. A maximum
    // of 512 gives 1024 for a 6000-pixel source and 800 for an 800-pixel one.
    std::optional<std::int64_t> decodeDimension;
    bool cacheable = false;
    if (source.isRaw) {
        cacheable = RawPreviewCache::cacheable(true, request.maxDimension, request.width, request.height);
        if (request.maxDimension && request.quality == RawPreviewQuality::thumbnail)
            decodeDimension = std::min(2 * *request.maxDimension, longSide);
    } else if (request.maxDimension && request.quality == RawPreviewQuality::thumbnail) {
        decodeDimension = std::min(2 * *request.maxDimension, longSide);
    }

    // The decode limit is part of the key, so a thumbnail made from a small decode is not mistaken
    // for a preview of the same size made from a full one.
    const RawPreviewKey key =
        RawPreviewKey::of(source.identity, recipe, request.width, request.height, decodeDimension);
    // A hit returns before any candidate is set, so the caller does not store the same entry
    // again.
    if (cacheable)
        if (gpu::ImageRef kept = engine.rawPreviewCache.find(key))
            return kept;

    std::optional<FloatImage> picture =
        RawDevelopment::image(source.url, recipe, decodeDimension, request.maxDimension.has_value());
    // The input profile is applied here just when the developer returned no picture and the source
    // tool is on. If this gives nothing either, the source's decoded pixels are used.
    if (!picture && recipe.enabled(ToolID::source))
        picture = SourceColorProfiles::reinterpret(source, recipe.option(ToolID::source, "inputProfile"));
    FloatImage resized;
    gpu::ImageRef current = engine.texture(
        atWorkingSize(picture ? *picture : source.image->pixels(), request.width, request.height, resized),
        gpu::PixelFormat::rgba32Float);
    // The entry is handed to the caller, which stores it after its GPU work has completed; a
    // render that fails or is cancelled before then leaves the cache as it was.
    if (cacheable)
        result.rawPreviewCandidate = RawPreviewCache::Entry{key, current};
    return current;
}

// Handles ordinary images. The profile conversion is cached at the source's full size, and the
// raster is then made from it by wrapping host memory or by filling a texture, depending on how
// the device stores textures.
gpu::ImageRef rasterisePrepared(RenderEngine& engine, const PrefixRequest& request)
{
    const RenderSource& source = request.source;
    // An unknown depth counts as 8, and anything deeper is treated as 16: a 12-bit file becomes
    // 16.
    const std::int64_t depth = source.metadata.depth.value_or(8) > 8 ? 16 : 8;
    // With the source tool off the profile is the literal "Embedded", so that case shares a cache
    // entry with a tool that is on and set to "Embedded".
    const std::string inputProfile = request.recipe.enabled(ToolID::source)
                                         ? request.recipe.option(ToolID::source, "inputProfile")
                                         : std::string("Embedded");
    const PreparedSourceKey key{source.identity, inputProfile, depth};

    std::shared_ptr<const FloatImage> prepared = engine.preparedSourceCache.find(key);
    if (!prepared) {
        std::optional<FloatImage> reinterpreted = SourceColorProfiles::reinterpret(source, inputProfile);
        // Without a conversion, the pointer shares ownership of the source image while pointing at
        // its pixels. Nothing is copied, and the cache entry keeps the whole image alive.
        prepared = reinterpreted ? std::make_shared<const FloatImage>(std::move(*reinterpreted))
                                 : std::shared_ptr<const FloatImage>(source.image, &source.image->pixels());
        // Stored before the reduction, so one entry serves every working size of the same source,
        // profile and depth.
        engine.preparedSourceCache.store(key, prepared);
    }

    // The raster is made on the device directly, outside the engine's size
    // limit and video budget. Its format keeps what the file holds: 16-bit
    // files in full float, 8-bit ones in half float (which carries 8-bit
    // steps exactly); both keep the extended range of wide-gamut colour.
    const gpu::PixelFormat format =
        depth == 16 ? gpu::PixelFormat::rgba32Float : gpu::PixelFormat::rgba16Float;
    FloatImage resized;
    const FloatImage& working = atWorkingSize(*prepared, request.width, request.height, resized);
    const auto width = static_cast<std::size_t>(working.width());
    const auto height = static_cast<std::size_t>(working.height());
    // Four floats per pixel: 1500 x 1000 gives 6,000,000 samples.
    const auto samples = static_cast<std::size_t>(working.width() * working.height()) * 4;
    try {
        // Where the device reads host memory in place, the raster is the
        // prepared picture itself (or its reduction, or its half floats),
        // kept alive by the texture: no 133 MB copy for a 4K float raster
        // every render.
        if (engine.device->textureStorage() == gpu::TextureStorage::buffers) {
            // The half floats are new memory. The texture is given both the owner and the address,
            // so they live as long as it does.
            if (format != gpu::PixelFormat::rgba32Float) {
                const auto converted =
                    gpu::encodedPixels(format, std::span<const float>(working.data(), samples));
                return gpu::Image::wrap2D(*engine.device, width, height, format, converted, converted.get());
            }
            // A reduced picture is a local variable, so it is moved into shared memory that the
            // texture owns; otherwise it would be freed on return while the texture still read
            // from it. The width and height were taken earlier because the picture is empty after
            // the move.
            if (&working == &resized) {
                auto kept = std::make_shared<const FloatImage>(std::move(resized));
                return gpu::Image::wrap2D(*engine.device, width, height, format, kept, kept->data());
            }
            // Here the working picture is the prepared one itself, so the texture shares its
            // ownership with the cache.
            return gpu::Image::wrap2D(*engine.device, width, height, format, prepared, working.data());
        }
        // Declared outside the branch because the pointer taken from it is read further down.
        // Full-float pictures need no conversion and are uploaded from where they are.
        std::vector<std::byte> converted;
        const void* bytes = working.data();
        if (format != gpu::PixelFormat::rgba32Float) {
            converted = gpu::encodePixels(format, std::span<const float>(working.data(), samples));
            bytes = converted.data();
        }
        // An idle texture of the engine's pool takes the pixels when it has
        // the size and format: a new one costs the first touch of all its
        // pages, every render.
        gpu::ImageRef raster = engine.texturePool.take(width, height, format);
        if (raster) {
            raster->write(*engine.queue, bytes);
        } else {
            raster = gpu::Image::create2D(*engine.device, width, height, format, bytes);
            // A new raster is given to the pool, so a later render of the same size and format can
            // take it once it is idle.
            engine.texturePool.keep(raster);
        }
        return raster;
    } catch (const gpu::Error&) {
        throw RenderError("Cannot allocate the source raster");
    }
}

// ---- Source corrections.

ExtraHostMapping::SourceUniforms sourceUniforms(const EditRecipe& recipe)
{
    // The pass runs when either tool is on, so each side must be neutral when its tool is off:
    // exposure becomes 0 without the source tool, and the last flag tells the builder whether the
    // developer is on.
    return ExtraHostMapping::source({
        recipe.enabled(ToolID::source) ? valueOf(recipe, ToolID::source, "exposure") : 0.0f,
        valueOf(recipe, ToolID::developer, "contrastBoost"),
        valueOf(recipe, ToolID::developer, "gammaCorrection"),
        valueOf(recipe, ToolID::developer, "colorSeparation"),
        valueOf(recipe, ToolID::developer, "colorBoost"),
        recipe.enabled(ToolID::developer),
    });
}

// Halation and bloom both start from the same base picture; neither sees the other's result. The
// mixer then joins them with the base. The caller makes sure that at least one of the two is
// enabled.
gpu::ImageRef halationAndBloom(RenderEngine& engine, const gpu::ImageRef& base, const PrefixRequest& request,
                               gpu::CommandList& command)
{
    const EditRecipe& recipe = request.recipe;
    const bool halation = recipe.enabled(ToolID::halation);
    const bool bloom = recipe.enabled(ToolID::bloom);
    const float preview = previewScale(engine, request);
    const AdditiveMixerUniforms mixer{bloom, halation, recipe.flag(ToolID::bloom, "maskMode"),
                                      recipe.flag(ToolID::halation, "maskMode")};
    if (engine.renderPath == RenderPath::fast) {
        // Both combines and the mixer in one pass.
        HalationLayers halo{base, base, base, {}};
        // Both sets of layers start out as the base picture, so an effect that is off still has an
        // image for each slot, and the mixer flags switch it off.
        BloomLayers glow{base, base, {}};
        if (halation)
            halo = halationLayers(engine, base, recipe, command, preview);
        if (bloom)
            glow = bloomLayers(
                engine, base, recipe,
                viewportRatio(request.source, request.width, request.height, request.maxDimension), command,
                preview);
        // What the combines take from their layers up to their first step
        // that is not linear, made at the layers' size.
        const LightMixUniforms uniforms{halo.combine, glow.combine, mixer};
        // These three feed the final mix and stay the base picture for an effect that is off.
        gpu::ImageRef first = base, second = base, layer = base;
        if (halation) {
            // The layers are combined at the size of the smoothed halation layer, which leaves the
            // full-size mix fewer images to read.
            const RenderEngine::Size size = sizeOf(halo.smoothed);
            first = engine.texture(size.width, size.height, gpu::PixelFormat::rgba32Float);
            second = engine.texture(size.width, size.height, gpu::PixelFormat::rgba32Float);
            const std::string name = "extraHalationLayers";
            // One dispatch fills both halation textures, at image slots 1 and 4. The slot numbers
            // must follow the kernel's order, in which inputs and outputs alternate.
            gpu::Dispatch& pass = engine.dispatch(name, command);
            pass.setImage(halo.smoothed, 0)
                .setImage(first, 1)
                .setImage(halo.scattered, 2)
                .setImage(halo.nearby, 3)
                .setImage(second, 4)
                .setRecord(uniforms, 0)
                .threads(pixelRunGrid(first->width(), first->height()), lineRunGroup(engine.pipelines.at(name)));
        }
        if (bloom)
            layer = engine.encode("extraBloomLayers", glow.glow, {glow.lights}, uniforms, command);
        // The output is made from the base at its own size, with both combines and the mixer
        // settings in one record.
        return engine.encode("extraLightMix", base, {first, second, layer}, uniforms, command);
    }
    gpu::ImageRef halo = base;
    gpu::ImageRef glow = base;
    if (halation)
        halo = render::halation(engine, base, recipe, command, preview);
    if (bloom) {
        const float ratio = viewportRatio(request.source, request.width, request.height, request.maxDimension);
        glow = render::bloom(engine, base, recipe, ratio, command, preview);
    }
    // The glow is bound before the halo here, the reverse of the order in which they are made.
    // Both are images, so a swap would compile and exchange the two effects.
    return engine.encode("coreAdditiveMixer", base, {glow, halo}, mixer, command);
}

} // namespace

// ---- Public steps.

gpu::ImageRef cropGeometry(RenderEngine& engine, const gpu::ImageRef& image, const EditRecipe& recipe,
                           gpu::CommandList& command)
{
    // Rotation comes first, then perspective, then the crop rectangle. Each step measures the
    // picture that the previous one left, so changing the order would change what the percentages
    // refer to.
    if (!recipe.enabled(ToolID::crop))
        return image;
    gpu::ImageRef current = image;

    const double degrees = recipe.value(ToolID::crop, "rotation");
    // Angles within a millionth of a degree of zero count as no rotation and avoid a resampling
    // pass.
    if (std::fabs(degrees) > 0.000001) {
        const DesktopCropMapping::Rotation turn =
            DesktopCropMapping::rotation(cropSizeOf(current), degrees, true);
        // The turned picture has its own size, which is passed on as the size of the output; the
        // later steps read it back from the texture.
        current = engine.encode("desktopWarpPerspective", current, {}, turn.inverse, command,
                                RenderEngine::Size{turn.destinationSize.width, turn.destinationSize.height});
    }

    const auto quad = DesktopCropMapping::quadrilateral(recipe.value(ToolID::crop, "perspectiveH"),
                                                        recipe.value(ToolID::crop, "perspectiveV"));
    // A perspective without an inverse is skipped, and the picture goes on unwarped.
    if (DesktopCropMapping::hasPerspective(quad))
        if (const auto inverse = DesktopCropMapping::perspectiveInverse(cropSizeOf(current), quad))
            current = engine.encode("desktopWarpPerspective", current, {}, *inverse, command);

    const double left = recipe.value(ToolID::crop, "left") / 100.0;
    const double top = recipe.value(ToolID::crop, "top") / 100.0;
    // Percentages become fractions, and the width is limited to what remains right of the left
    // edge: left 25 with width 90 gives min(0.9, 0.75) = 0.75. The height is limited in the same
    // way.
    const double width = std::min(recipe.value(ToolID::crop, "width") / 100.0, 1.0 - left);
    const double height = std::min(recipe.value(ToolID::crop, "height") / 100.0, 1.0 - top);
    const auto rect = DesktopCropMapping::pixelRect({left, top, width, height}, cropSizeOf(current));
    // No pass runs when no rectangle comes back or when it has the picture's full size.
    if (rect && (static_cast<std::size_t>(rect->width) != current->width() ||
                 static_cast<std::size_t>(rect->height) != current->height()))
        current = engine.encode(
            "desktopCropROI", current, {},
            CropOriginUniforms{static_cast<std::uint32_t>(rect->x), static_cast<std::uint32_t>(rect->y)},
            command, RenderEngine::Size{rect->width, rect->height});
    return current;
}

ExtraHostMapping::VignetteUniforms vignetteUniforms(const EditRecipe& recipe)
{
    return ExtraHostMapping::vignette({
        valueOf(recipe, ToolID::vignette, "exposure"),
        valueOf(recipe, ToolID::vignette, "size"),
        valueOf(recipe, ToolID::vignette, "feather"),
        valueOf(recipe, ToolID::vignette, "aspectRatio"),
        valueOf(recipe, ToolID::vignette, "positionX"),
        valueOf(recipe, ToolID::vignette, "positionY"),
        100.0f,
        {0.0f, 0.0f},
        {1.0f, 1.0f},
    });
}

// The same vignette expressed in the overscan frame. The size follows the photograph's zoom, so 50
// at zoom 0.8 becomes 40, and pre-rotation mode 1 flips the sign of the aspect ratio. The centre
// moves by twice the negated sum of translation and offset: position 0 with translation 0.1 and
// offset 0.05 becomes -0.3.
ExtraHostMapping::VignetteUniforms overscanVignetteUniforms(const EditRecipe& recipe,
                                                            const NativeOverscanGeometry::Plan& plan)
{
    const float aspect = valueOf(recipe, ToolID::vignette, "aspectRatio");
    return ExtraHostMapping::vignette({
        valueOf(recipe, ToolID::vignette, "exposure"),
        valueOf(recipe, ToolID::vignette, "size") * plan.photoLensZoom,
        valueOf(recipe, ToolID::vignette, "feather"),
        plan.preRotationMode == 1 ? -aspect : aspect,
        valueOf(recipe, ToolID::vignette, "positionX") +
            2.0f * (-plan.photoTranslation.x - plan.normalizedInternalOffset.x),
        valueOf(recipe, ToolID::vignette, "positionY") +
            2.0f * (-plan.photoTranslation.y - plan.normalizedInternalOffset.y),
        100.0f,
        {0.0f, 0.0f},
        {1.0f, 1.0f},
    });
}

gpu::ImageRef overscanVignette(RenderEngine& engine, const gpu::ImageRef& photograph,
                               const NativeOverscanGeometry::Plan& plan, const EditRecipe& recipe,
                               gpu::CommandList& command)
{
    // With the tool off the same image is handed back, so the overscan step goes on with the
    // photograph unchanged.
    if (!recipe.enabled(ToolID::vignette))
        return photograph;
    return engine.encode("extraVignette", photograph, {}, overscanVignetteUniforms(recipe, plan), command);
}

// How many source pixels one working pixel covers, measured on the shorter working side; a square
// uses the height. 6000 x 4000 at 1500 x 1000 gives 4000 / 1000 = 4. Without a maximum dimension
// the answer is 1. The working sides must not be zero, which holds for sizes from workingSize.
float viewportRatio(const RenderSource& source, std::int64_t width, std::int64_t height,
                    std::optional<std::int64_t> maxDimension)
{
    if (!maxDimension)
        return 1.0f;
    return width < height ? static_cast<float>(source.width) / static_cast<float>(width)
                          : static_cast<float>(source.height) / static_cast<float>(height);
}

// The inverse of the viewport ratio, used to shrink effects along with a reduced picture: ratio 4
// gives 0.25. It never exceeds 1, and it is 1 whenever the engine's videoAllocationChecks is off.
// The grain step uses the same value.
float previewScale(const RenderEngine& engine, const PrefixRequest& request)
{
    if (!engine.videoAllocationChecks)
        return 1.0f;
    const float ratio = viewportRatio(request.source, request.width, request.height, request.maxDimension);
    return ratio > 1.0f ? 1.0f / ratio : 1.0f;
}

// Returns the cropped picture, the picture ready for grain and the overscan mask. The passes are
// recorded but not run, so the textures hold their final pixels after the caller's list has
// completed.
PrefixResult prepareSource(RenderEngine& engine, gpu::CommandList& command, const Checkpoint* checkpoint,
                           const PrefixRequest& request)
{
    PrefixResult result;
    // A checkpoint supplies all three pictures and records no passes. It sets no raw preview
    // candidate and no preparation time.
    if (checkpoint) {
        result.initial = checkpoint->initial;
        result.current = checkpoint->preGrain;
        result.mask = checkpoint->mask;
        engine.lastFrameMetrics["prefix_cache_hit"] = 1;
        return result;
    }

    const RenderSource& source = request.source;
    const EditRecipe& recipe = request.recipe;

    // 1. The source at the working size.
    gpu::ImageRef current;
    // Video is tested first, so a video source takes this path whatever its other flags say.
    if (source.isVideo)
        current = rasteriseVideoFrame(engine, source, request.width, request.height, command);
    else if (source.isRaw || source.metadata.isFloat)
        current = rasteriseRawOrFloat(engine, request, result);
    else
        current = rasterisePrepared(engine, request);
    engine.lastFrameMetrics["prepare_cpu_ms"] = millisecondsSince(request.start);
    // Checked once the CPU side of decoding and resizing is over and before the correction passes
    // are recorded.
    stopIfCancelled(request.cancellation);

    // 2. Crop geometry; what it leaves is the picture the output blend mixes
    // back to.
    current = cropGeometry(engine, current, recipe, command);
    // Set even when crop is off, in which case it is the source raster itself.
    result.initial = current;

    // 3. Source corrections.
    if (recipe.enabled(ToolID::source) || recipe.enabled(ToolID::developer))
        current = engine.encode("extraSourceDeveloper", current, {}, sourceUniforms(recipe), command);
    // Defringe needs both the source tool and its own switch. It runs after exposure and before
    // white balance.
    if (recipe.enabled(ToolID::source) && recipe.flag(ToolID::source, "defringeEnabled"))
        current = render::defringe(engine, current, recipe, command);
    if (recipe.enabled(ToolID::source)) {
        const float temp = valueOf(recipe, ToolID::source, "temp");
        const float tint = valueOf(recipe, ToolID::source, "tint");
        // Zero for both means no change, so the pass is left out; one value other than zero is
        // enough to run it.
        if (recipe.value(ToolID::source, "temp") != 0.0 || recipe.value(ToolID::source, "tint") != 0.0)
            current = engine.encode("extraWhiteBalance", current, {},
                                    ExtraHostMapping::whiteBalance(temp, tint), command);
        // The sliders count in percent and the shader takes fractions, so shadows at 50 is passed
        // as 0.5. With both at zero no pass runs.
        const double shadows = recipe.value(ToolID::source, "shadows");
        const double highlights = recipe.value(ToolID::source, "highlights");
        if (shadows != 0.0 || highlights != 0.0)
            current = engine.encode("orvelSourceTone", current, {},
                                    SourceToneUniforms{static_cast<float>(shadows / 100.0),
                                                       static_cast<float>(highlights / 100.0)},
                                    command);
    }

    // 4. Effects before grain.
    if (OpticalDistortion::isActive(recipe))
        current = render::opticalDistortion(engine, current, recipe, request.quality, command);
    if (recipe.enabled(ToolID::compression))
        current = engine.encode("coreFilmCompression", current, {},
                                FilmCompressionUniforms{valueOf(recipe, ToolID::compression, "impact"),
                                                        valueOf(recipe, ToolID::compression, "whitePoint"),
                                                        valueOf(recipe, ToolID::compression, "tonalRange"),
                                                        valueOf(recipe, ToolID::compression, "colorDensity")},
                                command);
    if (recipe.enabled(ToolID::halation) || recipe.enabled(ToolID::bloom))
        current = halationAndBloom(engine, current, request, command);
    // With overscan on, the vignette is left to the callback below, which places it by the
    // overscan plan. Without this test it would be applied twice.
    if (recipe.enabled(ToolID::vignette) && !recipe.enabled(ToolID::overscan))
        current = engine.encode("extraVignette", current, {}, vignetteUniforms(recipe), command);

    // 5. Overscan, which with the tool off leaves the picture and no mask.
    const OverscanRenderResult framed = engine.damagePipeline->applyOverscan(
        current, recipe, command, [&](const gpu::ImageRef& photograph, const NativeOverscanGeometry::Plan& plan) {
            // The plan exists once applyOverscan has worked it out, which is why the vignette is
            // passed in as a callback and records into the same list.
            return overscanVignette(engine, photograph, plan, recipe, command);
        });
    // The mask travels with the picture because the color head, grain and damage passes need the
    // one that belongs to this very render.
    result.current = framed.image;
    result.mask = framed.mask;
    return result;
}

} // namespace orvel::render
