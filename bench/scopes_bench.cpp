// The scopes' work on one frame the preview shows: the reduction on the
// default OpenCL device of an 8-bit frame already there, its read-back, the
// histogram and the waveform image. Each must stay well inside a frame.
#include "OrvelCore/gpu/CommandList.h"
#include "OrvelVideo/player/VideoHistogramAnalyzer.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace orvel;

void scopesAnalyze(benchmark::State& state, std::size_t width, std::size_t height)
{
    static VideoHistogramAnalyzer analyzer;
    // A frame with every level in it, on the device as the compositor has it.
    std::vector<std::byte> pixels(width * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::byte((i * 7 + i / 4096) & 0xff);
    const auto frame = gpu::Image::create2D(*analyzer.engine().device, width, height, gpu::PixelFormat::bgra8Unorm);
    frame->write(*analyzer.engine().queue, pixels.data());
    benchmark::DoNotOptimize(analyzer.reduce(frame)); // compiles the kernel
    for (auto _ : state) {
        const ScopeReduction reduced = analyzer.reduce(frame);
        VideoScopeResult result = VideoHistogramAnalyzer::measure(reduced);
        benchmark::DoNotOptimize(result.waveform.constBits());
    }
}
const bool registered = [] {
    benchmark::RegisterBenchmark("BM_ScopesAnalyze/1920x1080",
                                 [](benchmark::State& state) { scopesAnalyze(state, 1920, 1080); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_ScopesAnalyze/3840x2160",
                                 [](benchmark::State& state) { scopesAnalyze(state, 3840, 2160); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace

BENCHMARK_MAIN();
