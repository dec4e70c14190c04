#pragma once

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/support/Geometry.h"
#include "OrvelCore/support/LruCache.h"
#include "OrvelCore/support/Png.h"
#include "OrvelVideo/media/MediaTime.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoCompositor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace orvel {

// The decoded source frame a roll shows at a roll time (R'G'B' code values,
// as SourceVideoFrame describes them). Throws the decoder's error.
using RollFrameReader = std::function<std::shared_ptr<const SourceVideoFrame>(
    const RollTimeline& roll, MediaTime time, std::stop_token stop)>;

// Turns composed BT.709-encoded half-float frames into 8-bit sRGB for the
// screen: the inverse BT.709 curve, then the sRGB curve, clamped and
// rounded, the exact inverse of the engine's video encoding. Its table of
// every half-float value is made on first use.
class PreviewFrameConversion {
public:
    PreviewFrameConversion();
    // The 8-bit sRGB value of one BT.709-encoded sample.
    static std::uint8_t srgbOf(float bt709);
    // RGBA half floats (rows tightly packed) into opaque 8-bit RGBA (composed
    // frames are opaque). Throws RenderError "Cannot display processed preview" when
    // the bytes do not hold width × height pixels.
    Rgba8Image convert(std::size_t width, std::size_t height, std::span<const std::byte> rgbaHalf) const;

private:
    std::vector<std::uint8_t> table_; // by the half float's bits
};

// One processed still per clip for the export panel: the clip's first frame
// as the export writes it (its canvas, its cadence, its full treatment),
// drawn at most 1280 pixels on the long edge. Finished stills stay in memory
// only (12 stills, 48 MiB). Before every render the movie's stamp is taken
// again, so that a file changed since inspection is reported instead of
// being previewed under the old clip's settings.
//
// Every call may come from any thread; image() and drain() block their
// caller. Frames are read and converted one at a time on the queue
// "com.orvel.video.export-previews"; stamps are taken on the worker
// "com.orvel.video.preview-identity".
class VideoExportPreviewRenderer {
public:
    static constexpr const char* changedMessage =
        "The video changed. Refresh the folder before rendering its preview.";
    static constexpr const char* cannotRenderMessage = "Cannot render processed preview";
    static constexpr const char* cannotDisplayMessage = "Cannot display processed preview";
    static constexpr std::size_t cacheCountLimit = 12;
    static constexpr std::uint64_t cacheCostLimit = 50331648; // 48 MiB
    static constexpr double maxPreviewSide = 1280;

    struct Options {
        // Where the first frame comes from; empty: a SegmentFrameSource made
        // for the render.
        RollFrameReader frames;
        // The compositor's own options (renderer, budget check, profiles).
        VideoCompositor::Options compositor;
        // The memory budget test before each frame; empty:
        // VideoResourceBudget::check.
        std::function<void()> checkBudget;
    };

    VideoExportPreviewRenderer();
    explicit VideoExportPreviewRenderer(Options options);
    ~VideoExportPreviewRenderer();
    VideoExportPreviewRenderer(const VideoExportPreviewRenderer&) = delete;
    VideoExportPreviewRenderer& operator=(const VideoExportPreviewRenderer&) = delete;

    // Renders already queued give up at their next check with a
    // cancellation; new ones too, until resume().
    void pause();
    void resume();
    // Returns once every frame work queued before has finished.
    void drain();
    // Makes every render started before stale, then (after the work queued
    // before) empties the memory cache and drops the conversion's table.
    void clearMemory();

    // stamp + "-" + the clip digest + "-" + W + "x" + H + "-" + value + "/"
    // + timescale. The stamp is `knownSourceStamp`, else the movie's
    // contact-frame stamp, else a fresh random UUID (a key that matches
    // nothing). The digest is the SHA-256 (lower-case hex) of the clip's
    // saved form (id, path, recipe, input) as compact sorted-key JSON, or the
    // clip's id when that cannot be written. The canvas is cut toward zero.
    static std::string key(const VideoClip& clip, SizeD canvas, MediaTime cadence,
                           const std::optional<std::string>& knownSourceStamp);
    // min(1, 1280 / the canvas's longer side).
    static double scale(SizeD canvas);

    // The processed still, from memory or freshly rendered. `key` is the
    // caller's key(clip, canvas, cadence, the clip's recorded stamp). Throws
    // the stamp's filesystem error, RenderError changedMessage when the file
    // moved on since, CancellationError when `stop` is requested, the
    // renderer is paused or clearMemory() came meanwhile, the budget's
    // RenderError, the composition builder's error, the frame reader's
    // error, the compositor's message as RenderError, cannotRenderMessage
    // when no frame came, cannotDisplayMessage when it cannot be converted.
    std::shared_ptr<const Rgba8Image> image(const VideoClip& clip, SizeD canvas, MediaTime cadence,
                                            const std::string& key, std::stop_token stop = {});

    // How many times clearMemory() has been called.
    std::int64_t generation() const;

private:
    struct Work;
    void renderOnQueue(Work& work);
    bool live(std::int64_t generation, const std::stop_token& stop) const;

    Options options_;
    SerialIOWorker fileIO_{"com.orvel.video.preview-identity", WorkPriority::utility};
    LruCache<std::string, std::shared_ptr<const Rgba8Image>> cache_{cacheCountLimit, cacheCostLimit};
    mutable std::mutex lock_;
    bool paused_ = false;
    std::int64_t generation_ = 0;
    // Only on queue_.
    std::unique_ptr<PreviewFrameConversion> conversion_;
    std::unique_ptr<VideoCompositor> compositor_;
    std::unique_ptr<SerialQueue> queue_; // last: it stops before the rest goes
};

} // namespace orvel
