#pragma once

// The one QApplication of a benchmark program of views, made on first use and
// never destroyed.

#include "OrvelVideo/editorkit/EditorTheme.h"

#include <QApplication>

#include <cstdlib>

namespace orvel::bench {

enum class Theme { plain, editor };
// Where the widgets draw: on the display when there is one (else off
// screen), or always off screen.
enum class Platform { display, offscreen };

inline QApplication& application(const char* name, Theme theme = Theme::editor,
                                 Platform platform = Platform::display)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QApplication* app = [&] {
        if (platform == Platform::offscreen)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else if (!std::getenv("DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* made = new QApplication(argc, argv);
        if (theme == Theme::editor)
            EditorTheme::apply(*made);
        return made;
    }();
    return *app;
}

} // namespace orvel::bench
