/*
 * Draws the first frame of a single clip with its full treatment and turns it into an 8-bit still
 * for the screen. On the caller's thread, image() stamps the file, compares keys, looks in the
 * memory cache and builds a one-clip roll, then posts the work and blocks on its future.
 * renderOnQueue() reads, composes, converts and caches the frame, one work at a time. The
 * generation and the pause flag, both under lock_, are how other threads make a render give up:
 * live() tests them between the slow steps.
 */
#include "OrvelVideo/media/VideoExportPreviewRenderer.h"

#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Sha256.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/SegmentFrameSource.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <nlohmann/json.hpp>

namespace orvel {

namespace {

// The clip as a Film Roll document saves it.
std::string clipDigest(const VideoClip& clip)
{
    // dump() throws on text that is not valid UTF-8, such as some paths, and the encoders may
    // refuse a value. The clip's id then stands in, so that key() still gets a digest.
    try {
        const nlohmann::json saved{{"id", clip.id.text()},
                                   {"path", clip.url.string()},
                                   {"recipe", encodeEditRecipe(clip.recipe, "recipe")},
                                   {"input", encodeVideoInputSettings(clip.input, "input")}};
        return hexString(sha256(saved.dump()));
    } catch (const std::exception&) {
        return clip.id.text();
    }
}

} // namespace

// Holds one entry for each 16-bit pattern, so convert() can index by a sample's raw bits without a
// range check. The patterns 0 to 65535 are decoded in a single call, as if they were 16384 RGBA
// pixels, and keep their order: entry n belongs to bits n.
PreviewFrameConversion::PreviewFrameConversion() : table_(65536)
{
    std::vector<std::uint16_t> every(65536);
    for (std::size_t bits = 0; bits < every.size(); ++bits)
        every[bits] = static_cast<std::uint16_t>(bits);
    const std::vector<float> values =
        gpu::decodePixels(gpu::PixelFormat::rgba16Float,
                          std::as_bytes(std::span<const std::uint16_t>(every.data(), every.size())));
    for (std::size_t bits = 0; bits < table_.size(); ++bits)
        table_[bits] = srgbOf(values[bits]);
}

std::uint8_t PreviewFrameConversion::srgbOf(float bt709)
{
    if (!(bt709 > 0)) // negatives, zero and NaN
        return 0;
    const double code = bt709;
    // Worked example: 0.5 gives (0.599 / 1.099) ^ 2.222 = 0.2596 linear, then 0.5465 in sRGB,
    // which rounds to 139. Positive infinity stays infinite through both curves and is clamped to
    // 255.
    const double linear = code < 0.081 ? code / 4.5 : std::pow((code + 0.099) / 1.099, 1.0 / 0.45);
    const double srgb = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(srgb, 0.0, 1.0) * 255.0));
}

Rgba8Image PreviewFrameConversion::convert(std::size_t width, std::size_t height,
                                           std::span<const std::byte> rgbaHalf) const
{
    const std::size_t count = width * height;
    // Eight bytes per pixel, four samples of two bytes. The loop below reads exactly that many, so
    // a shorter buffer would be overrun and a longer one would mean padded rows.
    if (count == 0 || rgbaHalf.size() != count * 8)
        throw RenderError(VideoExportPreviewRenderer::cannotDisplayMessage);
    Rgba8Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.resize(count * 4);
    const std::byte* in = rgbaHalf.data();
    std::uint8_t* out = image.pixels.data();
    for (std::size_t i = 0; i < count * 4; ++i, in += 2) {
        // Little-endian half floats, as the device writes them.
        const auto bits = static_cast<std::uint16_t>(std::to_integer<unsigned>(in[0]) |
                                                     (std::to_integer<unsigned>(in[1]) << 8));
        // Every fourth sample is alpha; its input is ignored.
        out[i] = i % 4 == 3 ? 255 : table_[bits];
    }
    return image;
}

// One render on its way from image() to the queue. The caller and the posted job share it, and the
// promise carries back either the still or the exception.
struct VideoExportPreviewRenderer::Work {
    std::string key;
    std::int64_t generation = 0;
    std::stop_token stop;
    PreparedVideoRoll roll;
    MediaTime cadence;
    std::promise<std::shared_ptr<const Rgba8Image>> result;
};

VideoExportPreviewRenderer::VideoExportPreviewRenderer() : VideoExportPreviewRenderer(Options{}) {}

VideoExportPreviewRenderer::VideoExportPreviewRenderer(Options options) : options_(std::move(options))
{
    if (!options_.frames)
        options_.frames = [](const RollTimeline& roll, MediaTime time, std::stop_token stop) {
            return SegmentFrameSource(roll).frame(time, std::move(stop));
        };
    if (!options_.checkBudget)
        options_.checkBudget = [] { VideoResourceBudget::check(); };
    compositor_ = std::make_unique<VideoCompositor>(options_.compositor);
    queue_ = std::make_unique<SerialQueue>("com.orvel.video.export-previews", WorkPriority::utility);
}

VideoExportPreviewRenderer::~VideoExportPreviewRenderer()
{
    {
        // Works still queued now fail their next live() check instead of rendering. The queue is
        // then destroyed while the cache, conversion and compositor its jobs use still exist.
        std::lock_guard guard(lock_);
        ++generation_;
    }
    queue_.reset();
}

// Leaves the generation alone: a queued render that meets no check before resume() carries on as
// if nothing had happened. Stills already in memory are still handed out while paused, since
// image() looks there before live() is asked.
void VideoExportPreviewRenderer::pause()
{
    std::lock_guard guard(lock_);
    paused_ = true;
}

void VideoExportPreviewRenderer::resume()
{
    std::lock_guard guard(lock_);
    paused_ = false;
}

void VideoExportPreviewRenderer::drain()
{
    std::promise<void> done;
    auto finished = done.get_future();
    // The queue is serial, so this marker runs after all work posted before it. Called from a job
    // on the queue itself, the wait would never end.
    queue_->post([&done] { done.set_value(); });
    finished.wait();
}

void VideoExportPreviewRenderer::clearMemory()
{
    {
        // Raised before posting, so that a render already under way stops early. One that has
        // passed its last live() check can still insert its still, but the clearing job runs after
        // it and removes that too.
        std::lock_guard guard(lock_);
        ++generation_;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    queue_->post([this, &done] {
        cache_.clear();
        conversion_.reset();
        done.set_value();
    });
    finished.wait();
}

std::int64_t VideoExportPreviewRenderer::generation() const
{
    std::lock_guard guard(lock_);
    return generation_;
}

double VideoExportPreviewRenderer::scale(SizeD canvas)
{
    // A 3840 x 2160 canvas gives 1280 / 3840 = 0.333; 1280 x 720 and smaller give 1. A canvas
    // without a positive side also gives 1, which avoids dividing by zero.
    const double longer = std::max(canvas.width, canvas.height);
    return longer > 0 ? std::min(1.0, maxPreviewSide / longer) : 1.0;
}

std::string VideoExportPreviewRenderer::key(const VideoClip& clip, SizeD canvas, MediaTime cadence,
                                            const std::optional<std::string>& knownSourceStamp)
{
    std::string stamp;
    if (knownSourceStamp) {
        stamp = *knownSourceStamp;
    } else {
        try {
            stamp = VideoThumbnailCache::stamp(clip.url);
        } catch (const std::exception&) {
            stamp = Uuid::random().text();
        }
    }
    // Converting NaN or infinity to an integer is undefined, hence the "0". A side of 1919.9
    // becomes 1919.
    const auto side = [](double value) {
        return std::isfinite(value) ? std::to_string(static_cast<std::int64_t>(std::trunc(value))) : "0";
    };
    return stamp + "-" + clipDigest(clip) + "-" + side(canvas.width) + "x" + side(canvas.height) + "-" +
           std::to_string(cadence.value) + "/" + std::to_string(cadence.timescale);
}

bool VideoExportPreviewRenderer::live(std::int64_t generation, const std::stop_token& stop) const
{
    if (stop.stop_requested())
        return false;
    std::lock_guard guard(lock_);
    return !paused_ && generation_ == generation;
}

std::shared_ptr<const Rgba8Image> VideoExportPreviewRenderer::image(const VideoClip& clip, SizeD canvas,
                                                                    MediaTime cadence, const std::string& key,
                                                                    std::stop_token stop)
{
    // The generation is noted before the slow steps, so a clearMemory() that comes during stamping
    // or building already makes this render stale.
    auto work = std::make_shared<Work>();
    work->generation = generation();
    work->key = key;
    work->stop = stop;
    work->cadence = cadence;

    // Passes a stop request on to the file job. The callback is declared after the cancellation it
    // refers to, so it is unregistered first and cannot touch a destroyed object.
    IOJobCancellation stampCancellation;
    std::stop_callback stopStamp(stop, [&stampCancellation] { stampCancellation.cancel(); });
    const std::string stamp = fileIO_.run(
        stampCancellation, [&clip](IOJobCancellation&) { return VideoThumbnailCache::stamp(clip.url); });
    // The fresh stamp goes into a newly built key, so a changed recipe, canvas or cadence is
    // refused like a changed file. This comes before the cache lookup; otherwise a replaced movie
    // could still show its old still.
    if (this->key(clip, canvas, cadence, stamp) != key)
        throw RenderError(changedMessage);
    if (auto held = cache_.find(key))
        return *held;
    if (stop.stop_requested())
        throw CancellationError();

    work->roll = VideoCompositionBuilder::make({clip}, scale(canvas), canvas, false, stop);
    work->roll.composition.frameDuration = cadence;

    auto result = work->result.get_future();
    queue_->post([this, work] {
        try {
            // Whatever is thrown on the queue goes into the promise, and get() throws it again on
            // the caller's thread.
            renderOnQueue(*work);
        } catch (...) {
            work->result.set_exception(std::current_exception());
        }
    });
    return result.get();
}

void VideoExportPreviewRenderer::renderOnQueue(Work& work)
{
    if (!live(work.generation, work.stop))
        throw CancellationError();
    options_.checkBudget();
    // Two callers may both miss the cache for one key before either has rendered. The second finds
    // the first one's still here.
    if (auto held = cache_.find(work.key)) {
        work.result.set_value(*held);
        return;
    }
    // Time zero in the cadence's own timescale: 0/24000 for a cadence of 1001/24000.
    const MediaTime start{0, work.roll.composition.frameDuration.isNumeric()
                                 ? work.roll.composition.frameDuration.timescale
                                 : 600};
    const auto source = options_.frames(work.roll.asset, start, work.stop);
    if (!source)
        throw RenderError(cannotRenderMessage);

    // The callback refers to this local promise, which lives because get() below blocks until it
    // is fulfilled. finish must therefore be called exactly once: without it the queue would stand
    // still, and a second set_value() would throw.
    std::promise<FrameOutcome> composed;
    auto outcome = composed.get_future();
    FrameRequest request;
    request.compositionTime = start;
    request.instruction = work.roll.composition.instruction;
    request.source = source;
    request.outputWidth = static_cast<std::size_t>(work.roll.composition.renderWidth);
    request.outputHeight = static_cast<std::size_t>(work.roll.composition.renderHeight);
    request.outputFormat = VideoFrameFormat::rgba16Float;
    request.frameDuration = work.cadence;
    request.finish = [&composed](FrameOutcome done) { composed.set_value(std::move(done)); };
    compositor_->startRequest(std::move(request));
    const FrameOutcome frame = outcome.get();
    if (frame.kind == FrameOutcome::Kind::cancelled)
        throw CancellationError();
    if (frame.kind == FrameOutcome::Kind::failed)
        throw RenderError(frame.error.empty() ? cannotRenderMessage : frame.error);
    if (!frame.frame)
        throw RenderError(cannotRenderMessage);

    // Composing may have taken long; a render paused, stopped or made stale meanwhile must not
    // reach the cache.
    if (!live(work.generation, work.stop))
        throw CancellationError();
    if (!conversion_)
        conversion_ = std::make_unique<PreviewFrameConversion>();
    if (frame.frame->format != VideoFrameFormat::rgba16Float)
        throw RenderError(cannotDisplayMessage);
    auto still = std::make_shared<const Rgba8Image>(
        conversion_->convert(frame.frame->width, frame.frame->height, frame.frame->pixels));
    // The cost is the pixel bytes: a 1280 x 720 still counts 3,686,400, so twelve fit the limit,
    // but only seven of 1280 x 1280 do. The insert comes before the promise is fulfilled because
    // that moves the pointer away.
    cache_.insert(work.key, still, std::uint64_t{4} * still->width * still->height);
    work.result.set_value(std::move(still));
}

} // namespace orvel
