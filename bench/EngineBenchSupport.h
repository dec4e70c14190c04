#pragma once

// What the render engine's benchmark programs share: one engine per program,
// filled input images, and iterations that encode, commit and wait, so that
// times are finished GPU work; "gpu_ms" is the device's own start-to-end time
// of the last iteration.

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <future>
#include <vector>

namespace orvel::bench {

inline RenderEngine& engine()
{
    static RenderEngine* const shared = new RenderEngine();
    return *shared;
}

// Values in 0 ... 1 spread over the image.
inline gpu::ImageRef filledImage(std::size_t width, std::size_t height)
{
    std::vector<float> rgba(width * height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    return gpu::Image::create2D(*engine().device, width, height, gpu::PixelFormat::rgba32Float, rgba.data());
}

template <class Encode> void runEncoded(benchmark::State& state, Encode encode)
{
    double gpuMs = 0;
    for (auto _ : state) {
        gpu::CommandList command(*engine().queue);
        gpu::ImageRef result = encode(command);
        command.commit();
        command.waitUntilCompleted();
        const auto done = command.completion();
        if (done.status != gpu::CommandList::Status::completed) {
            state.SkipWithError(done.error.c_str());
            return;
        }
        gpuMs = (done.gpuEndNanoseconds - done.gpuStartNanoseconds) / 1e6;
        benchmark::DoNotOptimize(result);
    }
    state.counters["gpu_ms"] = gpuMs;
}

// Every iteration renders one video frame of `frame` into `target` with the
// recipe and tables and waits for it, the frame seed counting up. False, with
// the benchmark skipped, when a frame fails.
inline bool renderVideoFrames(benchmark::State& state, const gpu::ImageRef& frame, const gpu::ImageRef& target,
                              const EditRecipe& recipe, const FilmTables& luts)
{
    std::uint32_t seed = 0;
    try {
        for (auto _ : state) {
            std::promise<std::exception_ptr> finished;
            engine().renderVideo(frame, recipe, luts, std::nullopt, seed++, target, false,
                                 [&](std::exception_ptr error) { finished.set_value(error); });
            if (std::exception_ptr error = finished.get_future().get())
                std::rethrow_exception(error);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return false;
    }
    return true;
}

} // namespace orvel::bench
