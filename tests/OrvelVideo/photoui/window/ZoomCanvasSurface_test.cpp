#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/RGBHistogram.h"
#include "OrvelVideo/photoui/ZoomCanvasSurface.h"
#include "tests/support/window/WindowTest.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace orvel {
namespace {

using test::flatArea;

// A picture whose colour tells where in it a pixel lies: red rises along x,
// green along y, blue is constant.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / std::max(width - 1, 1), y * 255 / std::max(height - 1, 1), 60);
    }
    return image;
}

// The canvas in a window of its own, with the host's actual-size state:
// the toggle flips it and updates the surface, as the photo canvas does.
class ZoomCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EditorTheme::registerFonts();
        window = std::make_unique<QWidget>();
        window->setWindowTitle("Zoom canvas");
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        surface = new ZoomCanvasSurface(window.get());
        layout->addWidget(surface);
        window->resize(824, 620);
    }

    void show(QImage image, QImage original = {}, bool comparison = false)
    {
        content.image = std::move(image);
        content.original = std::move(original);
        content.comparison = comparison;
        content.displayScale = 1;
        content.onToggleZoom = [this] {
            ++toggles;
            content.actualSize = !content.actualSize;
            surface->setContent(content);
        };
        surface->setContent(content);
        ASSERT_TRUE(test::showAndActivate(window.get()));
    }

    // A document point as a point of the viewport widget.
    QPoint at(QPointF document) const
    {
        const PointD scroll = surface->scrollPosition();
        return QPoint(int(std::lround(document.x() - scroll.x)), int(std::lround(document.y() - scroll.y)));
    }

    QImage grab() { return surface->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<QWidget> window;
    ZoomCanvasSurface* surface = nullptr;
    ZoomCanvasSurface::Content content;
    int toggles = 0;
};

TEST_F(ZoomCanvasTest, ClickTogglesAroundTheClickedPointAndDragPansAtActualSize)
{
    show(gradient(4000, 3000));
    QWidget* port = surface->viewport();
    const QSize size = port->size();
    // Fitted: the whole image inside the margins, grey around it.
    const CanvasZoomLayout fitted({4000, 3000}, {double(size.width()), double(size.height())}, 1, false);
    EXPECT_EQ(surface->canvasLayout(), fitted);
    const RectD r = fitted.imageRect;
    QImage shot = test::screenshot(window.get(), "photo-zoom-fitted");
    const QImage pixels = grab();
    EXPECT_TRUE(flatArea(pixels, QRect(0, 0, int(r.x) - 1, size.height()), QColor(28, 28, 28), 0));
    const QColor inside = pixels.pixelColor(int(r.x + r.width * 0.75), int(r.y + r.height * 0.25));
    EXPECT_NEAR(inside.red(), 191, 4);
    EXPECT_NEAR(inside.green(), 64, 4);

    // A click on the image switches to actual size centred on that spot.
    const QPointF spot(r.x + r.width * 0.75, r.y + r.height * 0.25);
    QTest::mouseClick(port, Qt::LeftButton, {}, at(spot));
    EXPECT_EQ(toggles, 1);
    ASSERT_TRUE(content.actualSize);
    EXPECT_NEAR(surface->anchor().x, 0.75, 0.01);
    EXPECT_NEAR(surface->anchor().y, 0.25, 0.01);
    const CanvasZoomLayout& actual = surface->canvasLayout();
    EXPECT_EQ(actual.imageRect.width, 4000);
    const PointD expected = actual.scrollOrigin(surface->anchor());
    EXPECT_NEAR(surface->scrollPosition().x, expected.x, 1);
    EXPECT_NEAR(surface->scrollPosition().y, expected.y, 1);
    EXPECT_TRUE(surface->horizontalScrollBar()->isVisible());
    // One image pixel per device pixel: the pixel under the centre is the
    // image's pixel at the anchor.
    QApplication::processEvents();
    const QImage actualPixels = grab();
    const QPoint centre(port->width() / 2, port->height() / 2);
    const QPointF documentCentre =
        QPointF(centre) + QPointF(surface->scrollPosition().x, surface->scrollPosition().y);
    const int ix = int(documentCentre.x() - actual.imageRect.x);
    const int iy = int(documentCentre.y() - actual.imageRect.y);
    EXPECT_EQ(actualPixels.pixel(centre), content.image.pixel(ix, iy));
    test::screenshot(window.get(), "photo-zoom-actual");

    // A drag pans by the pointer's travel and moves the anchor with it.
    const PointD before = surface->scrollPosition();
    QTest::mousePress(port, Qt::LeftButton, {}, centre);
    QTest::mouseMove(port, centre + QPoint(-30, 0));
    QTest::mouseMove(port, centre + QPoint(-100, -40));
    QTest::mouseRelease(port, Qt::LeftButton, {}, centre + QPoint(-100, -40));
    EXPECT_EQ(toggles, 1); // a drag is no click
    EXPECT_EQ(surface->scrollPosition().x, before.x + 100);
    EXPECT_EQ(surface->scrollPosition().y, before.y + 40);
    EXPECT_NEAR(surface->anchor().x, 0.75 + 100.0 / 4000, 0.001);

    // Back to fit keeps the anchor; the host's switch to actual size returns
    // to that spot, while a click (here the accessible press, at the image's
    // centre) re-anchors where it lands.
    const PointD anchor = surface->anchor();
    surface->accessibilityPress();
    EXPECT_FALSE(content.actualSize);
    EXPECT_EQ(surface->anchor(), anchor);
    EXPECT_EQ(surface->scrollPosition(), (PointD{0, 0}));
    content.actualSize = true;
    surface->setContent(content);
    EXPECT_EQ(surface->anchor(), anchor);
    EXPECT_NEAR(surface->scrollPosition().x, surface->canvasLayout().scrollOrigin(anchor).x, 1);
    content.actualSize = false;
    surface->setContent(content);
    QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(port);
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->text(QAccessible::Name), "Photo zoom and comparison viewport");
    ASSERT_NE(viewport->actionInterface(), nullptr);
    viewport->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(content.actualSize);
    EXPECT_EQ(surface->anchor(), (PointD{0.5, 0.5}));
}

TEST_F(ZoomCanvasTest, ClicksOutsideTheImageOrBeyondTheSlopDoNotToggle)
{
    show(gradient(400, 300));
    QWidget* port = surface->viewport();
    const RectD r = surface->canvasLayout().imageRect;
    // In the margin.
    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(toggles, 0);
    // Moved 5 points before release: a drag, even fitted.
    const QPoint inside(int(r.x + 50), int(r.y + 50));
    QTest::mousePress(port, Qt::LeftButton, {}, inside);
    QTest::mouseMove(port, inside + QPoint(5, 0));
    QTest::mouseRelease(port, Qt::LeftButton, {}, inside + QPoint(5, 0));
    EXPECT_EQ(toggles, 0);
    // Within 4 points: still a click.
    QTest::mousePress(port, Qt::LeftButton, {}, inside);
    EXPECT_EQ(surface->gesture(), ZoomCanvasSurface::Gesture::image);
    QTest::mouseMove(port, inside + QPoint(4, 0));
    QTest::mouseRelease(port, Qt::LeftButton, {}, inside + QPoint(4, 0));
    EXPECT_EQ(toggles, 1);

    // The host changing the mode mid-drag ends the drag: the rest of it
    // neither pans nor clicks.
    const RectD actual = surface->canvasLayout().imageRect;
    const QPoint press = at({actual.x + 60, actual.y + 60});
    QTest::mousePress(port, Qt::LeftButton, {}, press);
    content.actualSize = false;
    surface->setContent(content);
    EXPECT_EQ(surface->gesture(), ZoomCanvasSurface::Gesture::none);
    QTest::mouseMove(port, press + QPoint(1, 1));
    QTest::mouseRelease(port, Qt::LeftButton, {}, press + QPoint(1, 1));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(surface->scrollPosition(), (PointD{0, 0}));

    // A move without the button (the release went to a popup) ends it too.
    QTest::mousePress(port, Qt::LeftButton, {}, at({actual.x + 60, actual.y + 60}));
    EXPECT_EQ(surface->gesture(), ZoomCanvasSurface::Gesture::image);
    QMouseEvent lost(QEvent::MouseMove, QPointF(press), port->mapToGlobal(QPointF(press)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port, &lost);
    EXPECT_EQ(surface->gesture(), ZoomCanvasSurface::Gesture::none);
    QTest::mouseRelease(port, Qt::LeftButton, {}, press);
    EXPECT_EQ(toggles, 1);

    // A drag cut off by hiding the canvas leaves no gesture behind.
    const RectD now = surface->canvasLayout().imageRect;
    QTest::mousePress(port, Qt::LeftButton, {}, at({now.x + 10, now.y + 10}));
    EXPECT_EQ(surface->gesture(), ZoomCanvasSurface::Gesture::image);
    surface->hide();
    EXPECT_EQ(surface->gesture(), ZoomCanvasSurface::Gesture::none);
}

TEST_F(ZoomCanvasTest, ComparisonShowsTheOriginalLeftOfADraggableDivider)
{
    QImage original(400, 300, QImage::Format_RGB32);
    original.fill(QColor(0, 0, 200));
    QImage edited(400, 300, QImage::Format_RGB32);
    edited.fill(QColor(200, 0, 0));
    show(edited, original, true);
    QWidget* port = surface->viewport();
    const RectD r = surface->canvasLayout().imageRect;
    const int line = int(std::floor(r.x + 0.5 * r.width));
    QImage pixels = grab();
    test::screenshot(window.get(), "photo-zoom-comparison");
    // Below the labels: original left, edited right, the divider between.
    const double y = std::floor(r.y + r.height * 0.6);
    EXPECT_EQ(pixels.pixelColor(line - 20, int(y)), QColor(0, 0, 200));
    EXPECT_EQ(pixels.pixelColor(line + 20, int(y)), QColor(200, 0, 0));
    const QColor divider = pixels.pixelColor(line, int(y));
    EXPECT_GT(divider.green(), 150);
    // The "ORIGINAL" label: black at 60 % over the original, at its top left.
    const QColor label = pixels.pixelColor(int(r.x + 10), int(r.y + 10));
    EXPECT_NEAR(label.blue(), 80, 3);

    // Dragging the divider moves it, within 2 % of the edges; a press on the
    // image away from it is no divider drag.
    QTest::mousePress(port, Qt::LeftButton, {}, at({r.x + 0.5 * r.width, y}));
    EXPECT_EQ(surface->gesture(), ZoomCanvasSurface::Gesture::divider);
    QTest::mouseMove(port, at({r.x + 0.25 * r.width, y}));
    EXPECT_DOUBLE_EQ(surface->divider(), 0.25);
    QTest::mouseMove(port, at({r.x - 40, y}));
    EXPECT_DOUBLE_EQ(surface->divider(), 0.02);
    QTest::mouseMove(port, at({r.maxX() + 40, y}));
    EXPECT_DOUBLE_EQ(surface->divider(), 0.98);
    QTest::mouseMove(port, at({r.x + 0.25 * r.width, y}));
    QTest::mouseRelease(port, Qt::LeftButton, {}, at({r.x + 0.25 * r.width, y}));
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(port->cursor().shape(), Qt::SplitHCursor);
    pixels = grab();
    EXPECT_EQ(pixels.pixelColor(int(r.x + 0.25 * r.width) + 20, int(y)), QColor(200, 0, 0));
    EXPECT_EQ(pixels.pixelColor(int(r.x + 0.25 * r.width) - 20, int(y)), QColor(0, 0, 200));

    // Without an original the comparison shows the edited image alone.
    content.original = QImage();
    surface->setContent(content);
    QApplication::processEvents();
    EXPECT_EQ(grab().pixelColor(int(r.x + 10), int(y)), QColor(200, 0, 0));
}

TEST(ZoomCursorTest, LensIsDrawnWithItsCentreAtTheHotSpot)
{
    const QCursor in = ZoomCanvasSurface::zoomCursor(false);
    EXPECT_EQ(in.hotSpot(), QPoint(9, 11));
    const QImage lens = in.pixmap().toImage();
    EXPECT_EQ(lens.size(), QSize(24, 24));
    // Plus sign: the vertical bar through the centre; the minus lacks it.
    EXPECT_LT(qRed(lens.pixel(9, 9)), 80);
    EXPECT_GT(qAlpha(lens.pixel(9, 9)), 120);
    EXPECT_EQ(qAlpha(ZoomCanvasSurface::zoomCursor(true).pixmap().toImage().pixel(9, 9)), 0);
    // The handle runs down to the right: y grows downwards here.
    EXPECT_GT(qAlpha(lens.pixel(18, 20)), 0);
    EXPECT_EQ(qAlpha(lens.pixel(18, 4)), 0);
}

// ---- The histogram.

QImage histogram(const std::vector<std::vector<double>>& channels)
{
    QImage image(64, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RGBHistogram::draw(painter, image.size(), channels);
    return image;
}

bool blank(const QImage& image, int row)
{
    for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, row)) != 0)
            return false;
    return true;
}

TEST(RGBHistogramTest, DrawsThreeCurvesOnOneScale)
{
    const std::vector<double> zeros(256, 0.0);
    // Two channels: nothing.
    EXPECT_TRUE(histogram({zeros, zeros}).isNull() || blank(histogram({zeros, zeros}), 19));
    // All zero: flat lines along the bottom edge, nothing above.
    const QImage flat = histogram({zeros, zeros, zeros});
    EXPECT_FALSE(blank(flat, 19));
    EXPECT_TRUE(blank(flat, 10));
    // Negative bins draw as zero.
    EXPECT_EQ(histogram({std::vector<double>(256, -5.0), zeros, zeros}), flat);
    // A full blue channel reaches the top; a fourth channel ten times as
    // high halves... scales it down to a tenth, and is not drawn itself.
    const std::vector<double> full(256, 100.0);
    const QImage blue = histogram({zeros, zeros, full});
    EXPECT_GT(qBlue(blue.pixel(32, 0)), qRed(blue.pixel(32, 0)));
    const QImage scaled = histogram({zeros, zeros, full, std::vector<double>(256, 1000.0)});
    EXPECT_TRUE(blank(scaled, 10));
    EXPECT_FALSE(blank(scaled, 18));
    // A channel of one bin is skipped.
    EXPECT_EQ(histogram({{7.0}, zeros, zeros}), histogram({{}, zeros, zeros}));
    EXPECT_NE(histogram({{}, zeros, zeros}), flat);
}

TEST(RGBHistogramTest, WidgetScreenshot)
{
    QWidget window;
    window.setWindowTitle("Histogram");
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, EditorTheme::panel());
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    auto* view = new RGBHistogram(&window);
    layout->addWidget(view);
    std::vector<std::vector<double>> channels(3, std::vector<double>(256));
    for (int i = 0; i < 256; ++i) {
        channels[0][i] = 1000 * std::exp(-std::pow((i - 90) / 40.0, 2));
        channels[1][i] = 800 * std::exp(-std::pow((i - 128) / 50.0, 2));
        channels[2][i] = 600 * std::exp(-std::pow((i - 170) / 35.0, 2));
    }
    view->setChannels(channels);
    window.resize(300, 140);
    ASSERT_TRUE(test::showAndActivate(&window));
    EXPECT_EQ(view->accessibleName(), "Red, green, and blue image histogram");
    const QImage shot = test::screenshot(&window, "photo-histogram");
    EXPECT_FALSE(shot.isNull());
}

} // namespace
} // namespace orvel
