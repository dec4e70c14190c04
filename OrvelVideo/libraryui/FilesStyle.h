#pragma once

#include <QColor>

namespace orvel {

// The colours of every view of the photo library: exact sRGB values, fully
// opaque, made once on first use.
namespace FilesStyle {
const QColor& workspace(); // background of the whole workspace
const QColor& sidebar();   // background of the sidebar column
const QColor& surface();   // background of the header row
const QColor& text();      // default foreground
const QColor& secondary(); // section titles, hints, footer, breadcrumbs, symbols
const QColor& accent();    // selection of the grid and the tree
} // namespace FilesStyle

// The light filled look of the workspace's main button.
struct FilesPrimaryButtonStyle {
    QColor label;
    QColor fill;
    static constexpr qreal cornerRadius = 7;
    static FilesPrimaryButtonStyle colours(bool enabled, bool pressed);
};

} // namespace orvel
