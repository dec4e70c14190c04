// The preview renderers on the default OpenCL device, warm (engine made and
// kernels built before timing starts).
//
// BM_PresetThumbnail/look/480: one preset thumbnail request of a 640 x 400
// poster through the built-in look with grain, halation and print, drawn at
// 480 pixels and stored as JPEG. The movie is touched before every
// iteration so that its key is new and the thumbnail is rendered again.
// Goal on 8 cores: within 100 ms, so that a row of a dozen fills in about a
// second.
//
// BM_ExportPreview/1920x1080: the processed first frame of a 1920 x 1080
// clip at a 1920 x 1080 canvas (drawn at 1280 x 720) through the frame
// compositor and the sRGB conversion, its first frame decoded from an H.264
// movie each time; the memory cache is cleared outside the timing before
// each iteration. Goal on 8 cores: within 0.6 s.

#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/media/VideoExportPreviewRenderer.h"
#include "OrvelVideo/media/VideoPresetRenderer.h"
#include "bench/ScratchFolder.h"
#include "bench/render-file/RenderFile.h"
#include "tests/support/TestMovie.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace orvel;

std::shared_ptr<const Rgba8Image> poster(std::uint32_t width, std::uint32_t height)
{
    auto made = std::make_shared<Rgba8Image>();
    made->width = width;
    made->height = height;
    made->pixels.resize(std::size_t{4} * width * height);
    for (std::size_t i = 0; i < made->pixels.size(); ++i)
        made->pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>((i * 2654435761u) % 256);
    return made;
}

std::shared_ptr<const Rgba8Image> request(VideoPresetRenderer& renderer, const fs::path& movie,
                                          const std::shared_ptr<const Rgba8Image>& still,
                                          const EditRecipe& recipe)
{
    std::promise<std::shared_ptr<const Rgba8Image>> done;
    renderer.request(movie, still, {}, recipe, NativeProfileStore::shared(),
                     [&done](std::shared_ptr<const Rgba8Image> image) { done.set_value(std::move(image)); });
    return done.get_future().get();
}

void presetThumbnail(benchmark::State& state)
{
    bench::ScratchFolder scratch{"orvel-preview-bench"};
    const fs::path movie = scratch.folder / "clip.mov";
    std::FILE* file = std::fopen(movie.c_str(), "wb");
    if (!file) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    std::fclose(file);
    VideoPresetRenderer::Options options;
    options.directory = scratch.folder / "PresetPreviews-v1";
    options.diskLimitMB = [] { return std::int64_t{2048}; };
    VideoPresetRenderer renderer(options);
    const auto still = poster(640, 400);
    const EditRecipe recipe = renderfile::exampleRecipe("look");
    std::int64_t touch = 1000;
    const auto touchMovie = [&] {
        const timespec times[2] = {{touch, 0}, {touch, 0}};
        ++touch;
        ::utimensat(AT_FDCWD, movie.c_str(), times, 0);
    };
    if (!request(renderer, movie, still, recipe)) {
        state.SkipWithError("no thumbnail");
        return;
    }
    for (auto _ : state) {
        touchMovie();
        if (!request(renderer, movie, still, recipe)) {
            state.SkipWithError("no thumbnail");
            return;
        }
    }
}

void exportPreview(benchmark::State& state)
{
    bench::ScratchFolder scratch{"orvel-preview-bench"};
    const fs::path movie = scratch.folder / "clip.mov";
    orvel::test::TestMovieSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.frameCount = 2;
    orvel::test::writeTestMovie(movie, spec);
    VideoThumbnailCache contactCache(scratch.folder / "contact");
    const VideoClip clip = [&] {
        VideoClip made = VideoClip::inspect(movie, 1, {}, {&contactCache, {}});
        made.recipe = renderfile::exampleRecipe("look");
        return made;
    }();

    VideoExportPreviewRenderer::Options options;
    options.compositor.watchMemoryPressure = false;
    VideoExportPreviewRenderer renderer(options);
    const SizeD canvas{1920, 1080};
    const MediaTime cadence{1, 25};
    const std::string key = VideoExportPreviewRenderer::key(clip, canvas, cadence, clip.sourceStamp);
    try {
        renderer.image(clip, canvas, cadence, key);
        for (auto _ : state) {
            state.PauseTiming();
            renderer.clearMemory();
            state.ResumeTiming();
            benchmark::DoNotOptimize(renderer.image(clip, canvas, cadence, key));
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

} // namespace

BENCHMARK(presetThumbnail)->Name("BM_PresetThumbnail/look/480")->Unit(benchmark::kMillisecond);
BENCHMARK(exportPreview)->Name("BM_ExportPreview/1920x1080")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
