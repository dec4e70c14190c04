#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

// Helpers of the programs that test views in real X windows.
namespace orvel::test {

// Runs the event loop until the condition holds or `milliseconds` pass.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000);

// Shows the window, waits until the X server has it on screen and the
// window manager (if any) has let it settle, and gives it the focus.
bool showAndActivate(QWidget* window);

// The window's pixels as the X server has them, also written to
// "screenshots/<name>.png" in the build tree.
QImage screenshot(QWidget* window, const QString& name);

// Clicks a check box on its indicator (a click on the empty part of a wide
// row does nothing, as for a user).
void clickCheckBox(QWidget* box);

// Whether every pixel in `area` is within `tolerance` of `colour` in each channel.
bool flatArea(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 2);

} // namespace orvel::test
