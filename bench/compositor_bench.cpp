// Roll frames on the default OpenCL device.
//
// BM_SegmentDecode/<codec>/3840x2160: frames one after another (as export
// and playback ask for them) through the segment frame source, each
// decoded, converted to half-float R'G'B' and uploaded as a texture; a
// 48-frame movie (ProRes 422 HQ, or H.264 with B-frames and a keyframe
// every 12 frames) played round and round, so one frame in 48 is a seek
// back to the start. Goal on 8 cores: ProRes within 25 ms a frame.
//
// BM_Compositor/default/1920x1080: one request at a time through
// VideoCompositor (the default recipe, a half-float host frame in and a
// half-float frame out, as for a ProRes export), each waited for; and
// BM_RenderVideo/default/1920x1080, the render engine alone on the same
// frame already on the device, into a half-float target. Goal: the
// compositor within 10 % of the engine alone.

#include "EngineBenchSupport.h"
#include "bench/ScratchFolder.h"

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/gpu/Memory.h"
#include "OrvelVideo/media/SegmentFrameSource.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "bench/render-file/RenderFile.h"
#include "tests/support/TestMovie.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using namespace orvel;
using orvel::bench::engine;
using orvel::test::TestMovieSpec;

constexpr int movieFrames = 48;

orvel::bench::ScratchFolder& scratch()
{
    static orvel::bench::ScratchFolder shared("orvel-compositor-bench");
    return shared;
}

fs::path movie(TestMovieSpec::Codec codec)
{
    const fs::path path =
        scratch().folder / (codec == TestMovieSpec::Codec::prores422hq ? "uhd-prores.mov" : "uhd-h264.mp4");
    if (!fs::exists(path)) {
        TestMovieSpec spec;
        spec.codec = codec;
        spec.width = 3840;
        spec.height = 2160;
        spec.frameCount = movieFrames;
        orvel::test::writeTestMovie(path, spec);
    }
    return path;
}

void segmentDecode(benchmark::State& state, TestMovieSpec::Codec codec)
{
    RollTimeline timeline;
    RollTimelineSegment segment;
    segment.clipPath = movie(codec);
    segment.videoStream = 0;
    segment.start = {0, 25};
    segment.duration = {movieFrames, 25};
    timeline.segments.push_back(segment);
    timeline.duration = segment.duration;
    try {
        SegmentFrameSource source(timeline);
        std::int64_t frame = 0;
        double sourceSeconds = 0;
        gpu::ImageRef texture; // one texture, written again each frame
        for (auto _ : state) {
            const auto begun = std::chrono::steady_clock::now();
            const auto shown = source.frame({frame++ % movieFrames, 25});
            sourceSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            if (!texture)
                texture = gpu::Image::create2D(*engine().device, shown->width, shown->height, shown->format);
            texture->write(*engine().queue, shown->pixels.data());
        }
        // The source's share (decode and conversion) of each frame.
        state.counters["source_ms"] =
            1000 * sourceSeconds / static_cast<double>(std::max<std::int64_t>(frame, 1));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

std::shared_ptr<SourceVideoFrame> hostFrame(std::size_t width, std::size_t height)
{
    std::vector<float> rgba(width * height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = (i % 4) == 3 ? 1.0f : static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    auto frame = std::make_shared<SourceVideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->format = gpu::PixelFormat::rgba16Float;
    frame->pixels = gpu::encodePixels(frame->format, rgba);
    return frame;
}

void compositor(benchmark::State& state)
{
    VideoSegment segment;
    segment.start = {0, 1};
    segment.duration = {100, 1};
    segment.frameDuration = {1, 25};
    segment.recipe = renderfile::exampleRecipe("default");
    auto instruction = std::make_shared<VideoInstruction>();
    instruction->duration = segment.duration;
    instruction->segments.push_back(segment);
    const auto source = hostFrame(1920, 1080);
    VideoCompositor::Options options;
    options.watchMemoryPressure = false;
    VideoCompositor compositor(options);
    std::int64_t frame = 0;
    for (auto _ : state) {
        std::promise<FrameOutcome> done;
        FrameRequest request;
        request.compositionTime = {frame++, 25};
        request.instruction = instruction;
        request.source = source;
        request.outputWidth = 1920;
        request.outputHeight = 1080;
        request.outputFormat = VideoFrameFormat::rgba16Float;
        request.frameDuration = {1, 25};
        request.finish = [&done](FrameOutcome outcome) { done.set_value(std::move(outcome)); };
        compositor.startRequest(std::move(request));
        const FrameOutcome outcome = done.get_future().get();
        if (outcome.kind != FrameOutcome::Kind::frame) {
            state.SkipWithError(outcome.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome.frame);
    }
}

void renderVideo(benchmark::State& state)
{
    const auto host = hostFrame(1920, 1080);
    const gpu::ImageRef frame = gpu::Image::create2D(*engine().device, 1920, 1080,
                                                     gpu::PixelFormat::rgba16Float, host->pixels.data());
    const gpu::ImageRef target =
        gpu::Image::create2D(*engine().device, 1920, 1080, gpu::PixelFormat::rgba16Float);
    const EditRecipe recipe = renderfile::exampleRecipe("default");
    renderfile::Options options;
    const FilmTables luts = renderfile::filmTables(options, recipe);
    bench::renderVideoFrames(state, frame, target, recipe, luts);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_SegmentDecode/prores/3840x2160", segmentDecode,
                                 TestMovieSpec::Codec::prores422hq)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SegmentDecode/h264/3840x2160", segmentDecode, TestMovieSpec::Codec::h264)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Compositor/default/1920x1080", compositor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RenderVideo/default/1920x1080", renderVideo)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
