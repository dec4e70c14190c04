#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace orvel::test {

// The one application object of a test program of Qt models (no widgets),
// made on first use and never destroyed: tearing Qt down among the static
// destructors at exit crashes.
inline QCoreApplication& coreApplication()
{
    static int argc = 1;
    static char name[] = "model-test";
    static char* argv[] = {name, nullptr};
    // A window test's QApplication serves as well.
    static auto* application =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *application;
}

// Runs the GUI thread's event loop until `condition` holds. There is no
// deadline: a condition that never comes true ends the program at its CTest
// time limit, and the program's output names the case that waited. Returns
// true, so that a call reads as the assertion it stands for.
inline bool waitFor(const std::function<bool()>& condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!condition())
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // work on other threads
    }
    return true;
}

// As above, but false once `limit` has passed first.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace orvel::test
