// The whole render pipeline on the default OpenCL device.
//
// Every benchmark runs on both render paths, named by a last part
// "reference" or "fast" (RenderEngine::renderPath).
//
// BM_RenderImage/<recipe>/<size>/<path>: one photograph (a 16-bit picture held in
// memory) at full resolution through RenderEngine::output, so every
// iteration rasterises, prepares, grains and finishes again (no checkpoint
// applies without a maximum dimension); "gpu_ms" is the driver's metric of
// the last iteration, "encode_ms" the host's recording (the source's raster
// included) and "wait_ms" the time from commit to completion.
//
// BM_RenderVideo/look/<size>/<path>: one video frame already on the device (as
// the camera input conversion hands it over) through renderVideo into a
// half-float target, each iteration waiting for the frame's completion;
// "gpu_ms" is the last frame's device time.
//
// Names stay as registered (no real-time suffix): the "Time" column is wall
// time all the same, "CPU" that of the calling thread only.

#include "EngineBenchSupport.h"

#include "OrvelVideo/render/sources/RenderSource.h"
#include "bench/render-file/RenderFile.h"

#include <future>
#include <string_view>
#include <vector>

namespace {

using namespace orvel;
using orvel::bench::engine;
using orvel::bench::filledImage;

RenderSource photograph(std::int64_t width, std::int64_t height)
{
    FloatImage pixels(width, height);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            float* p = pixels.pixel(x, y);
            p[0] = float(x) / float(width);
            p[1] = float(y) / float(height);
            p[2] = float((x * 7 + y * 13) % 256) / 255.0f;
            p[3] = 1.0f;
        }
    RenderSource source;
    source.identity = Uuid::random();
    source.url = "/benchmark/photograph.tif";
    source.width = width;
    source.height = height;
    source.metadata.depth = 16;
    source.image = std::make_shared<SourceImage>(std::move(pixels));
    return source;
}

// The engine on `path`, with no idle texture of the other path left over.
void usePath(RenderPath path)
{
    engine().renderPath = path;
    engine().texturePool.trim(0);
}

void renderImage(benchmark::State& state, std::string recipeName, std::int64_t width, std::int64_t height,
                 RenderPath path)
{
    usePath(path);
    const RenderSource source = photograph(width, height);
    const EditRecipe recipe = renderfile::exampleRecipe(recipeName);
    renderfile::Options options;
    const FilmTables luts = renderfile::filmTables(options, recipe);
    try {
        for (auto _ : state)
            benchmark::DoNotOptimize(
                engine().output(source, recipe, luts, std::nullopt, std::nullopt, RawPreviewQuality::full, nullptr));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    state.counters["gpu_ms"] = engine().lastFrameMetrics["gpu_ms"];
    state.counters["encode_ms"] = engine().lastFrameMetrics["encode_cpu_ms"];
    state.counters["wait_ms"] = engine().lastFrameMetrics["wait_ms"];
    state.counters["pool_mb"] = static_cast<double>(engine().texturePool.idleBytes()) / 1048576.0;
}

void renderVideo(benchmark::State& state, std::int64_t width, std::int64_t height, RenderPath path)
{
    usePath(path);
    const gpu::ImageRef frame = filledImage(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
    const gpu::ImageRef target = gpu::Image::create2D(*engine().device, static_cast<std::size_t>(width),
                                                      static_cast<std::size_t>(height), gpu::PixelFormat::rgba16Float);
    const EditRecipe recipe = renderfile::exampleRecipe("look");
    renderfile::Options options;
    const FilmTables luts = renderfile::filmTables(options, recipe);
    if (!bench::renderVideoFrames(state, frame, target, recipe, luts))
        return;
    state.counters["gpu_ms"] = engine().lastVideoFrameTimes->gpuMilliseconds.load();
}

const bool registered = [] {
    const std::pair<const char*, RenderPath> paths[] = {{"reference", RenderPath::reference},
                                                        {"fast", RenderPath::fast}};
    const auto sizeName = [](int width, int height) { return std::to_string(width) + "x" + std::to_string(height); };
    for (const char* recipe : {"default", "look", "all"}) {
        std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {3840, 2160}};
        // The look against the frame's size: 720p, and photographs of 24
        // megapixels and 8K.
        if (std::string_view(recipe) == "look")
            sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}, {6000, 4000}, {7680, 4320}};
        for (const auto& [width, height] : sizes)
            for (const auto& [pathName, path] : paths) {
                const std::string name =
                    std::string("BM_RenderImage/") + recipe + "/" + sizeName(width, height) + "/" + pathName;
                benchmark::RegisterBenchmark(name.c_str(), renderImage, recipe, width, height, path)
                    ->Unit(benchmark::kMillisecond);
            }
    }
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (const auto& [pathName, path] : paths)
            benchmark::RegisterBenchmark(
                ("BM_RenderVideo/look/" + sizeName(width, height) + "/" + pathName).c_str(), renderVideo, width,
                height, path)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
