// The camera input conversion of one UHD frame already on the device:
//
// BM_CameraInput/slog3/3840x2160: S-Log3 / S-Gamut3 through "cameraInput"
//   with every adjustment in use.
// BM_CameraInput/appleLog2Table/3840x2160: Apple Log 2 through its neutral
//   technical table ("prepareAppleLog2", the colour cube, "finishAppleLog2").
//
// Each iteration records the conversion on the engine's queue into an output
// texture of the caller's (reused, as from the engine's texture pool),
// commits and waits; "gpu_ms" is the device's own time of the last iteration.

#include "EngineBenchSupport.h"

#include "OrvelVideo/media/CameraInputTransform.h"

#include <cstdlib>

namespace {

using namespace orvel;

void convert(benchmark::State& state, VideoInputSettings settings)
{
    ::unsetenv("ORVEL_VIDEO_LEGACY_LOG2");
    static VideoInputTransform* const transform = new VideoInputTransform();
    const auto frame = bench::filledImage(3840, 2160);
    // The output comes from the caller, as the engine's texture pool gives it.
    const auto output =
        gpu::Image::create2D(*bench::engine().device, 3840, 2160, gpu::PixelFormat::rgba32Float);
    try {
        bench::runEncoded(state, [&](gpu::CommandList& list) {
            transform->apply(list, frame, settings, output);
            return output;
        });
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void slog3(benchmark::State& state)
{
    VideoInputSettings settings;
    settings.profile = VideoInput::slog3;
    settings.exposure = 0.5;
    settings.temperature = 20;
    settings.tint = -10;
    settings.rolloff = 0.4;
    settings.saturation = 1.1;
    convert(state, settings);
}

void appleLog2Table(benchmark::State& state)
{
    VideoInputSettings settings;
    settings.profile = VideoInput::appleLog2;
    settings.exposure = 0.5;
    settings.rolloff = 0.4;
    settings.saturation = 1.1;
    convert(state, settings);
}

BENCHMARK(slog3)->Name("BM_CameraInput/slog3/3840x2160")->Unit(benchmark::kMillisecond);
BENCHMARK(appleLog2Table)->Name("BM_CameraInput/appleLog2Table/3840x2160")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
