// Engine construction (kernel compilation) and the GPU primitives on the
// default OpenCL device. Each iteration encodes, commits and waits, so the
// figures are wall-clock times of finished GPU work; "gpu_ms" is the device's
// own start-to-end time of the last iteration.

#include "EngineBenchSupport.h"

#include <memory>
#include <optional>

namespace {

using orvel::RenderEngine;
using orvel::bench::engine;
using orvel::bench::filledImage;
using orvel::bench::runEncoded;
using orvel::gpu::CommandList;
using orvel::gpu::ImageRef;
using orvel::gpu::PixelFormat;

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
