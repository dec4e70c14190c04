#pragma once

#include "tests/support/Recorder.h"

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

// Runs the GUI thread's event loop until `condition` holds; false when it
// still does not after the deadline.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = Recorder<int>::generousDeadline)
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
