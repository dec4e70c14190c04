// Runs with QT_SCALE_FACTOR=2: a device pixel ratio of 2 on the X screen.
#include "OrvelVideo/videoui/VideoPlayerSurface.h"
#include "tests/OrvelVideo/videoui/timeline/TimelineFixture.h"

namespace orvel::test {
namespace {

using ViewportScaleTest = TimelineFixture;

// At a ratio of 2, 200 x 120 video pixels take 100 x 60 points. A checkerboard of single pixels
// shows scaling or a shift by half a pixel at once, because blended neighbours turn grey.
TEST_F(ViewportScaleTest, AtActualSizeOneVideoPixelCoversOneDevicePixel)
{
    QImage checkerboard(200, 120, QImage::Format_RGB32);
    for (int y = 0; y < checkerboard.height(); ++y)
        for (int x = 0; x < checkerboard.width(); ++x)
            checkerboard.setPixel(x, y, (x + y) % 2 ? 0xffffffff : 0xff000000);
    ScriptedFrameSource source;
    auto* viewport = new VideoViewport(&source, {});
    show(viewport, {400, 300});
    // The sizes and the factor below hold for a ratio of 2 alone, so the test stops here on
    // another one.
    ASSERT_EQ(viewport->devicePixelRatioF(), 2.0);
    viewport->configure(true, {200, 120});
    source.show(checkerboard);
    EXPECT_EQ(viewport->video()->size(), QSize(100, 60));

    // The screenshot delivers the repaint the frame posted before it grabs.
    const QImage shot = screenshot(window.get(), "video-viewport-checkerboard-scale-2");
    // mapTo() gives points, the screenshot is read in device pixels.
    const QPoint origin = viewport->video()->mapTo(window.get(), QPoint(0, 0)) * 2;
    int wrong = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const QColor seen = shot.pixelColor(origin + QPoint(x, y));
            const int want = (x + y) % 2 ? 255 : 0;
            // A difference of up to 8 levels passes, while a grey near 128 does not. Red alone
            // will do, as the picture has no colour.
            wrong += std::abs(seen.red() - want) > 8 ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0) << "at " << origin.x() << "," << origin.y() << " of " << shot.width() << "x"
                        << shot.height();
}

} // namespace
} // namespace orvel::test
