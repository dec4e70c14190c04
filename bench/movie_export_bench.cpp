// Movie export through the whole road: decoding, the camera input and film
// look on the OpenCL device, encoding and the check of the written file. The
// clips are written at start-up by the test-movie maker into a scratch
// folder that goes when the program ends.
//
// BM_ExportMovie/h264/look/1920x1080: a 10 s 24 fps 1080p H.264 clip to
//   H.264 with the "look" recipe of BM_RenderImage (.../48-frames: the 2 s
//   clip of the other benchmarks). Besides ms_per_frame it
//   times the three stages alone over the same clip first (decode_ms,
//   render_ms, encode_ms a frame) and gives vs_slowest_stage: the export's
//   time over the slowest stage's (1 when the stages overlap perfectly).
//   decode_busy, render_busy, encode_busy and export_busy say how busy each
//   of them kept the cores the program may use (`cores`): its processor
//   time (user and system, every thread) over the wall time times those
//   cores; decode_cpu_ms, render_cpu_ms, encode_cpu_ms and export_cpu_ms are
//   those processor times a frame. floor_ms is the three stages' processor
//   time a frame over the cores, the least an export of them can take
//   however well they overlap, and floor_vs_slowest_stage the best
//   vs_slowest_stage that leaves. render_in_export_ms is the compositor's
//   drawing time a frame during the export (above render_ms: slowed by the
//   other stages on the same cores) and render_thread_busy the share of the
//   export's wall time it spent drawing (below 1: it waited for frames or
//   for room); before_first_frame_s and after_last_frame_s the seconds of
//   the export before its first frame is drawn (opening, making the engine)
//   and after its last (the frames the encoder still holds, coded at its
//   speed alone, the file's end and its check).
// BM_ExportStage/decode/1920x1080, BM_ExportStage/render/look/1920x1080,
// BM_ExportStage/encode/h264/1920x1080: those stages alone over the look
//   export's 10 s clip, ms_per_frame, cpu_ms_per_frame and busy (as above):
//   the frame source's decoding and conversion; the compositor drawing the
//   decoded frames with the look, four in flight (the first 48 decoded,
//   in turn); the writer encoding the drawn frames (the first 48 drawn, in
//   turn). .../encode/h264/1920x1080/48-frames: the encoder on the 2 s clip,
//   where its start and its flush of the frames it holds weigh on every
//   frame.
// BM_ExportMovie/h264/default/1920x1080 and .../prores/default/3840x2160:
//   the same 1080p clip, and a 2 s 4K ProRes 422 HQ clip, exported with the
//   default recipe (the direct road), and `ffmpeg` transcoding the same clip
//   with the same encoder settings in the same run: ffmpeg_ms_per_frame and
//   vs_ffmpeg (ours over ffmpeg's). Skipped without an ffmpeg program.
// BM_ExportMovie/prores/look/3840x2160: the 4K ProRes clip to ProRes with
//   the look.
// BM_ExportMovie/prores/transcode/3840x2160: the 4K clip decoded and encoded
//   again by FFmpeg's libraries alone through the frame source and the
//   writer, half floats between them, no look and no device.
// BM_ExportMovie/h264/mixed-roll: a roll of eight 1 s clips (1080p 23.976
//   H.264 with AAC, 2160p30 H.264, 1080p ProRes 422 HQ with PCM, 2160p HEVC
//   Main 10, a phone clip turned a quarter, one without sound, one of 5
//   frames, one with a variable frame rate) exported with the default
//   settings (H.264, "Original", "Match first clip", 50 Mbps, sound on), ten
//   times in a row after one to warm up. Counters: before_MB (resident
//   before the first of the ten), peak_rss_MB (the highest resident size
//   during them), after_MB (resident after the last), after_vs_before (the
//   largest ratio of one export's after to its before; at most 1.15 is the
//   goal), held_peak_MB (the most the export counted against its budget),
//   ms_per_frame and exports_finished (10; the benchmark stops with an error
//   when one fails). Then one export of the roll cancelled half way and one
//   of the roll with its last clip's file spoilt after it was added (it
//   fails there, "Cannot read ..."): after_cancelled_MB, after_failed_MB and
//   cancelled_vs_before, failed_vs_before (resident after over before each).
#include "OrvelCore/services/HeapMemory.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/MovieWriter.h"
#include "OrvelVideo/media/SegmentFrameSource.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "OrvelVideo/media/VideoExporter.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"
#include "bench/ScratchFolder.h"
#include "bench/render-file/RenderFile.h"
#include "tests/support/TestMovie.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace orvel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int clipFrames = 48;
// The look export's clip: 10 s, long against the encoder's delay. x264
// gives out its first frame only once it holds the frames it looks ahead
// (the writer's 20) and about one per frame thread after them (about 31
// frames in with its six threads on four cores, 47 with 22 on fifteen), so
// on a 2 s clip most of the coding waits until the last frame is drawn,
// whatever the overlap.
constexpr int lookFrames = 240;

bench::ScratchFolder& scratch()
{
    static bench::ScratchFolder folder("orvel-export-bench");
    return folder;
}

fs::path scratchPath(const std::string& name)
{
    return scratch().folder / name;
}

VideoThumbnailCache& cache()
{
    static VideoThumbnailCache shared(scratchPath("cache"));
    return shared;
}

VideoClip clipOf(const std::string& name, const test::TestMovieSpec& spec, const std::string& recipe)
{
    const auto path = scratchPath(name);
    if (!fs::exists(path))
        test::writeTestMovie(path, spec);
    auto clip = VideoClip::inspect(path, 1, {}, {&cache(), {}});
    clip.recipe = renderfile::exampleRecipe(recipe);
    return clip;
}

// A 24 fps clip with as much sound (2 s unless told).
VideoClip benchClip(const std::string& name, test::TestMovieSpec::Codec codec, int width, int height,
                    const std::string& recipe, int frames = clipFrames)
{
    test::TestMovieSpec spec;
    spec.codec = codec;
    spec.width = width;
    spec.height = height;
    spec.frameDurationTimescale = 24;
    spec.frameCount = frames;
    spec.audioDuration = frames / 24.0;
    return clipOf(name, spec, recipe);
}

VideoClip hdClip(const std::string& recipe, int frames = clipFrames)
{
    return benchClip(frames == clipFrames ? "hd.mov" : "hd-" + std::to_string(frames) + ".mov",
                     test::TestMovieSpec::Codec::h264, 1920, 1080, recipe, frames);
}

VideoClip uhdClip(const std::string& recipe)
{
    return benchClip("uhd.mov", test::TestMovieSpec::Codec::prores422hq, 3840, 2160, recipe);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of this process (all its threads, user and system).
double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The cores this process may run on.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(CPU_COUNT(&set), 1);
}

// How busy the process kept the cores it may use from construction to
// busy(): its processor time over the wall time times those cores (1 when
// every core worked all the time).
class BusyMeter {
public:
    BusyMeter() : start_(Clock::now()), processor_(processorSeconds()) {}
    double seconds() const { return secondsSince(start_); }
    double processor() const { return processorSeconds() - processor_; }
    double busy() const { return processor() / (seconds() * usableCores()); }

private:
    Clock::time_point start_;
    double processor_;
};

std::string outputName(const std::string& stem, VideoExportCodec codec)
{
    static int run = 0;
    return stem + "-" + std::to_string(run++) + (codec == VideoExportCodec::h264 ? ".mp4" : ".mov");
}

// Wall and processor seconds of one run of a stage or an export.
struct Timing {
    double seconds = 0;
    double processor = 0; // user and system, every thread
    double busy = 0;      // processor / (seconds x usable cores)

    static Timing of(const BusyMeter& meter) { return {meter.seconds(), meter.processor(), meter.busy()}; }
};

// When and how long an export's compositor drew.
struct Drawing {
    std::mutex lock;
    double seconds = 0; // in all, from each source's upload to its read-back
    std::optional<Clock::time_point> first, last; // the first frame's start, the last one's end
};

// The compositor's renderer, timed (the compositor draws on one queue).
class TimedRenderer : public CompositorRenderer {
public:
    TimedRenderer(std::unique_ptr<CompositorRenderer> renderer, Drawing& drawing)
        : renderer_(std::move(renderer)), drawing_(drawing)
    {
    }
    void render(const Frame& frame, ComposedVideoFrame& target) override
    {
        const auto start = Clock::now();
        renderer_->render(frame, target);
        const auto end = Clock::now();
        std::lock_guard guard(drawing_.lock);
        drawing_.seconds += std::chrono::duration<double>(end - start).count();
        if (!drawing_.first)
            drawing_.first = start;
        drawing_.last = end;
    }

private:
    std::unique_ptr<CompositorRenderer> renderer_;
    Drawing& drawing_;
};

// One export of the clips with the settings; seconds. With `drawing`, the
// export's compositor is one of the benchmark's whose renderer adds the
// seconds it spends drawing there.
double exportOnce(const std::vector<VideoClip>& clips, const VideoExportSettings& settings,
                  VideoExporter::Report* report = nullptr, Timing* timing = nullptr, Drawing* drawing = nullptr,
                  Clock::time_point* started = nullptr)
{
    VideoExportCancellation cancellation;
    const auto output = scratchPath(outputName("out", settings.codec));
    std::optional<VideoCompositor> compositor;
    if (drawing) {
        VideoCompositor::Options options;
        options.renderer = [drawing] { return std::make_unique<TimedRenderer>(makeEngineRenderer(), *drawing); };
        compositor.emplace(std::move(options));
    }
    if (started)
        *started = Clock::now();
    const BusyMeter meter;
    const auto made = VideoExporter::exportMovie(clips, settings, output, cancellation, nullptr, {}, {},
                                                 compositor ? &*compositor : nullptr);
    const double seconds = meter.seconds();
    if (timing)
        *timing = Timing::of(meter);
    if (report)
        *report = made;
    fs::remove(output);
    return seconds;
}

// The resident size of this process now, and its peak since the last reset.
double residentMegabytes(const char* key = "VmRSS:")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted(key);
    while (std::getline(status, line))
        if (line.rfind(wanted, 0) == 0)
            return std::stod(line.substr(wanted.size())) / 1024.0;
    return 0;
}

void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs a program found on the PATH and waits for it; its seconds, or a
// negative number when it cannot be run or fails.
double runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return secondsSince(start);
}

// `ffmpeg` transcoding the clip with the encoder settings of an export with
// the default settings.
double ffmpegTranscode(const VideoClip& clip, VideoExportCodec codec)
{
    const auto output = scratchPath(outputName("ffmpeg", codec));
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip.url.string()};
    if (codec == VideoExportCodec::h264)
        arguments.insert(arguments.end(),
                         {"-c:v", "libx264", "-profile:v", "high", "-b:v", "50M", "-g", "48", "-rc-lookahead",
                          std::to_string(MovieWriter::defaultLookahead), "-pix_fmt", "yuv420p",
                          "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range",
                          "tv", "-c:a", "aac", "-b:a", "320k", "-ar", "48000", "-ac", "2", "-movflags", "+faststart"});
    else
        arguments.insert(arguments.end(), {"-c:v", "prores_ks", "-profile:v", "3", "-vendor", "apl0", "-pix_fmt",
                                           "yuv422p10le", "-c:a", "pcm_s24le", "-ar", "48000", "-ac", "2"});
    arguments.push_back(output.string());
    const double seconds = runProgram(arguments);
    fs::remove(output);
    return seconds;
}

// ---- The stages alone over one clip.

using Sources = std::vector<std::shared_ptr<const SourceVideoFrame>>;

// The first frames of a stage's output that are kept for the next (used
// again in turn beyond them).
constexpr std::size_t keptFrames = clipFrames;

// The clip's frames at 1/24 s, decoded and converted as the drawn road
// takes them.
Timing decodeStage(const VideoClip& clip, int count, Sources* kept)
{
    const auto roll = VideoCompositionBuilder::make({clip});
    const BusyMeter meter;
    SegmentFrameSource frames(roll.asset);
    for (int k = 0; k < count; ++k) {
        auto frame = frames.frame({k, 24});
        if (kept && kept->size() < keptFrames)
            kept->push_back(std::move(frame));
    }
    return Timing::of(meter);
}

// The compositor drawing the frames with the clip's look, four in flight as
// an export keeps them.
Timing renderStage(const VideoClip& clip, const Sources& sources, int count, VideoFrameFormat format,
                   std::vector<std::shared_ptr<ComposedVideoFrame>>* kept)
{
    const auto roll = VideoCompositionBuilder::make({clip});
    VideoCompositor compositor;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<FrameOutcome> done;
    std::string failure;
    int inFlight = 0;
    auto request = [&](int k) {
        FrameRequest made;
        made.compositionTime = {k, 24};
        made.instruction = roll.composition.instruction;
        made.source = sources[static_cast<std::size_t>(k) % sources.size()];
        made.outputWidth = static_cast<std::size_t>(roll.composition.renderWidth);
        made.outputHeight = static_cast<std::size_t>(roll.composition.renderHeight);
        made.outputFormat = format;
        made.frameDuration = {1, 24};
        made.finish = [&](FrameOutcome outcome) {
            std::lock_guard guard(lock);
            if (outcome.kind != FrameOutcome::Kind::frame && failure.empty())
                failure = outcome.kind == FrameOutcome::Kind::failed ? outcome.error : "cancelled";
            if (done.size() < keptFrames)
                done.push_back(std::move(outcome));
            --inFlight;
            changed.notify_all();
        };
        return made;
    };
    // The engine and its kernels first, outside the timing, as an export's
    // compositor has them after its first frame.
    {
        std::unique_lock guard(lock);
        ++inFlight;
        guard.unlock();
        compositor.startRequest(request(0));
        guard.lock();
        changed.wait(guard, [&] { return inFlight == 0; });
        done.clear();
        failure.clear();
    }
    const BusyMeter meter;
    for (int k = 0; k < count; ++k) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return inFlight < 4; });
        ++inFlight;
        guard.unlock();
        compositor.startRequest(request(k));
    }
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return inFlight == 0; });
    const Timing timing = Timing::of(meter);
    if (!failure.empty())
        throw std::runtime_error("a frame was not drawn: " + failure);
    if (kept)
        for (auto& outcome : done)
            kept->push_back(outcome.frame);
    return timing;
}

// The writer encoding the drawn frames, in turn, to `count` frames.
Timing encodeStage(VideoExportCodec codec, const std::vector<std::shared_ptr<ComposedVideoFrame>>& frames, int count)
{
    MovieWriter::Settings settings;
    settings.codec = codec;
    settings.width = static_cast<std::int64_t>(frames.front()->width);
    settings.height = static_cast<std::int64_t>(frames.front()->height);
    settings.cadence = {1, 24};
    settings.gopSize = 48;
    const auto output = scratchPath(outputName("encode", codec));
    const BusyMeter meter;
    {
        MovieWriter writer(output, settings);
        for (int k = 0; k < count; ++k)
            writer.writeVideo(*frames[static_cast<std::size_t>(k) % frames.size()]);
        writer.finish();
    }
    const Timing timing = Timing::of(meter);
    fs::remove(output);
    return timing;
}

struct StageTimes {
    Timing decode, render, encode;
};

StageTimes stagesAlone(const VideoClip& clip, int count, VideoExportCodec codec)
{
    StageTimes times;
    Sources sources;
    times.decode = decodeStage(clip, count, &sources);
    std::vector<std::shared_ptr<ComposedVideoFrame>> composed;
    times.render = renderStage(clip, sources, count,
                               codec == VideoExportCodec::h264 ? VideoFrameFormat::bgra8Unorm
                                                               : VideoFrameFormat::rgba16Float,
                               &composed);
    sources.clear();
    times.encode = encodeStage(codec, composed, count);
    return times;
}

double msPerFrame(double seconds, int frames = clipFrames)
{
    return seconds * 1000.0 / frames;
}

// ---- Benchmarks.

void h264Look(benchmark::State& state, int frames)
{
    const auto clip = hdClip("look", frames);
    const StageTimes stages = stagesAlone(clip, frames, VideoExportCodec::h264);
    double seconds = 0, processor = 0, busy = 0, drawn = 0, head = 0, tail = 0;
    for (auto _ : state) {
        Timing once;
        Drawing drawing;
        Clock::time_point started;
        seconds += exportOnce({clip}, {}, nullptr, &once, &drawing, &started);
        const auto ended = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(once.seconds));
        processor += once.processor;
        busy += once.busy;
        drawn += drawing.seconds;
        if (drawing.first && drawing.last) {
            head += std::chrono::duration<double>(*drawing.first - started).count();
            tail += std::chrono::duration<double>(ended - *drawing.last).count();
        }
    }
    const double iterations = double(state.iterations());
    const double perFrame = msPerFrame(seconds / iterations, frames);
    const double slowest =
        msPerFrame(std::max({stages.decode.seconds, stages.render.seconds, stages.encode.seconds}), frames);
    const double cores = usableCores();
    const double stagesProcessor = stages.decode.processor + stages.render.processor + stages.encode.processor;
    state.counters["ms_per_frame"] = perFrame;
    state.counters["decode_ms"] = msPerFrame(stages.decode.seconds, frames);
    state.counters["render_ms"] = msPerFrame(stages.render.seconds, frames);
    state.counters["encode_ms"] = msPerFrame(stages.encode.seconds, frames);
    state.counters["decode_busy"] = stages.decode.busy;
    state.counters["render_busy"] = stages.render.busy;
    state.counters["encode_busy"] = stages.encode.busy;
    state.counters["export_busy"] = busy / iterations;
    // Processor milliseconds a frame (every thread).
    state.counters["decode_cpu_ms"] = msPerFrame(stages.decode.processor, frames);
    state.counters["render_cpu_ms"] = msPerFrame(stages.render.processor, frames);
    state.counters["encode_cpu_ms"] = msPerFrame(stages.encode.processor, frames);
    state.counters["export_cpu_ms"] = msPerFrame(processor / iterations, frames);
    state.counters["cores"] = cores;
    // The stages' processor time shared out over the cores: no export of
    // the three can take less a frame, however well they overlap.
    state.counters["floor_ms"] = msPerFrame(stagesProcessor, frames) / cores;
    state.counters["floor_vs_slowest_stage"] = msPerFrame(stagesProcessor, frames) / cores / slowest;
    // The compositor's own drawing during the export: a frame's time, and
    // the share of the export's wall time (under 1: it waited for frames or
    // for room; its time a frame above render_ms: it was slowed by the
    // other stages on the same cores).
    state.counters["render_in_export_ms"] = msPerFrame(drawn / iterations, frames);
    state.counters["render_thread_busy"] = drawn / seconds;
    // Seconds before the first frame is drawn (opening the clip and the
    // writer, making the engine) and after the last (the encoder's delay
    // coded at its own speed, the file's end and its check).
    state.counters["before_first_frame_s"] = head / iterations;
    state.counters["after_last_frame_s"] = tail / iterations;
    state.counters["vs_slowest_stage"] = perFrame / slowest;
}

// The stages alone over the look export's clip (the 2 s clip with
// .../48-frames), with their processor time a frame.
void stageCounters(benchmark::State& state, const Timing& sum, int frames)
{
    const double iterations = double(state.iterations());
    state.counters["ms_per_frame"] = msPerFrame(sum.seconds / iterations, frames);
    state.counters["cpu_ms_per_frame"] = msPerFrame(sum.processor / iterations, frames);
    state.counters["busy"] = sum.busy / iterations;
}

void add(Timing& sum, const Timing& one)
{
    sum.seconds += one.seconds;
    sum.processor += one.processor;
    sum.busy += one.busy;
}

void decodeAlone(benchmark::State& state, int frames)
{
    const auto clip = hdClip("look", frames);
    Timing sum;
    for (auto _ : state)
        add(sum, decodeStage(clip, frames, nullptr));
    stageCounters(state, sum, frames);
}

void renderAlone(benchmark::State& state, int frames)
{
    const auto clip = hdClip("look", frames);
    Sources sources;
    decodeStage(clip, frames, &sources);
    Timing sum;
    for (auto _ : state)
        add(sum, renderStage(clip, sources, frames, VideoFrameFormat::bgra8Unorm, nullptr));
    stageCounters(state, sum, frames);
}

// On the 2 s clip the encoder's start and the flush of the frames it holds
// (the 20 it looks ahead and one per frame thread) weigh on every frame;
// over the export's 10 s clip they weigh a fifth as much.
void encodeAlone(benchmark::State& state, int frames)
{
    const auto clip = hdClip("look", frames);
    std::vector<std::shared_ptr<ComposedVideoFrame>> composed;
    {
        Sources sources;
        decodeStage(clip, frames, &sources);
        renderStage(clip, sources, int(sources.size()), VideoFrameFormat::bgra8Unorm, &composed);
    }
    Timing sum;
    for (auto _ : state)
        add(sum, encodeStage(VideoExportCodec::h264, composed, frames));
    stageCounters(state, sum, frames);
}

// Ours and ffmpeg's, one after the other in each iteration.
void besideFFmpeg(benchmark::State& state, const VideoClip& clip, VideoExportCodec codec)
{
    VideoExportSettings settings;
    settings.codec = codec;
    if (ffmpegTranscode(clip, codec) < 0) {
        state.SkipWithError("no ffmpeg program to compare with");
        return;
    }
    double ours = 0, theirs = 0;
    VideoExporter::Report report;
    for (auto _ : state) {
        ours += exportOnce({clip}, settings, &report);
        theirs += ffmpegTranscode(clip, codec);
    }
    const double iterations = double(state.iterations());
    state.counters["ms_per_frame"] = msPerFrame(ours / iterations);
    state.counters["ffmpeg_ms_per_frame"] = msPerFrame(theirs / iterations);
    state.counters["vs_ffmpeg"] = ours / theirs;
    state.counters["direct_frames"] = double(report.directFrames);
}

void h264Default(benchmark::State& state)
{
    besideFFmpeg(state, hdClip("default"), VideoExportCodec::h264);
}

void proresDefault(benchmark::State& state)
{
    besideFFmpeg(state, uhdClip("default"), VideoExportCodec::proResHQ);
}

void proresLook(benchmark::State& state)
{
    const auto clip = uhdClip("look");
    VideoExportSettings settings;
    settings.codec = VideoExportCodec::proResHQ;
    double seconds = 0;
    for (auto _ : state)
        seconds += exportOnce({clip}, settings);
    state.counters["ms_per_frame"] = msPerFrame(seconds / double(state.iterations()));
}

// Decode and encode alone: frames through the segment frame source, turned
// back into the encoder's half-float form on the host, and the writer.
void proresTranscode(benchmark::State& state)
{
    const auto clip = uhdClip("default");
    const auto roll = VideoCompositionBuilder::make({clip});
    double seconds = 0;
    for (auto _ : state) {
        const auto output = scratchPath(outputName("transcode", VideoExportCodec::proResHQ));
        const auto start = Clock::now();
        {
            SegmentFrameSource frames(roll.asset);
            MovieWriter::Settings settings;
            settings.codec = VideoExportCodec::proResHQ;
            settings.width = 3840;
            settings.height = 2160;
            settings.cadence = {1, 24};
            MovieWriter writer(output, settings);
            for (int k = 0; k < clipFrames; ++k) {
                const auto source = frames.frame({k, 24});
                ComposedVideoFrame frame;
                frame.width = source->width;
                frame.height = source->height;
                frame.format = VideoFrameFormat::rgba16Float;
                frame.pixels = source->pixels; // already half floats
                writer.writeVideo(frame);
            }
            writer.finish();
        }
        seconds += secondsSince(start);
        fs::remove(output);
    }
    state.counters["ms_per_frame"] = msPerFrame(seconds / double(state.iterations()));
}

std::vector<VideoClip> mixedRoll()
{
    using Codec = test::TestMovieSpec::Codec;
    const auto spec = [](Codec codec, int width, int height, std::int64_t value, int timescale, int frames) {
        test::TestMovieSpec made;
        made.codec = codec;
        made.width = width;
        made.height = height;
        made.frameDurationValue = value;
        made.frameDurationTimescale = timescale;
        made.frameCount = frames;
        return made;
    };
    auto first = spec(Codec::h264, 1920, 1080, 1001, 24000, 24);
    first.audioDuration = 1.0;
    auto prores = spec(Codec::prores422hq, 1920, 1080, 1, 25, 25);
    prores.audioDuration = 1.0;
    auto main10 = spec(Codec::hevc, 3840, 2160, 1, 25, 25);
    main10.tenBit = true;
    auto phone = spec(Codec::h264, 1920, 1080, 1, 30, 30);
    phone.rotation = 90;
    phone.audioDuration = 1.0;
    auto variable = spec(Codec::h264, 1920, 1080, 1, 30, 20);
    variable.variableRate = true;
    return {clipOf("mixed-1.mp4", first, "default"),
            clipOf("mixed-2.mp4", spec(Codec::h264, 3840, 2160, 1, 30, 30), "default"),
            clipOf("mixed-3.mov", prores, "default"),
            clipOf("mixed-4.mp4", main10, "default"),
            clipOf("mixed-5.mp4", phone, "default"),
            clipOf("mixed-6.mp4", spec(Codec::h264, 1280, 720, 1, 25, 25), "default"),
            clipOf("mixed-7.mp4", spec(Codec::h264, 1280, 720, 1, 25, 5), "default"),
            clipOf("mixed-8.mp4", variable, "default")};
}

void mixedRollTenTimes(benchmark::State& state)
{
    const auto clips = mixedRoll();
    VideoExportSettings settings;
    settings = settings.resolved(clips.front().frameDuration, clips.front().frameDuration);
    double rollSeconds = 0;
    for (const auto& clip : clips)
        rollSeconds += clip.seconds();
    const double frames = rollSeconds * 24000.0 / 1001.0;
    exportOnce(clips, settings); // warms the engine and the kernels up
    for (auto _ : state) {
        double seconds = 0, peak = 0, worstRatio = 0, before = 0, after = 0;
        std::uint64_t held = 0;
        for (int run = 0; run < 10; ++run) {
            const double resident = residentMegabytes();
            if (run == 0)
                before = resident;
            resetPeakResident();
            VideoExporter::Report report;
            try {
                seconds += exportOnce(clips, settings, &report);
            } catch (const std::exception& error) {
                state.SkipWithError(("export " + std::to_string(run + 1) + " failed: " + error.what()).c_str());
                return;
            }
            peak = std::max(peak, residentMegabytes("VmHWM:"));
            after = residentMegabytes();
            worstRatio = std::max(worstRatio, after / resident); 
            held = std::max(held, report.peakBytes);
        }
        state.counters["before_MB"] = before;
        state.counters["peak_rss_MB"] = peak;
        state.counters["after_MB"] = after;
        state.counters["after_vs_before"] = worstRatio;
        state.counters["held_peak_MB"] = double(held) / 1048576.0;
        state.counters["ms_per_frame"] = seconds * 1000.0 / (10 * frames);
        state.counters["exports_finished"] = 10;

        // Then one export cancelled half way and one that fails on a clip
        // that cannot be read (its file spoilt after it was added, last in
        // the roll), each after its own before.
        const auto endsWith = [&](const std::vector<VideoClip>& roll, bool cancelHalfWay, const char* expected) {
            const double resident = residentMegabytes();
            VideoExportCancellation cancellation;
            const auto output = scratchPath(outputName("ended", settings.codec));
            std::string outcome = "finished";
            try {
                VideoExporter::exportMovie(roll, settings, output, cancellation, [&](double reached) {
                    if (cancelHalfWay && reached >= 0.5)
                        cancellation.cancel();
                });
            } catch (const CancellationError&) {
                outcome = "cancelled";
            } catch (const std::exception& error) {
                outcome = error.what();
            }
            fs::remove(output);
            if (outcome != expected)
                throw std::runtime_error(std::string("expected ") + expected + ", the export ended " + outcome);
            return std::pair{residentMegabytes(), residentMegabytes() / resident};
        };
        auto broken = clips;
        const auto spoilt = scratchPath("mixed-spoilt.mp4");
        fs::copy_file(clips.back().url, spoilt, fs::copy_options::overwrite_existing);
        broken.back() = VideoClip::inspect(spoilt, 1, {}, {&cache(), {}});
        broken.back().recipe = clips.back().recipe;
        std::ofstream(spoilt, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
        try {
            const auto [cancelledAfter, cancelledRatio] = endsWith(clips, true, "cancelled");
            const auto [failedAfter, failedRatio] = endsWith(broken, false, "Cannot read mixed-spoilt.mp4");
            state.counters["after_cancelled_MB"] = cancelledAfter;
            state.counters["cancelled_vs_before"] = cancelledRatio;
            state.counters["after_failed_MB"] = failedAfter;
            state.counters["failed_vs_before"] = failedRatio;
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(h264Look, long, lookFrames)
    ->Name("BM_ExportMovie/h264/look/1920x1080")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(h264Look, short, clipFrames)
    ->Name("BM_ExportMovie/h264/look/1920x1080/48-frames")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(decodeAlone, long, lookFrames)
    ->Name("BM_ExportStage/decode/1920x1080")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(renderAlone, long, lookFrames)
    ->Name("BM_ExportStage/render/look/1920x1080")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(encodeAlone, long, lookFrames)
    ->Name("BM_ExportStage/encode/h264/1920x1080")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(encodeAlone, short, clipFrames)
    ->Name("BM_ExportStage/encode/h264/1920x1080/48-frames")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(h264Default)->Name("BM_ExportMovie/h264/default/1920x1080")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(proresDefault)->Name("BM_ExportMovie/prores/default/3840x2160")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(proresLook)->Name("BM_ExportMovie/prores/look/3840x2160")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(proresTranscode)->Name("BM_ExportMovie/prores/transcode/3840x2160")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(mixedRollTenTimes)->Name("BM_ExportMovie/h264/mixed-roll")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The heap set up as the application sets it at start.
int main(int argc, char** argv)
{
    heapmemory::returnLargeBlocksAtOnce();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
