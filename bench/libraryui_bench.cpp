// Targets, at 10,000 photographs in a 1920 × 1080 workspace with every
// thumbnail present: one frame while scrolling one row per frame within
// 8 ms, and a new visible list (a search keystroke) until the grid has drawn
// its next frame within 16 ms.
#include "OrvelVideo/library/LibraryModel.h"
#include "OrvelVideo/libraryui/LibraryGrid.h"
#include "OrvelVideo/libraryui/LibraryView.h"
#include "OrvelVideo/photomodel/EditorServices.h"
#include "bench/BenchApplication.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace orvel;
namespace fs = std::filesystem;

namespace {

// The offscreen platform lets the widgets be shown and drawn without a display. Workspace calls
// this first in its constructor body, since no QWidget may be made before a QApplication exists.
QApplication& application()
{
    return orvel::bench::application("libraryui-bench", orvel::bench::Theme::plain,
                                     orvel::bench::Platform::offscreen);
}

// Every photograph's preview is there already.
class ReadyPreviews final : public PhotoPreviewStore {
public:
    const std::unordered_map<std::string, QImage>& images() const override { return ready; }
    const std::unordered_map<std::string, EditRecipe>& renderedRecipes() const override { return recipes; }
    void installProfile(const FilmProfilePackage&) override {}
    void invalidateSources(const std::set<std::string>&) override {}
    void release(const fs::path&, const std::string&) override {}
    // Requests start no work and nothing is added to `ready` later, so a drawn frame carries no
    // cost of rendering previews.
    void request(const fs::path&, const std::string&, bool) override {}
    void setForegroundRendering(bool) override {}
    void setRecipe(const EditRecipe&, const fs::path&) override {}

    std::unordered_map<std::string, QImage> ready;
    std::unordered_map<std::string, EditRecipe> recipes;
};

// Member order matters: the view is built on the model and the previews, and C++ destroys members
// in reverse, so the view goes first and the temporary folder last.
struct Workspace {
    test::TempDir root;
    ReadyPreviews previews;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<LibraryView> view;
    // Allocated once and drawn over each time, so no frame pays for a new 1920 x 1080 buffer.
    QImage frame{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    explicit Workspace(int count)
    {
        application();
        fs::create_directories(root / "home");
        fs::create_directories(root / "photos");
        test::writeFile(root / "mountinfo", "");
        LibraryModel::Services services;
        services.homeFolder = root / "home";
        services.mountTable = root / "mountinfo";
        // Makes up the listing in memory; no photograph is written to disk. `count` is captured by
        // value because the services are moved into the model and outlive this constructor.
        services.lister = [count](const fs::path& folder, const std::atomic<bool>&) {
            std::vector<LibraryItem> items(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                auto& item = items[static_cast<std::size_t>(i)];
                // Starting at 100000 keeps the numbers six digits long, so 10,000 items run from
                // photo-100000.jpg to photo-109999.jpg and name order is number order.
                item.name = "photo-" + std::to_string(100000 + i) + ".jpg";
                item.url = folder / item.name;
                item.pixelWidth = 6000;
                item.pixelHeight = 4000;
                item.byteCount = 24'000'000;
            }
            return items;
        };
        services.thumbnailMaker = [](const LibraryItem&) { return LibraryThumbnailResult{}; };
        model = std::make_unique<LibraryModel>(root / "prefs", std::move(services));
        // QImage shares its pixels between copies, so all the map's entries use this one buffer of
        // 480 x 320 x 4 = 614,400 bytes; separate buffers for 10,000 would take about 6 GB.
        QImage thumbnail(480, 320, QImage::Format_RGB32);
        thumbnail.fill(QColor(120, 90, 60));
        // The keys must equal the paths the lister puts in `url`, folder and name alike; change
        // the naming in both places or the previews will not be found.
        for (int i = 0; i < count; ++i)
            previews.ready.emplace(
                (root / "photos" / ("photo-" + std::to_string(100000 + i) + ".jpg")).string(), thumbnail);
        view = std::make_unique<LibraryView>(*model, previews, false, std::set<std::string>{}, nullptr,
                                             nullptr, nullptr, nullptr, nullptr);
        view->resize(1920, 1080);
        view->show();
        model->openFolder(root / "photos");
        QElapsedTimer timer;
        timer.start();
        // Listing may finish only through events, so they are pumped here. Both conditions are
        // needed, as a model that has not begun may not be loading either. The 20 s limit keeps a
        // stalled listing from hanging the run.
        while ((!model->hasListedFolder() || model->isLoading()) && timer.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
    }

    // Renders the viewport straight into `frame` without waiting for a paint event, so the drawing
    // falls inside the timed iteration.
    void draw()
    {
        auto* grid = view->grid();
        QPainter painter(&frame);
        grid->viewport()->render(&painter);
    }
};

void BM_LibraryGridScroll(benchmark::State& state)
{
    Workspace workspace(static_cast<int>(state.range(0)));
    auto* grid = workspace.view->grid();
    auto* bar = grid->verticalScrollBar();
    // One row's height plus the gap below it, computed from the actual viewport width so that each
    // step moves by exactly one row.
    const int pitch =
        LibraryGrid::tileHeight(LibraryGrid::tileWidth(grid->viewport()->width())) + LibraryGrid::rowSpacing;
    for (auto _ : state) {
        int next = bar->value() + pitch;
        // Past the end the bar returns to the top, so scrolling goes on for any number of
        // iterations. With a pitch of 300 and a maximum of 1000 it visits 0, 300, 600, 900, then 0
        // again.
        if (next > bar->maximum())
            next = 0;
        bar->setValue(next);
        workspace.draw();
    }
}
BENCHMARK(BM_LibraryGridScroll)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LibraryGridPublish(benchmark::State& state)
{
    Workspace workspace(static_cast<int>(state.range(0)));
    bool narrow = false;
    for (auto _ : state) {
        // The text alternates so that no call repeats the one before. Both texts begin every name
        // from photo-100000 to photo-109999.
        workspace.model->setSearch(narrow ? "photo-10" : "photo-1");
        narrow = !narrow;
        workspace.draw();
    }
}
BENCHMARK(BM_LibraryGridPublish)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
