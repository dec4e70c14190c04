// The engine's public render operations around the pipeline driver: video
// frames, photographs as bitmaps, the editor's preview with its histogram and
// comparison image, and the full-resolution render of a photograph export.

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ParallelRows.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelVideo/render/export/PhotoExport.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/engine/HistogramMath.h"
#include "OrvelVideo/render/pipeline/RenderPipeline.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace orvel {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions, so steps shorter than a millisecond still show in the metrics.
double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void stopIfCancelled(const ThumbnailCancellation* cancellation)
{
    // A null token means that the work cannot be cancelled.
    if (cancellation && cancellation->isCancelled())
        throw CancellationError();
}

std::uint8_t toByte(float value)
{
    // NaN reads as 0.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    // Rounds to nearest: 0.5 gives 128.0 and so 128, and 1.0 gives 255.5, which is cut to 255. The
    // result always fits a byte, and histogram() relies on that when it uses it as an index into
    // 256 bins.
    return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
}

// The texture as 8-bit sRGB (its values already carry the sRGB encoding).
std::optional<Rgba8Image> readBackFloats(gpu::Queue& queue, const gpu::ImageRef& image);

// As readBackFloats; the fast path converts on the device and reads back a
// quarter of the bytes.
std::optional<Rgba8Image> readBack(RenderEngine& engine, const gpu::ImageRef& image)
{
    // Both conditions matter: the fast path may be chosen while its conversion kernel is absent,
    // and the floats are then converted on the CPU.
    if (engine.renderPath != RenderPath::fast || !engine.pipelines.count("extraPictureBytes"))
        return readBackFloats(*engine.queue, image);
    try {
        gpu::CommandList list(*engine.queue, "read-back");
        const gpu::ImageRef bytes =
            engine.encode("extraPictureBytes", image, {}, std::uint32_t{0}, list, std::nullopt,
                          gpu::PixelFormat::rgba8Unorm);
        // The commands must have finished, and without failure, before the bytes are read;
        // otherwise the image may not hold the converted picture.
        list.commit();
        list.waitUntilCompleted();
        if (list.status() != gpu::CommandList::Status::completed)
            return std::nullopt;
        Rgba8Image bitmap;
        bitmap.width = static_cast<std::uint32_t>(image->width());
        bitmap.height = static_cast<std::uint32_t>(image->height());
        bitmap.pixels.resize(bytes->byteSize());
        bytes->read(*engine.queue, bitmap.pixels.data());
        return bitmap;
    } catch (const std::exception&) {
        // Any failure becomes an empty result, so that the caller throws the message that fits its
        // picture. readBackFloats does this for gpu::Error only and lets other exceptions through.
        return std::nullopt;
    }
}

std::optional<Rgba8Image> readBackFloats(gpu::Queue& queue, const gpu::ImageRef& image)
{
    std::vector<float> floats;
    try {
        floats = image->readFloats(queue);
    } catch (const gpu::Error&) {
        return std::nullopt;
    }
    Rgba8Image bitmap;
    bitmap.width = static_cast<std::uint32_t>(image->width());
    bitmap.height = static_cast<std::uint32_t>(image->height());
    bitmap.pixels.resize(floats.size());
    // Four floats per pixel, each of which becomes one byte at the same index.
    const std::size_t rowSamples = static_cast<std::size_t>(bitmap.width) * 4;
    // Each call converts only its own rows, from `first` up to but not including `last`, so no
    // lock is needed. At a width of 100, rows 10 to 20 are the samples 4000 to 7999.
    parallelRows(bitmap.height, [&](std::int64_t first, std::int64_t last) {
        for (std::size_t i = static_cast<std::size_t>(first) * rowSamples;
             i < static_cast<std::size_t>(last) * rowSamples; ++i)
            bitmap.pixels[i] = toByte(floats[i]);
    });
    return bitmap;
}

std::int64_t cacheBytes(const std::vector<OriginalCacheEntry>& cache)
{
    // The type of the start value is the type of the running sum; a plain 0 would add up the bytes
    // in an int.
    return std::accumulate(
        cache.begin(), cache.end(), std::int64_t(0),
        [](std::int64_t sum, const OriginalCacheEntry& entry) { return sum + entry.bytes; });
}

// The recipe of the comparison image: the default one with the edit's crop
// and input profile.
EditRecipe originalRecipe(const EditRecipe& recipe, const std::string& inputProfile)
{
    EditRecipe original = EditRecipe::initial();
    const std::string crop(identifier(ToolID::crop));
    // Without a crop in the edit the default recipe's own entry is removed too, so the comparison
    // is framed like the edited picture.
    if (const ToolState* state = recipe.state(ToolID::crop))
        original.tools.insert_or_assign(crop, *state);
    else
        original.tools.erase(crop);
    // If the default recipe has no source tool, there is nothing to put the profile in and it is
    // left out.
    if (ToolState* source = original.state(ToolID::source))
        source->options["inputProfile"] = inputProfile;
    return original;
}

// Renders one video frame and puts the engine's video state back, whatever
// happens.
void renderVideoSource(RenderEngine& engine, const RenderSource& source, const EditRecipe& recipe,
                       const FilmTables& luts, const FilmTables& printLUTs, std::uint32_t frameSeed,
                       const gpu::ImageRef& target, bool displayOutput, VideoCompletion completion)
{
    // These settings are members of the engine and not arguments of output(), so two video renders
    // at once on one engine would overwrite each other's.
    engine.videoAllocationChecks = true;
    engine.videoDisplayOutput = displayOutput;
    engine.videoTimer = render::videoGrainClock(frameSeed);
    // Puts back fixed resting values, not those found on entry. A new video setting made above
    // needs its line here, or it carries over into later photograph renders.
    const auto reset = [&] {
        engine.videoTimer = 0.37f;
        engine.videoAllocationChecks = false;
        engine.videoDisplayOutput = false;
    };
    // output() is given a callable completion in every case. With this one, an error passed to the
    // completion is dropped.
    if (!completion)
        completion = [](std::exception_ptr) {};
    try {
        // The target's longer side is the size limit for the render: 1920 for 1920 x 1080 as well
        // as for 1080 x 1920.
        const auto longer = static_cast<std::int64_t>(std::max(target->width(), target->height()));
        engine.output(source, recipe, luts, printLUTs, longer, RawPreviewQuality::full, nullptr, target,
                      std::move(completion));
    } catch (...) {
        // The engine outlives a failed frame, so its state is put back before the same exception
        // goes on to the caller.
        reset();
        throw;
    }
    reset();
}

} // namespace

FloatImage render::downloadPicture(gpu::Queue& queue, const gpu::ImageRef& image)
{
    // The picture is allocated at the image's size first and then filled in place. The span counts
    // floats, hence the division of the byte count. Unlike readBack, errors from the device reach
    // the caller.
    FloatImage picture(static_cast<std::int64_t>(image->width()), static_cast<std::int64_t>(image->height()));
    image->readFloats(queue, std::span<float>(picture.data(), picture.byteCount() / sizeof(float)));
    return picture;
}

void RenderEngine::renderVideo(const gpu::ImageRef& frame, const EditRecipe& recipe, const FilmTables& luts,
                               const FilmTables& printLUTs, std::uint32_t frameSeed,
                               const gpu::ImageRef& target, bool displayOutput, VideoCompletion completion)
{
    renderVideoSource(*this, RenderSource::fromVideoTexture(frame), recipe, luts, printLUTs, frameSeed,
                      target, displayOutput, std::move(completion));
}

void RenderEngine::renderVideo(const gpu::ImageRef& frame, std::int64_t fullWidth, std::int64_t fullHeight,
                               const EditRecipe& recipe, const FilmTables& luts, const FilmTables& printLUTs,
                               std::uint32_t frameSeed, const gpu::ImageRef& target, bool displayOutput,
                               VideoCompletion completion)
{
    RenderSource source = RenderSource::fromVideoTexture(frame);
    // For a frame decoded smaller than the video: a 960 x 540 texture with a full size of 3840 x
    // 2160 is rendered as a 3840 x 2160 source. A full size whose longer side is not larger, 0 x 0
    // included, leaves the texture's own size.
    if (std::max(fullWidth, fullHeight) > std::max(source.width, source.height)) {
        source.width = fullWidth;
        source.height = fullHeight;
    }
    renderVideoSource(*this, source, recipe, luts, printLUTs, frameSeed, target, displayOutput,
                      std::move(completion));
}

void RenderEngine::renderVideo(std::shared_ptr<const SourceImage> frame, const EditRecipe& recipe,
                               const FilmTables& luts, const FilmTables& printLUTs, std::uint32_t frameSeed,
                               const gpu::ImageRef& target, bool displayOutput, VideoCompletion completion)
{
    renderVideoSource(*this, RenderSource::fromVideoImage(std::move(frame)), recipe, luts, printLUTs,
                      frameSeed, target, displayOutput, std::move(completion));
}

Rgba8Image RenderEngine::renderImage(const RenderSource& source, const EditRecipe& recipe,
                                     const FilmTables& luts, const FilmTables& printLUTs,
                                     std::int64_t maxDimension, RawPreviewQuality rawPreviewQuality,
                                     const ThumbnailCancellation* cancellation)
{
    const gpu::ImageRef image =
        output(source, recipe, luts, printLUTs, maxDimension, rawPreviewQuality, cancellation);
    // Only the picture itself is made here; the comparison image and the histogram belong to
    // render().
    std::optional<Rgba8Image> bitmap = readBack(*this, image);
    if (!bitmap)
        throw RenderError("Cannot display the rendered photograph");
    return std::move(*bitmap);
}

RenderResult RenderEngine::render(const RenderSource& source, const EditRecipe& recipe,
                                  const FilmTables& luts, const FilmTables& printLUTs,
                                  std::int64_t maxDimension, RawPreviewQuality rawPreviewQuality,
                                  const ThumbnailCancellation* cancellation)
{
    const Clock::time_point start = Clock::now();
    const gpu::ImageRef image =
        output(source, recipe, luts, printLUTs, maxDimension, rawPreviewQuality, cancellation);
    // Copied before the comparison below calls output() again, so that the figures kept are those
    // of the edited picture. The completed set is stored back near the end.
    std::map<std::string, double> metrics = lastFrameMetrics;
    // Cancellation is looked at between the costly steps, here before the read-back and again
    // before the histogram.
    stopIfCancelled(cancellation);

    const Clock::time_point readStart = Clock::now();
    std::optional<Rgba8Image> processed = readBack(*this, image);
    if (!processed)
        throw RenderError("Cannot display the rendered photograph");
    const Clock::time_point readEnd = Clock::now();

    // With the source tool switched off its stored profile is ignored, so such edits share one
    // comparison image whatever profile they hold.
    const std::string inputProfile = recipe.enabled(ToolID::source)
                                         ? recipe.option(ToolID::source, "inputProfile")
                                         : std::string("Embedded");
    const ToolState* crop = recipe.state(ToolID::crop);
    // Holds what originalRecipe takes from the edit, the crop and the profile, plus the source,
    // size limit and quality. Other tools are left out, so moving their sliders finds the cached
    // image. Anything more that originalRecipe takes from the edit must be added here, or stale
    // comparisons are shown.
    OriginalKey key{source.identity, maxDimension, crop ? std::optional<ToolState>(*crop) : std::nullopt,
                    inputProfile, rawPreviewQuality};

    std::shared_ptr<const Rgba8Image> original;
    bool hit = false;
    const auto found = std::find_if(originalCache.begin(), originalCache.end(),
                                    [&](const OriginalCacheEntry& entry) { return entry.key == key; });
    if (found != originalCache.end()) {
        // Moved out before the erase, which destroys the element, and then put at the back. The
        // cache is thus ordered from least to most recently used.
        OriginalCacheEntry entry = std::move(*found);
        originalCache.erase(found);
        original = entry.image;
        originalCache.push_back(std::move(entry));
        hit = true;
    } else {
        // Rendered without film or print tables, through the same output() and at the same size
        // limit and quality as the edited picture.
        const gpu::ImageRef unedited = output(source, originalRecipe(recipe, inputProfile), std::nullopt,
                                              std::nullopt, maxDimension, rawPreviewQuality, cancellation);
        std::optional<Rgba8Image> bitmap = readBack(*this, unedited);
        if (!bitmap)
            throw RenderError("Cannot prepare the original comparison");
        // Widened before multiplying: 40000 x 40000 pixels at 4 bytes are 6.4 billion, too many
        // for 32 bits.
        const std::int64_t bytes = std::int64_t(bitmap->width) * 4 * std::int64_t(bitmap->height);
        original = std::make_shared<const Rgba8Image>(std::move(*bitmap));
        // An image larger than the whole limit is not cached, as the loop below would then empty
        // the cache, that image included. The result still gets it through `original`.
        if (bytes <= originalPreviewByteLimit)
            originalCache.push_back({std::move(key), original, bytes});
        // Drops the least recently used entries until at most four remain and their bytes fit the
        // limit. Results handed out earlier share ownership of their image, so dropping an entry
        // does not take it from them.
        while (!originalCache.empty() &&
               (originalCache.size() > 4 || cacheBytes(originalCache) > originalPreviewByteLimit))
            originalCache.erase(originalCache.begin());
    }
    stopIfCancelled(cancellation);
    const Clock::time_point originalEnd = Clock::now();

    RenderResult result;
    // Counted from the rendered image on the device, not from the 8-bit copy read back above.
    result.histogram = histogram(image);
    const Clock::time_point histogramEnd = Clock::now();

    metrics["readback_ms"] = millisecondsBetween(readStart, readEnd);
    // Covers the cache lookup and, on a miss, the whole render and read-back of the comparison, so
    // it has to be read together with original_cache_hit.
    metrics["original_ms"] = millisecondsBetween(readEnd, originalEnd);
    metrics["original_cache_hit"] = hit ? 1 : 0;
    metrics["original_cache_bytes"] = static_cast<double>(cacheBytes(originalCache));
    metrics["histogram_ms"] = millisecondsBetween(originalEnd, histogramEnd);
    lastFrameMetrics = std::move(metrics);

    result.image = std::make_shared<const Rgba8Image>(std::move(*processed));
    // Whole milliseconds, rounded down, from the start of the call and so including the comparison
    // and the histogram.
    result.elapsedMilliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    result.original = std::move(original);
    return result;
}

FloatImage RenderEngine::renderFullResolution(const RenderSource& source, const EditRecipe& recipe,
                                              const FilmTables& luts, const FilmTables& printLUTs)
{
    // No size limit, full RAW quality and no cancellation token, so once started this render
    // cannot be cancelled. The result stays in floats instead of being cut to 8 bits.
    return render::downloadPicture(*queue,
                                   output(source, recipe, luts, printLUTs, std::nullopt, RawPreviewQuality::full, nullptr));
}

void RenderEngine::exportPhotograph(const RenderSource& source, const EditRecipe& recipe,
                                    const FilmTables& luts, const FilmTables& printLUTs,
                                    const ExportSettings& settings, const std::filesystem::path& destination)
{
    // Gives the exporter a way to render without knowing the engine. It holds `this`, so it must
    // not be used after the engine is gone.
    const FullResolutionRender fullResolution = [this](const RenderSource& s, const EditRecipe& r,
                                                       const FilmTables& l, const FilmTables& p) {
        return renderFullResolution(s, r, l, p);
    };
    // The qualifier is needed: inside this member function the plain name would find the member
    // itself and not the free function.
    orvel::exportPhotograph(fullResolution, source, recipe, luts, printLUTs, settings, destination);
}

std::array<std::vector<double>, 3> RenderEngine::histogram(const gpu::ImageRef& image)
{
    const auto [w, h] = histogramReduction(image->width(), image->height());

    gpu::ImageRef reduced = image;
    // An image that already has the reduced size is read as it is, which saves a pass on the
    // device.
    if (static_cast<std::size_t>(w) != image->width() || static_cast<std::size_t>(h) != image->height()) {
        gpu::CommandList list(*queue, "histogram");
        reduced = resize(image, w, h, list, gpu::PixelFormat::rgba32Float);
        list.commit();
        // The reduced image is read only after its commands have completed; a failure throws here
        // instead of counting unfinished pixels.
        list.waitUntilCompleted();
        if (list.status() != gpu::CommandList::Status::completed)
            throw gpu::Error(list.completion().error, CL_INVALID_OPERATION);
    }
    const std::vector<float> pixels = reduced->readFloats(*queue);

    std::array<std::vector<double>, 3> counts;
    // One bin for each value toByte can return, 0 to 255.
    for (auto& channel : counts)
        channel.assign(256, 0.0);
    // Steps over whole RGBA pixels and leaves alpha out. A red value of 0.25 gives 63.75 + 0.5, so
    // it adds one to bin 64 of the first channel; values outside 0 to 1 fall into the end bins.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            counts[c][toByte(pixels[i + c])] += 1.0;
    normaliseHistogram(counts);
    return counts;
}

} // namespace orvel
