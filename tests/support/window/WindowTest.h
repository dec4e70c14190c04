#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

// Helpers of the programs that test views in real X windows.
namespace orvel::test {

// Runs the event loop until the condition holds. There is no deadline: a
// condition that never comes true ends the program at its CTest time limit,
// and the program's output names the case that waited. Returns true, so that
// a call reads as the assertion it stands for.
bool waitUntil(const std::function<bool()>& condition);

// Delivers the events the views have posted (layouts, repaints, deferred
// deletes) and those they post in turn.
void settleEvents();

// Shows the window, waits until the X server has it on screen and gives it
// the focus.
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
