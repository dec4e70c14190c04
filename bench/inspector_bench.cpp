// Target: one slider step refreshes every panel of the photo inspector, whose
// widgets are built once, in under 4 ms (a quarter of a 60 Hz frame), so that
// a drag leaves time for the render request. The editor runs on fake engines
// and hand-stepped queues: only the column's own work is measured.
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/photoui/InspectorColumn.h"
#include "bench/BenchApplication.h"
#include "tests/OrvelVideo/photoeditor/EditorTestSupport.h"

#include <QApplication>
#include <QScrollArea>

#include <benchmark/benchmark.h>

using namespace orvel;

namespace {

QApplication& application()
{
    return orvel::bench::application("inspector-bench", orvel::bench::Theme::editor,
                                     orvel::bench::Platform::offscreen);
}

void BM_InspectorRefresh(benchmark::State& state)
{
    application();
    test::EditorRig rig;
    rig.open({rig.add("photo.jpg", test::sized(600, 400))});
    QString category = QStringLiteral("All Films");
    QScrollArea window;
    window.setWidgetResizable(true);
    auto* column = new InspectorColumn(*rig.model, ControlBinding<QString>::of(category));
    window.setWidget(column);
    window.resize(280, 1000);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
    double exposure = 0;
    for (auto _ : state) {
        exposure = exposure > 0.5 ? 0 : exposure + 0.01;
        // The model's edit emits the change the column refreshes on.
        rig.model->setValue(ToolID::vignette, "exposure", exposure);
        benchmark::ClobberMemory();
    }
    state.SetLabel("17 panels, widgets built once");
}
BENCHMARK(BM_InspectorRefresh)->Name("BM_InspectorRefresh/recipeChange")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
