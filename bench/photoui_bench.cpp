// Targets: the zoom canvas paints a 6000 × 4000 photograph in a 1600 × 1000
// viewport within one 60 Hz frame (16.7 ms) once its converted image and
// scaled copy exist: panning at actual size by 37-point steps (also at
// display scale 2), toggling between fit and actual size by click, the
// comparison at actual size, and fitted. `firstPaint` records the first
// paint of a new image. One background preview at 1024 pixels of a
// 6000 × 4000 JPEG with a built-in look is recorded too.
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/photomodel/PhotoPreviewStore.h"
#include "OrvelVideo/photoui/ZoomCanvasSurface.h"
#include "bench/BenchApplication.h"
#include "tests/OrvelVideo/render/PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace orvel;

namespace {

// Times the zoom canvas by rendering its viewport into an in-memory image, and the preview worker
// by loading a JPEG from disk. Each benchmark first obtains the application object, which must
// exist before a widget is made. The canvas benchmarks then share one fixture that holds the
// content, passes it to the surface and paints on request. Except where the first paint is the
// subject, one paint runs before the loop, so the timed paints find the converted image ready.
QApplication& application()
{
    return orvel::bench::application("photoui-bench", orvel::bench::Theme::plain,
                                     orvel::bench::Platform::offscreen);
}

// Builds a pattern that varies from pixel to pixel; the seed shifts only red. With seed 1, x = 300
// and y = 100 give red 301 & 255 = 45, green 300 & 255 = 44 and blue 328 & 255 = 72.
QImage photograph(int seed)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // RGB32 keeps each pixel in 32 bits, which is what allows a row to be written as QRgb.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + seed) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    return image;
}

// The canvas at 1600 × 1000 with its host's actual-size switch.
struct Canvas {
    ZoomCanvasSurface surface;
    // The host's copy of the state: a change here reaches the surface only through setContent.
    ZoomCanvasSurface::Content content;
    QImage target;

    Canvas(QImage image, bool actual, double scale, bool comparison = false)
    {
        surface.resize(1600, 1000);
        // Must be set before show(), so that the widget counts as shown without a window
        // appearing.
        surface.setAttribute(Qt::WA_DontShowOnScreen);
        surface.show();
        content.image = image;
        // Both sides share one pixel buffer, as QImage copies are implicitly shared.
        if (comparison)
            content.original = image;
        content.comparison = comparison;
        content.actualSize = actual;
        content.displayScale = scale;
        // The host owns the switch: it flips the flag and passes the whole content back. The
        // callback captures this, so the Canvas must stay where it was built, and it is assigned
        // before the first setContent so that the surface receives it.
        content.onToggleZoom = [this] {
            content.actualSize = !content.actualSize;
            surface.setContent(content);
        };
        surface.setContent(content);
        // The target has device pixels while the painter works in points: scale 2 gives 3200 ×
        // 2000 pixels that still measure 1600 × 1000 points.
        target = QImage(QSize(1600, 1000) * scale, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(scale);
    }

    void paint()
    {
        QPainter painter(&target);
        surface.viewport()->render(&painter);
    }
};

void panning(benchmark::State& state, double scale, bool comparison)
{
    application();
    Canvas canvas(photograph(0), true, scale, comparison);
    canvas.paint();
    double step = 37;
    for (auto _ : state) {
        PointD origin = canvas.surface.scrollPosition();
        // Turns round before a step would leave the document, so every iteration really scrolls.
        // With a document 6000 points wide the limit is 4400: at 4366 the next step would reach
        // 4403, so the step becomes -37.
        if (origin.x + step < 0 || origin.x + step > canvas.surface.canvasLayout().documentSize.width - 1600)
            step = -step;
        canvas.surface.pan({origin.x + step, origin.y + step / 2});
        canvas.paint();
    }
}

void BM_PhotoZoom_actualPan(benchmark::State& state)
{
    panning(state, 1, false);
}

void BM_PhotoZoom_actualPanScale2(benchmark::State& state)
{
    panning(state, 2, false);
}

void BM_PhotoZoom_divider(benchmark::State& state)
{
    panning(state, 1, true);
}

void BM_PhotoZoom_toggle(benchmark::State& state)
{
    application();
    Canvas canvas(photograph(0), false, 1);
    canvas.paint();
    for (auto _ : state) {
        // Read anew each time because toggling changes the layout. Iterations alternate between
        // the two zoom states, so the reported time is an average of both directions.
        const QRectF image(
            canvas.surface.canvasLayout().imageRect.x, canvas.surface.canvasLayout().imageRect.y,
            canvas.surface.canvasLayout().imageRect.width, canvas.surface.canvasLayout().imageRect.height);
        canvas.surface.toggleZoom({image.center().x(), image.center().y()});
        canvas.paint();
    }
}

void BM_PhotoZoom_fit(benchmark::State& state)
{
    application();
    Canvas canvas(photograph(0), false, 1);
    canvas.paint();
    for (auto _ : state)
        canvas.paint();
}

void BM_PhotoZoom_firstPaint(benchmark::State& state)
{
    application();
    Canvas canvas(photograph(0), false, 1);
    int seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Generating 24 million pixels is kept out of the time. The seed starts at 1, so even the
        // first timed image differs from the one the canvas was built with.
        canvas.content.image = photograph(++seed);
        state.ResumeTiming();
        canvas.surface.setContent(canvas.content);
        canvas.paint();
    }
}

void BM_ProcessedPreview_look(benchmark::State& state)
{
    application();
    test::TempDir dir;
    const auto file = dir.path() / "photo.jpg";
    // The file is written once, untimed; the loop covers only the worker's load.
    test::writeJpeg(file, 6000, 4000, test::gradientPattern(6000, 4000));
    PhotoPreviewWorker worker(nullptr);
    PreviewRecipeSnapshot snapshot{EditRecipe::initial()};
    // Points into the snapshot's own recipe, so the two assignments below change what the worker
    // is given.
    ToolState* film = snapshot.recipe.state(ToolID::film);
    film->enabled = true;
    film->options["profileID"] = BuiltinLooks::all().front().id;
    ThumbnailCancellation token;
    for (auto _ : state) {
        const PreviewLoadResult result = worker.load(file, snapshot, {}, 1024, token);
        // A failed load ends the run with the worker's message; the loop has to be left by hand
        // after SkipWithError.
        if (result.kind != PreviewLoadResult::Kind::image) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.image.constBits());
    }
}

} // namespace

BENCHMARK(BM_PhotoZoom_actualPan)->Name("BM_PhotoZoom/actualPan/6000x4000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoZoom_toggle)->Name("BM_PhotoZoom/toggle/6000x4000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoZoom_divider)->Name("BM_PhotoZoom/divider/6000x4000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoZoom_fit)->Name("BM_PhotoZoom/fit/6000x4000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoZoom_actualPanScale2)
    ->Name("BM_PhotoZoom/actualPan/scale2/6000x4000")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoZoom_firstPaint)->Name("BM_PhotoZoom/firstPaint/6000x4000")->Unit(benchmark::kMillisecond);
// The fixed count replaces the library's own choice and keeps this slow case to three loads.
BENCHMARK(BM_ProcessedPreview_look)
    ->Name("BM_ProcessedPreview/look/6000x4000")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
