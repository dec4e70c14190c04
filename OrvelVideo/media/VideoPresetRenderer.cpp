/*
 * Renders preset thumbnails away from the caller's thread. request() notes the current generation
 * and posts a job to a serial queue, where render() tries the cache, draws on a miss, stores the
 * result and calls the completion. The lock guards only the generation and the paused flag; the
 * cache and the renderer are used on the queue, and onQueue() is for callers that must wait.
 * Raising the generation turns results not yet drawn or delivered into null.
 */
#include "OrvelVideo/media/VideoPresetRenderer.h"

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/media/CameraInputTransform.h"
#include "OrvelVideo/media/VideoProfileLibrary.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <cstdio>
#include <future>

namespace orvel {

namespace {

// Draws in two steps: the poster is converted by the camera input transform on the GPU, then the
// engine applies the recipe with its film and print tables.
class EnginePresetRenderer : public PresetThumbnailRenderer {
public:
    explicit EnginePresetRenderer(NativeProfileStore& profiles)
        : engine_(std::nullopt, true), transform_(), library_(profiles)
    {
    }

    Rgba8Image render(const Rgba8Image& poster, const VideoInputSettings& reference,
                      const EditRecipe& recipe) override
    {
        // The code values enter as they are, without colour management.
        std::vector<float> values(poster.pixels.size());
        // Maps bytes to 0...1: 255 becomes 1.0 and 128 about 0.502.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = float(poster.pixels[i]) / 255.0f;
        const auto bytes = gpu::encodePixels(gpu::PixelFormat::rgba32Float, values);
        const auto input = gpu::Image::create2D(*engine_.device, poster.width, poster.height,
                                                gpu::PixelFormat::rgba32Float, bytes.data());
        gpu::CommandList conversion(*engine_.queue, "camera input");
        const auto converted = transform_.apply(conversion, input, reference);
        // Committed before renderImage(), which draws from the texture this list fills.
        conversion.commit();
        const FilmTables luts = library_.load(recipe.option(ToolID::film, "profileID"));
        const FilmTables prints = library_.load(recipe.option(ToolID::print, "profileID"));
        return engine_.renderImage(RenderSource::fromVideoTexture(converted), recipe, luts, prints,
                                   VideoPresetRenderer::maxDimension, RawPreviewQuality::full, nullptr);
    }

private:
    RenderEngine engine_;
    VideoInputTransform transform_;
    VideoProfileLibrary library_;
};

// Completions are the caller's code, run mostly on the queue. Containing their exceptions here
// keeps one failing completion from disturbing the job that called it.
void complete(const VideoPresetRenderer::Completion& completion, std::shared_ptr<const Rgba8Image> image)
{
    try {
        completion(std::move(image));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "A preset thumbnail's completion failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "A preset thumbnail's completion failed\n");
    }
}

} // namespace

std::unique_ptr<PresetThumbnailRenderer> makeEnginePresetRenderer(NativeProfileStore& profiles)
{
    return std::make_unique<EnginePresetRenderer>(profiles);
}

// Holds copies of the input and recipe, so the caller may change its own after request(). The
// profile store is only pointed to and must outlive the job.
struct VideoPresetRenderer::Job {
    std::filesystem::path source;
    std::shared_ptr<const Rgba8Image> poster;
    VideoInputSettings input;
    EditRecipe recipe;
    NativeProfileStore* profiles = nullptr;
    Completion completion;
    std::int64_t generation = 0;
};

VideoPresetRenderer::VideoPresetRenderer() : VideoPresetRenderer(Options{}) {}

// The cache is built from options_, not from the parameter, which has been moved from by then.
VideoPresetRenderer::VideoPresetRenderer(Options options)
    : options_(std::move(options)), previews_(options_.directory, options_.diskLimitMB)
{
    if (!options_.renderer)
        options_.renderer = &makeEnginePresetRenderer;
    queue_ = std::make_unique<SerialQueue>("com.orvel.video.preset-thumbnails", WorkPriority::utility);
}

VideoPresetRenderer::~VideoPresetRenderer()
{
    invalidate();
    // The queue goes first, while the lock, cache and renderer that its jobs reach through `this`
    // still exist.
    queue_.reset();
}

// Runs work on the queue and waits for its result; an exception from work is thrown again in the
// caller. Must not be called on the queue itself, for example from a completion: it would wait for
// a job that cannot start until the current one ends.
template <class Work> auto VideoPresetRenderer::onQueue(Work work)
{
    using Result = decltype(work());
    std::promise<Result> outcome;
    auto future = outcome.get_future();
    // Capturing locals by reference works only because get() below blocks until the job has set an
    // outcome.
    queue_->post([&outcome, &work] {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                outcome.set_value();
            } else {
                outcome.set_value(work());
            }
        } catch (...) {
            outcome.set_exception(std::current_exception());
        }
    });
    return future.get();
}

bool VideoPresetRenderer::live(std::int64_t generation) const
{
    std::lock_guard guard(lock_);
    return !paused_ && generation_ == generation;
}

void VideoPresetRenderer::request(const std::filesystem::path& source,
                                  std::shared_ptr<const Rgba8Image> poster, const VideoInputSettings& input,
                                  const EditRecipe& recipe, NativeProfileStore& profiles,
                                  Completion completion)
{
    auto job = std::make_shared<Job>();
    bool paused;
    {
        // Both values are read under one lock, so they describe the same moment.
        std::lock_guard guard(lock_);
        paused = paused_;
        job->generation = generation_;
    }
    if (paused) {
        // Runs on the caller's thread and outside the lock, so the completion may itself call
        // request() or invalidate().
        complete(completion, nullptr);
        return;
    }
    job->source = source;
    job->poster = std::move(poster);
    job->input = input;
    job->recipe = recipe;
    job->profiles = &profiles;
    job->completion = std::move(completion);
    queue_->post([this, job] { render(*job); });
}

void VideoPresetRenderer::render(Job& job)
{
    // Drops outdated jobs before any hashing, disk access or drawing.
    if (!live(job.generation)) {
        complete(job.completion, nullptr);
        return;
    }
    std::string key;
    try {
        key = VideoPresetCache::key(job.source, job.input, job.recipe);
    } catch (const std::exception&) {
        complete(job.completion, nullptr);
        return;
    }
    if (auto cached = previews_.image(key)) {
        complete(job.completion, std::move(cached));
        return;
    }
    std::shared_ptr<const Rgba8Image> thumbnail;
    try {
        // Built at the first miss and reused until suspendAndDrain() or releaseMemory() drops it.
        // If building throws, the pointer stays null and the next miss tries again.
        if (!renderer_)
            renderer_ = options_.renderer(*job.profiles); // all or nothing
        // The byte count must match exactly: a 320 x 180 poster needs 230,400 bytes. Any other
        // poster ends in a null result.
        if (job.poster && job.poster->width > 0 && job.poster->height > 0 &&
            job.poster->pixels.size() == std::size_t{4} * job.poster->width * job.poster->height)
            thumbnail = std::make_shared<const Rgba8Image>(
                renderer_->render(*job.poster, VideoPresetCache::referenceInput(job.input), job.recipe));
    } catch (const std::exception&) {
        thumbnail = nullptr;
    }
    if (!thumbnail || thumbnail->width == 0 || thumbnail->height == 0) {
        complete(job.completion, nullptr);
        return;
    }
    try {
        previews_.store(thumbnail, key);
    } catch (const std::exception&) {
        // The thumbnail still serves this request; the next one renders again.
    }
    // The request may have been outdated while drawing. The stored thumbnail still matches its key
    // and is kept; only the delivery is dropped.
    complete(job.completion, live(job.generation) ? thumbnail : nullptr);
}

void VideoPresetRenderer::invalidate()
{
    std::lock_guard guard(lock_);
    // Does not wait: a job already drawing runs on and finds the new generation at its last check.
    ++generation_;
}

void VideoPresetRenderer::configureCache()
{
    // Returns at once; the new limit applies when the queue reaches this job.
    queue_->post([this] { previews_.configure(); });
}

void VideoPresetRenderer::clearCache()
{
    // Raising the generation first lets waiting jobs end early. A job already drawing stores its
    // file before the clearing job starts, so that file is removed too. Errors from clear() reach
    // the caller.
    invalidate();
    onQueue([this] { previews_.clear(); });
}

void VideoPresetRenderer::suspendAndDrain()
{
    {
        std::lock_guard guard(lock_);
        paused_ = true;
    }
    // The lock must be released before this wait, because jobs ahead in the queue take it in
    // live(). With the flag already set they end early, and new requests are answered with null.
    onQueue([this] { renderer_.reset(); });
}

void VideoPresetRenderer::releaseMemory()
{
    // Unlike suspendAndDrain(), this leaves requests open; the next miss builds a new renderer.
    invalidate();
    onQueue([this] {
        renderer_.reset();
        previews_.releaseMemory();
    });
}

// Only lifts the flag; the renderer is built again at the next miss.
void VideoPresetRenderer::resume()
{
    std::lock_guard guard(lock_);
    paused_ = false;
}

} // namespace orvel
