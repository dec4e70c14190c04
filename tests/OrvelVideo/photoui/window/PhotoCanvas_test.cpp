/*
 * Tests the photo canvas from its bare geometry up to whole gestures. The static size and text
 * functions are checked with plain numbers and no window. After that a PhotoCanvas in a 1000 by
 * 800 window, and a CropCanvasSurface shown as a window of its own, receive simulated keys, drags
 * and drops while Host logs the callbacks in the order they come. Host only records, so a test
 * that needs a different frame or ratio sets a new configuration itself. The fixed window size is
 * what makes the expected pixel positions computable.
 */
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/photoui/CropCanvasSurface.h"
#include "OrvelVideo/photoui/PhotoCanvas.h"
#include "OrvelVideo/photoui/ZoomCanvasSurface.h"
#include "tests/support/window/WindowTest.h"

#include <QAccessible>
#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace orvel {
namespace {

using Corner = CropInteractionGeometry::Corner;
using test::flatArea;

// Red runs from 80 to at most 229 and green from 90 to at most 209, so no pixel is black, white or
// the canvas grey of 28. At width 400 the last column has red 80 + 399 * 150 / 400 = 229 in whole
// numbers. With a zero width or height the loops never reach the divisions.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(80 + x * 150 / width, 90 + y * 120 / height, 140));
    return image;
}

// ---- Headless geometry.

TEST(CropCanvasGeometryTest, PhotographIsFittedBelowTheBar)
{
    struct Case {
        SizeD source;
        SizeD bounds;
        RectD expected;
    };
    // The area is 1000 - 24 by 800 - 68, that is 976 by 732, starting at y 44. The portrait scales
    // by 732 / 4000 = 0.183 to a width of 549 and is centred at (1000 - 549) / 2 = 225.5. Bounds
    // of 10 by 10 leave an area held at 1 by 1, so the photograph becomes 1 by 0.75 around (5,
    // 44.5). An empty source gives an empty rectangle in the middle of the area, at y 44 + 32 / 2
    // = 60.
    const Case cases[] = {
        {{4000, 3000}, {1000, 800}, {12, 44, 976, 732}},
        {{3000, 4000}, {1000, 800}, {225.5, 44, 549, 732}},
        // Smaller than the margins: still a positive area.
        {{4000, 3000}, {10, 10}, {4.5, 44.125, 1, 0.75}},
        {{0, 0}, {100, 100}, {50, 60, 0, 0}},
    };
    for (const Case& c : cases) {
        const RectD r = CropCanvasSurface::imageBounds(c.source, c.bounds);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9);
        EXPECT_NEAR(r.y, c.expected.y, 1e-9);
        EXPECT_NEAR(r.width, c.expected.width, 1e-9);
        EXPECT_NEAR(r.height, c.expected.height, 1e-9);
    }
}

TEST(CropCanvasGeometryTest, FrameValueReadsWholePixelsAndNeverOverflows)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The first case gives 2000.5 by 750.25, read as 2000 by 750. A product that is not finite
    // reads as 0: infinity times 3000, 1e300 times 1e300, which overflows to infinity, and NaN
    // times 10. Converting such a double straight to an integer would be undefined.
    const std::pair<RectD, SizeD> cases[] = {
        {{0, 0, 0.5, 0.25}, {4001, 3001}},
        {{0, 0, 1, 1}, {3000, 2000}},
        {{0, 0, inf, 1}, {3000, 2000}},
        {{0, 0, 1e300, std::nan("")}, {1e300, 10}},
    };
    // Matched to the cases by index, so a new case needs its text at the same place.
    const char* expected[] = {"2000 by 750 pixels", "3000 by 2000 pixels", "0 by 2000 pixels",
                              "0 by 0 pixels"};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CropCanvasSurface::frameValue(cases[i].first, cases[i].second).toStdString(), expected[i]);
}

TEST(PhotoCanvasGeometryTest, ReportedViewportLeavesTheMargins)
{
    // The margins take 24 from the width and 20 from the height, or 68 when the flag is true: 800
    // - 68 = 732. For 20 by 10 the differences are -4 and -10, and both sides are held at 1.
    EXPECT_EQ(PhotoCanvas::reportedViewport({1000, 800}, false), (SizeD{976, 780}));
    EXPECT_EQ(PhotoCanvas::reportedViewport({1000, 800}, true), (SizeD{976, 732}));
    EXPECT_EQ(PhotoCanvas::reportedViewport({20, 10}, false), (SizeD{1, 1}));
}

// ---- The canvas in a window.

// Records what the canvas tells its host.
struct Host {
    // One log shared by all callbacks, so a test can compare the order across them; the vectors
    // below keep the arguments.
    std::vector<std::string> calls;
    std::vector<std::filesystem::path> drops;
    std::vector<SizeD> viewports;
    std::vector<RectD> frames;
    std::vector<double> angles;
    int opens = 0;

    // The callbacks hold this Host's address, so it has to outlive the widget that keeps them.
    // Both fixtures declare host before their widget, which is therefore destroyed first.
    CropCanvasConfiguration crop(QImage image, RectD frame, SizeD pixels)
    {
        CropCanvasConfiguration c;
        c.image = std::move(image);
        c.frame = frame;
        c.pixelSize = pixels;
        c.ratioTitle = "Original";
        c.begin = [this] { calls.push_back("begin"); };
        c.update = [this](RectD f) {
            calls.push_back("update");
            frames.push_back(f);
        };
        c.end = [this] { calls.push_back("end"); };
        c.finish = [this] { calls.push_back("finish"); };
        c.rotate = [this](double a) {
            calls.push_back("rotate");
            angles.push_back(a);
        };
        return c;
    }
};

class PhotoCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EditorTheme::registerFonts();
        window = std::make_unique<QWidget>();
        window->setWindowTitle("Photo canvas");
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the canvas fills the window, so 1000 by 800 is the canvas's own size in
        // the expected numbers.
        layout->setContentsMargins(0, 0, 0, 0);
        PhotoCanvas::Callbacks callbacks;
        callbacks.open = [this] { ++host.opens; };
        callbacks.drop = [this](std::filesystem::path p) { host.drops.push_back(std::move(p)); };
        callbacks.viewportChanged = [this](SizeD s, double) { host.viewports.push_back(s); };
        callbacks.onToggleZoom = [this] { host.calls.push_back("toggle"); };
        // The window owns the canvas as its parent; the raw pointer is good for as long as the
        // window lives.
        canvas = new PhotoCanvas(std::move(callbacks), window.get());
        layout->addWidget(canvas);
        window->resize(1000, 800);
    }

    void show(PhotoCanvas::Content content)
    {
        canvas->setContent(std::move(content));
        ASSERT_TRUE(test::showAndActivate(window.get()));
    }

    // One fixed format lets the pixels be compared with exact colours.
    QImage grab() { return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Plays a drag as the window system would, entering first and then dropping. The events only
    // borrow the data, so the caller keeps it alive and frees it.
    void drop(QMimeData* data)
    {
        const QPoint at(500, 400);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &enter);
        // A refused entry is followed by no drop, so a test sees a refusal as an unchanged
        // host.drops.
        if (!enter.isAccepted())
            return;
        EXPECT_TRUE(canvas->isDropTarget());
        QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &dropped);
        // Lets work queued by the drop run before the caller looks at the host.
        QApplication::processEvents();
    }

    Host host;
    std::unique_ptr<QWidget> window;
    PhotoCanvas* canvas = nullptr;
};

TEST_F(PhotoCanvasTest, EmptyStateInvitesToOpenOrDrop)
{
    show({});
    EXPECT_TRUE(canvas->emptyState()->isVisible());
    EXPECT_FALSE(canvas->renderingBadge()->isVisible());
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // reported.
    ASSERT_FALSE(host.viewports.empty());
    EXPECT_EQ(host.viewports.back(), (SizeD{976, 780}));
    test::screenshot(window.get(), "photo-canvas-empty");
    // The top left corner lies away from the middle of the canvas, and the tolerance of 0 asks for
    // the exact background.
    EXPECT_TRUE(flatArea(grab(), QRect(0, 0, 200, 100), QColor(28, 28, 28), 0));

    // The shortcut presses the button, which clicks once its press shows.
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return host.opens == 1; }));

    // Two files: only the first; text and remote URLs are refused.
    auto files = std::make_unique<QMimeData>();
    files->setUrls({QUrl::fromLocalFile("/photos/a.jpg"), QUrl::fromLocalFile("/photos/b.jpg")});
    drop(files.get());
    ASSERT_EQ(host.drops.size(), 1u);
    EXPECT_EQ(host.drops[0], std::filesystem::path("/photos/a.jpg"));
    EXPECT_FALSE(canvas->isDropTarget());
    auto text = std::make_unique<QMimeData>();
    // The text is a path just like the accepted ones, so it is refused for coming as text and not
    // as a URL.
    text->setText("/photos/c.jpg");
    drop(text.get());
    auto remote = std::make_unique<QMimeData>();
    remote->setUrls({QUrl("https://example.org/d.jpg")});
    drop(remote.get());
    // Still the one drop from the file URLs: neither refused drag added another.
    EXPECT_EQ(host.drops.size(), 1u);
    EXPECT_EQ(canvas->accessibleName(), "Edited photograph");
}

TEST_F(PhotoCanvasTest, RenderingWithoutImageShowsOnlyTheBadge)
{
    PhotoCanvas::Content content;
    content.isRendering = true;
    show(content);
    EXPECT_FALSE(canvas->emptyState()->isVisible());
    EXPECT_FALSE(canvas->zoomSurface()->isVisible());
    EXPECT_TRUE(canvas->renderingBadge()->isVisible());
    const QRect badge = canvas->renderingBadge()->geometry();
    // QRect::right() is the last column inside the rectangle, so width - 13 leaves 12 points free,
    // the same as at the top. At a width of 1000 it is 987, with columns 988 to 999 beside it.
    EXPECT_EQ(badge.right(), canvas->width() - 13);
    EXPECT_EQ(badge.top(), 12);
    test::screenshot(window.get(), "photo-canvas-badge");

    // With an image, fitted; with comparison, the comparison's name.
    content.image = gradient(4000, 3000);
    // Mirrored, so that the two halves can be told apart in the screenshot.
    content.original = gradient(4000, 3000).mirrored(true, false);
    content.comparison = true;
    content.isRendering = false;
    canvas->setContent(content);
    QApplication::processEvents();
    EXPECT_TRUE(canvas->zoomSurface()->isVisible());
    EXPECT_FALSE(canvas->renderingBadge()->isVisible());
    EXPECT_EQ(canvas->accessibleName(), "Photo comparison. Original on the left, edited on the right.");
    test::screenshot(window.get(), "photo-canvas-comparison");

    // A canvas of 20 × 10 points reports 1 × 1.
    window->resize(20, 10);
    // The layout's minimum size can keep the window larger than asked, so the canvas is also
    // resized directly.
    canvas->resize(20, 10);
    QApplication::processEvents();
    EXPECT_EQ(host.viewports.back(), (SizeD{1, 1}));
}

TEST_F(PhotoCanvasTest, CropEditingTakesTheKeysAndTheDragsEndOnce)
{
    PhotoCanvas::Content content;
    content.image = gradient(400, 300);
    // Stays set during crop editing below, where the badge must be hidden although a rendering is
    // running.
    content.isRendering = true;
    show(content);
    // Emptied so that the size check below counts just the report caused by entering crop editing.
    host.viewports.clear();

    // Return without crop editing is not the canvas's.
    QTest::keyClick(canvas, Qt::Key_Return);
    EXPECT_TRUE(host.calls.empty());

    // The image is a tenth of the stated pixel size. The key steps below are 1 / 4000 and 1 /
    // 3000, so they are measured against pixelSize and not against the preview.
    content.crop = host.crop(gradient(400, 300), {0.25, 0.25, 0.5, 0.5}, {4000, 3000});
    canvas->setContent(content);
    QApplication::processEvents();
    EXPECT_TRUE(canvas->hasFocus());
    EXPECT_TRUE(canvas->cropSurface()->isVisible());
    EXPECT_FALSE(canvas->zoomSurface()->isVisible());
    EXPECT_FALSE(canvas->renderingBadge()->isVisible());
    ASSERT_EQ(host.viewports.size(), 1u);
    EXPECT_EQ(host.viewports.back(), (SizeD{976, 732}));
    EXPECT_EQ(canvas->accessibleName(),
              "Crop photograph. Drag the frame to move it, or drag a corner to resize. Return finishes.");

    // One key, one source pixel, one whole gesture.
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Up);
    // Each key closes its own gesture before the next one begins, so two keys make two complete
    // gestures.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin", "update", "end", "begin", "update", "end"}));
    EXPECT_DOUBLE_EQ(host.frames[0].x, 0.25 + 1.0 / 4000);
    EXPECT_DOUBLE_EQ(host.frames[1].y, 0.25 - 1.0 / 3000);
    host.calls.clear();
    QTest::keyClick(canvas, Qt::Key_Return);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"finish"}));
    host.calls.clear();

    // The crop frame still being prepared: arrows do nothing.
    CropCanvasConfiguration preparing = *content.crop;
    // A null image stands for a preparing crop; the rest of the configuration, callbacks included,
    // stays as it was, so an empty log means that the key itself was ignored.
    preparing.image = QImage();
    PhotoCanvas::Content waiting = content;
    waiting.crop = preparing;
    canvas->setContent(waiting);
    QTest::keyClick(canvas, Qt::Key_Left);
    EXPECT_TRUE(host.calls.empty());
    test::screenshot(window.get(), "photo-crop-without-image");

    // A drag in the frame moves it from where it started; leaving crop
    // editing mid-drag ends it once.
    canvas->setContent(content);
    QApplication::processEvents();
    test::screenshot(window.get(), "photo-crop");
    CropCanvasSurface* surface = canvas->cropSurface();
    QWidget* area = surface->frameArea();
    const QPoint middle(area->width() / 2, area->height() / 2);
    // A drag gives the canvas the keys back.
    canvas->clearFocus();
    // The focus was taken away just above, so having it again must come from this press.
    QTest::mousePress(area, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(canvas->hasFocus());
    QTest::mouseMove(area, middle + QPoint(40, 0));
    // The press alone gives begin and a first update, and the single move gives the second.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin", "update", "update"}));
    const RectD bounds = surface->imageBounds();
    // Pointer travel becomes a fraction of the displayed photograph: 40 points over 976 is about
    // 0.041, so x ends near 0.291.
    EXPECT_NEAR(host.frames.back().x, 0.25 + 40 / bounds.width, 1e-9);
    content.crop.reset();
    canvas->setContent(content);
    EXPECT_EQ(host.calls.back(), "end");
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end"), 1);
    EXPECT_FALSE(canvas->hasFocus());
    // The release arrives after the gesture has already been closed and must not close it again.
    QTest::mouseRelease(area, Qt::LeftButton, {}, middle + QPoint(40, 0));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end"), 1);
    EXPECT_EQ(host.viewports.back(), (SizeD{976, 780}));
}

class CropSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EditorTheme::registerFonts();
        surface = std::make_unique<CropCanvasSurface>();
        surface->setWindowTitle("Crop surface");
        // Stands in for the canvas that would take the keyboard focus; the tests only count the
        // requests.
        surface->setFocusCanvas([this] { ++focuses; });
        surface->resize(1000, 800);
    }

    void show(CropCanvasConfiguration configuration)
    {
        surface->setConfiguration(std::move(configuration));
        ASSERT_TRUE(test::showAndActivate(surface.get()));
    }

    // A point of the surface as a point of `child`.
    static QPoint in(QWidget* child, PointD point)
    {
        // Only right for a direct child of the surface, since the point is read in the parent's
        // coordinates. Fractions are cut off, so a position can be off by less than one point.
        return child->mapFrom(child->parentWidget(), QPoint(int(point.x), int(point.y)));
    }

    Host host;
    std::unique_ptr<CropCanvasSurface> surface;
    int focuses = 0;
};

TEST_F(CropSurfaceTest, DimsOnlyOutsideTheFrameAndDrawsTheHandles)
{
    QImage white(4000, 3000, QImage::Format_RGB32);
    white.fill(Qt::white);
    show(host.crop(white, {0.25, 0.25, 0.5, 0.5}, {4000, 3000}));
    const QImage pixels = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const RectD b = surface->imageBounds();
    EXPECT_EQ(b, (RectD{12, 44, 976, 732}));
    // Outside the frame: white at 45 %; inside: the photograph itself.
    EXPECT_TRUE(flatArea(pixels, QRect(20, 60, 200, 100), QColor(115, 115, 115), 1));
    EXPECT_TRUE(flatArea(pixels, QRect(300, 300, 40, 40), QColor(255, 255, 255), 0));
    // Outside the photograph: the canvas grey; the bar at the top.
    EXPECT_TRUE(flatArea(pixels, QRect(0, 60, 10, 700), QColor(28, 28, 28), 0));
    EXPECT_EQ(pixels.pixelColor(300, 10), QColor(31, 31, 31));
    // The corner handle: a white square over the dimmed part.
    const RectD d = surface->displayedFrame();
    // Three points up and left of the frame's corner, (253, 224), which would be grey if the
    // handle did not reach beyond the frame.
    EXPECT_EQ(pixels.pixelColor(int(d.x) - 3, int(d.y) - 3), QColor(255, 255, 255));
    test::screenshot(surface.get(), "photo-crop-surface");
}

TEST_F(CropSurfaceTest, DragsGoThroughTheGeometryFromWhereTheyStarted)
{
    show(host.crop(gradient(400, 400), {0.25, 0.25, 0.5, 0.5}, {1000, 1000}));
    // Taken once and used for all the pointer positions below. The square photograph is shown 732
    // by 732 at (134, 44), so the frame is 366 by 366 at (317, 227).
    const RectD d = surface->displayedFrame();
    const RectD b = surface->imageBounds();

    // A click without movement is a whole gesture.
    QWidget* area = surface->frameArea();
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin", "update", "end"}));
    // The update of a plain click carries the frame unchanged.
    EXPECT_EQ(host.frames.back(), (RectD{0.25, 0.25, 0.5, 0.5}));
    EXPECT_GE(focuses, 1);

    // A move beyond the frame keeps going and stops at the plane's edge.
    host.calls.clear();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
    // 2000 points are more than twice the photograph's width. The frame stops at 0 with its width
    // kept, so the move does not turn into a resize.
    QTest::mouseMove(area, QPoint(10 - 2000, 10));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(10 - 2000, 10));
    EXPECT_DOUBLE_EQ(host.frames.back().x, 0);
    EXPECT_DOUBLE_EQ(host.frames.back().width, 0.5);
    EXPECT_EQ(host.calls.back(), "end");

    // In the square where a corner handle and a rotation zone overlap, the
    // handle wins: a resize, here at a ratio of 1.5 on the square plane.
    CropCanvasConfiguration ratio = surface->configuration();
    ratio.aspectRatio = 1.5;
    surface->setConfiguration(ratio);
    host.calls.clear();
    const PointD overlap{d.maxX() + 10, d.maxY() + 10};
    // childAt gives the topmost child at that point, which is the widget a real press would reach.
    QWidget* target = surface->childAt(QPoint(int(overlap.x), int(overlap.y)));
    ASSERT_EQ(target, surface->cornerHandle(Corner::bottomRight));
    QTest::mousePress(target, Qt::LeftButton, {}, in(target, overlap));
    QTest::mouseMove(target, in(target, {overlap.x + 60, overlap.y + 20}));
    QTest::mouseRelease(target, Qt::LeftButton, {}, in(target, {overlap.x + 60, overlap.y + 20}));
    ASSERT_EQ(host.calls.front(), "begin");
    EXPECT_EQ(host.calls.back(), "end");
    const RectD resized = host.frames.back();
    // The frame is in fractions of the plane, so both sides are scaled to pixels before the ratio
    // is taken.
    EXPECT_NEAR(resized.width * 1000 / (resized.height * 1000), 1.5, 0.01);

    // Beyond the handle, diagonally out: a rotation around the centre taken
    // at the start, whatever the host does with the frame meanwhile.
    host.calls.clear();
    const PointD outside{d.maxX() + 30, d.maxY() + 30};
    QWidget* zone = surface->childAt(QPoint(int(outside.x), int(outside.y)));
    ASSERT_EQ(zone, surface->rotationHandle(Corner::bottomRight));
    const PointD centre{d.x + d.width / 2, d.y + d.height / 2};
    QTest::mousePress(zone, Qt::LeftButton, {}, in(zone, outside));
    CropCanvasConfiguration moved = surface->configuration();
    // This puts the frame's centre at (317, 227) instead of (500, 410). Measured around the new
    // centre, the drag below would turn by about 49 degrees and fail the check for 90.
    moved.frame = {0.1, 0.1, 0.3, 0.3};
    surface->setConfiguration(moved);
    // A quarter turn about the captured centre.
    const PointD turned{centre.x - (outside.y - centre.y), centre.y + (outside.x - centre.x)};
    QTest::mouseMove(surface.get(), QPoint(int(turned.x), int(turned.y)));
    QTest::mouseMove(zone, in(zone, turned));
    QTest::mouseRelease(zone, Qt::LeftButton, {}, in(zone, turned));
    ASSERT_GE(host.angles.size(), 2u);
    EXPECT_NEAR(std::fabs(host.angles.back()), 90, 1.5);
    EXPECT_EQ(host.calls.front(), "begin");
    EXPECT_EQ(host.calls.back(), "end");
    // A new configuration in the middle of a drag must not start a second gesture.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "begin"), 1);
    (void)b;

    // Accessible steps: whole gestures of 1 % and 0.1 degree.
    host.calls.clear();
    // Replaces the ratio and the moved frame from above, so the steps below start from known
    // values.
    surface->setConfiguration(host.crop(gradient(400, 400), {0.25, 0.25, 0.5, 0.5}, {1000, 1000}));
    surface->adjustCorner(Corner::topLeft, +1);
    // A positive step grows the frame outwards: the top left corner goes from 0.25 to 0.24.
    EXPECT_NEAR(host.frames.back().x, 0.24, 1e-9);
    surface->adjustRotation(-1);
    EXPECT_NEAR(host.angles.back(), -0.1, 1e-12);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin", "update", "end", "begin", "rotate", "end"}));
    EXPECT_EQ(surface->cornerHandle(Corner::topLeft)->accessibleName(), "Resize top left crop corner");
    EXPECT_EQ(surface->rotationHandle(Corner::bottomRight)->accessibleName(),
              "Rotate from bottom right crop corner");
    EXPECT_EQ(surface->frameArea()->accessibleDescription(), "500 by 500 pixels");
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(surface->frameArea());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->text(QAccessible::Value), "500 by 500 pixels");
    EXPECT_EQ(frame->text(QAccessible::Name), "Crop frame");
    host.calls.clear();
    QAccessibleInterface* handle =
        QAccessible::queryAccessibleInterface(surface->cornerHandle(Corner::bottomRight));
    ASSERT_NE(handle, nullptr);
    // An accessible object without actions returns null here, and the next line would dereference
    // it.
    ASSERT_NE(handle->actionInterface(), nullptr);
    handle->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    // The step starts from the configured width of 0.5. The earlier corner step was only reported
    // to the host and never written back, so it does not count here.
    EXPECT_NEAR(host.frames.back().width, 0.49, 1e-9);
    QAccessibleInterface* turn =
        QAccessible::queryAccessibleInterface(surface->rotationHandle(Corner::topLeft));
    ASSERT_NE(turn, nullptr);
    turn->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // The angle belongs to this gesture alone; added to the earlier -0.1 it would be 0.
    EXPECT_NEAR(host.angles.back(), 0.1, 1e-12);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin", "update", "end", "begin", "rotate", "end"}));

    // "Done" finishes on its own.
    host.calls.clear();
    QTest::mouseClick(surface->doneButton(), Qt::LeftButton);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"finish"}));
}

TEST_F(CropSurfaceTest, ADragCutOffWithoutReleaseEndsOnce)
{
    show(host.crop(gradient(400, 400), {0.25, 0.25, 0.5, 0.5}, {1000, 1000}));
    QWidget* area = surface->frameArea();
    // Hidden mid-drag.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(5, 5));
    // No release reaches a hidden widget, so hiding has to close the gesture.
    surface->hide();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin", "update", "end"}));
    // Another window taking over mid-drag.
    host.calls.clear();
    ASSERT_TRUE(test::showAndActivate(surface.get()));
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(5, 5));
    QWidget other;
    other.setWindowTitle("Other");
    other.resize(200, 100);
    ASSERT_TRUE(test::showAndActivate(&other));
    // The window system reports the change of activation later, so the log is checked only once
    // the surface has lost it.
    ASSERT_TRUE(test::waitUntil([&] { return !surface->isActiveWindow(); }));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin", "update", "end"}));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end"), 1);

    // A move without the button: the release went to a popup.
    host.calls.clear();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(5, 5));
    // Built by hand because it must say that no button is held although the press was never
    // released.
    QMouseEvent lost(QEvent::MouseMove, QPointF(9, 9), area->mapToGlobal(QPointF(9, 9)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &lost);
    // There is one update, from the press; the move without a button ends the drag and does not
    // shift the frame.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin", "update", "end"}));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end"), 1);
}

} // namespace
} // namespace orvel
