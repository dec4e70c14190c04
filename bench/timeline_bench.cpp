// The Film Roll timeline: one repaint 1440 points wide of a roll of 50 and of
// 5000 clips with eight contact frames each (the larger roll must cost about
// the same: only what shows is drawn); and the player's surface presenting
// one 3840 x 2160 frame fitted into 1440 x 810.
#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/Png.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/FilmRollSurface.h"
#include "OrvelVideo/videoui/VideoFilmRollView.h"
#include "OrvelVideo/videoui/VideoPlayerSurface.h"
#include "bench/BenchApplication.h"
#include "bench/BenchVideoModel.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

using namespace orvel;

// Times two widget paints into an off-screen QImage. One benchmark fills a model with synthetic
// clips, lays a film roll surface over it and repaints the strip in view; the other hands a fixed
// picture through a frame source to the player surface. Both call this function before they create
// a widget, because Qt needs its QApplication first. All set-up stays outside the timed loops, so
// the timings cover painting alone.
QApplication& application()
{
    return orvel::bench::application("timeline_bench");
}

// One byte value fills all four channels, alpha included, so `level` also sets how opaque the tile
// is.
std::shared_ptr<const Rgba8Image> frame(std::uint8_t level)
{
    auto made = std::make_shared<Rgba8Image>();
    made->width = 160;
    made->height = 90;
    made->pixels.assign(160 * 90 * 4, level);
    return made;
}

struct Roll {
    explicit Roll(int clips)
    {
        application();
        model = orvel::bench::videoModel(temp.path(), cache);
        std::vector<VideoClip> roll;
        for (int index = 0; index < clips; ++index) {
            VideoClip clip;
            clip.id = Uuid::random();
            clip.url = temp / ("Clip " + std::to_string(index) + ".mov");
            clip.size = {3840, 2160};
            clip.duration = {12480, 1000};
            clip.frameDuration = {1001, 24000};
            // Each tile is an image of its own, not a shared one. The cast wraps at 256, so clip
            // 32 starts again at level 0 (32 * 8 = 256).
            for (int tile = 0; tile < 8; ++tile)
                clip.thumbnails.push_back(frame(std::uint8_t(index * 8 + tile)));
            roll.push_back(std::move(clip));
        }
        model->setRoll(std::move(roll));
        // The local vector has been moved from, so the id is read back from the model. front()
        // needs a roll of at least one clip.
        model->setActiveID(model->roll().front().id);
        model->setZoom(VideoFilmRollView::zoomFor(16));
        timeline = std::make_unique<FilmRollSurface>(*model);
        timeline->resize(1440, 110);
        // The middle of the roll.
        timeline->horizontalScrollBar()->setValue(timeline->horizontalScrollBar()->maximum() / 2);
        // Divides by the same 16 that went into the zoom, so the two must change together: a
        // centre at x = 8000 puts the playhead at 500.
        model->setPlayhead((timeline->visibleRect().center().x()) / 16);
    }

    // Members are destroyed in reverse order: the surface goes before the model it refers to, and
    // the folder goes last.
    test::TempDir temp;
    VideoThumbnailCache cache{temp / "thumbs"};
    std::unique_ptr<VideoModel> model;
    std::unique_ptr<FilmRollSurface> timeline;
};

void BM_TimelinePaint(benchmark::State& state)
{
    Roll roll(int(state.range(0)));
    QImage image(1440, 110, QImage::Format_ARGB32_Premultiplied);
    const QRectF visible = roll.timeline->visibleRect();
    for (auto _ : state) {
        QPainter painter(&image);
        // Moves the left edge of the visible part to x = 0; without it the middle of the roll
        // would fall outside the 1440 pixel image.
        painter.translate(-visible.left(), 0);
        roll.timeline->paintDocument(painter, visible);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TimelinePaint)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

// Gives the same picture and the same number 1 on each call. QImage shares its pixels, so
// returning it copies no pixel data.
class FixedFrame final : public VideoFrameSource {
public:
    explicit FixedFrame(QImage image) : image_(std::move(image)) {}
    VideoSurfaceFrame shownFrame() const override { return {image_, 1}; }
    bool readyForDisplay() const override { return true; }

private:
    QImage image_;
};

void BM_ViewportPresent(benchmark::State& state)
{
    application();
    QImage pixels(3840, 2160, QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    FixedFrame source(pixels);
    VideoViewport viewport(&source, {});
    viewport.resize(1440, 810);
    viewport.configure(false, {3840, 2160});
    // Lets pending resize and layout events run before the surface's size is taken for the target
    // image.
    QApplication::processEvents();
    VideoPlayerSurface& surface = *viewport.video();
    QImage image(surface.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        surface.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ViewportPresent)->Name("BM_ViewportPresent/3840x2160")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
