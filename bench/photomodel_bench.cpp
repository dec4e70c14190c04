// Targets: reloading 20 presets that each embed a 64-point package within
// 1.5 s (start-up waits for it); one edit save with 10,000 edited paths
// within 30 ms on the store's queue; loading a record with a 64-point
// package within 100 ms cold and 2 ms warm.
#include "OrvelVideo/photomodel/ImageEditStore.h"
#include "OrvelVideo/photomodel/PresetStore.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <future>

using namespace orvel;

namespace {

// Times preset reloads, edit saves and edit loads against real files in a temporary directory.
// Packages and recipes are built as matching pairs, since a recipe names its package by identifier
// and both are stored together. Fixtures are written before the timed loops, and saves go through
// a helper that blocks until the store reports completion. Two of the benchmarks check how much
// the store loaded, so a short read cannot pass as a fast one.
FilmProfilePackage package64(float seed)
{
    // The cost is cubic: 64 points a side make 262,144 entries.
    constexpr std::int64_t n = 64;
    FilmLUT::Entries entries(static_cast<std::size_t>(n * n * n));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The ramp stays below 1 and restarts every 4093 entries: i = 4092 gives about 0.9998, i =
        // 4093 gives 0 again.
        const float v = static_cast<float>(i % 4093) / 4093.0f;
        entries[i] = {v * seed, v, 1 - v, 1};
    }
    FilmLUT lut("Bench", n, {0, 0, 0}, {1, 1, 1}, std::move(entries));
    return FilmProfilePackage{1, Uuid::random(), "Bench", lut, std::nullopt, std::nullopt};
}

EditRecipe recipeUsing(const FilmProfilePackage& package)
{
    auto recipe = EditRecipe::initial();
    recipe.state(ToolID::film)->options["profileID"] = package.identifier.text();
    return recipe;
}

void waitForSave(ImageEditStore& store, const std::string& path, const EditRecipe& recipe,
                 std::vector<FilmProfilePackage> packages)
{
    // Turns the callback into a blocking wait, so an iteration lasts until the save has completed
    // and not merely until it was handed over.
    std::promise<void> done;
    store.save(path, recipe, std::move(packages), true, [&](std::exception_ptr error) {
        if (error)
            std::rethrow_exception(error);
        done.set_value();
    });
    done.get_future().get();
}

void BM_PresetStoreReload(benchmark::State& state)
{
    test::TempDir dir;
    for (int i = 0; i < state.range(0); ++i) {
        // Seeds run from 0.50 to 0.69 for 20 presets, so no two tables are alike.
        const auto package = package64(0.5f + 0.01f * static_cast<float>(i));
        PresetStore::write(UserPreset::make("Look " + std::to_string(i), recipeUsing(package), {package}),
                           dir / ("look" + std::to_string(i) + ".orvelpreset"));
    }
    PresetStore store(dir.path());
    for (auto _ : state) {
        store.reload();
        benchmark::DoNotOptimize(store.items().data());
    }
    if (store.items().size() != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("presets did not load");
}
BENCHMARK(BM_PresetStoreReload)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_ImageEditStoreSave(benchmark::State& state)
{
    test::TempDir dir;
    std::string index = "[";
    // Writing the index by hand spares 10,000 saves; the comma goes before every path but the
    // first.
    for (int i = 0; i < state.range(0); ++i)
        index += (i ? ",\"" : "\"") + std::string("/photos/roll/frame-") + std::to_string(i) + ".jpg\"";
    test::writeFile(dir / "index.json", index + "]");
    ImageEditStore store(dir.path());
    if (store.editedPaths().size() != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("the index did not load");
    const auto recipe = EditRecipe::initial();
    // This path is already in the index, so repeated saves work on the same 10,000 paths.
    for (auto _ : state)
        waitForSave(store, "/photos/roll/frame-0.jpg", recipe, {});
}
BENCHMARK(BM_ImageEditStoreSave)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ImageEditStoreLoad(benchmark::State& state, bool warm)
{
    test::TempDir dir;
    const auto package = package64(0.7f);
    {
        // The writer is gone before the measured store opens, so nothing it holds in memory can
        // serve the load.
        ImageEditStore writer(dir.path());
        waitForSave(writer, "/photos/a.jpg", recipeUsing(package), {package});
    }
    std::optional<ImageEditStore> store;
    if (warm) {
        store.emplace(dir.path());
        store->load("/photos/a.jpg");
    }
    for (auto _ : state) {
        if (!warm) {
            // Destroying the previous store and opening the next stay untimed. Cold refers to the
            // store alone: the system's file cache is not dropped.
            state.PauseTiming();
            store.emplace(dir.path()); // a new store: nothing cached
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(store->load("/photos/a.jpg"));
    }
}
BENCHMARK_CAPTURE(BM_ImageEditStoreLoad, cold, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageEditStoreLoad, warm, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
