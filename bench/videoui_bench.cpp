// The Files grid of the video window on ten thousand clips: a search
// keystroke with the grid brought up to date, and a repaint of the whole
// 1440 x 920 content.
#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/Png.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/VideoFilesView.h"
#include "OrvelVideo/videoui/VideoView.h"
#include "bench/BenchApplication.h"
#include "bench/BenchVideoModel.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

using namespace orvel;

// Times the files grid inside a complete, shown video view over a model filled with synthetic
// clips. A workspace creates the application, the model, the clips and the view in that order, and
// handles the first events before timing starts. One benchmark then changes the search text and
// forces a layout; the other renders the whole view into an image without changing the model.
QApplication& application()
{
    return orvel::bench::application("videoui_bench");
}

struct Workspace {
    explicit Workspace(int clips)
    {
        application();
        model = orvel::bench::videoModel(temp.path(), cache);
        // All clips share this one image through its pointer, so ten thousand of them need its
        // 57600 bytes (160 * 90 * 4) only once.
        auto frame = std::make_shared<Rgba8Image>();
        frame->width = 160;
        frame->height = 90;
        frame->pixels.assign(160 * 90 * 4, 128);
        std::vector<VideoClip> files;
        for (int index = 0; index < clips; ++index) {
            VideoClip clip;
            clip.id = Uuid::random();
            clip.url = temp / ("Clip " + std::to_string(index) + ".mov");
            clip.size = {3840, 2160};
            clip.duration = {12480, 1000};
            clip.frameDuration = {1001, 24000};
            clip.codec = "hvc1";
            clip.thumbnails.push_back(frame);
            files.push_back(std::move(clip));
        }
        model->setFiles(std::move(files));
        view = std::make_unique<VideoView>(*model);
        view->resize(1440, 920);
        view->show();
        QApplication::processEvents();
    }

    // The order matters on destruction: the view goes first, then the model it refers to, then the
    // cache and the folder.
    test::TempDir temp;
    VideoThumbnailCache cache{temp / "thumbs"};
    std::unique_ptr<VideoModel> model;
    std::unique_ptr<VideoView> view;
};

void BM_FilesGridFilter(benchmark::State& state)
{
    Workspace workspace(int(state.range(0)));
    // Two texts take turns so that each iteration changes the search; setting the same text again
    // could leave nothing to update.
    const QString keys[] = {QStringLiteral("clip 1"), QStringLiteral("clip 12")};
    int next = 0;
    for (auto _ : state) {
        workspace.model->setSearch(keys[next]);
        next ^= 1;
        // Lays the items out at once instead of leaving it to a later event, so the layout falls
        // within this iteration.
        workspace.view->filesView()->grid()->doItemsLayout();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_FilesGridFilter)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FilesGridPaint(benchmark::State& state)
{
    Workspace workspace(int(state.range(0)));
    QImage image(workspace.view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        workspace.view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FilesGridPaint)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
