// The photo library model as the Files tab drives it, on a real event loop:
// a fresh load of a folder of 10,000 photographs until the grid has its
// items, the same folder refreshed with nothing changed, one search
// keystroke, and thumbnails made through the model (per second), the JPEG
// case beside vipsthumbnail on the same files and processors when it is
// installed (BM_LibraryThumbnailsPeer/...; Debian's libvips-tools; with
// --benchmark_enable_random_interleaving=true and repetitions the two
// alternate).
#include "OrvelVideo/library/LibraryModel.h"
#include "bench/PeerProcesses.h"
#include "tests/OrvelVideo/render/PhotoFixtures.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The registered names below spell out 10000, so they have to change together with this value.
constexpr int folderSize = 10000;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "library-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Handles events until done() holds. There is no time limit, so callers must pass a condition that
// is certain to come true.
template <class Done>
void runUntil(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::yield();
    }
}

// A folder under the temporary folder made once per run, removed at exit.
fs::path scratch()
{
    static const fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("orvel-library-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        // Removes the folder by a path built afresh: the static above is already destroyed when
        // this handler runs, since its construction ended after the registration.
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("orvel-library-bench-" + std::to_string(::getpid()))); });
        return path;
    }();
    return folder;
}

// The files hold a single byte and are no real pictures, so the load cases measure listing and not
// decoding. The folder is filled on the first call and reused by the load, refresh and search
// cases.
fs::path largeFolder(int count)
{
    const auto folder = scratch() / ("files-" + std::to_string(count));
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i)
            std::ofstream(folder / ("IMG_" + std::to_string(i) + ".jpg")) << "x";
    }
    return folder;
}

std::unique_ptr<orvel::LibraryModel> makeModel()
{
    application();
    orvel::LibraryModel::Services services;
    services.homeFolder = scratch();
    // A mount table of the benchmark's own, written before the model is built, so the figures
    // don't depend on what this machine has mounted.
    const auto mounts = scratch() / "mountinfo";
    std::ofstream(mounts) << "";
    services.mountTable = mounts;
    return std::make_unique<orvel::LibraryModel>(scratch() / "prefs", std::move(services));
}

void BM_LibraryLoad(benchmark::State& state)
{
    const auto folder = largeFolder(folderSize);
    auto model = makeModel();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        model->openFolder(folder);
        // Both conditions are needed for a full load: the folder has been listed and loading has
        // ended.
        runUntil([&] { return model->hasListedFolder() && !model->isLoading(); });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["items"] = double(model->visibleItems().size());
}

void BM_LibraryRefresh(benchmark::State& state)
{
    const auto folder = largeFolder(folderSize);
    auto model = makeModel();
    model->openFolder(folder);
    // The first listing is done before the loop, so the iterations measure a refresh of a folder
    // already shown.
    runUntil([&] { return model->hasListedFolder(); });
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        model->refresh();
        // Relies on isRefreshing() being true as soon as refresh() returns; otherwise the wait
        // would end at once and time nothing.
        runUntil([&] { return !model->isRefreshing(); });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_LibrarySearch(benchmark::State& state)
{
    const auto folder = largeFolder(folderSize);
    auto model = makeModel();
    model->openFolder(folder);
    runUntil([&] { return model->hasListedFolder(); });
    bool longer = false;
    // Of the names IMG_0 to IMG_9999, 1111 begin with IMG_1 and 111 with IMG_12, so the steps
    // alternate between a wide and a narrow search. No events are handled here: the figure is the
    // cost of the setSearch() call alone.
    for (auto _ : state) {
        // One keystroke: a character typed or taken back.
        model->setSearch(longer ? "IMG_12" : "IMG_1");
        longer = !longer;
    }
    // Belongs to the last search made, which is IMG_1 after an odd number of iterations and IMG_12
    // after an even one.
    state.counters["visible"] = double(model->visibleItems().size());
}

// Photographs for the thumbnail cases, as hard links of one file so that
// nothing is served from another file's cache.
fs::path thumbnailFolder(const std::string& kind, int count)
{
    // The name holds the kind but not the count, so callers must use one count per kind; a second
    // call returns the folder as it was first filled.
    const auto folder = scratch() / ("thumbs-" + kind);
    if (fs::exists(folder))
        return folder;
    fs::create_directories(folder);
    using namespace orvel::test;
    fs::path original;
    if (kind == "dng-preview") {
        original = folder / "original.dng";
        writeDng(original, 3000, 2000, gradientPattern(3000, 2000),
                 {.previewWidth = 1024, .previewHeight = 683, .previewPattern = gradientPattern(1024, 683)});
    } else {
        original = folder / "original.jpg";
        writeJpeg(original, 6000, 4000, gradientPattern(6000, 4000));
    }
    for (int i = 0; i < count; ++i)
        fs::create_hard_link(original, folder / ("photo-" + std::to_string(i) + original.extension().string()));
    // The links keep the data alive. Without this removal the folder would hold count + 1
    // photographs, and the waits for exactly count thumbnails would no longer fit.
    fs::remove(original);
    return folder;
}

// Enough photographs per iteration to keep every worker busy.
constexpr int thumbnailCount = 48;

void thumbnails(benchmark::State& state, const std::string& kind, bool cached)
{
    constexpr int count = thumbnailCount;
    const auto folder = thumbnailFolder(kind, count);
    auto model = makeModel();
    model->openFolder(folder);
    runUntil([&] { return model->hasListedFolder(); });
    const auto items = model->items();
    // Makes all the pictures once before the loop, so the cached case measures requests for
    // thumbnails that already exist.
    if (cached) {
        for (const auto& item : items)
            model->requestThumbnail(item);
        runUntil([&] { return model->completedThumbnails() == count; });
    }
    std::int64_t made = 0;
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            model->openFolder(folder); // a fresh load forgets the pictures
            runUntil([&] { return model->hasListedFolder() && !model->isLoading(); });
            state.ResumeTiming();
        }
        // Read after the reload, because the waits compare a running total: from 48 the loop waits
        // for 96.
        const auto before = model->completedThumbnails();
        for (const auto& item : items)
            model->requestThumbnail(item);
        // The cached case doesn't wait, as its requests need no new thumbnails; its time is that
        // of the calls themselves.
        if (!cached)
            runUntil([&] { return model->completedThumbnails() == before + count; });
        made += count;
    }
    // A rate counter is divided by the measured time: 480 thumbnails in 4 s are reported as 120
    // per second.
    state.counters["thumbnails_per_second"] = benchmark::Counter(double(made), benchmark::Counter::kIsRate);
    state.counters["workers"] = model->thumbnailJobLimit();
}

// The yardstick: libvips's vipsthumbnail -s 480 over the same photographs,
// shared out between ORVEL_PEER_PROCESSES (8) processes.
constexpr const char* vipsThumbnail = "/usr/bin/vipsthumbnail";

void vipsThumbnails(benchmark::State& state, const std::string& kind)
{
    const auto folder = thumbnailFolder(kind, thumbnailCount);
    const auto out = scratch() / "vips-out";
    const int processes = orvel::bench::peerProcesses(8);
    std::vector<std::vector<std::string>> commands(static_cast<std::size_t>(processes));
    // Each command starts with the same five words, and the photographs are added after them.
    for (auto& command : commands)
        command = {vipsThumbnail, "-s", "480", "-o", (out / "%s.jpg").string()};
    int k = 0;
    // Deals the files out in turn, so 48 photographs over 8 processes give 6 to each. Afterwards k
    // is the number of files handled per iteration.
    for (const auto& entry : fs::directory_iterator(folder))
        commands[std::size_t(k++ % processes)].push_back(entry.path().string());
    // With more processes than photographs some commands keep just their five opening words; they
    // have no input and are dropped.
    std::erase_if(commands, [](const auto& command) { return command.size() == 5; });
    orvel::bench::timePeerRuns(state, out, commands, processes);
    const double made = double(k) * double(state.iterations());
    state.counters["thumbnails_per_second"] = benchmark::Counter(made, benchmark::Counter::kIsRate);
    state.counters["processes"] = processes;
}

} // namespace

BENCHMARK(BM_LibraryLoad)->Name("BM_LibraryLoad/10000")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryRefresh)->Name("BM_LibraryLoad/10000/refresh")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrarySearch)->Name("BM_LibrarySearch/10000")->Unit(benchmark::kMillisecond);
// Real time, because the pictures are made by workers while this thread waits; its own CPU time
// would leave their work out.
BENCHMARK_CAPTURE(thumbnails, jpeg, std::string("jpeg-6000x4000"), false)
    ->Name("BM_LibraryThumbnails/jpeg-6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(thumbnails, dng, std::string("dng-preview"), false)
    ->Name("BM_LibraryThumbnails/dng-preview")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(thumbnails, cached, std::string("jpeg-6000x4000"), true)
    ->Name("BM_LibraryThumbnails/cached")->Unit(benchmark::kMillisecond)->UseRealTime();

// Written out instead of BENCHMARK_MAIN() because the comparison is registered only when its
// program is installed, and that has to happen before the benchmarks are run.
int main(int argc, char** argv)
{
    if (orvel::bench::executable(vipsThumbnail))
        benchmark::RegisterBenchmark("BM_LibraryThumbnailsPeer/vipsthumbnail/jpeg-6000x4000", vipsThumbnails,
                                     std::string("jpeg-6000x4000"))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
