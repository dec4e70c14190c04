// The photo editor model on a Qt event loop with the real engine on the
// default OpenCL device: opening a photograph to its first rendered preview,
// the preview after a slider change, and a pass of preset thumbnails.

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelVideo/photomodel/EditorModel.h"
#include "tests/OrvelVideo/render/PhotoFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace orvel;

namespace {

QCoreApplication& application()
{
    // QCoreApplication keeps a reference to argc and uses the argv array for its whole life, so
    // these are static rather than locals. The array ends in a null pointer, as main's argv does.
    static int argc = 1;
    static char name[] = "editor-bench";
    static char* argv[] = {name, nullptr};
    // Allocated once and left undeleted, so no static destructor can take the application away
    // while other objects still use it at exit.
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// Pumps the event loop on the calling thread until done() holds, which lets queued results reach
// the model. The condition is tested before the clock, so one that already holds returns true
// without handling an event. False means the limit passed, two minutes by default, and callers
// that go on to use the result must check for it.
template <class Done> bool runUntil(Done done, std::int64_t limitMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        // Handles what is pending for at most about 1 ms and returns without sleeping when the
        // queue is empty. The loop therefore polls, which keeps the delay between a finished
        // render and the measured time small; the yield gives worker threads a turn.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::yield();
    }
    return true;
}

// The process number in the name keeps two runs at the same time out of each other's files.
fs::path scratch()
{
    static const fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("orvel-editor-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        // The path is built again instead of being read from the static. atexit takes a plain
        // function, so nothing can be captured, and this handler is registered before the static
        // is complete, which means the static is destroyed before the handler runs.
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() / ("orvel-editor-bench-" + std::to_string(::getpid())));
        });
        return path;
    }();
    return folder;
}

// Four copies of one photograph, so that cycling through them never hits the
// source cache (three entries).
std::vector<fs::path> copies(const std::string& kind)
{
    const fs::path first = scratch() / (kind + "-0." + (kind == "raw" ? "dng" : "jpg"));
    // Benchmarks of the same kind share these files, so the costly 24-megapixel original is
    // written once per run.
    if (!fs::exists(first)) {
        const auto pattern = test::gradientPattern(6000, 4000);
        if (kind == "raw") {
            test::DngOptions options;
            // The embedded preview has the photograph's 3:2 shape: 1024 x 2 / 3 is 682.7, rounded
            // to 683.
            options.previewWidth = 1024;
            options.previewHeight = 683;
            options.previewPattern = test::gradientPattern(1024, 683);
            test::writeDng(first, 6000, 4000, pattern, options);
        } else {
            test::writeJpeg(first, 6000, 4000, pattern);
        }
    }
    std::vector<fs::path> out = {first};
    for (int i = 1; i < 4; ++i) {
        auto copy = scratch() / (kind + "-" + std::to_string(i) + first.extension().string());
        // copy_file throws when the target exists, so a second call for the same kind has to skip
        // copies already made.
        if (!fs::exists(copy))
            fs::copy_file(first, copy);
        out.push_back(copy);
    }
    return out;
}

std::unique_ptr<EditorModel> makeModel()
{
    // The application object has to exist before the model, whose signals and queued work depend
    // on it.
    application();
    EditorModel::Services services;
    services.imageEditDirectory = scratch() / "ImageEdits";
    services.presetDirectory = scratch() / "Presets";
    services.libraryPreferencesDirectory = scratch() / "Library";
    services.library.homeFolder = scratch();
    auto model = std::make_unique<EditorModel>(
        true, std::make_shared<ExportPreferencesStore>(scratch() / "Export"), std::move(services));
    return model;
}

// True once the active photograph is open and the status reports a render time on OpenCL. The text
// is matched anywhere in the status, so this test is tied to the status wording and accepts a
// suffix after it. Callers that need the finished picture also wait for isRendering() to turn
// false.
bool rendered(const EditorModel& model)
{
    return model.activeImageID() && !model.isOpeningImage() &&
           model.status().find(" ms \u00b7 OpenCL") != std::string::npos;
}

void openPhoto(benchmark::State& state, const std::string& kind)
{
    const auto files = copies(kind);
    auto model = makeModel();
    if (!model->hasEngine()) {
        state.SkipWithError(model->error().value_or("no engine").c_str());
        return;
    }
    double placeholderMs = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        // Drops frames left from earlier openings before the clock starts. Four files over eight
        // iterations mean that the fifth opening returns to the first file.
        model->viewportFrames().removeAll();
        QElapsedTimer timer;
        // Negative means that no preview has been announced yet, so later signals of the same
        // opening don't overwrite the first time.
        double placeholder = -1;
        auto connection = QObject::connect(model.get(), &EditorModel::previewChanged, [&] {
            if (placeholder < 0)
                placeholder = double(timer.nsecsElapsed()) / 1e6;
        });
        // Started before editImages(), because a signal sent from inside that call would already
        // read the timer.
        timer.start();
        model->editImages({files[next++ % files.size()]});
        if (!runUntil([&] { return rendered(*model); })) {
            state.SkipWithError("the preview never arrived");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The slot refers to this iteration's timer and placeholder, so it has to go before they
        // leave scope. The refinement awaited below may still send signals.
        QObject::disconnect(connection);
        placeholderMs += placeholder;
        // Let the refinement finish before the next photograph.
        runUntil([&] { return !model->isRendering(); });
    }
    state.counters["placeholder_ms"] = placeholderMs / double(state.iterations());
}

// A 6000 x 4000 photograph in a 1200 x 800 view at backing scale 2.
EditorModel& previewModel(const std::string& recipe)
{
    // Kept to the end of the program, as the application object is.
    static EditorModel* model = nullptr;
    // Name of the recipe last applied. The quick and refined runs of one recipe share the model
    // without setting it up again.
    static std::string current;
    if (!model) {
        model = makeModel().release();
        // Set before the photograph is opened so that the first render already has this size: 2400
        // x 1600 device pixels, the same 3:2 shape as the file.
        model->setPreviewViewport(QSizeF(1200, 800), 2);
        model->editImages({copies("jpeg")[0]});
        runUntil([&] { return rendered(*model) && !model->isRendering(); });
    }
    if (current != recipe) {
        current = recipe;
        // Starts from the photograph's initial recipe and not the current one, so exposure steps
        // left by an earlier benchmark don't carry over to another recipe.
        EditRecipe target = model->initialRecipe(copies("jpeg")[0]);
        // Takes the first preset other than "original". Another recipe name, or a list without
        // such a preset, keeps the initial recipe.
        if (recipe == "look") {
            for (const PresetItem& preset : model->presets())
                if (preset.id != "original") {
                    target = model->preparedRecipe(preset, false);
                    break;
                }
        }
        model->change(false, [&](EditRecipe& r) { r = target; });
        runUntil([&] { return !model->isRendering(); });
    }
    return *model;
}

void photoPreview(benchmark::State& state, const std::string& recipe, bool refined)
{
    EditorModel& model = previewModel(recipe);
    if (!model.hasEngine()) {
        state.SkipWithError(model.error().value_or("no engine").c_str());
        return;
    }
    double exposure = 0.1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Alternates between -0.1 and 0.1 so that each step is a real change. Ten iterations end
        // on 0.1 and the next run begins with -0.1, so a run that reuses the model also starts
        // with a change.
        exposure = -exposure;
        model.change(false, [&](EditRecipe& r) { r.state(ToolID::source)->values["exposure"] = exposure; });
        // The second condition covers a refinement that finishes between two polls, when the
        // status no longer ends in "Preview".
        if (!runUntil([&] { return model.status().ends_with(" \u00b7 Preview") || !model.isRendering(); })) {
            state.SkipWithError("the quick pass never arrived");
            return;
        }
        const double quick = double(timer.nsecsElapsed()) / 1e9;
        // Waited for in both modes: the next step must start from an idle model, and the refined
        // figure is read from the final status.
        runUntil([&] { return !model.isRendering(); });
        // atof reads the number at the start of the status and stops at the unit, so "84 ms" gives
        // 84 and is recorded as 0.084 s.
        if (refined) {
            // The refinement's own time, as the status reports it.
            state.SetIterationTime(std::atof(model.status().c_str()) / 1e3);
        } else {
            state.SetIterationTime(quick);
        }
    }
}

void presetThumbnails(benchmark::State& state)
{
    const auto files = copies("jpeg");
    auto model = makeModel();
    if (!model->hasEngine()) {
        state.SkipWithError(model->error().value_or("no engine").c_str());
        return;
    }
    std::vector<std::string> looks;
    for (const PresetItem& preset : model->presets())
        if (preset.id != "original" && looks.size() < 20)
            looks.push_back(preset.id);
    // The requests are made once, before the loop, and stay outside the measured time.
    for (const auto& id : looks)
        model->requestPresetThumbnail(id);
    double firstMs = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Alternates between two files, so each iteration opens a different photograph from the
        // one before.
        model->editImages({files[next++ % 2]});
        runUntil([&] { return rendered(*model) && !model->isRendering(); });
        QElapsedTimer timer;
        double first = -1;
        auto connection = QObject::connect(model.get(), &EditorModel::thumbnailsChanged, [&] {
            if (first < 0)
                first = double(timer.nsecsElapsed()) / 1e6;
        });
        state.ResumeTiming();
        timer.start();
        model->firePresetWake(); // what the wake timer does 0.35 s after the preview settles
        // Waits for one entry more than the looks requested: 21 when there are 20 looks.
        if (!runUntil([&] { return model->thumbnails().size() >= looks.size() + 1; })) {
            state.SkipWithError("the thumbnails never arrived");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QObject::disconnect(connection);
        firstMs += first;
    }
    state.counters["first_tile_ms"] = firstMs / double(state.iterations());
    // Reports the real number of looks, which is below the 20 in the benchmark's name when fewer
    // presets exist.
    state.counters["looks"] = double(looks.size());
}

// The decoding part of an open alone: the source opened from the file.
void decodePhoto(benchmark::State& state, const std::string& kind)
{
    // Opens the first file directly through RenderSource, with no editor model and so none of its
    // caching or rendering in the figure.
    const auto files = copies(kind);
    for (auto _ : state) {
        RenderSource source = RenderSource::open(files[0]);
        benchmark::DoNotOptimize(source.image->pixels().width());
    }
}

} // namespace

BENCHMARK_CAPTURE(decodePhoto, jpeg, std::string("jpeg"))
    ->Name("BM_OpenPhoto/jpeg/6000x4000/decode")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();
// Manual time makes SetIterationTime() the reported figure. Wall time would also include the wait
// for the refinement between photographs.
BENCHMARK_CAPTURE(openPhoto, jpeg, std::string("jpeg"))
    ->Name("BM_OpenPhoto/jpeg/6000x4000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK_CAPTURE(openPhoto, raw, std::string("raw"))
    ->Name("BM_OpenPhoto/raw/6000x4000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
// The two default runs come before the two look runs, so in this order the shared model changes
// recipe just once between them.
BENCHMARK_CAPTURE(photoPreview, quick_default, std::string("default"), false)
    ->Name("BM_PhotoPreview/quick/default")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(photoPreview, refined_default, std::string("default"), true)
    ->Name("BM_PhotoPreview/refined/default")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(photoPreview, quick_look, std::string("look"), false)
    ->Name("BM_PhotoPreview/quick/look")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(photoPreview, refined_look, std::string("look"), true)
    ->Name("BM_PhotoPreview/refined/look")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(presetThumbnails)
    ->Name("BM_PresetThumbnails/20")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Pasting settings onto unopened photographs (hard links of one 24 MP JPEG):
// the GUI thread's time, the store's queued writes left out. Counts the
// photographs decoded, which must stay 0: initial recipes come from the
// header probe.
void BM_PasteEdits(benchmark::State& state)
{
    // This benchmark builds its models itself instead of through makeModel(), so it has to create
    // the application first.
    application();
    const auto count = int(state.range(0));
    const fs::path folder = scratch() / "paste";
    fs::create_directories(folder);
    const fs::path original = folder / "original.jpg";
    if (!fs::exists(original))
        test::writeJpeg(original, 6000, 4000, test::gradientPattern(6000, 4000));
    std::vector<fs::path> links;
    for (int i = 0; i < count; ++i) {
        const fs::path link = folder / ("link-" + std::to_string(i) + ".jpg");
        if (!fs::exists(link))
            fs::create_hard_link(original, link);
        links.push_back(link);
    }
    // The photograph that is opened to copy settings from. It is tiny to keep the untimed opening
    // short, and is not among the paste targets.
    const fs::path opened = folder / "small.jpg";
    if (!fs::exists(opened))
        test::writeJpeg(opened, 64, 48, test::gradientPattern(64, 48));

    // Atomic because sources may be opened on another thread, and shared because the closure that
    // counts moves into the model's services.
    auto decoded = std::make_shared<std::atomic<int>>(0);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditorModel::Services services;
        // A new folder per round, ImageEdits-0, ImageEdits-1 and so on, so no paste meets edits
        // stored by the round before.
        services.imageEditDirectory = folder / ("ImageEdits-" + std::to_string(round++));
        services.presetDirectory = scratch() / "Presets";
        services.libraryPreferencesDirectory = scratch() / "Library";
        services.library.homeFolder = scratch();
        // Counts the opening of any file but the small one, so a paste that decoded its targets
        // would show in the counter.
        services.openSource = [decoded, opened](const fs::path& url) {
            if (url != opened)
                ++*decoded;
            return RenderSource::open(url);
        };
        auto model = std::make_unique<EditorModel>(
            false, std::make_shared<ExportPreferencesStore>(scratch() / "Export"), std::move(services));
        model->editImages({opened});
        if (!runUntil([&] { return model->activeImageID() && !model->isOpeningImage(); })) {
            state.SkipWithError("the photograph did not open");
            return;
        }
        model->setValue(ToolID::grain, "amount", 42);
        model->copyCurrentEdits();
        state.ResumeTiming();

        model->pasteImageEdits(links);

        state.PauseTiming();
        // No events are handled between the paste and this check, so the call itself must have
        // finished the work. For 200 links the status has to read "Settings pasted to 200 images".
        if (model->status() != "Settings pasted to " + std::to_string(count) + " images")
            state.SkipWithError("the paste did not finish");
        // Writes out the queued edits while the clock is stopped, before the model is destroyed.
        model->imageEditStore().flush();
        model.reset();
        // The loop expects a running clock, both for the pause at the top of the next round and
        // when it ends.
        state.ResumeTiming();
    }
    // The total over all iterations, not an average, so a single decoded photograph is visible.
    state.counters["decoded"] = double(decoded->load());
}

BENCHMARK(BM_PasteEdits)->Arg(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
