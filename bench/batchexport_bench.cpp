// Batch exports of one 6000 x 4000 JPEG with fine noise, linked under 10 and
// 100 names, with the default recipe (BM_BatchExport/look/100: the film look
// of orvel-render-file's "look" example) into JPEG at quality 90, sRGB, with
// processing information: timed from start until the run has ended. The
// counters give the mean open, render and write time of a photograph and the
// run's peak resident memory; BM_BatchExport/100 also gives its peak against
// the 10-photograph run's, which shows whether anything piles up. The run
// opens, renders and writes side by side, so the three times add up to more
// than its own. BM_BatchExportPeer/imagemagick/N runs ImageMagick over the
// same photographs, 8 processes at a time (ORVEL_PEER_PROCESSES), with
// --benchmark_enable_random_interleaving=true and repetitions to alternate
// the two.
#include "OrvelCore/export/ExportSettings.h"
#include "OrvelVideo/batchexport/BatchExportModel.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/export/PhotoExport.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "bench/PeerProcesses.h"
#include "bench/render-file/RenderFile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int width = 6000;
constexpr int height = 4000;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path benchFolder()
{
    return fs::temp_directory_path() / "orvel-batchexport-bench";
}

// Smooth shading under fine per-pixel noise, so the decoder and encoder see
// photograph-like detail.
fs::path noisyPhotograph()
{
    const fs::path file = benchFolder() / "noise.jpg";
    if (fs::exists(file))
        return file;
    fs::create_directories(file.parent_path());
    std::FILE* out = std::fopen(file.c_str(), "wb");
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(width * 3);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state % 17) - 8;
            const int base[3] = {40 + 160 * x / width, 60 + 120 * y / height,
                                 110 + 60 * ((x + y) % 512) / 512};
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = JSAMPLE(std::clamp(base[c] + noise, 0, 255));
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
    return file;
}

// Forgets the process's peak resident size, so that the next reading is the
// peak of what follows.
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct PhaseTimes {
    std::atomic<double> open{0};
    std::atomic<double> render{0};
    std::atomic<double> write{0};
};

// The application's exporter with its three steps timed: the same engine
// set-up, full-resolution render and write as makeRenderEngineExporter's.
// The run overlaps the steps, so their times add up to more than the run's.
class TimedExporter final : public orvel::BatchPhotoExporter {
public:
    explicit TimedExporter(PhaseTimes& times) : times_(times), engine_(std::nullopt, true) {}

    struct Opened final : Photograph {
        orvel::RenderSource source;
    };
    struct Rendered final : Picture {
        orvel::FloatImage pixels;
        orvel::RenderSource source;
    };

    std::unique_ptr<Photograph> open(const fs::path& source) override
    {
        const auto start = Clock::now();
        auto opened = std::make_unique<Opened>();
        opened->source = orvel::RenderSource::open(source);
        add(times_.open, secondsSince(start));
        return opened;
    }

    std::unique_ptr<Picture> render(Photograph& photograph, const orvel::BatchRenderInput& input) override
    {
        const auto start = Clock::now();
        const orvel::RenderSource& source = static_cast<Opened&>(photograph).source;
        auto rendered = std::make_unique<Rendered>();
        rendered->pixels = engine_.renderFullResolution(source, input.recipe, input.luts, input.printLUTs);
        rendered->source = source;
        rendered->source.image.reset();
        add(times_.render, secondsSince(start));
        return rendered;
    }

    void write(Picture& picture, const orvel::BatchRenderInput& input, const orvel::ExportSettings& settings,
               const fs::path& file) override
    {
        const auto start = Clock::now();
        auto& rendered = static_cast<Rendered&>(picture);
        orvel::writeRenderedPhotograph(std::move(rendered.pixels), rendered.source, input.recipe, settings, file);
        add(times_.write, secondsSince(start));
    }

private:
    static void add(std::atomic<double>& total, double value)
    {
        double seen = total.load();
        while (!total.compare_exchange_weak(seen, seen + value)) {
        }
    }

    PhaseTimes& times_;
    orvel::RenderEngine engine_;
};

double peakOfTen = 0;

void batchExport(benchmark::State& state, std::int64_t count, bool look)
{
    const fs::path photo = noisyPhotograph();
    const fs::path sources = benchFolder() / ("links-" + std::to_string(count));
    fs::remove_all(sources);
    fs::create_directories(sources);
    std::vector<fs::path> inputs;
    for (std::int64_t k = 0; k < count; ++k) {
        inputs.push_back(sources / ("IMG_" + std::to_string(k) + ".jpg"));
        fs::create_hard_link(photo, inputs.back());
    }
    orvel::ExportSettings settings;
    settings.format = orvel::ExportFormat::jpeg;
    settings.jpegQuality = 90;
    settings.colorSpace = orvel::ExportColorSpace::sRGB;
    settings.processingInfo = true;

    const orvel::EditRecipe recipe =
        look ? orvel::renderfile::exampleRecipe("look") : orvel::EditRecipe::initial();
    const orvel::FilmTables luts = orvel::renderfile::filmTables(orvel::renderfile::Options{}, recipe);

    PhaseTimes times;
    double peak = 0;
    std::string summary;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = benchFolder() / "out";
        fs::remove_all(out);
        orvel::BatchExportModel model([&times] { return std::make_unique<TimedExporter>(times); });
        resetPeakResident();
        state.ResumeTiming();
        model.start(inputs, recipe, luts, std::nullopt, settings, out);
        while (model.isRunning()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        state.PauseTiming();
        peak = peakResidentMegabytes();
        summary = model.summary();
        state.ResumeTiming();
    }
    const double photographs = double(count) * double(state.iterations());
    state.counters["open_s"] = times.open / photographs;
    state.counters["render_s"] = times.render / photographs;
    state.counters["write_s"] = times.write / photographs;
    state.counters["peak_rss_MB"] = peak;
    if (!look && count == 10)
        peakOfTen = peak;
    else if (!look && peakOfTen > 0)
        state.counters["peak_vs_10"] = peak / peakOfTen;
    state.SetLabel(summary);
    fs::remove_all(sources);
    fs::remove_all(benchFolder() / "out");
}

// The yardstick: ImageMagick's convert on the same photographs, one process
// per photograph and ORVEL_PEER_PROCESSES (8) at a time, with a full-size
// colour, contrast and noise chain written as JPEG at quality 90.
constexpr const char* imageMagick = "/usr/bin/convert";

void imageMagickExport(benchmark::State& state, std::int64_t count)
{
    const fs::path photo = noisyPhotograph();
    const fs::path out = benchFolder() / "peer-out";
    const int processes = orvel::bench::peerProcesses(8);
    std::vector<std::vector<std::string>> commands;
    for (std::int64_t k = 0; k < count; ++k)
        commands.push_back({imageMagick, photo.string(), "-modulate", "100,112", "-sigmoidal-contrast", "3x50%",
                            "-attenuate", "0.5", "+noise", "Gaussian", "-quality", "90",
                            (out / ("IMG_" + std::to_string(k) + ".jpg")).string()});
    orvel::bench::timePeerRuns(state, out, commands, processes);
    state.counters["processes"] = processes;
    fs::remove_all(out);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    {
        // The kernel programs are compiled once per process; the runs' own
        // engines then take them from the cache.
        orvel::RenderEngine warm;
    }
    // An iteration takes well over the minimum time, so each runs once; the
    // 10-photograph run goes first so that the 100-photograph run can compare.
    for (const std::int64_t count : {10, 100})
        benchmark::RegisterBenchmark(("BM_BatchExport/" + std::to_string(count)).c_str(), batchExport, count, false)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("BM_BatchExport/look/100", batchExport, 100, true)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    if (orvel::bench::executable(imageMagick))
        for (const std::int64_t count : {10, 100})
            benchmark::RegisterBenchmark(("BM_BatchExportPeer/imagemagick/" + std::to_string(count)).c_str(),
                                         imageMagickExport, count)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchFolder());
    return 0;
}
