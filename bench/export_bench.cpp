// Exporting a 24-megapixel photograph with the default recipe and default
// export settings (JPEG, or 16-bit LZW TIFF), from the rendered picture to the
// file in place. The render itself is not part of the figure.
#include "OrvelCore/export/ExportSettings.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/render/export/PhotoExport.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr std::int64_t width = 6000;
constexpr std::int64_t height = 4000;

// Smooth shading with a little noise, so the encoders see photograph-like
// content rather than flat areas that compress to nothing.
const orvel::FloatImage& picture()
{
    static const orvel::FloatImage image = [] {
        orvel::FloatImage out(width, height);
        std::mt19937 random(1);
        std::normal_distribution<float> grain(0, 0.01f);
        for (std::int64_t y = 0; y < height; ++y)
            for (std::int64_t x = 0; x < width; ++x) {
                float* p = out.pixel(x, y);
                p[0] = 0.2f + 0.6f * float(x) / width + grain(random);
                p[1] = 0.5f + 0.3f * std::sin(float(y) * 0.002f) + grain(random);
                p[2] = 0.4f + 0.2f * std::cos(float(x + y) * 0.001f) + grain(random);
                p[3] = 1;
            }
        return out;
    }();
    return image;
}

void exportPhoto(benchmark::State& state, orvel::ExportFormat format)
{
    orvel::ExportSettings settings;
    settings.format = format;
    const orvel::EditRecipe recipe = orvel::EditRecipe::initial();
    const orvel::FloatImage& image = picture();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvel-export-bench";
    std::filesystem::create_directories(folder);
    const auto file =
        folder / (std::string("photo.") + (format == orvel::ExportFormat::jpeg ? "jpg" : "tiff"));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(file);
        orvel::FloatImage result = image; // what the render hands over
        state.ResumeTiming();
        orvel::exportPhotograph(
            [&](const auto&, const auto&, const auto&, const auto&) { return std::move(result); }, {}, recipe,
            std::nullopt, std::nullopt, settings, file);
    }
    state.counters["fileMB"] = double(std::filesystem::file_size(file)) / 1e6;
    std::filesystem::remove_all(folder);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("BM_ExportPhoto/jpeg/6000x4000", exportPhoto, orvel::ExportFormat::jpeg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_ExportPhoto/tiff16/6000x4000", exportPhoto, orvel::ExportFormat::tiff)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
