// Engine construction (kernel compilation) and the GPU primitives on the
// default OpenCL device. Each iteration encodes, commits and waits, so the
// figures are wall-clock times of finished GPU work; "gpu_ms" is the device's
// own start-to-end time of the last iteration.

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelVideo/render/RenderEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

using orvel::RenderEngine;
using orvel::gpu::CommandList;
using orvel::gpu::ImageRef;
using orvel::gpu::PixelFormat;

RenderEngine& engine()
{
    static RenderEngine* const shared = new RenderEngine();
    return *shared;
}

ImageRef filledImage(std::size_t width, std::size_t height)
{
    std::vector<float> rgba(width * height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    return orvel::gpu::Image::create2D(*engine().device, width, height, PixelFormat::rgba32Float,
                                       rgba.data());
}

template <class Encode> void runEncoded(benchmark::State& state, Encode encode)
{
    double gpuMs = 0;
    for (auto _ : state) {
        CommandList command(*engine().queue);
        ImageRef result = encode(command);
        command.commit();
        command.waitUntilCompleted();
        const auto done = command.completion();
        if (done.status != CommandList::Status::completed) {
            state.SkipWithError(done.error.c_str());
            return;
        }
        gpuMs = (done.gpuEndNanoseconds - done.gpuStartNanoseconds) / 1e6;
        benchmark::DoNotOptimize(result);
    }
    state.counters["gpu_ms"] = gpuMs;
}

// First engine of a process: every program is compiled (PoCL's own disk cache
// still answers unless POCL_KERNEL_CACHE=0).
void engineConstructCold(benchmark::State& state)
{
    for (auto _ : state) {
        orvel::gpu::Program::clearCache();
        RenderEngine fresh;
        benchmark::DoNotOptimize(fresh.pipelines.size());
    }
}

// Another engine in the same process: the programs come from the cache.
void engineConstructWarm(benchmark::State& state)
{
    engine();
    for (auto _ : state) {
        RenderEngine another;
        benchmark::DoNotOptimize(another.pipelines.size());
    }
}

// Radius 24 is the widest blur that still runs at full resolution (17 tap
// pairs each way).
void fastBlur(benchmark::State& state)
{
    const ImageRef input = filledImage(3840, 2160);
    runEncoded(state, [&](CommandList& command) { return engine().blur(input, 24.0f, command); });
}

// A 3840 x 2160 frame down to 1920 x 1080.
void resampleBilinear(benchmark::State& state)
{
    const ImageRef input = filledImage(3840, 2160);
    runEncoded(state, [&](CommandList& command) {
        return engine().resize(input, 1920, 1080, command, PixelFormat::rgba32Float);
    });
}

// Red and green channels as the halation stage blurs them at its 1080-line
// working size.
void gaussianChannel(benchmark::State& state)
{
    const ImageRef input = filledImage(1920, 1080);
    runEncoded(state, [&](CommandList& command) {
        return engine().channelBlur(input, 24.0f, 12.0f, std::nullopt, {1.0f, 0.8f, 0.0f, 0.0f}, 0.005f,
                                    command);
    });
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_EngineConstruct/cold", engineConstructCold)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_EngineConstruct/warm", engineConstructWarm)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FastBlur/3840x2160", fastBlur)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ResampleBilinear/3840x2160", resampleBilinear)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GaussianChannel/1920x1080", gaussianChannel)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
