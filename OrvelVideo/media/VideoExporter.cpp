#include "OrvelVideo/media/VideoExporter.h"

#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/services/HeapMemory.h"
#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/FFmpegColor.h"
#include "OrvelVideo/media/FFmpegHandles.h"
#include "OrvelVideo/media/MovieFile.h"
#include "OrvelVideo/media/MovieWriter.h"
#include "OrvelVideo/media/RollAudioSource.h"
#include "OrvelVideo/media/SegmentFrameSource.h"
#include "OrvelVideo/media/VideoExportPlan.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace orvel {

namespace {

constexpr const char* newNameMessage = "Choose a new output filename";

// The output names a file that exists, or one of the sources, by path or by
// identity (a link to a clip counts as the clip).
bool outputIsTaken(const fs::path& output, const std::vector<VideoClip>& clips)
{
    struct stat status {};
    if (lstat(output.c_str(), &status) == 0)
        return true;
    const auto target = DirectoryPath::standardized(fs::absolute(output));
    for (const auto& clip : clips)
        if (DirectoryPath::standardized(fs::absolute(clip.url)) == target)
            return true;
    return false;
}

void verify(const fs::path& file)
{
    const auto movie = MovieFile::open(file);
    const AVFormatContext* format = movie.format();
    bool video = false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        video = video || format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!video || format->duration == AV_NOPTS_VALUE || format->duration <= 0)
        throw RenderError("The exported movie could not be verified");
}

// A look that leaves every pixel as it is: no tool on but the source
// corrections at zero (no defringe) and the output blend, which mixes the
// picture with itself when nothing before it changed it.
bool changesNoPixels(const EditRecipe& recipe)
{
    for (const auto& definition : ToolDefinitions::all()) {
        if (!recipe.enabled(definition.id))
            continue;
        if (definition.id == ToolID::output)
            continue;
        if (definition.id == ToolID::optical && !OpticalDistortion::isActive(recipe))
            continue;
        if (definition.id != ToolID::source)
            return false;
        for (const char* key : {"exposure", "temp", "tint", "shadows", "highlights"})
            if (recipe.value(ToolID::source, key) != 0.0)
                return false;
        if (recipe.flag(ToolID::source, "defringeEnabled"))
            return false;
    }
    return true;
}

// The display matrix leaves the picture as it is stored (any scale aside).
bool upright(const AffineTransform& transform)
{
    const double scale =
        std::max({std::fabs(transform.a), std::fabs(transform.b), std::fabs(transform.c), std::fabs(transform.d)});
    return scale > 0 && std::lround(transform.a / scale) == 1 && std::lround(transform.d / scale) == 1 &&
           std::lround(transform.b / scale) == 0 && std::lround(transform.c / scale) == 0;
}

// The picture fitted into the canvas (as the engine fits it) covers it all,
// to within a pixel.
bool fillsCanvas(double width, double height, std::int64_t canvasWidth, std::int64_t canvasHeight)
{
    if (!(width > 0) || !(height > 0))
        return false;
    const double scale = std::min(double(canvasWidth) / width, double(canvasHeight) / height);
    return std::fabs(width * scale - double(canvasWidth)) < 1 && std::fabs(height * scale - double(canvasHeight)) < 1;
}

int processors()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

std::uint64_t bufferBytes(const AVFrame& frame)
{
    std::uint64_t bytes = 0;
    for (const AVBufferRef* buffer : frame.buf)
        bytes += buffer ? buffer->size : 0;
    return bytes;
}

// Decoded pictures into the encoder's pixel format at the canvas size, BT.709
// limited range: handed on as they are when they already are, else through
// one conversion of size, depth, chroma and range with swscale on several
// threads, into pictures of its own that it uses again once the encoder has
// let them go. Only BT.709 Y'CbCr is taken (swscale converts no matrix from
// Y'CbCr to Y'CbCr); anything else is drawn by the compositor.
class DirectPictures {
public:
    DirectPictures(AVPixelFormat format, int width, int height) : format_(format), width_(width), height_(height) {}

    // Whether pictures like this one can go to the encoder directly.
    static bool takes(const AVFrame& picture)
    {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
        if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
            descriptor->nb_components < 3 || !sws_isSupportedInput(static_cast<AVPixelFormat>(picture.format)))
            return false;
        return ffmpeg::yuvCoefficients(ffmpeg::colorSpaceOf(&picture), picture.height) ==
               sws_getCoefficients(SWS_CS_ITU709);
    }

    // The picture for the encoder: the decoded one itself, or one of this
    // converter's own.
    std::shared_ptr<const AVFrame> convert(const std::shared_ptr<const AVFrame>& picture, const std::string& name)
    {
        if (picture->format == format_ && picture->width == width_ && picture->height == height_ &&
            !ffmpeg::isFullRange(picture.get()))
            return picture;
        prepare(*picture, name);
        auto out = spare();
        if (sws_scale_frame(scaler_.get(), out.get(), picture.get()) < 0)
            throw RenderError("Cannot read a frame of " + name);
        return out;
    }

    // The pictures it made, held by anybody or kept for use again.
    std::uint64_t heldBytes() const { return held_.load(); }

private:
    std::shared_ptr<AVFrame> spare()
    {
        // Free once nobody holds the frame and no encoder thread its buffers.
        for (auto& kept : pool_)
            if (kept.use_count() == 1 && av_frame_is_writable(kept.get()))
                return kept;
        std::shared_ptr<AVFrame> made(av_frame_alloc(), [](AVFrame* frame) { av_frame_free(&frame); });
        if (!made)
            throw RenderError("The video encoder rejected a frame");
        made->format = format_;
        made->width = width_;
        made->height = height_;
        if (av_frame_get_buffer(made.get(), 0) < 0)
            throw RenderError("The video encoder rejected a frame");
        held_ += bufferBytes(*made);
        pool_.push_back(made);
        return made;
    }

    // Where swscale takes the chroma rows of a format, in 1/256 of a luma
    // row: vertically halved chroma as the frame source reads it when it
    // turns Y'CbCr into R'G'B' (so a picture on this road looks as drawn on
    // the other), whole chroma on every row.
    static int verticalChromaPosition(int format)
    {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
        return descriptor && descriptor->log2_chroma_h > 0 ? 256 : 0;
    }

    void prepare(const AVFrame& picture, const std::string& name)
    {
        const bool full = ffmpeg::isFullRange(&picture);
        if (scaler_ && picture.width == sourceWidth_ && picture.height == sourceHeight_ &&
            picture.format == sourceFormat_ && full == full_)
            return;
        scaler_.reset(sws_alloc_context());
        SwsContext* s = scaler_.get();
        const bool set = s && av_opt_set_int(s, "srcw", picture.width, 0) >= 0 &&
                         av_opt_set_int(s, "srch", picture.height, 0) >= 0 &&
                         av_opt_set_int(s, "src_format", picture.format, 0) >= 0 &&
                         av_opt_set_int(s, "dstw", width_, 0) >= 0 && av_opt_set_int(s, "dsth", height_, 0) >= 0 &&
                         av_opt_set_int(s, "dst_format", format_, 0) >= 0 &&
                         av_opt_set_int(s, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0) >= 0 &&
                         av_opt_set_int(s, "threads", 0, 0) >= 0 &&
                         av_opt_set_int(s, "src_v_chr_pos", verticalChromaPosition(picture.format), 0) >= 0 &&
                         av_opt_set_int(s, "dst_v_chr_pos", verticalChromaPosition(format_), 0) >= 0;
        if (!set || sws_init_context(s, nullptr, nullptr) < 0) {
            scaler_.reset();
            throw RenderError("Cannot read a frame of " + name);
        }
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(s, coefficients, full ? 1 : 0, coefficients, 0, 0, 1 << 16, 1 << 16);
        sourceWidth_ = picture.width;
        sourceHeight_ = picture.height;
        sourceFormat_ = picture.format;
        full_ = full;
    }

    AVPixelFormat format_;
    int width_, height_;
    ffmpeg::Scaler scaler_;
    int sourceWidth_ = 0, sourceHeight_ = 0, sourceFormat_ = -1;
    bool full_ = false;
    std::vector<std::shared_ptr<AVFrame>> pool_;
    std::atomic<std::uint64_t> held_{0};
};

// One frame between the decoder and the encoder.
struct Item {
    std::int64_t index = 0;
    int segment = 0;
    std::shared_ptr<const SourceVideoFrame> source; // to be drawn by the compositor
    std::shared_ptr<const AVFrame> picture;         // in the encoder's format already
    std::uint64_t bytes = 0;                        // held here and counted nowhere else
};

// A frame asked of the compositor; guarded by the pipe's lock.
struct Slot {
    bool finished = false;
    FrameOutcome outcome;
};

struct Pending {
    Item item;
    std::shared_ptr<Slot> slot; // none for a picture that needs no drawing
};

// What passes between the decoding thread, the exporting one and the
// encoding one, under one lock.
struct Pipe {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Item> decoded;
    std::size_t capacity = 1;
    bool ended = false;
    std::exception_ptr error; // the first of the decoder's or the encoder's
    std::atomic<std::uint64_t> queuedBytes{0};

    // Frames drawn (or direct) waiting for the encoder, in order.
    std::deque<Pending> toEncode;
    bool writerStarted = false; // made, or failed to be
    bool lastFrameGiven = false; // no frame comes after those queued
    bool halted = false;        // the export failed: the encoder stops as it is
    bool encoded = false;       // every frame and the sound written, the file finished
    std::int64_t written = 0;   // frames the encoder has taken
    std::size_t alive = 0;      // frames given to the compositor (or direct) and not yet encoded
};

enum class SegmentRoad { undecided, direct, drawn };

VideoExporter::Report exportRoll(const std::vector<VideoClip>& clips, const VideoExportSettings& settings,
                                 const fs::path& output, const VideoExportCancellation& cancellation,
                                 const std::function<void(double)>& progress, std::stop_token stop,
                                 const VideoExporter::Hooks& hooks, VideoCompositor* sharedCompositor)
{
    settings.validate();
    auto checkCancelled = [&] {
        if (stop.stop_requested() || cancellation.isCancelled())
            throw CancellationError();
    };
    checkCancelled();
    if (clips.empty())
        throw RenderError("The Film Roll is empty");
    if (outputIsTaken(output, clips))
        throw RenderError(newNameMessage);
    VideoResourceBudget::check();

    const SizeD canvas = settings.size(clips.front().size);
    // The encoder's limits come before anything is opened.
    if (const auto problem = MovieWriter::sizeProblem(settings.codec, static_cast<std::int64_t>(canvas.width),
                                                      static_cast<std::int64_t>(canvas.height));
        !problem.empty())
        throw RenderError(problem);
    const auto roll = VideoCompositionBuilder::make(clips, 1, canvas, false, stop);
    const MediaTime cadence = settings.cadence(clips.front().frameDuration);
    if (!cadence.isNumeric() || cadence.value <= 0)
        throw RenderError("Invalid video frame cadence");
    const bool prores = settings.codec == VideoExportCodec::proResHQ;
    const bool anyAudio = std::any_of(clips.begin(), clips.end(), [](const VideoClip& clip) { return clip.hasAudio; });
    RollAudioSource audio(roll.asset, stop);
    const bool writeAudio = settings.includeAudio && anyAudio && audio.hasAudio();

    // Which clips may go to the encoder without the compositor, and what
    // the largest picture of the roll asks of the budget.
    const auto& segments = roll.composition.instruction->segments;
    std::vector<SegmentRoad> roads(segments.size(), SegmentRoad::drawn);
    VideoExportNeeds needs;
    needs.budgetBytes = hooks.budgetBytes ? hooks.budgetBytes : VideoResourceBudget::processBytes();
    needs.codec = settings.codec;
    needs.canvasWidth = roll.composition.renderWidth;
    needs.canvasHeight = roll.composition.renderHeight;
    needs.anyRendered = false;
    needs.largestSampleBytes = 1;
    needs.processors = processors();
    for (std::size_t i = 0; i < clips.size() && i < segments.size(); ++i) {
        const VideoClip& clip = clips[i];
        const bool direct = hooks.directFrames && changesNoPixels(segments[i].recipe) &&
                            segments[i].input == VideoInputSettings{} && upright(segments[i].transform) &&
                            fillsCanvas(clip.size.width, clip.size.height, needs.canvasWidth, needs.canvasHeight);
        roads[i] = direct ? SegmentRoad::undecided : SegmentRoad::drawn;
        needs.anyRendered = needs.anyRendered || !direct;
        needs.anyTurned = needs.anyTurned || !upright(segments[i].transform);
        const auto pixels = static_cast<std::int64_t>(std::min(clip.size.width * clip.size.height, 8192.0 * 8192.0));
        needs.largestSourcePixels = std::max(needs.largestSourcePixels, pixels);
        if (clip.codec != "avc1" && clip.codec != "avc3")
            needs.largestSampleBytes = 2;
    }
    const VideoExportPlan plan = VideoExportPlan::make(needs);

    MovieWriter::Settings writing;
    writing.codec = settings.codec;
    writing.width = roll.composition.renderWidth;
    writing.height = roll.composition.renderHeight;
    writing.cadence = cadence;
    writing.bitRate = static_cast<std::int64_t>(settings.bitrateMbps * 1'000'000);
    writing.gopSize = std::max(1, static_cast<int>(std::floor(settings.keyframeSeconds / cadence.seconds())));
    writing.audio = writeAudio;
    writing.encoderThreads = plan.encoderThreads;
    writing.lookahead = plan.lookahead;

    VideoExporter::Report report;
    report.budgetBytes = needs.budgetBytes;
    report.framesInFlight = plan.framesInFlight;
    report.decoderThreads = plan.decoderThreads;
    report.openedAhead = plan.openAhead;
    report.encoderThreads = plan.encoderThreads;
    report.lookahead = plan.lookahead;

    const fs::path temporary = temporaryPathBeside(output);
    // From here on every way out but success removes the temporary file;
    // nothing ever carries the output's name before it is complete.
    struct Cleanup {
        fs::path file;
        bool armed = true;
        ~Cleanup()
        {
            if (armed) {
                std::error_code ignored;
                fs::remove(file, ignored);
            }
        }
    } cleanup{temporary, false};

    // Made on the encoding thread below (its threads take that thread's
    // priority), and gone before it.
    std::optional<MovieWriter> writer;

    SegmentFrameSource::Options reading;
    reading.openAhead = plan.openAhead;
    reading.decoderThreads = plan.decoderThreads;
    reading.convertFirstFrame = false;
    SegmentFrameSource frames(roll.asset, reading);
    DirectPictures direct(MovieWriter::encoderPixelFormat(settings.codec), static_cast<int>(writing.width),
                          static_cast<int>(writing.height));

    const auto instruction = roll.composition.instruction;
    const double totalSeconds = roll.asset.duration.seconds();
    const MediaTime zero{0, cadence.timescale};
    auto timeOf = [&](std::int64_t index) { return add(zero, multiplied(cadence, index)); };
    auto more = [&](std::int64_t index) { return compare(timeOf(index), roll.asset.duration) < 0; };

    Pipe pipe;

    // Encoding, on a thread of its own, so the exporting thread keeps the
    // compositor fed while the encoder takes a frame, and one step lower in
    // priority than drawing: the encoder's threads (made with the writer, on
    // this thread) take the processors the device's kernels leave between
    // and at the ends of their passes rather than holding up a pass; when
    // they fall behind, the frames in flight fill up and drawing waits for
    // them. Frames go in the order they were drawn; the sound follows each.
    std::vector<std::int16_t> sound;
    std::atomic<std::uint64_t> pendingBytes{0};
    auto encodeOne = [&](Pending& entry) {
        if (entry.slot)
            writer->writeVideo(*entry.slot->outcome.frame);
        else
            writer->writeVideo(*entry.item.picture);
        const std::int64_t written = writer->framesWritten();
        if (writeAudio) {
            // Sound up to the end of the frame just written.
            const MediaTime until = timeOf(written);
            const auto wanted = std::min(audio.totalSamples(),
                                         static_cast<std::int64_t>(std::llround(until.seconds() * RollAudioSource::sampleRate)));
            if (wanted > audio.position()) {
                sound.clear();
                audio.read(wanted - audio.position(), sound);
                writer->writeAudio(sound);
            }
        }
        return written;
    };
    std::thread encoder([&] {
        // The writer's threads take this thread's name and priority.
        ::pthread_setname_np(::pthread_self(), "video.encode");
        lowerThreadPriority(WorkPriority::utility);
        try {
            // A writer that fails to start removes what it made itself.
            writer.emplace(temporary, writing);
        } catch (...) {
            std::lock_guard lock(pipe.lock);
            pipe.error = std::current_exception();
            pipe.writerStarted = true;
            pipe.changed.notify_all();
            return;
        }
        std::unique_lock lock(pipe.lock);
        pipe.writerStarted = true;
        pipe.changed.notify_all();
        try {
            for (;;) {
                pipe.changed.wait(lock, [&] { return pipe.halted || !pipe.toEncode.empty() || pipe.lastFrameGiven; });
                if (pipe.halted)
                    return;
                if (pipe.toEncode.empty())
                    break;
                Pending entry = std::move(pipe.toEncode.front());
                pipe.toEncode.pop_front();
                lock.unlock();
                const std::int64_t written = encodeOne(entry);
                pendingBytes -= entry.item.bytes;
                entry = {};
                lock.lock();
                pipe.written = written;
                --pipe.alive;
                pipe.changed.notify_all();
            }
            lock.unlock();
            if (writeAudio && audio.position() < audio.totalSamples()) {
                sound.clear();
                audio.read(audio.totalSamples() - audio.position(), sound);
                writer->writeAudio(sound);
            }
            writer->finish();
            writer.reset();
            lock.lock();
            pipe.encoded = true;
        } catch (...) {
            if (!lock.owns_lock())
                lock.lock();
            if (!pipe.error)
                pipe.error = std::current_exception();
        }
        pipe.changed.notify_all();
    });
    struct StopEncoding {
        Pipe& pipe;
        std::thread& thread;
        ~StopEncoding()
        {
            {
                std::lock_guard lock(pipe.lock);
                pipe.halted = true;
                pipe.changed.notify_all();
            }
            if (thread.joinable())
                thread.join();
        }
    } stopEncoding{pipe, encoder};
    {
        std::unique_lock lock(pipe.lock);
        pipe.changed.wait(lock, [&] { return pipe.writerStarted; });
        if (pipe.error)
            std::rethrow_exception(pipe.error);
    }
    cleanup.armed = true;

    std::optional<VideoCompositor> ownCompositor;
    VideoCompositor* compositor = sharedCompositor;
    if (!compositor)
        compositor = &ownCompositor.emplace();

    // Decoding, on a thread of its own: each frame converted for the
    // compositor, or for the encoder on the direct road, one frame ready
    // ahead of the exporting thread.
    pipe.capacity = 1;
    std::stop_source decoding;
    std::stop_callback cancelDecoding(stop, [&] { decoding.request_stop(); });
    std::thread decoder([&] {
        const std::stop_token halt = decoding.get_token();
        try {
            for (std::int64_t index = 0; more(index) && !halt.stop_requested(); ++index) {
                const MediaTime time = timeOf(index);
                Item item;
                item.index = index;
                item.segment = SegmentFrameSource::segmentIndex(roll.asset, time);
                auto& road = roads[static_cast<std::size_t>(item.segment)];
                if (road != SegmentRoad::drawn) {
                    auto picture = frames.decodedFrame(time, halt);
                    if (road == SegmentRoad::undecided)
                        road = DirectPictures::takes(*picture) ? SegmentRoad::direct : SegmentRoad::drawn;
                    if (road == SegmentRoad::direct) {
                        const auto& clipPath = roll.asset.segments[static_cast<std::size_t>(item.segment)].clipPath;
                        item.picture = direct.convert(picture, clipPath.filename().string());
                        // A decoded picture handed on keeps its decoder's
                        // buffers; it is counted here as well.
                        if (item.picture == picture)
                            item.bytes = bufferBytes(*picture);
                    }
                }
                if (road == SegmentRoad::drawn)
                    item.source = frames.frame(time, halt);
                std::unique_lock lock(pipe.lock);
                pipe.changed.wait(lock, [&] { return pipe.decoded.size() < pipe.capacity || halt.stop_requested(); });
                if (halt.stop_requested())
                    break;
                pipe.queuedBytes += item.bytes;
                pipe.decoded.push_back(std::move(item));
                pipe.changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(pipe.lock);
            pipe.error = std::current_exception();
        }
        std::lock_guard lock(pipe.lock);
        pipe.ended = true;
        pipe.changed.notify_all();
    });
    struct StopDecoding {
        std::stop_source& source;
        Pipe& pipe;
        std::thread& thread;
        ~StopDecoding()
        {
            source.request_stop();
            {
                std::lock_guard lock(pipe.lock);
                pipe.changed.notify_all();
            }
            if (thread.joinable())
                thread.join();
        }
    } stopDecoding{decoding, pipe, decoder};

    const std::size_t composedBytes = static_cast<std::size_t>(writing.width * writing.height) * (prores ? 8 : 4);
    // Frames at the compositor (or direct), in order, until handed to the
    // encoder.
    std::deque<Pending> pending;
    double lastProgress = 0;
    // The compositor's textures belong to the picture size it draws; when a
    // clip of another size (or one on the direct road) follows, they go
    // before the next clip's grow.
    int lastSegment = -1;
    std::optional<std::pair<std::size_t, std::size_t>> drawnSize;

    // What the export holds now, against its budget.
    auto checkBudget = [&] {
        const std::uint64_t held = frames.heldBytes() + direct.heldBytes() + pipe.queuedBytes.load() + pendingBytes +
                                   plan.encoderBytes;
        report.peakBytes = std::max(report.peakBytes, held);
        if (held > needs.budgetBytes)
            throw RenderError(VideoResourceBudget::exceededMessage);
    };

    auto submit = [&](Item item) {
        if (hooks.beforeFrame)
            hooks.beforeFrame(item.index);
        if (item.segment != lastSegment) {
            lastSegment = item.segment;
            const bool sized = item.source && drawnSize == std::pair{item.source->width, item.source->height};
            if (drawnSize && !sized) {
                compositor->releaseResources();
                drawnSize.reset();
            }
        }
        Pending entry;
        if (item.picture) {
            ++report.directFrames;
            pendingBytes += item.bytes;
            entry.item = std::move(item);
            pending.push_back(std::move(entry));
            return;
        }
        ++report.renderedFrames;
        drawnSize = std::pair{item.source->width, item.source->height};
        // The composed frame, and the compositor's turned copy of the source.
        const bool turned = !upright(segments[static_cast<std::size_t>(item.segment)].transform);
        item.bytes += composedBytes + (turned ? item.source->pixels.size() : 0);
        pendingBytes += item.bytes;
        FrameRequest request;
        request.compositionTime = timeOf(item.index);
        request.instruction = instruction;
        request.source = item.source;
        request.outputWidth = static_cast<std::size_t>(writing.width);
        request.outputHeight = static_cast<std::size_t>(writing.height);
        request.outputFormat = prores ? VideoFrameFormat::rgba16Float : VideoFrameFormat::bgra8Unorm;
        request.frameDuration = cadence;
        auto slot = std::make_shared<Slot>();
        request.finish = [slot, &pipe](FrameOutcome outcome) {
            std::lock_guard lock(pipe.lock);
            slot->outcome = std::move(outcome);
            slot->finished = true;
            pipe.changed.notify_all();
        };
        entry.item = std::move(item);
        entry.slot = slot;
        pending.push_back(std::move(entry));
        compositor->startRequest(std::move(request));
    };

    auto reportProgress = [&](std::int64_t written) {
        if (written < 1 || !progress)
            return;
        const double seconds = timeOf(written - 1).seconds();
        const double reached = std::min(totalSeconds > 0 ? seconds / totalSeconds : 0.0, 0.999);
        if (reached >= lastProgress + 0.005) {
            lastProgress = reached;
            progress(reached);
        }
    };

    try {
        const auto limit = static_cast<std::size_t>(plan.framesInFlight);
        for (;;) {
            checkCancelled();
            checkBudget();
            std::unique_lock lock(pipe.lock);
            const std::int64_t written = pipe.written;
            lock.unlock();
            reportProgress(written);
            lock.lock();
            const auto canSubmit = [&] { return !pipe.decoded.empty() && pipe.alive < limit; };
            const auto frontReady = [&] {
                return !pending.empty() && (!pending.front().slot || pending.front().slot->finished);
            };
            const auto inputOver = [&] { return pipe.ended && pipe.decoded.empty(); };
            // The user's cancellation is a flag of its own: it is looked at
            // on every pass, and a pass comes at least every 20 ms.
            pipe.changed.wait_for(lock, std::chrono::milliseconds(20), [&] {
                return canSubmit() || frontReady() || pipe.error || (inputOver() && pending.empty());
            });
            if (pipe.error)
                std::rethrow_exception(pipe.error);
            if (frontReady()) {
                // Handed to the encoder as soon as it is drawn.
                Pending entry = std::move(pending.front());
                pending.pop_front();
                if (entry.slot && entry.slot->outcome.kind == FrameOutcome::Kind::cancelled)
                    throw CancellationError();
                if (entry.slot && entry.slot->outcome.kind == FrameOutcome::Kind::failed)
                    throw RenderError(entry.slot->outcome.error);
                // The decoded frame is drawn: it goes back to the frame
                // source's count now, not once the encoder has the frame.
                entry.item.source.reset();
                pipe.toEncode.push_back(std::move(entry));
                pipe.changed.notify_all();
                continue;
            }
            if (canSubmit()) {
                Item item = std::move(pipe.decoded.front());
                pipe.decoded.pop_front();
                pipe.queuedBytes -= item.bytes;
                ++pipe.alive;
                pipe.changed.notify_all();
                lock.unlock();
                submit(std::move(item));
                continue;
            }
            if (inputOver() && pending.empty())
                break;
        }
        // The encoder's last frames, the rest of the sound and the file's end.
        {
            std::unique_lock lock(pipe.lock);
            pipe.lastFrameGiven = true;
            pipe.changed.notify_all();
        }
        for (;;) {
            checkCancelled();
            std::unique_lock lock(pipe.lock);
            pipe.changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return pipe.encoded || pipe.error; });
            if (pipe.error)
                std::rethrow_exception(pipe.error);
            const std::int64_t written = pipe.written;
            const bool encoded = pipe.encoded;
            lock.unlock();
            reportProgress(written);
            if (encoded)
                break;
        }
    } catch (...) {
        // Frames still on their way finish cancelled; wait for them so no
        // completion outlives what it writes into.
        decoding.request_stop();
        compositor->cancelAllPendingRequests();
        std::unique_lock lock(pipe.lock);
        pipe.halted = true;
        pipe.changed.notify_all();
        for (auto& entry : pending)
            if (entry.slot)
                pipe.changed.wait(lock, [&] { return entry.slot->finished; });
        throw;
    }

    if (hooks.afterFinishing)
        hooks.afterFinishing();
    checkCancelled();
    verify(temporary);
    try {
        commitTemporaryFile(temporary, output, ReplacePolicy::neverReplace);
    } catch (const FileWriteError&) {
        struct stat status {};
        if (lstat(output.c_str(), &status) == 0)
            throw RenderError(newNameMessage);
        throw;
    }
    cleanup.armed = false;
    if (progress)
        progress(1.0);
    return report;
}

} // namespace

VideoExporter::Report VideoExporter::exportMovie(const std::vector<VideoClip>& clips,
                                                 const VideoExportSettings& settings, const fs::path& output,
                                                 const VideoExportCancellation& cancellation,
                                                 const std::function<void(double)>& progress, std::stop_token stop,
                                                 const Hooks& hooks, VideoCompositor* sharedCompositor)
{
    heapmemory::returnLargeBlocksAtOnce();
    // Whatever the outcome, what the export held goes back to the system
    // once all of it has been freed.
    struct GiveBack {
        ~GiveBack() { heapmemory::releaseFreePages(); }
    } giveBack;
    return exportRoll(clips, settings, output, cancellation, progress, std::move(stop), hooks, sharedCompositor);
}

} // namespace orvel
