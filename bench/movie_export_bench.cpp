// Movie export through the whole road: decoding, the camera input and film
// look on the OpenCL device, encoding and the check of the written file.
//
// BM_ExportMovie/prores/look/3840x2160: a 2 s 24 fps 4K ProRes 422 HQ clip
//   exported to ProRes with the "look" recipe of BM_RenderImage.
// BM_ExportMovie/prores/transcode/3840x2160: the same clip decoded and
//   encoded again with prores_ks profile 3 by FFmpeg's libraries alone
//   (the segment frame source and the movie writer, no look, no device):
//   the floor the look export is measured against.
// BM_ExportMovie/h264/default/1920x1080: a 2 s 1080p clip to H.264 with the
//   default recipe.
// Counters: ms_per_frame.
#include "OrvelVideo/media/MovieWriter.h"
#include "OrvelVideo/media/SegmentFrameSource.h"
#include "OrvelVideo/media/VideoExporter.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "bench/render-file/RenderFile.h"
#include "tests/support/TestMovie.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvel;

namespace {

// When the current benchmark's timed loop began (its clip already made).
std::chrono::steady_clock::time_point state_start;

fs::path scratch()
{
    static const fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("orvel-export-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

VideoClip benchClip(const std::string& name, test::TestMovieSpec::Codec codec, int width, int height,
                    const std::string& recipe)
{
    const auto path = scratch() / name;
    if (!fs::exists(path)) {
        test::TestMovieSpec spec;
        spec.codec = codec;
        spec.width = width;
        spec.height = height;
        spec.frameDurationTimescale = 24;
        spec.frameCount = 48;
        spec.audioDuration = 2.0;
        test::writeTestMovie(path, spec);
    }
    static VideoThumbnailCache cache(scratch() / "cache");
    auto clip = VideoClip::inspect(path, 1, {}, {&cache, {}});
    clip.recipe = renderfile::exampleRecipe(recipe);
    return clip;
}

// Wall time per frame of the iterations run so far (each exports 48 frames).
double msPerFrame(benchmark::State& state)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - state_start).count();
    return seconds * 1000.0 / (48.0 * double(state.iterations()));
}

void exportClip(benchmark::State& state, const VideoClip& clip, VideoExportCodec codec)
{
    VideoExportSettings settings;
    settings.codec = codec;
    VideoExportCancellation cancellation;
    int run = 0;
    state_start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto output = scratch() / ("out-" + std::to_string(run++) + (codec == VideoExportCodec::h264 ? ".mp4" : ".mov"));
        VideoExporter::exportMovie({clip}, settings, output, cancellation, nullptr);
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
    state.counters["ms_per_frame"] = msPerFrame(state);
}

void proresLook(benchmark::State& state)
{
    exportClip(state, benchClip("uhd.mov", test::TestMovieSpec::Codec::prores422hq, 3840, 2160, "look"),
               VideoExportCodec::proResHQ);
}

void h264Default(benchmark::State& state)
{
    exportClip(state, benchClip("hd.mov", test::TestMovieSpec::Codec::h264, 1920, 1080, "default"),
               VideoExportCodec::h264);
}

// Decode and encode alone: frames through the segment frame source, turned
// back into the encoder's half-float form on the host, and the writer.
void proresTranscode(benchmark::State& state)
{
    const auto clip = benchClip("uhd.mov", test::TestMovieSpec::Codec::prores422hq, 3840, 2160, "default");
    const auto roll = VideoCompositionBuilder::make({clip});
    int run = 0;
    state_start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto output = scratch() / ("transcode-" + std::to_string(run++) + ".mov");
        {
            SegmentFrameSource frames(roll.asset);
            MovieWriter::Settings settings;
            settings.codec = VideoExportCodec::proResHQ;
            settings.width = 3840;
            settings.height = 2160;
            settings.cadence = {1, 24};
            MovieWriter writer(output, settings);
            for (int k = 0; k < 48; ++k) {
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
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
    state.counters["ms_per_frame"] = msPerFrame(state);
}

} // namespace

BENCHMARK(proresLook)->Name("BM_ExportMovie/prores/look/3840x2160")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(proresTranscode)->Name("BM_ExportMovie/prores/transcode/3840x2160")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(h264Default)->Name("BM_ExportMovie/h264/default/1920x1080")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
