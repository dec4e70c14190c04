#include "tests/support/window/WindowTest.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

namespace orvel::test {

bool waitUntil(const std::function<bool()>& condition)
{
    while (!condition()) {
        // As QTest::qWait does: widgets given up with deleteLater() go too.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!condition())
            QTest::qSleep(1); // work on other threads and in the X server
    }
    return true;
}

void settleEvents()
{
    // Posted events (layouts, updates, deferred deletes) can post more; a few
    // rounds run out every chain the views make.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool showAndActivate(QWidget* window)
{
    // On a machine loaded by the rest of the suite the X server can take
    // seconds; a window that is ready returns at once. The activation is
    // asked again while it has not come, since a request made while another
    // window was still being torn down can be lost.
    window->show();
    waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    waitUntil([&] {
        if (window->isActiveWindow())
            return true;
        window->raise();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return window->isActiveWindow();
    });
    settleEvents();
    return true;
}

QImage screenshot(QWidget* window, const QString& name)
{
    settleEvents();
    // Painted and flushed now: the X server handles the grab after the
    // drawing requests, so a loaded machine cannot hand back an unpainted window.
    window->repaint();
    QCoreApplication::processEvents();
    QScreen* screen = window->screen();
    const QImage image = screen->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const char* folder = std::getenv("ORVEL_SCREENSHOT_DIR");
    const QString directory =
        folder && *folder ? QString::fromLocal8Bit(folder) : QStringLiteral("screenshots");
    QDir().mkpath(directory);
    image.save(directory + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

void clickCheckBox(QWidget* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

bool flatArea(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty())
        return false;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) > tolerance ||
                std::abs(pixel.green() - colour.green()) > tolerance ||
                std::abs(pixel.blue() - colour.blue()) > tolerance)
                return false;
        }
    }
    return true;
}

} // namespace orvel::test
