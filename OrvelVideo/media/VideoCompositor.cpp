/*
 * Renders requested frames one at a time on a worker queue and reports each result through the
 * request's callback. startRequest() takes an admission slot, notes the current cancel generation
 * and posts renderRequest(), which turns the source upright, loads the tables of the segment's
 * recipe and hands everything to a renderer built on first use. Cancelling only raises the
 * generation; queued work compares its own number and drops out. The renderer and profile tables
 * belong to the worker, so releasing them is also posted there, and a one-permit semaphore
 * separates that from drawing.
 */
#include "OrvelVideo/media/VideoCompositor.h"

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/services/MemoryPressureMonitor.h"
#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/media/CameraInputTransform.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>

namespace orvel {

namespace {

// Moves the callback out and clears it before the call, so a second call with the same request
// does nothing. Exceptions from the callback stop here: renderRequest() ends requests inside its
// try block, and one that escaped would make it end the request twice and release the semaphore
// twice.
void finishOnce(FrameRequest& request, FrameOutcome outcome)
{
    auto finish = std::move(request.finish);
    request.finish = nullptr;
    if (!finish)
        return;
    try {
        finish(std::move(outcome));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "A video frame's completion failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "A video frame's completion failed\n");
    }
}

FrameOutcome failed(std::string message)
{
    FrameOutcome outcome;
    outcome.kind = FrameOutcome::Kind::failed;
    outcome.error = std::move(message);
    return outcome;
}

FrameOutcome cancelled()
{
    // The default kind is already cancelled.
    return FrameOutcome{};
}

// The picture turned upright by the clip's display matrix, taken as the
// quarter turn and mirror it comes nearest to (the matrix's scale is the
// engine's business, which fits every picture to its target): a point
// (x, y) goes to (a x + c y, b x + d y) with each entry -1, 0 or 1, then
// moves to start at the origin.
std::shared_ptr<const SourceVideoFrame> upright(const std::shared_ptr<const SourceVideoFrame>& frame,
                                                const AffineTransform& transform)
{
    const double scale =
        std::max({std::fabs(transform.a), std::fabs(transform.b), std::fabs(transform.c), std::fabs(transform.d)});
    // An all-zero matrix would divide by zero below; the frame then stays as it is.
    if (!(scale > 0) || !std::isfinite(scale))
        return frame;
    // Dividing by the largest entry leaves values from -1 to 1, which round to -1, 0 or 1. A pure
    // scale of 0.5 thus becomes the identity.
    const auto unit = [&](double entry) { return static_cast<int>(std::lround(entry / scale)); };
    const int a = unit(transform.a), b = unit(transform.b), c = unit(transform.c), d = unit(transform.d);
    if (a == 1 && b == 0 && c == 0 && d == 1)
        return frame;
    // Exactly one diagonal may be filled. A 45 degree turn rounds to four non-zero entries and is
    // left unturned, because its pixels would not map one to one.
    const bool axisAligned = (a != 0 && d != 0 && b == 0 && c == 0) || (a == 0 && d == 0 && b != 0 && c != 0);
    if (!axisAligned)
        return frame;
    const auto w = static_cast<long>(frame->width), h = static_cast<long>(frame->height);
    const bool swaps = a == 0;
    const long outW = swaps ? h : w, outH = swaps ? w : h;
    // Offsets that bring the turned picture back to the origin.
    const long minX = std::min({0L, a * (w - 1), c * (h - 1), a * (w - 1) + c * (h - 1)});
    // The extremes of a turned rectangle lie at its corners, so testing the four corners is
    // enough.
    const long minY = std::min({0L, b * (w - 1), d * (h - 1), b * (w - 1) + d * (h - 1)});
    const std::size_t texel = gpu::bytesPerPixel(frame->format);
    auto turned = std::make_shared<SourceVideoFrame>();
    turned->width = static_cast<std::size_t>(outW);
    turned->height = static_cast<std::size_t>(outH);
    turned->format = frame->format;
    turned->pixels.resize(frame->pixels.size());
    // Example with a=0, b=1, c=-1, d=0 on a picture 3 wide and 2 high: the output is 2 wide and 3
    // high, minX is -1 and minY is 0. Source pixel (0, 0) lands at (1, 0), so the top left corner
    // moves to the top right. The index arithmetic relies on tightly packed rows in both pictures.
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const long tx = a * x + c * y - minX, ty = b * x + d * y - minY;
            std::memcpy(turned->pixels.data() + (static_cast<std::size_t>(ty * outW + tx)) * texel,
                        frame->pixels.data() + (static_cast<std::size_t>(y * w + x)) * texel, texel);
        }
    return turned;
}

// The engine, the camera input conversion and the output textures.
class EngineRenderer : public CompositorRenderer {
public:
    EngineRenderer() : engine_(std::nullopt, true) {}

    void render(const Frame& frame, ComposedVideoFrame& target) override
    {
        const auto& source = *frame.source;
        // The frame goes into kept textures: one frame is on the device at a
        // time, and each render is a new source to the engine's caches, so
        // nothing of the last frame is read again. A new texture every frame
        // costs its first touch (several milliseconds at 1080p).
        const auto input = pooledImage(source.width, source.height, source.format);
        input->write(*engine_.queue, source.pixels.data());
        // Use number 1 keeps this apart from the input texture: a float source of the same size
        // would otherwise get one texture for both reading and writing.
        const auto converted = pooledImage(source.width, source.height, gpu::PixelFormat::rgba32Float, 1);
        const gpu::PixelFormat format =
            target.format == VideoFrameFormat::rgba16Float ? gpu::PixelFormat::rgba16Float : gpu::PixelFormat::bgra8Unorm;
        const auto output = pooledImage(target.width, target.height, format, 2);
        gpu::CommandList conversion(*engine_.queue, "camera input");
        transform_.apply(conversion, input, frame.segment->input, converted);
        conversion.commit();

        // The engine reports its end through a callback; the future turns that into a wait, and a
        // null exception_ptr means success. The callback writes to this local promise.
        std::promise<std::exception_ptr> done;
        auto ended = done.get_future();
        engine_.renderVideo(converted, frame.segment->recipe, *frame.luts, *frame.printLUTs, frame.frameSeed, output,
                            frame.displayOutput, [&done](std::exception_ptr error) { done.set_value(error); });
        // The scopes' reduction follows the frame on the engine's queue.
        const bool scopes = frame.scopeReduction && format == gpu::PixelFormat::bgra8Unorm;
        gpu::CommandList reduction(*engine_.queue, "scopes");
        // A null result means no reduction was encoded on the device; the scopes are then computed
        // from the pixels on the host further down.
        const gpu::ImageRef reduced = scopes ? encodeScopeReduction(engine_, output, reduction) : nullptr;
        if (reduced)
            reduction.commit();
        // The pixels may be read only after this wait, and an engine error leaves through here
        // before the target is filled.
        if (const auto error = ended.get())
            std::rethrow_exception(error);
        target.pixels.resize(output->byteSize());
        output->read(*engine_.queue, target.pixels.data());
        if (reduced) {
            reduction.waitUntilCompleted();
            // A reduction that did not complete only leaves the scopes empty; the frame itself is
            // still delivered.
            if (reduction.status() == gpu::CommandList::Status::completed)
                target.scopes = std::make_shared<ScopeReduction>(readScopeReduction(*engine_.queue, reduced));
        } else if (scopes) {
            target.scopes = std::make_shared<ScopeReduction>(
                scopeReductionOf(target.pixels.data(), target.width, target.height, true));
        }
    }

private:
    // A kept texture per format and use (0 input, 1 converted, 2 output), of
    // the size last asked for: a roll of clips of several sizes keeps only
    // the textures of the size it draws now.
    gpu::ImageRef pooledImage(std::size_t width, std::size_t height, gpu::PixelFormat format, int use = 0)
    {
        // Uses stay below 4, so format and use never collide: format value 2 with use 1 gives 9.
        const int kind = static_cast<int>(format) * 4 + use;
        auto& image = pool_[{width, height, kind}];
        if (!image) {
            // Clears other sizes of the same format and use before allocating, so old and new are
            // not both held by the pool. The entry just added has the wanted size and survives,
            // and erasing other map entries leaves `image` valid. If creation throws, the null
            // entry stays and the next call tries again.
            std::erase_if(pool_, [&](const auto& entry) {
                const auto& [key, kept] = entry;
                return std::get<2>(key) == kind && (std::get<0>(key) != width || std::get<1>(key) != height);
            });
            image = gpu::Image::create2D(*engine_.device, width, height, format);
        }
        return image;
    }

    RenderEngine engine_;
    VideoInputTransform transform_;
    std::map<std::tuple<std::size_t, std::size_t, int>, gpu::ImageRef> pool_;
};

} // namespace

std::unique_ptr<CompositorRenderer> makeEngineRenderer()
{
    return std::make_unique<EngineRenderer>();
}

// Held by shared_ptr so that posted release tasks can carry a weak_ptr and do nothing once the
// state is gone.
struct VideoCompositor::State {
    std::mutex lock;
    // Guarded by `lock`. A request is current while this equals the number it noted when admitted.
    std::uint64_t generation = 0;
    // One permit, held from the start of a request's rendering until its device work has ended,
    // and also while resources are dropped.
    std::binary_semaphore inflight{1};
    // Touched only on the worker.
    std::unique_ptr<CompositorRenderer> renderer;
    std::unique_ptr<VideoProfileLibrary> profiles;
};

VideoCompositor::VideoCompositor() : VideoCompositor(Options{}) {}

VideoCompositor::VideoCompositor(Options options) : options_(std::move(options)), state_(std::make_shared<State>())
{
    // Empty options get their defaults here, so later code calls both functions without testing
    // them.
    if (!options_.renderer)
        options_.renderer = &makeEngineRenderer;
    if (!options_.checkBudget)
        options_.checkBudget = [] { VideoResourceBudget::check(); };
    state_->profiles = std::make_unique<VideoProfileLibrary>(options_.profiles ? *options_.profiles
                                                                                : NativeProfileStore::shared());
    worker_ = std::make_unique<SerialQueue>("com.orvel.video.render", WorkPriority::userInitiated);
    if (options_.watchMemoryPressure) {
        std::weak_ptr<State> weak = state_;
        // A plain pointer, valid only while worker_ exists. The worker is therefore made before
        // the monitor, and the destructor drops the monitor first.
        SerialQueue* worker = worker_.get();
        memoryMonitor_ = std::make_unique<MemoryPressureMonitor>([weak, worker](bool underPressure) {
            const auto state = weak.lock();
            if (!underPressure || !state)
                return;
            // The monitor's callback must not touch the renderer itself, since that belongs to the
            // worker.
            worker->post([weak] {
                if (const auto held = weak.lock()) {
                    held->inflight.acquire();
                    held->renderer.reset();
                    held->profiles->releaseMemory();
                    held->inflight.release();
                }
            });
        });
    }
}

VideoCompositor::~VideoCompositor()
{
    // The order matters: first no new release tasks, then the cancel, then the queue, whose
    // remaining tasks still use this object's members.
    memoryMonitor_.reset();
    cancelAllPendingRequests();
    // The queue runs what was posted before it stops: every waiting request
    // sees the new generation and finishes cancelled.
    worker_.reset();
}

// Counts whole frame durations since the segment began. With a frame duration of 1001/30000, a
// local time of 3000/30000 gives 3000 / 1001 = 2. Times before the segment give 0.
std::uint32_t VideoCompositor::frameIndex(MediaTime compositionTime, const VideoSegment& segment,
                                          MediaTime frameDuration)
{
    const MediaTime local = subtract(compositionTime, segment.start);
    // Requiring a value of at least 1 also rules out division by zero.
    if (!local.isNumeric() || !frameDuration.isNumeric() || frameDuration.value < 1)
        return 0;
    const MediaTime scaled = convertScale(local, frameDuration.timescale);
    if (!scaled.isNumeric())
        return 0;
    const std::int64_t quotient = scaled.value / frameDuration.value;
    return quotient < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(quotient) & 0xffffffffu);
}

void VideoCompositor::startRequest(FrameRequest request)
{
    // A slot taken here is given back in renderRequest(). On refusal the callback runs on the
    // calling thread, before this function returns.
    if (!admission_.enter()) {
        finishOnce(request, failed(tooManyFramesMessage));
        return;
    }
    std::uint64_t generation;
    {
        // Read at admission, not when the task runs, so a cancel arriving while the request waits
        // in the queue still applies to it.
        std::lock_guard lock(state_->lock);
        generation = state_->generation;
    }
    auto shared = std::make_shared<FrameRequest>(std::move(request));
    worker_->post([this, shared, generation] { renderRequest(*shared, generation); });
}

void VideoCompositor::cancelAllPendingRequests()
{
    // Removes nothing from the queue: tasks already posted still run, see the changed number and
    // finish. Requests started afterwards note the new number and are unaffected.
    std::lock_guard lock(state_->lock);
    ++state_->generation;
}

void VideoCompositor::releaseResources()
{
    std::weak_ptr<State> weak = state_;
    // Runs after the requests already queued, so those can still draw with the present renderer.
    worker_->post([weak] {
        if (const auto state = weak.lock()) {
            state->inflight.acquire();
            state->renderer.reset();
            state->profiles->releaseMemory();
            state->inflight.release();
        }
    });
}

void VideoCompositor::renderRequest(FrameRequest& request, std::uint64_t generation)
{
    auto& state = *state_;
    auto current = [&] {
        std::lock_guard lock(state.lock);
        return state.generation == generation;
    };
    // Every path through this function must call this exactly once. Slot and permit are returned
    // before the callback runs, so a callback that starts the next request finds room even when
    // all four slots were taken. A frame finished after a cancel is dropped here.
    auto end = [&](FrameOutcome outcome) {
        admission_.leave();
        state.inflight.release();
        if (outcome.kind == FrameOutcome::Kind::frame && !current())
            outcome = cancelled();
        finishOnce(request, std::move(outcome));
    };

    // Acquired before the generation is checked, so a cancel that comes during the wait is noticed
    // before any work is done.
    state.inflight.acquire();
    if (!current()) {
        end(cancelled());
        return;
    }
    try {
        // Throws to refuse the frame, and comes first so that no renderer is built for a refused
        // one.
        options_.checkBudget();
        if (!state.renderer)
            state.renderer = options_.renderer(); // all or nothing: a failure keeps none
        if (!request.instruction)
            throw RenderError(unavailableMessage);
        const VideoSegment* segment = request.instruction->segment(request.compositionTime);
        if (!segment || !request.source || !state.renderer || request.outputWidth == 0 || request.outputHeight == 0)
            throw RenderError(unavailableMessage);
        // This and both tables are locals that `work` only points to; they stay alive because
        // render() returns after the device's work has ended.
        const auto source = upright(request.source, segment->transform);
        const FilmTables luts = state.profiles->load(segment->recipe.option(ToolID::film, "profileID"));
        const FilmTables prints =
            state.profiles->load(segment->recipe.option(ToolID::print, "profileID"));
        const std::uint32_t index = frameIndex(request.compositionTime, *segment, request.frameDuration);
        auto frame = std::make_shared<ComposedVideoFrame>();
        frame->width = request.outputWidth;
        frame->height = request.outputHeight;
        frame->format = request.outputFormat;
        frame->tags.transfer = request.instruction->displayOutput ? ColorTransfer::srgb : ColorTransfer::bt709;
        // The frame's seed is the clip's seed plus the frame index: the same frame gets the same
        // seed on every render, and neighbours differ by one. The sum wraps at 32 bits, so
        // 4294967295 plus 2 gives 1.
        CompositorRenderer::Frame work{source.get(), segment,  &luts, &prints,
                                       segment->seed + index, request.instruction->displayOutput};
        work.scopeReduction = request.scopeReduction;
        state.renderer->render(work, *frame);
        FrameOutcome outcome;
        outcome.kind = FrameOutcome::Kind::frame;
        outcome.frame = std::move(frame);
        end(std::move(outcome));
    } catch (const CancellationError&) {
        end(cancelled());
    } catch (const std::exception& error) {
        end(failed(error.what()));
    } catch (...) {
        // Something thrown that is not a std::exception carries no text, so the general message is
        // used.
        end(failed(unavailableMessage));
    }
}

} // namespace orvel
