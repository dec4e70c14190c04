#pragma once

#include <QApplication>

namespace orvel::test {

// The one application object of a Qt test program, made on first use. It is
// never destroyed: tearing Qt down among the static destructors at exit
// crashes.
inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "qt-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace orvel::test
