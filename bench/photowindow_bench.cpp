// Targets: the film strip of 2,000 photographs scrolled by one tile and
// repainted within one 60 Hz frame (16.7 ms), only the tiles near the visible
// part holding thumbnail and preview demand; the film browser's filter and
// order over 2,000 presets within 1 ms (one keystroke).
#include "OrvelVideo/photoui/FilmFilter.h"
#include "OrvelVideo/photoui/FilmStripView.h"
#include "bench/BenchApplication.h"
#include "tests/OrvelVideo/photoeditor/EditorTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace orvel;
namespace fs = std::filesystem;

namespace {

// Times two interactive paths of the photo window: scrolling and repainting the film strip, and
// filtering and ordering the preset list. The strip runs in a real view over a test rig whose
// photographs and previews are all registered before the view is built. Its benchmark also tracks
// the largest demand seen and fails if that grows beyond the visible part. The preset benchmark
// needs no widgets and calls the filter function directly on generated data.
QApplication& application()
{
    return orvel::bench::application("photowindow-bench", orvel::bench::Theme::plain,
                                     orvel::bench::Platform::offscreen);
}

void BM_FilmStrip(benchmark::State& state)
{
    application();
    const int count = int(state.range(0));
    test::EditorRig rig;
    std::vector<fs::path> urls;
    for (int i = 0; i < count; ++i) {
        // Starting at 100000 gives every name six digits, so alphabetical and numerical order
        // agree.
        const std::string name = "photo-" + std::to_string(100000 + i) + ".jpg";
        urls.push_back(rig.add(name, test::sized(600, 400)));
        QImage preview(240, 160, QImage::Format_RGB32);
        // Neighbouring hues lie 37 degrees apart, and as 37 and 360 share no factor a hue returns
        // only after 360 tiles.
        preview.fill(QColor::fromHsv((i * 37) % 360, 140, 200));
        rig.previews->imageMap[EditorModel::imageID(urls.back())] = preview;
    }
    rig.open(urls);
    // The view is built on the rig's objects and declared after the rig, so it is destroyed first.
    FilmStripView view(*rig.model, rig.model->library(), *rig.previews);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1400, 140);
    view.show();
    // Lets pending show and layout events run before the viewport's size is read for the frame
    // below.
    QCoreApplication::processEvents();
    FilmStripArea& strip = *view.strip();
    QScrollBar& bar = *strip.horizontalScrollBar();
    QImage frame(strip.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::size_t mostDemand = 0;
    for (auto _ : state) {
        const int next = bar.value() + FilmStripArea::pitch;
        // Jumps back to the start once a further tile would pass the end, so that iterations keep
        // moving however many are run.
        bar.setValue(next > bar.maximum() ? 0 : next);
        strip.viewport()->render(&frame);
        mostDemand = std::max(mostDemand, strip.demand().size());
    }
    // Whole tiles that fit, plus four for partly visible tiles and a margin: a 1400-point viewport
    // with a pitch of 100 would allow 18.
    const std::size_t visible = std::size_t(strip.viewport()->width() / FilmStripArea::pitch) + 4;
    if (mostDemand > visible)
        state.SkipWithError("tiles out of view hold demand");
    state.counters["demand"] = double(mostDemand);
}
BENCHMARK(BM_FilmStrip)->Name("BM_FilmStrip/scroll")->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_VisiblePresets(benchmark::State& state)
{
    const int count = int(state.range(0));
    const char* words[] = {"Portra", "Gold", "Ektar", "Tri-X", "Velvia", "\u00c9toile", "Cine", "Noir"};
    const char* collections[] = {"Color Negative", "Color Positive", "Black & White", "My Presets"};
    std::vector<PresetItem> presets;
    std::set<std::string> favourites;
    // Counts as one of the presets, which is why the loop starts at 1 and the total is exactly
    // count.
    presets.push_back({"original", "Original", "Color Negative", "", std::nullopt});
    for (int i = 1; i < count; ++i) {
        // Scatters the numbers so that the input is not already sorted: i = 1 gives 919, i = 2
        // gives 838.
        const std::string name = std::string(words[i % 8]) + " " + std::to_string((i * 7919) % 1000);
        presets.push_back({"p" + std::to_string(i), name, collections[i % 4], "", std::nullopt});
        if (i % 5 == 0)
            favourites.insert("p" + std::to_string(i));
    }
    FilmFilter filter;
    // Four of the eight name words contain this letter.
    filter.search = QStringLiteral("o");
    filter.sortAscending = false;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto visible = filmbrowser::visiblePresets(presets, favourites, filter);
        shown = visible.size();
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_VisiblePresets)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
