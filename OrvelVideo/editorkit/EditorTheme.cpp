/*
 * Supplies the editor's look: fixed colours, fonts with a system fallback, and symbols painted as
 * font glyphs or vector shapes. A symbol name is resolved in one sorted table, and both direct
 * drawing and icon painting end in drawSymbol(), so the two look the same. Font files go through a
 * mutex-guarded registry, while a separate cache remembers which families exist and is emptied
 * when a file is added. apply() registers the fonts before it asks for one, because font() chooses
 * between Roboto and the system font at the moment of the call.
 */
#include "OrvelVideo/editorkit/EditorTheme.h"

#include "OrvelCore/support/ResourceLocator.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyleFactory>
#include <algorithm>
#include <array>
#include <mutex>

namespace orvel {

namespace {

QColor grey(int level)
{
    return QColor::fromRgb(level, level, level);
}

// How a symbol is drawn: a glyph of the icon font (mirrored for the left
// variant of a right-handed glyph), or one of our own shapes.
enum class Shape { glyph, mirroredGlyph, numberSquare, halfFilledCircle, folderPlus };

// One row of the table. For our own shapes the glyph is 0 and is not read. A char16_t holds one
// UTF-16 unit, which lets drawGlyph() build its text from a single QChar.
struct SymbolEntry {
    const char* name;
    Shape shape;
    char16_t glyph; // code point in the icon font
};

// Symbol names of the interface → Material Icons code points (the font's
// own names beside them) or our shapes. Sorted by name.
constexpr std::array symbols{
    SymbolEntry{"1.square", Shape::numberSquare, 0},
    SymbolEntry{"arrow.clockwise", Shape::glyph, 0xe5d5},        // refresh
    SymbolEntry{"arrow.counterclockwise", Shape::glyph, 0xf053}, // restart_alt
    SymbolEntry{"arrow.down.circle", Shape::glyph, 0xf181},      // arrow_circle_down
    SymbolEntry{"arrow.up", Shape::glyph, 0xe5d8},               // arrow_upward
    SymbolEntry{"arrow.up.arrow.down", Shape::glyph, 0xe8d5},    // swap_vert
    SymbolEntry{"arrow.uturn.backward", Shape::glyph, 0xe166},   // undo
    SymbolEntry{"arrow.uturn.forward", Shape::glyph, 0xe15a},    // redo
    SymbolEntry{"backward.end.fill", Shape::glyph, 0xe045},      // skip_previous
    SymbolEntry{"chart.bar.xaxis", Shape::glyph, 0xe26b},        // bar_chart
    SymbolEntry{"checkmark", Shape::glyph, 0xe5ca},              // check
    SymbolEntry{"checkmark.circle.fill", Shape::glyph, 0xe86c},  // check_circle
    SymbolEntry{"chevron.down", Shape::glyph, 0xe5cf},           // expand_more
    SymbolEntry{"chevron.left", Shape::glyph, 0xe5cb},           // chevron_left
    SymbolEntry{"chevron.right", Shape::glyph, 0xe5cc},          // chevron_right
    SymbolEntry{"circle.lefthalf.filled", Shape::halfFilledCircle, 0},
    SymbolEntry{"clock", Shape::glyph, 0xe8b5},                         // schedule
    SymbolEntry{"crop", Shape::glyph, 0xe3be},                          // crop
    SymbolEntry{"ellipsis.circle", Shape::glyph, 0xe5d3},               // more_horiz
    SymbolEntry{"exclamationmark.triangle", Shape::glyph, 0xf083},      // warning_amber
    SymbolEntry{"exclamationmark.triangle.fill", Shape::glyph, 0xe002}, // warning
    SymbolEntry{"film", Shape::glyph, 0xe02c},                          // movie
    SymbolEntry{"folder", Shape::glyph, 0xe2c7},                        // folder
    SymbolEntry{"folder.badge.plus", Shape::folderPlus, 0},
    SymbolEntry{"forward.end.fill", Shape::glyph, 0xe044},          // skip_next
    SymbolEntry{"heart", Shape::glyph, 0xe87e},                     // favorite_border
    SymbolEntry{"heart.fill", Shape::glyph, 0xe87d},                // favorite
    SymbolEntry{"internaldrive", Shape::glyph, 0xe1db},             // storage
    SymbolEntry{"lock.fill", Shape::glyph, 0xe897},                 // lock
    SymbolEntry{"lock.open", Shape::glyph, 0xe898},                 // lock_open
    SymbolEntry{"magnifyingglass", Shape::glyph, 0xe8b6},           // search
    SymbolEntry{"minus.circle", Shape::glyph, 0xe15d},              // remove_circle_outline
    SymbolEntry{"minus.magnifyingglass", Shape::glyph, 0xe900},     // zoom_out
    SymbolEntry{"pause.fill", Shape::glyph, 0xe034},                // pause
    SymbolEntry{"photo", Shape::glyph, 0xe3f4},                     // image
    SymbolEntry{"photo.on.rectangle", Shape::glyph, 0xe413},        // photo_library
    SymbolEntry{"photo.on.rectangle.angled", Shape::glyph, 0xe3b6}, // collections
    SymbolEntry{"play.fill", Shape::glyph, 0xe037},                 // play_arrow
    SymbolEntry{"play.rectangle", Shape::glyph, 0xf06a},            // smart_display
    SymbolEntry{"plus.app", Shape::glyph, 0xe146},                  // add_box
    SymbolEntry{"plus.magnifyingglass", Shape::glyph, 0xe8ff},      // zoom_in
    SymbolEntry{"plus.square", Shape::glyph, 0xe146},               // add_box
    SymbolEntry{"repeat", Shape::glyph, 0xe040},                    // repeat
    SymbolEntry{"rotate.right", Shape::glyph, 0xe41a},              // rotate_right
    SymbolEntry{"sidebar.left", Shape::mirroredGlyph, 0xf114},      // view_sidebar, mirrored
    SymbolEntry{"sidebar.right", Shape::glyph, 0xf114},             // view_sidebar
    SymbolEntry{"slider.horizontal.3", Shape::glyph, 0xe429},       // tune
    SymbolEntry{"square.and.arrow.up", Shape::glyph, 0xe6b8},       // ios_share
    SymbolEntry{"square.stack", Shape::glyph, 0xe3e0},              // filter_none
    SymbolEntry{"star", Shape::glyph, 0xe83a},                      // star_border
    SymbolEntry{"star.fill", Shape::glyph, 0xe838},                 // star
    SymbolEntry{"trash", Shape::glyph, 0xe872},                     // delete
    SymbolEntry{"xmark", Shape::glyph, 0xe5cd},                     // close
    SymbolEntry{"xmark.circle.fill", Shape::glyph, 0xe5c9},         // cancel
};

// Binary search by the bytes of the name, so a row added out of order can make itself or other
// names unfindable. The result points into the constexpr table and stays valid.
const SymbolEntry* findSymbol(const QString& name)
{
    const QByteArray key = name.toUtf8();
    const auto found = std::lower_bound(
        symbols.begin(), symbols.end(), key,
        [](const SymbolEntry& entry, const QByteArray& wanted) { return QByteArray(entry.name) < wanted; });
    // lower_bound gives the first name not below the key, which need not be a match: "arrow" lands
    // on "arrow.clockwise" and is turned down by the equality test.
    return found != symbols.end() && key == found->name ? &*found : nullptr;
}

// files holds each path ever tried, including those Qt refused, and serves to skip repeats; order
// holds just the accepted ones, in sequence. The mutex guards both.
struct FontRegistry {
    std::mutex mutex;
    QSet<QString> files;
    QStringList order;
};

FontRegistry& fontRegistry()
{
    static FontRegistry registry;
    return registry;
}

// Family lookups are asked on every paint; the answer changes only when fonts
// are added.
QHash<QString, bool>& familyCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

// Draws with the painter's current pen, which drawSymbol() sets to the symbol's colour. Font and
// transform are left changed here; drawSymbol() restores them.
void drawGlyph(QPainter& painter, const QRectF& box, char16_t glyph, qreal pixelSize, bool mirrored)
{
    QFont font(QString::fromLatin1(EditorTheme::iconFamily));
    // QFont takes only pixel sizes above zero, so a size that rounds to 0 becomes 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    if (mirrored) {
        // Together the two steps map x to 2 * centre - x, a flip about the middle of the box: with
        // the centre at 16, x = 10 goes to 22. The glyph therefore stays within the same box.
        painter.translate(box.center().x() * 2, 0);
        painter.scale(-1, 1);
    }
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
}

// Draws one of our own shapes in a square of side `size` centred in the box. Measures are
// fractions of `size`, so the shape scales as a whole, apart from the lower limits on the line
// width and the digit's font size.
void drawShape(QPainter& painter, const QRectF& box, Shape shape, const QColor& colour, qreal size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    // At size 17 the line is 1.53 wide; below about 11 the floor of 1 takes over and keeps thin
    // outlines visible.
    const qreal line = std::max(1.0, size * 0.09);
    QPen pen(colour, line);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    switch (shape) {
    case Shape::numberSquare: {
        // The inset leaves 72 % of the side: 12.24 at size 17.
        const QRectF frame = square.adjusted(size * 0.14, size * 0.14, -size * 0.14, -size * 0.14);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, size * 0.16, size * 0.16);
        // The digit uses the text font, not the icon font, so this symbol can be drawn even
        // without the icon font.
        painter.setFont(EditorTheme::font(std::max(1, qRound(size * 0.5)), QFont::Medium));
        painter.drawText(frame, Qt::AlignCenter, QStringLiteral("1"));
        break;
    }
    case Shape::halfFilledCircle: {
        const QRectF circle = square.adjusted(size * 0.14, size * 0.14, -size * 0.14, -size * 0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Angles are in sixteenths of a degree and run counterclockwise: from twelve o'clock
        // through 180 degrees, which fills the left half. The full outline is drawn over it
        // afterwards.
        painter.drawPie(circle, 90 * 16, 180 * 16);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        break;
    }
    case Shape::folderPlus: {
        // A folder outline with a plus on its body.
        const qreal left = square.left() + size * 0.1, right = square.right() - size * 0.1;
        const qreal top = square.top() + size * 0.2, bottom = square.bottom() - size * 0.18;
        const qreal tab = size * 0.12;
        // Worked at size 100 in a square at the origin: the outline starts at (10, 82), rises to
        // (10, 20), runs along the tab to (40, 20), slopes to (52, 32), then follows the body to
        // (90, 32) and (90, 82).
        QPainterPath path;
        path.moveTo(left, bottom);
        path.lineTo(left, top);
        path.lineTo(left + size * 0.3, top);
        path.lineTo(left + size * 0.3 + tab, top + tab);
        path.lineTo(right, top + tab);
        path.lineTo(right, bottom);
        path.closeSubpath();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        // The plus is centred on the body below the tab, not on the whole outline: (50, 57) at
        // size 100, with arms of 16.
        const QPointF centre((left + right) / 2, (top + tab + bottom) / 2);
        const qreal arm = size * 0.16;
        painter.drawLine(QPointF(centre.x() - arm, centre.y()), QPointF(centre.x() + arm, centre.y()));
        painter.drawLine(QPointF(centre.x(), centre.y() - arm), QPointF(centre.x(), centre.y() + arm));
        break;
    }
    // drawSymbol() sends these two to drawGlyph(); they are listed so that the switch covers each
    // enumerator.
    case Shape::glyph:
    case Shape::mirroredGlyph:
        break;
    }
}

// A symbol as a scalable icon: drawn at whatever size the icon is asked for,
// dimmed in the disabled mode.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor colour) : symbol_(std::move(symbol)), colour_(std::move(colour))
    {
    }

    // Looks the symbol up again on each paint instead of keeping a font or a pixmap. An icon
    // created before the fonts are registered thus shows its glyph when painted afterwards.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor colour = colour_;
        // Scales the alpha the colour already has, so a translucent colour gets fainter still: 0.8
        // becomes 0.28. The copy keeps colour_ intact for the other modes.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.35);
        // The shorter side sets the size, so the symbol fits a rect that is not square: 24 by 16
        // gives 16.
        EditorTheme::drawSymbol(*painter, rect, symbol_, colour, std::min(rect.width(), rect.height()));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined content; without the fill, leftovers could show around the
        // symbol.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    // The caller owns the copy, as QIconEngine requires; QIcon clones its engine when a shared
    // icon is detached.
    QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, colour_); }
    QString key() const override { return QStringLiteral("OrvelSymbol"); }

private:
    QString symbol_;
    QColor colour_;
};

} // namespace

// The reference stays valid for the life of the process, as do those of the colours below.
const QColor& EditorTheme::workspace()
{
    static const QColor colour = grey(28);
    return colour;
}

const QColor& EditorTheme::panel()
{
    static const QColor colour = grey(42);
    return colour;
}

const QColor& EditorTheme::raised()
{
    static const QColor colour = grey(55);
    return colour;
}

const QColor& EditorTheme::input()
{
    static const QColor colour = grey(26);
    return colour;
}

const QColor& EditorTheme::primary()
{
    static const QColor colour = grey(220);
    return colour;
}

const QColor& EditorTheme::secondary()
{
    static const QColor colour = grey(181);
    return colour;
}

const QColor& EditorTheme::accent()
{
    static const QColor colour = QColor::fromRgb(0, 143, 193);
    return colour;
}

void EditorTheme::registerFonts()
{
    registerFonts(resourceDirectory() / "Fonts");
}

// Tries each font file of the folder that has not been tried before. A folder that is missing or
// has no matching file leaves everything as it was.
void EditorTheme::registerFonts(const std::filesystem::path& folder)
{
    FontRegistry& registry = fontRegistry();
    // Held for the whole loop, so two callers cannot both find a path absent and add it twice. The
    // mutex is not recursive: nothing called from here may take it again.
    const std::lock_guard lock(registry.mutex);
    const QDir directory(QString::fromStdString(folder.string()));
    // Sorting by name makes the order of registration the same on each run, whatever order the
    // file system lists.
    const QStringList names = directory.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    bool added = false;
    for (const QString& name : names) {
        // The absolute path is the key, so a folder given once as relative and once as absolute
        // does not load its files twice.
        const QString path = directory.absoluteFilePath(name);
        if (registry.files.contains(path))
            continue;
        // A refused file is remembered too: trying it again would fail again.
        registry.files.insert(path);
        if (QFontDatabase::addApplicationFont(path) < 0)
            continue;
        registry.order.append(path);
        added = true;
    }
    // A family asked for before its file was added is cached as missing; without the clearing,
    // font() would go on returning the system font. A run that adds nothing keeps the cache.
    if (added)
        familyCache().clear();
}

QStringList EditorTheme::registeredFontFiles()
{
    FontRegistry& registry = fontRegistry();
    const std::lock_guard lock(registry.mutex);
    return registry.order;
}

QFont::Weight EditorTheme::faceWeight(QFont::Weight weight)
{
    switch (weight) {
    case QFont::Bold:
    case QFont::DemiBold:
        return QFont::Bold;
    case QFont::Medium:
        return QFont::Medium;
    case QFont::Light:
    case QFont::ExtraLight:
        return QFont::Light;
    default:
        return QFont::Normal;
    }
}

// Answers from the cache after the first question. Missing families are cached as well, so a font
// installed while the program runs goes unnoticed until registerFonts() adds a file.
bool EditorTheme::familyAvailable(const QString& family)
{
    auto& cache = familyCache();
    const auto found = cache.constFind(family);
    if (found != cache.constEnd())
        return *found;
    // The comparison ignores case but the cache key does not: "roboto" and "Roboto" get the same
    // answer from two entries.
    const bool available = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    cache.insert(family, available);
    return available;
}

QFont EditorTheme::fontOrSystem(const QString& family, int pixelSize, QFont::Weight weight)
{
    if (familyAvailable(family)) {
        QFont font(family);
        // A size of 0 or less becomes 1, since QFont ignores such values.
        font.setPixelSize(std::max(1, pixelSize));
        font.setWeight(faceWeight(weight));
        return font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, pixelSize));
    // The weight goes in unmapped: faceWeight() describes the Roboto faces, which says nothing
    // about the system font.
    font.setWeight(weight);
    return font;
}

QFont EditorTheme::font(int pixelSize, QFont::Weight weight)
{
    return fontOrSystem(QString::fromLatin1(fontFamily), pixelSize, weight);
}

int EditorTheme::pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::body:
        return 13;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::callout:
        return 12;
    case TextStyle::caption:
        return 10;
    }
    // Reached only by a value outside the enumerators; it gets the body size.
    return 13;
}

// Unlike font(), this does not look for Roboto, and it takes the weight as given.
QFont EditorTheme::systemFont(TextStyle style, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize(style));
    font.setWeight(weight);
    return font;
}

bool EditorTheme::hasSymbol(const QString& symbol)
{
    return findSymbol(symbol) != nullptr;
}

QStringList EditorTheme::symbolNames()
{
    QStringList names;
    for (const SymbolEntry& entry : symbols)
        names.append(QString::fromLatin1(entry.name));
    return names;
}

// Both failure checks come before the painter is touched, so a false result leaves it unchanged
// and the caller can draw something else instead.
bool EditorTheme::drawSymbol(QPainter& painter, const QRectF& box, const QString& symbol,
                             const QColor& colour, qreal pixelSize)
{
    const SymbolEntry* entry = findSymbol(symbol);
    if (!entry)
        return false;
    const bool glyph = entry->shape == Shape::glyph || entry->shape == Shape::mirroredGlyph;
    // Our own shapes skip this check because they need no icon font.
    if (glyph && !familyAvailable(QString::fromLatin1(iconFamily)))
        return false;
    // The helpers change pen, brush, font, render hints and, for mirrored glyphs, the transform;
    // save and restore keep all that from what the caller draws next.
    painter.save();
    painter.setPen(colour);
    if (glyph)
        drawGlyph(painter, box, entry->glyph, pixelSize, entry->shape == Shape::mirroredGlyph);
    else
        drawShape(painter, box, entry->shape, colour, pixelSize);
    painter.restore();
    return true;
}

// Checks the name but not the font, which is looked up when the icon is painted.
QIcon EditorTheme::icon(const QString& symbol, const QColor& colour)
{
    if (!hasSymbol(symbol))
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbol, colour));
}

QPalette EditorTheme::palette()
{
    // setColor() without a group writes the active, inactive and disabled groups alike. The
    // disabled overrides must therefore come last, or the general calls would overwrite them.
    QPalette palette;
    const QColor disabledText = grey(120);
    palette.setColor(QPalette::Window, workspace());
    palette.setColor(QPalette::WindowText, primary());
    palette.setColor(QPalette::Base, input());
    palette.setColor(QPalette::AlternateBase, panel());
    palette.setColor(QPalette::Text, primary());
    palette.setColor(QPalette::PlaceholderText, secondary());
    palette.setColor(QPalette::Button, raised());
    palette.setColor(QPalette::ButtonText, primary());
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, grey(75));
    palette.setColor(QPalette::Midlight, grey(62));
    palette.setColor(QPalette::Mid, grey(42));
    palette.setColor(QPalette::Dark, grey(20));
    palette.setColor(QPalette::Shadow, grey(0));
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent());
    palette.setColor(QPalette::LinkVisited, accent());
    palette.setColor(QPalette::ToolTipBase, raised());
    palette.setColor(QPalette::ToolTipText, primary());
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, grey(75));
    return palette;
}

// Needs the QApplication to exist, and is meant to run before widgets pick up their style and
// font.
void EditorTheme::apply(QApplication& application)
{
    registerFonts();
    // create() returns null when the style is not available; the current style then stays.
    // setStyle() takes ownership of the new one.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(palette());
    // Comes after registerFonts(), or Roboto would be found only if the system had it installed.
    application.setFont(font(pixelSize(TextStyle::body)));
}

} // namespace orvel
