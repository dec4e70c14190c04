/*
 * Tests how the viewport lays out its picture, scrolls and reports readiness. The layout is
 * checked first as plain arithmetic from mode, pixel size, ratio and visible area. The window
 * tests then feed the viewport from a scripted source and switch it between fit and actual size
 * with configure(). Readiness reports come later than the signal that causes them, so the tests
 * wait for a report before they read it. The last test follows readiness and clip size through the
 * whole workspace and the model.
 */
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
#include "OrvelVideo/videoui/VideoPlayerSurface.h"
#include "tests/OrvelVideo/videoui/timeline/TimelineFixture.h"

#include <QPainter>
#include <QScrollBar>

namespace orvel::test {
namespace {

using ViewportTest = TimelineFixture;

// A test card: a gradient with a white frame and a red block at the top left.
QImage card(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 60, 120));
    gradient.setColorAt(1, QColor(220, 170, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 8));
    // A pen 8 wide is centred on its line, so an inset of 4 keeps the full stroke inside the
    // image. A picture cropped at an edge then shows a thinner frame in the screenshot.
    painter.drawRect(image.rect().adjusted(4, 4, -4, -4));
    painter.fillRect(QRect(width / 10, height / 10, width / 8, height / 8), QColor(200, 30, 30));
    return image;
}

// The check after the table fits 1920 x 1080 into a square of 1000: the height is 1000 * 1080 /
// 1920 = 562.5, and the rest is halved above and below, (1000 - 562.5) / 2 = 218.75.
TEST(ViewportLayout, CanvasAndPictureFollowModeSizeAndRatio)
{
    struct Case {
        const char* what;
        bool actual;
        QSizeF pixels;
        qreal ratio;
        QSize visible;
        QSize canvas;
        QRect picture;
    };
    // At actual size the picture is pixels / ratio, as 3840 / 2 = 1920. The canvas is the larger
    // of picture and visible area on each axis, and the picture is centred in it: 800 x 450 in
    // 1000 x 600 starts at (1000 - 800) / 2 = 100 and (600 - 450) / 2 = 75. The tall video shows
    // that the axes are separate: it is centred across but starts at 0 down, on a canvas of 1600.
    const Case cases[] = {
        {"4K at ratio 2 is 1920 x 1080 points",
         true,
         {3840, 2160},
         2,
         {1000, 600},
         {1920, 1080},
         {0, 0, 1920, 1080}},
        {"a smaller video is centred", true, {800, 450}, 1, {1000, 600}, {1000, 600}, {100, 75, 800, 450}},
        {"no clip fills the area", true, {0, 0}, 2, {1000, 600}, {1000, 600}, {0, 0, 1000, 600}},
        {"fit fills the area", false, {3840, 2160}, 2, {1000, 600}, {1000, 600}, {0, 0, 1000, 600}},
        {"taller than wide", true, {400, 1600}, 1, {1000, 600}, {1000, 1600}, {300, 0, 400, 1600}},
    };
    for (const Case& c : cases) {
        const VideoViewport::Layout layout = VideoViewport::layoutFor(c.actual, c.pixels, c.ratio, c.visible);
        EXPECT_EQ(layout.canvas, c.canvas) << c.what;
        EXPECT_EQ(layout.picture, c.picture) << c.what;
    }
    // Fitted frames letterbox.
    EXPECT_EQ(VideoPlayerSurface::fittedRect({1920, 1080}, {0, 0, 1000, 1000}),
              QRectF(0, 218.75, 1000, 562.5));
}

TEST_F(ViewportTest, ActualSizeScrollsFromTheCentreAndKeepsTheUsersScroll)
{
    ScriptedFrameSource source;
    source.ready = true;
    auto* viewport = new VideoViewport(&source, {});
    show(viewport, {1000, 600});
    source.show(card(1920, 1080));
    const qreal ratio = viewport->devicePixelRatioF();
    // Multiplied by the screen's ratio, so that actual size comes to 1920 x 1080 points whatever
    // screen the test runs on.
    const QSizeF pixels(1920 * ratio, 1080 * ratio);

    viewport->configure(false, pixels);
    EXPECT_FALSE(viewport->horizontalScrollBar()->isVisible());
    EXPECT_EQ(viewport->video()->geometry(), viewport->viewport()->rect());
    screenshot(window.get(), "video-viewport-fit");

    viewport->configure(true, pixels);
    settleEvents();
    EXPECT_TRUE(viewport->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(viewport->verticalScrollBar()->isVisible());
    // Read after configure(), since visible scroll bars can take room from the 1000 x 600. With
    // the full area the centre would be at (460, 240).
    const QSize visible = viewport->viewport()->size();
    EXPECT_EQ(viewport->currentLayout().canvas, QSize(1920, 1080));
    EXPECT_EQ(viewport->scrollPosition(),
              QPoint((1920 - visible.width()) / 2, (1080 - visible.height()) / 2));
    EXPECT_EQ(viewport->video()->size(), QSize(1920, 1080));
    screenshot(window.get(), "video-viewport-actual-size");

    // The user's scroll survives the same configuration and a resize.
    viewport->horizontalScrollBar()->setValue(17);
    viewport->verticalScrollBar()->setValue(5);
    viewport->configure(true, pixels);
    window->resize(900, 560);
    viewport->resize(900, 560);
    settleEvents();
    EXPECT_EQ(viewport->scrollPosition(), QPoint(17, 5));
    // The video widget moves against the scroll, so a scroll of (17, 5) puts its corner at (-17,
    // -5).
    EXPECT_EQ(viewport->video()->pos(), QPoint(-17, -5));

    // Back to fit: no bars, the picture fills the area again.
    viewport->configure(false, pixels);
    settleEvents();
    EXPECT_FALSE(viewport->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(viewport->verticalScrollBar()->isVisible());
    EXPECT_EQ(viewport->video()->geometry(), viewport->viewport()->rect());
}

TEST_F(ViewportTest, ReadinessTurnsTrueOnlyAfterTheNewItemsFirstFrame)
{
    ScriptedFrameSource source;
    source.ready = true;
    std::vector<bool> reports;
    VideoViewport viewport(&source, [&](bool ready) { reports.push_back(ready); });
    EXPECT_TRUE(reports.empty()); // never from inside the call
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    EXPECT_TRUE(reports.back());

    // A new item: not ready until its first frame is shown.
    source.ready = false;
    emit source.readyChanged();
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_FALSE(reports.back());
    source.show(card(64, 36));
    source.ready = true;
    emit source.readyChanged();
    // Still 2 straight after the signal: the report is not made from inside the emit. The wait
    // that follows lets it arrive.
    EXPECT_EQ(reports.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 3; }));
    EXPECT_TRUE(reports.back());

    // Another player: its own readiness.
    ScriptedFrameSource other;
    // `other` is not ready by default, so the change of source alone has to bring a report of
    // false, although the first source was ready.
    viewport.setSource(&other);
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 4; }));
    EXPECT_FALSE(reports.back());
}

TEST_F(ViewportTest, TheFilmsWorkspaceShowsThePlayerAndWritesVideoReady)
{
    setRoll({clip("a.mov", 4)});
    VideoFilmsWorkspace workspace(*model);
    VideoViewport* viewport = workspace.playerArea()->surface();
    ScriptedFrameSource source;
    // The scripted source takes the place of the workspace's own, so readiness can be set by hand
    // while its way into the model stays the real one.
    viewport->setSource(&source);
    source.ready = true;
    emit source.readyChanged();
    EXPECT_TRUE(waitUntil([&] { return model->videoReady(); }));
    model->setActualSize(true);
    EXPECT_TRUE(viewport->actualSize());
    // The size the fixture gives its made-up clips. With an empty roll it becomes QSizeF(), which
    // is the invalid size and not 0 x 0.
    EXPECT_EQ(viewport->pixelSize(), QSizeF(1920, 1080));
    setRoll({});
    EXPECT_EQ(viewport->pixelSize(), QSizeF());
}

} // namespace
} // namespace orvel::test
