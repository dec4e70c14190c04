#pragma once

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/services/MemoryPressureMonitor.h"
#include "OrvelCore/support/Png.h"
#include "OrvelCore/support/RawPreviewQuality.h"
#include "OrvelCore/tables/FilmLUT.h"
#include "OrvelVideo/render/engine/RenderCaches.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvel {

class DamagePipeline;
class SourceImage;
struct ExportSettings;
class ThumbnailCancellation;
struct RenderSource;

// A profile's three tables (under, normal, over), when the profile has them.
using FilmTables = std::optional<std::vector<FilmLUT>>;

// Called once when a video frame's GPU work has ended: null on success, else
// the GPU's error. Runs on a thread of the OpenCL runtime.
using VideoCompletion = std::function<void(std::exception_ptr error)>;

// A rendered photograph for display: the picture, its RGB histogram (256 bins
// a channel, 0...1, square-root scaled), the wall-clock time of the whole
// call, and the same photograph with the default recipe (same crop and input
// profile) for comparison. Images are 8-bit sRGB.
struct RenderResult {
    std::shared_ptr<const Rgba8Image> image;
    std::array<std::vector<double>, 3> histogram;
    std::int64_t elapsedMilliseconds = 0;
    std::shared_ptr<const Rgba8Image> original;
};

// What the comparison image was rendered from.
struct OriginalKey {
    Uuid source;
    std::int64_t dimension = 0;
    std::optional<ToolState> crop;
    std::string inputProfile;
    RawPreviewQuality quality = RawPreviewQuality::full;
    bool operator==(const OriginalKey&) const = default;
};

struct OriginalCacheEntry {
    OriginalKey key;
    std::shared_ptr<const Rgba8Image> image;
    std::int64_t bytes = 0; // bytes per row x height
};

// How the engine's results are encoded. Engine images always hold non-linear
// sRGB-encoded values (Rec.709 primaries, D65, extended range); photo results
// stay so, video frames are delivered in the BT.709 encoding.
enum class EngineColorSpace { sRGB, rec709 };

// A grain texture made by a render, with what it was made for.
struct GrainTextureRecord {
    gpu::ImageRef source;
    std::int64_t width = 0;
    std::int64_t height = 0;
    float scale = 0;
    float color = 0;
    gpu::ImageRef texture;
};

// A print cube whose generating pass has been encoded: it takes the place of
// printCache only once the command list that writes it has completed without
// error (`written`, set from the list's completion), so a dropped or failed
// render never leaves an unwritten cube behind for later renders.
struct PendingPrintCube {
    std::string key;
    gpu::ImageRef cube;
    std::shared_ptr<std::atomic<bool>> written;
};

// Which kernels the pipeline driver runs. The reference path runs each stage
// as its passes are laid out, one full-precision pass after another; the fast
// path (the default) runs the same stages' host code but fuses point passes
// that follow each other (the halation and bloom combines with their mixer;
// print, film table and saturation), keeps the intermediates before the
// finishing passes in half float, blurs wide radii recursively, makes film
// grain's texels where it resamples them and skips no work the recipe asks
// for. Its pictures stay within CIEDE2000 0.5 (99.9th percentile), 1.0 (at
// most) and 0.05 (on average) of the reference path's.
enum class RenderPath { reference, fast };

// The path named by ORVEL_RENDER_PATH: "reference", else the fast path.
RenderPath renderPathFromEnvironment();

// The device time of a video frame's command lists (a staged frame's stages
// with its last list) and the wall time from the last list's commit to its
// end, filled in by the frame's completion (on a thread of the OpenCL
// runtime) before its VideoCompletion is called.
struct VideoFrameTimes {
    std::atomic<double> gpuMilliseconds{0.0};
    std::atomic<double> waitMilliseconds{0.0};
};

// Turns a decoded photograph or video frame plus a recipe into a finished
// image on the OpenCL device. Every client owns its own engine and calls it
// from one serial queue; the engine has no lock. Construction compiles the
// kernel programs (each once per process, see gpu::Program::build), so
// clients make their engine once and keep it.
class RenderEngine {
public:
    struct Size {
        std::int64_t width = 0;
        std::int64_t height = 0;
    };

    // Builds the engine from the resource folder (the application's own when
    // none is given): device and queue, neutral mask, the precise program of
    // all kernel files, the Cineon table, the fast-math program, the damage
    // pipeline, and one pipeline per kernel. With `matchNativeGrain` the four
    // grain kernels come from the fast-math program.
    //
    // Throws RenderError for a missing device or queue or an unallocatable
    // mask; FileReadError for a kernel file that is missing or not UTF-8 and
    // for an unusable Cineon curve; gpu::BuildError with the compiler's log;
    // the damage pipeline's own error; gpu::Error when a kernel object cannot
    // be made. Nothing half-built remains.
    explicit RenderEngine(std::optional<std::filesystem::path> resourceDirectory = std::nullopt,
                          bool matchNativeGrain = true);
    ~RenderEngine();
    RenderEngine(const RenderEngine&) = delete;
    RenderEngine& operator=(const RenderEngine&) = delete;

    // ---- GPU primitives. All encode into the caller's command list and
    // never commit or wait.

    // A 2D image of undefined content, new or an idle one of texturePool: at
    // most 16384 a side (sizes below 1 become 1). While videoAllocationChecks
    // is set, RGBA32Float is served as RGBA16Float and the request must fit
    // the video GPU budget (idle pooled textures do not count against it).
    gpu::ImageRef texture(std::int64_t width, std::int64_t height, gpu::PixelFormat format);
    // A texture made as `texture` makes it (same limit and budget), holding
    // `pixels` converted into its format.
    gpu::ImageRef texture(const FloatImage& pixels, gpu::PixelFormat format);

    // One pass of `name` over a new output of `size` (the source's when none
    // is given): images [source, output, extras...], `uniforms` at buffer 0,
    // one work-item per output pixel.
    template <class Uniforms>
    gpu::ImageRef encode(const std::string& name, const gpu::ImageRef& source,
                         const std::vector<gpu::ImageRef>& extras, const Uniforms& uniforms,
                         gpu::CommandList& command, std::optional<Size> size = std::nullopt,
                         gpu::PixelFormat format = gpu::PixelFormat::rgba32Float)
    {
        static_assert(std::is_trivially_copyable_v<Uniforms>);
        return encodeBytes(name, source, extras, &uniforms, sizeof uniforms, command, size, format);
    }

    // Bilinear resampling; the very same image when it already has that size
    // and format; outputs are at least 2 x 2.
    gpu::ImageRef resize(const gpu::ImageRef& image, std::int64_t width, std::int64_t height,
                         gpu::CommandList& command, gpu::PixelFormat format);
    // Separable Gaussian blur at reduced size; the input itself for radius <= 0.
    gpu::ImageRef blur(const gpu::ImageRef& image, float radius, gpu::CommandList& command);
    // The fast path's Gaussian of standard deviation `sigma` (in pixels),
    // through the recursive filter (RecursiveGaussian.h): along the rows into
    // a half-float texture, then along the columns into `format`. Its cost
    // per pixel does not depend on sigma.
    gpu::ImageRef recursiveBlur(const gpu::ImageRef& image, double sigma, gpu::PixelFormat format,
                                gpu::CommandList& command);
    // Dilation or erosion reaching `size` pixels each way, horizontally then
    // vertically.
    gpu::ImageRef morphology(const gpu::ImageRef& image, std::int64_t size, bool dilate,
                             gpu::CommandList& command);
    // Gaussian blur of the red and green channels (and blue when given), each
    // extracted with its slope, blurred at reduced size and merged back.
    gpu::ImageRef channelBlur(const gpu::ImageRef& image, float red, float green, std::optional<float> blue,
                              std::array<float, 4> slopes, float accuracy, gpu::CommandList& command);

    // One channel of channelPairBlur: the Gaussian's sigma in working pixels
    // and the slope the channel is extracted with.
    struct ChannelGaussian {
        double sigma = 0;
        float slope = 1;
    };
    // The fast path's Gaussian blur of red and green together: both
    // extracted with their slopes at `scale` times the image's size (each
    // side truncated, at least 2), blurred there by the recursive filter
    // (each with its own sigma) and merged back in one pass; a channel left
    // absent keeps the image's values. The image itself when both are absent.
    gpu::ImageRef channelPairBlur(const gpu::ImageRef& image, float scale, std::optional<ChannelGaussian> red,
                                  std::optional<ChannelGaussian> green, gpu::CommandList& command);

    // The standard dispatch of a pass that binds its own images and buffers:
    // a recorded dispatch of the kernel `name` on `command`. Throws
    // RenderError "OpenCL operation unavailable: <name>" (or
    // `unavailableMessage` when given) when the engine has no such kernel or
    // the list no longer records.
    gpu::Dispatch& dispatch(const std::string& name, gpu::CommandList& command,
                            const std::string& unavailableMessage = {});

    // ---- Rendering.

    // The one operation beneath every picture the system shows or writes:
    // checks the recipe against the tables it was given, decides the working
    // size (the longer side at most maxDimension), runs the source
    // preparation, grain and the finishing passes, and either returns the
    // finished texture (photo path: after the GPU work has finished; sRGB
    // encoding, rows top to bottom) or, with both videoTarget and
    // videoCompletion, draws the frame fitted and centred on black into
    // videoTarget, returns at once and reports the end of the GPU work to
    // videoCompletion. Fills lastFrameMetrics and keeps the render caches.
    //
    // Throws RenderError with the user's message, CancellationError when
    // `cancellation` is set at one of its check points, gpu::Error for failed
    // GPU work (photo path), and the errors of the stages. A failed call
    // commits nothing it recorded and stores no cache entry.
    gpu::ImageRef output(const RenderSource& source, const EditRecipe& recipe, const FilmTables& luts,
                         const FilmTables& printLUTs, std::optional<std::int64_t> maxDimension,
                         RawPreviewQuality rawPreviewQuality, const ThumbnailCancellation* cancellation,
                         const gpu::ImageRef& videoTarget = nullptr,
                         VideoCompletion videoCompletion = nullptr);

    // One video frame (already in the engine's encoding) into `target`, at
    // the target's larger side; the grain clock follows the frame seed. With
    // displayOutput the frame keeps the sRGB encoding for the screen, else it
    // is encoded for BT.709 video (see output's video finish). Returns once
    // the work is committed; `completion` is called when it has run. Errors
    // before the GPU work are thrown (and completion is not called).
    void renderVideo(const gpu::ImageRef& frame, const EditRecipe& recipe, const FilmTables& luts,
                     const FilmTables& printLUTs, std::uint32_t frameSeed, const gpu::ImageRef& target,
                     bool displayOutput, VideoCompletion completion);
    void renderVideo(std::shared_ptr<const SourceImage> frame, const EditRecipe& recipe,
                     const FilmTables& luts, const FilmTables& printLUTs, std::uint32_t frameSeed,
                     const gpu::ImageRef& target, bool displayOutput, VideoCompletion completion);
    // The same for a frame scaled down from a picture of fullWidth x
    // fullHeight before it came here: the working size and the look's radii
    // follow that picture, as if it had come at its full size.
    void renderVideo(const gpu::ImageRef& frame, std::int64_t fullWidth, std::int64_t fullHeight,
                     const EditRecipe& recipe, const FilmTables& luts, const FilmTables& printLUTs,
                     std::uint32_t frameSeed, const gpu::ImageRef& target, bool displayOutput,
                     VideoCompletion completion);

    // The photograph rendered at most maxDimension on its longer side, read
    // back as 8-bit sRGB. Throws as output does, and RenderError "Cannot
    // display the rendered photograph" when it cannot be read back.
    Rgba8Image renderImage(const RenderSource& source, const EditRecipe& recipe, const FilmTables& luts,
                           const FilmTables& printLUTs, std::int64_t maxDimension,
                           RawPreviewQuality rawPreviewQuality = RawPreviewQuality::full,
                           const ThumbnailCancellation* cancellation = nullptr);

    // The editor's preview: the picture, its histogram and the comparison
    // image (kept in originalCache, so moving a slider renders it once per
    // photograph, size, crop, input profile and quality). Adds
    // "readback_ms", "original_ms", "original_cache_hit",
    // "original_cache_bytes" and "histogram_ms" to the driver's metrics.
    RenderResult render(const RenderSource& source, const EditRecipe& recipe, const FilmTables& luts,
                        const FilmTables& printLUTs, std::int64_t maxDimension,
                        RawPreviewQuality rawPreviewQuality, const ThumbnailCancellation* cancellation);

    // One photograph rendered at full resolution (no maximum dimension, full
    // RAW quality, no cancellation) and read back to the host: the render
    // step of exportPhotograph, for callers that write the picture elsewhere
    // (writeRenderedPhotograph in PhotoExport.h). Throws as output does.
    FloatImage renderFullResolution(const RenderSource& source, const EditRecipe& recipe, const FilmTables& luts,
                                    const FilmTables& printLUTs);

    // One photograph rendered at full resolution (no maximum dimension, full
    // RAW quality, no cancellation) and written as JPEG, TIFF or PNG at
    // `destination`, as exportPhotograph in PhotoExport.h writes it: the
    // settings are validated before anything renders, and a failure leaves
    // no file behind. Throws the errors of output and of the export.
    void exportPhotograph(const RenderSource& source, const EditRecipe& recipe, const FilmTables& luts,
                          const FilmTables& printLUTs, const ExportSettings& settings,
                          const std::filesystem::path& destination);

    // Red, green and blue counts of the picture reduced to at most 256 pixels
    // a side, as 8-bit sRGB; each count c becomes sqrt(c / peak), the peak
    // taken over all three channels.
    std::array<std::vector<double>, 3> histogram(const gpu::ImageRef& image);

    // ---- State, read by the pipeline driver, the caches and the stages.

    float videoTimer = 0.37f;           // grain clock; set per video frame
    bool videoAllocationChecks = false; // true while a video frame renders
    bool videoDisplayOutput = false;    // true while a frame renders for the screen
    // The driver's kernels (see RenderPath), from ORVEL_RENDER_PATH at
    // construction. Checkpoints do not record the path they were made on:
    // switch it only between renders that share none (full-resolution
    // renders, as the two-path test and the benchmarks make).
    RenderPath renderPath = RenderPath::fast;
    // While set (by the fast path's driver), new RGBA32Float textures of
    // texture(width, height, format) are served as RGBA16Float.
    bool halfIntermediates = false;
    // The list a render is recording (set by the driver while it records):
    // texture(width, height, format) may hand out a pooled texture that only
    // this list's recorded work still holds, for the output of a pass
    // recorded in it (see TexturePool::take). Null outside a render.
    const gpu::CommandList* recordingList = nullptr;
    std::map<std::string, double> lastFrameMetrics;
    // The latest video frame's times (a new record per frame): read them once
    // that frame's completion has been called.
    std::shared_ptr<const VideoFrameTimes> lastVideoFrameTimes;
    std::optional<GrainTextureRecord> pendingGrain;
    std::optional<GrainTextureRecord> cachedGrain;
    std::int64_t checkpointByteLimit = 268435456;

    const gpu::Device* device = nullptr; // shared by every engine of the process
    std::unique_ptr<gpu::Queue> queue;   // this engine's own
    std::map<std::string, gpu::Kernel> pipelines;
    EngineColorSpace colorSpace = EngineColorSpace::sRGB;
    EngineColorSpace videoColorSpace = EngineColorSpace::rec709;
    std::map<std::string, gpu::ImageRef> lutCache;
    std::optional<std::pair<std::string, gpu::ImageRef>> printCache;
    std::optional<PendingPrintCube> pendingPrint;
    // The fast path's baked finishing table (print, film and saturation), with
    // what it was made from; used once its list has completed.
    std::optional<PendingPrintCube> bakedFinish;
    std::vector<OriginalCacheEntry> originalCache; // least recently used first
    std::int64_t originalPreviewByteLimit = 50331648;
    PreparedSourceCache preparedSourceCache;
    RawPreviewCache rawPreviewCache;
    std::int64_t rawPreviewByteLimit = 335544320;
    CheckpointCache checkpoints;
    TexturePool texturePool; // the textures of texture(width, height, format)
    std::int64_t texturePoolByteLimit; // idle bytes kept: the video GPU budget
    gpu::ImageRef cineonLUT; // 65^3 Cineon inverse table
    std::shared_ptr<DamagePipeline> damagePipeline;
    gpu::ImageRef neutralMask; // 1 x 1 (1, 1, 1, 1)
    // Empties texturePool when the system runs short of memory, so idle
    // textures are not held while the machine needs the memory elsewhere.
    // Last, so that it stops before anything it touches goes.
    std::unique_ptr<MemoryPressureMonitor> memoryPressure;

private:
    // A buffer of at least `bytes` for passes that keep values between their
    // steps (the recursive blur's causal half with images): one per engine,
    // grown when asked for more. Passes of the engine's in-order queue take
    // it one after another.
    gpu::BufferRef scratch(std::size_t bytes);
    gpu::BufferRef scratch_;
    // A buffer of exactly `bytes`, new or one of bufferPool_ that nothing
    // else holds (as texturePool does for textures, whose first touch it
    // saves); the pool keeps at most bufferPoolLimit of them.
    gpu::BufferRef pooledBuffer(std::size_t bytes);
    std::uint64_t idleBufferBytes() const;
    std::vector<gpu::BufferRef> bufferPool_; // least recently handed out first
    static constexpr std::size_t bufferPoolLimit = 8;

    gpu::ImageRef allocate(std::int64_t width, std::int64_t height, gpu::PixelFormat format,
                           const FloatImage* pixels);
    gpu::ImageRef encodeBytes(const std::string& name, const gpu::ImageRef& source,
                              const std::vector<gpu::ImageRef>& extras, const void* uniforms,
                              std::size_t size, gpu::CommandList& command, std::optional<Size> outputSize,
                              gpu::PixelFormat format);
};

} // namespace orvel
