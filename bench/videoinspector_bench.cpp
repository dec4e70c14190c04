// The correction inspector of the Films tab on a roll of two clips whose
// corrections differ in every tool: building all its panels, and switching
// the active clip with every panel open.
#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/ToolSection.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/VideoInspector.h"
#include "bench/BenchApplication.h"
#include "bench/BenchVideoModel.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

using namespace orvel;

// Times the inspector widget on a model with two clips, whose parameters sit at a quarter and at
// three quarters of their ranges. One benchmark constructs and shows a new inspector in each
// iteration; the other keeps a single inspector and alternates the active clip. Both handle Qt's
// events inside the timed part, so work that the widgets put off to the event loop is counted too.
QApplication& application()
{
    return orvel::bench::application("videoinspector_bench");
}

// A clip whose every tool is on, each parameter at a point of its range that
// depends on `shade`.
VideoClip clip(const std::filesystem::path& url, double shade)
{
    VideoClip made;
    made.id = Uuid::random();
    made.url = url;
    made.size = {3840, 2160};
    made.duration = {12480, 1000};
    made.frameDuration = {1001, 24000};
    made.recipe = EditRecipe::initial();
    for (const ToolDefinition& definition : ToolDefinitions::all()) {
        ToolState* state = made.recipe.state(definition.id);
        // A tool for which the recipe holds no state is left out.
        if (!state)
            continue;
        state->enabled = true;
        // Linear between the bounds, so a shade from 0 to 1 stays in range: for -100 to 100, 0.25
        // gives -50 and 0.75 gives 50.
        for (const ParameterSpec& parameter : definition.parameters)
            state->values[parameter.id] = parameter.range.lowerBound +
                                          shade * (parameter.range.upperBound - parameter.range.lowerBound);
    }
    made.input.exposure = shade;
    return made;
}

struct Roll {
    Roll()
    {
        application();
        model = orvel::bench::videoModel(temp.path(), cache);
        QElapsedTimer waited;
        waited.start();
        // Events must be handled here for the model's start-up to make progress. The wait ends
        // after 20 seconds at the latest, and the set-up then goes on either way.
        while (!model->isInitialized() && waited.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        clips = {clip(temp / "A.mov", 0.25), clip(temp / "B.mov", 0.75)};
        // Passes the list without moving it, because the switching benchmark still reads the ids
        // from `clips`.
        model->setRoll(clips);
        model->setActiveID(clips.front().id);
    }

    // The caller owns the widget, which refers to this roll's model and so must be destroyed
    // before the roll.
    std::unique_ptr<VideoInspector> inspector()
    {
        auto made = std::make_unique<VideoInspector>(*model);
        made->resize(280, 920);
        made->show();
        QApplication::processEvents();
        return made;
    }

    test::TempDir temp;
    VideoThumbnailCache cache{temp / "thumbs"};
    std::unique_ptr<VideoModel> model;
    std::vector<VideoClip> clips;
};

void BM_InspectorBuild(benchmark::State& state)
{
    Roll roll;
    for (auto _ : state) {
        std::unique_ptr<VideoInspector> inspector = roll.inspector();
        benchmark::DoNotOptimize(inspector.get());
        // Tearing the widget down, with the events that follow, is kept out of the measured time.
        state.PauseTiming();
        inspector.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InspectorBuild)->Unit(benchmark::kMillisecond);

void BM_InspectorSwitchClip(benchmark::State& state)
{
    Roll roll;
    std::unique_ptr<VideoInspector> inspector = roll.inspector();
    // The cast gives null for a panel that is not a ToolSection, and such a panel is left as it
    // is.
    for (const QString& id : inspector->panelIDs())
        if (auto* section = qobject_cast<ToolSection*>(inspector->panel(id)))
            section->setExpanded(true);
    QApplication::processEvents();
    // Clip 0 is already active, so starting at 1 makes the first iteration a real switch; the XOR
    // then alternates 0, 1, 0.
    std::size_t next = 1;
    for (auto _ : state) {
        roll.model->setActiveID(roll.clips[next].id);
        next ^= 1;
        QApplication::processEvents();
    }
}
BENCHMARK(BM_InspectorSwitchClip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
