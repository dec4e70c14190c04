#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <filesystem>

class QApplication;
class QPainter;

namespace orvel {

// The colours, typeface and icons of the editing interface, shared by the
// video and the photo windows. Process-wide, created on first use, never
// changed afterwards.
class EditorTheme {
public:
    EditorTheme() = delete;

    // sRGB colours, fully opaque.
    static const QColor& workspace(); // window and workspace background
    static const QColor& panel();     // body of tool panels and side panels
    static const QColor& raised();    // header bars and raised surfaces
    static const QColor& input();     // wells of check boxes, value fields, pop-ups
    static const QColor& primary();   // main text and icons
    static const QColor& secondary(); // labels, captions, chevrons
    static const QColor& accent();    // selection, slider fill, active states

    // The families looked up by font().
    static constexpr const char* fontFamily = "Roboto";
    static constexpr const char* iconFamily = "Material Icons";

    // Adds every "*.ttf" of the resource folder "Fonts" to the application's
    // fonts. Each file is added once, however often this runs; a file Qt
    // refuses is skipped. Needs the QGuiApplication.
    static void registerFonts();
    static void registerFonts(const std::filesystem::path& folder);
    // The files added so far, in the order they were added.
    static QStringList registeredFontFiles();

    // Roboto at `pixelSize` in the face for `weight` (bold and semibold take
    // Bold, medium Medium, light and extra-light Light, every other weight
    // Regular); the system font at that size and in the requested weight when
    // Roboto is not available. Roboto's digits are tabular, so the same font
    // serves texts that need monospaced digits.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    // The weight of the Roboto face that serves `weight`.
    static QFont::Weight faceWeight(QFont::Weight weight);
    // `family` at that size and face weight, or the system font at that size
    // and `weight` when the family is not installed.
    static QFont fontOrSystem(const QString& family, int pixelSize, QFont::Weight weight);
    // Whether `family` can be drawn: registered or installed.
    static bool familyAvailable(const QString& family);

    // Pixel sizes of the system's named text styles.
    enum class TextStyle { body, title2, title3, callout, caption };
    static int pixelSize(TextStyle style);
    // The system font in a named style.
    static QFont systemFont(TextStyle style, QFont::Weight weight = QFont::Normal);

    // Icons by symbol name ("chevron.right", "folder.badge.plus"…): a glyph of
    // the icon font or a shape of ours, in `colour`, scalable. Null for a
    // name the map does not hold.
    static QIcon icon(const QString& symbol, const QColor& colour = primary());
    // Draws the symbol centred in `box`, `pixelSize` high. False for an
    // unknown name or when its font is missing.
    static bool drawSymbol(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& colour,
                           qreal pixelSize);
    static bool hasSymbol(const QString& symbol);
    // Every name the map holds.
    static QStringList symbolNames();

    // The dark palette of the editor, for the Fusion style.
    static QPalette palette();
    // Fusion with the editor's palette and fonts for the whole application.
    static void apply(QApplication& application);
};

} // namespace orvel
