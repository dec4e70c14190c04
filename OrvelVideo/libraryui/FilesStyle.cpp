/*
 * Hands out the photo library's palette as references to function-local statics, which stay valid
 * while the program runs, and picks the main button's label and fill from its state.
 */
#include "OrvelVideo/libraryui/FilesStyle.h"

namespace orvel {

namespace {

QColor grey(int level)
{
    return QColor(level, level, level);
}

// A grey of sRGB white level `white` (0 to 1), rounded to the nearest byte.
QColor whiteLevel(double white)
{
    // Adding one half before the cast rounds: 0.78 gives 198.9 + 0.5, cut to 199.
    return grey(static_cast<int>(white * 255.0 + 0.5));
}

} // namespace

const QColor& FilesStyle::workspace()
{
    static const QColor colour = grey(28);
    return colour;
}

const QColor& FilesStyle::sidebar()
{
    static const QColor colour = grey(39);
    return colour;
}

const QColor& FilesStyle::surface()
{
    static const QColor colour = grey(48);
    return colour;
}

const QColor& FilesStyle::text()
{
    static const QColor colour = grey(220);
    return colour;
}

const QColor& FilesStyle::secondary()
{
    static const QColor colour = grey(164);
    return colour;
}

const QColor& FilesStyle::accent()
{
    static const QColor colour(0, 143, 193);
    return colour;
}

FilesPrimaryButtonStyle FilesPrimaryButtonStyle::colours(bool enabled, bool pressed)
{
    // Being disabled wins over being pressed.
    if (!enabled)
        return {whiteLevel(0.48), whiteLevel(0.26)};
    return {QColor(0, 0, 0), whiteLevel(pressed ? 0.78 : 0.96)};
}

} // namespace orvel
