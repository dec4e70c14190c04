#pragma once

#include "OrvelCore/gpu/Memory.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/media/ScopeReduction.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoProfileLibrary.h"
#include "OrvelVideo/media/VideoRequestAdmission.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

namespace orvel {

class MemoryPressureMonitor;
class SerialQueue;

// A decoded video frame as the frame source gives it: R'G'B' code values
// (the stream's matrix and range removed, its transfer untouched), stored as
// the clip's file has it, before its orientation is applied; rows top to
// bottom, tightly packed, in `format` (float or half-float RGBA). A frame
// scaled down as it was converted keeps the size the file has: the working
// size of the look and its radii follow that picture, not the pixels here.
struct SourceVideoFrame {
    std::size_t width = 0;
    std::size_t height = 0;
    gpu::PixelFormat format = gpu::PixelFormat::rgba16Float;
    std::vector<std::byte> pixels;
    // The picture's size in the file; 0: width and height.
    std::size_t fileWidth = 0;
    std::size_t fileHeight = 0;
};

// A composed frame on the host, ready for an encoder or the screen: rows top
// to bottom, tightly packed; half-float RGBA (ProRes) or 8-bit BGRA (H.264
// and the screen), with the colour tags it is to carry.
enum class VideoFrameFormat { rgba16Float, bgra8Unorm };
struct ComposedVideoFrame {
    std::size_t width = 0;
    std::size_t height = 0;
    VideoFrameFormat format = VideoFrameFormat::bgra8Unorm;
    std::vector<std::byte> pixels;
    VideoColorTags tags;
    // The scopes' reduction of the frame, when its request asked for one.
    std::shared_ptr<const ScopeReduction> scopes;
};

// How one request ended: a frame, an error (the user's message) or
// cancelled.
struct FrameOutcome {
    enum class Kind { frame, failed, cancelled };
    Kind kind = Kind::cancelled;
    std::shared_ptr<ComposedVideoFrame> frame;
    std::string error;
};

// One output frame wanted of a roll.
struct FrameRequest {
    MediaTime compositionTime;
    std::shared_ptr<const VideoInstruction> instruction;
    std::shared_ptr<const SourceVideoFrame> source;
    std::size_t outputWidth = 0;
    std::size_t outputHeight = 0;
    VideoFrameFormat outputFormat = VideoFrameFormat::bgra8Unorm;
    // The composition's frame duration (the export cadence for files).
    MediaTime frameDuration;
    // 8-bit frames only: also read back the scopes' reduction of the frame.
    bool scopeReduction = false;
    // Called exactly once, on any thread, with how the request ended.
    std::function<void(FrameOutcome)> finish;
};

// What draws a frame: the camera input conversion and the film look on the
// OpenCL device, into an output texture read back into `target`. Made once
// (engine, conversion and texture pool together) and kept until memory is
// short; tests give their own.
class CompositorRenderer {
public:
    struct Frame {
        const SourceVideoFrame* source; // upright already
        const VideoSegment* segment;
        const FilmTables* luts;
        const FilmTables* printLUTs;
        std::uint32_t frameSeed;
        bool displayOutput;
        bool scopeReduction = false;
    };
    virtual ~CompositorRenderer() = default;
    // Draws the frame into `target` (its size and format set); throws with
    // the user's message. Returns once the device's work has ended.
    virtual void render(const Frame& frame, ComposedVideoFrame& target) = 0;
};
// Makes a renderer or throws the engine's or the kernels' error.
using CompositorRendererFactory = std::function<std::unique_ptr<CompositorRenderer>()>;

// The render engine, the camera input conversion and a pool of output
// textures, on the default OpenCL device.
std::unique_ptr<CompositorRenderer> makeEngineRenderer();

// The one frame compositor of a player, an export or an export preview:
// admits at most four requests, prepares frames one after another on its
// queue "com.orvel.video.render", keeps one frame on the device at a time,
// checks the memory budget before each, drops what was cancelled, and gives
// up its device resources under memory pressure. Instructions may change
// from one request to the next, so engine and kernels outlive roll changes.
class VideoCompositor {
public:
    static constexpr const char* tooManyFramesMessage =
        "Video processing stopped because too many frames were queued.";
    static constexpr const char* unavailableMessage = "A video frame is unavailable";

    struct Options {
        CompositorRendererFactory renderer;          // empty: makeEngineRenderer
        std::function<void()> checkBudget;           // empty: VideoResourceBudget::check
        NativeProfileStore* profiles = nullptr;      // empty: the shared store
        bool watchMemoryPressure = true;
        // Told on the compositor's queue when it starts making its renderer
        // (true) and when that has ended, made or failed (false). The first
        // frame makes it, and the first after its resources were released.
        std::function<void(bool)> preparingRenderer;
    };

    VideoCompositor();
    explicit VideoCompositor(Options options);
    // Requests still queued finish as cancelled.
    ~VideoCompositor();
    VideoCompositor(const VideoCompositor&) = delete;
    VideoCompositor& operator=(const VideoCompositor&) = delete;

    // From any thread: admits the request (or finishes it at once with
    // tooManyFramesMessage) and returns.
    void startRequest(FrameRequest request);
    // From any thread: every request admitted before finishes cancelled.
    void cancelAllPendingRequests();
    // Drops the renderer and the looks' tables on the compositor's queue;
    // the next frame makes them again. Memory pressure calls it.
    void releaseResources();

    int admittedRequests() const { return admission_.count(); }
    // The frame within its clip and the frame's seed, for a time in the roll.
    static std::uint32_t frameIndex(MediaTime compositionTime, const VideoSegment& segment,
                                    MediaTime frameDuration);

private:
    struct State;
    void renderRequest(FrameRequest& request, std::uint64_t generation);

    Options options_;
    VideoRequestAdmission admission_{4};
    std::shared_ptr<State> state_;
    std::unique_ptr<MemoryPressureMonitor> memoryMonitor_;
    std::unique_ptr<SerialQueue> worker_; // last: it stops before the rest goes
};

} // namespace orvel
