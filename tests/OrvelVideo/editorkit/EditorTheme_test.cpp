/*
 * Pins down what EditorTheme hands out: colour levels, registered font files, the face chosen for
 * a weight, and the symbol icons. The fonts are registered once before the first test and stay
 * registered, so the tests share that state and compare against it instead of starting from an
 * empty list. The symbol test holds the theme's own name list against a table kept here, so
 * adding, removing or reordering a symbol in the theme needs the same change in the table. The
 * last test lays the symbols out in a shown window and takes a screenshot.
 */
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "tests/support/TempDir.h"
#include "tests/support/window/WindowTest.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>

using orvel::EditorTheme;

namespace {

class EditorThemeTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so a test that registers fonts again works on top of this
    // call's result.
    static void SetUpTestSuite() { EditorTheme::registerFonts(); }
};

// Whether any pixel of the image is not fully transparent.
bool drawsSomething(const QImage& image)
{
    // Stops at the first pixel with a nonzero alpha. A null image has no rows, so the loops are
    // skipped and it counts as drawing nothing.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

TEST_F(EditorThemeTest, ColoursAreTheExactOpaqueSrgbLevels)
{
    struct Case {
        const QColor& colour;
        int red, green, blue;
    };
    const Case cases[] = {
        {EditorTheme::workspace(), 28, 28, 28},  {EditorTheme::panel(), 42, 42, 42},
        {EditorTheme::raised(), 55, 55, 55},     {EditorTheme::input(), 26, 26, 26},
        {EditorTheme::primary(), 220, 220, 220}, {EditorTheme::secondary(), 181, 181, 181},
        {EditorTheme::accent(), 0, 143, 193},
    };
    for (const Case& c : cases) {
        // The spec is checked apart from the levels because rgba() also converts colours held in
        // another form, such as HSV. The 255 in the next check makes a partly transparent colour
        // fail.
        EXPECT_EQ(c.colour.spec(), QColor::Rgb);
        EXPECT_EQ(c.colour.rgba(), qRgba(c.red, c.green, c.blue, 255)) << c.colour.name().toStdString();
    }
    // rgba() keeps only 8 bits per channel, so a tiny red remainder would pass above; redF() reads
    // the finer stored value, which has to be exactly zero.
    EXPECT_EQ(EditorTheme::accent().redF(), 0.0);
    // The same object on every read.
    EXPECT_EQ(&EditorTheme::accent(), &EditorTheme::accent());
}

TEST_F(EditorThemeTest, RegisteringTwiceAddsEachFontFileOnce)
{
    // The list as the suite's setup left it. The calls below must change neither its contents nor
    // its order.
    const QStringList first = EditorTheme::registeredFontFiles();
    EditorTheme::registerFonts();
    // Names the font folder outright, so the same files are offered by a second route and still
    // must not be listed twice.
    EditorTheme::registerFonts(orvel::resourceDirectory() / "Fonts");
    const QStringList again = EditorTheme::registeredFontFiles();
    EXPECT_EQ(again, first);
    // A set drops duplicates, so equal sizes mean that no path occurs twice.
    EXPECT_EQ(QSet<QString>(again.begin(), again.end()).size(), again.size());
    QStringList names;
    for (const QString& path : again)
        names.append(path.section(u'/', -1));
    // Sorted so that the check does not depend on the order in which the files were registered.
    names.sort();
    EXPECT_EQ(names, QStringList({"MaterialIcons-Regular.ttf", "Roboto-Bold.ttf", "Roboto-Light.ttf",
                                  "Roboto-Medium.ttf", "Roboto-Regular.ttf"}));

    // A file that is no font is skipped and the others still count.
    orvel::test::TempDir dir;
    orvel::test::writeFile(dir / "broken.ttf", "not a font");
    orvel::test::writeFile(dir / "notes.txt", "not a font either");
    EditorTheme::registerFonts(dir.path());
    // The second pass checks that a file that was refused once is not listed on a later try
    // either.
    EditorTheme::registerFonts(dir.path());
    EXPECT_EQ(EditorTheme::registeredFontFiles(), first);
}

TEST_F(EditorThemeTest, WeightsPickTheFourRobotoFaces)
{
    struct Case {
        QFont::Weight requested;
        QFont::Weight face;
    };
    // DemiBold shares the Bold face and ExtraLight the Light one. The heaviest and thinnest
    // weights do not go to their nearest face: ExtraBold and Black give Normal, not Bold, and Thin
    // gives Normal, not Light.
    const Case cases[] = {
        {QFont::Bold, QFont::Bold},   {QFont::DemiBold, QFont::Bold},    {QFont::Medium, QFont::Medium},
        {QFont::Light, QFont::Light}, {QFont::ExtraLight, QFont::Light}, {QFont::Normal, QFont::Normal},
        {QFont::Thin, QFont::Normal}, {QFont::ExtraBold, QFont::Normal}, {QFont::Black, QFont::Normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorTheme::faceWeight(c.requested), c.face) << c.requested;
        const QFont font = EditorTheme::font(13, c.requested);
        // QFontInfo describes the font that Qt actually matched, while QFont only repeats the
        // request. If Roboto were not registered, another family would show up here.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), "Roboto") << c.requested;
        EXPECT_EQ(info.pixelSize(), 13);
        EXPECT_EQ(info.weight(), c.face) << c.requested;
    }
}

TEST_F(EditorThemeTest, AMissingFamilyFallsBackToTheSystemFontKeepingTheWeight)
{
    const QFont font = EditorTheme::fontOrSystem("No Such Family", 13, QFont::Medium);
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::Medium);
    // DemiBold stays DemiBold here, although faceWeight() turns it into Bold: the mapping to the
    // Roboto faces does not apply to the system font.
    EXPECT_EQ(EditorTheme::fontOrSystem("No Such Family", 10, QFont::DemiBold).weight(), QFont::DemiBold);

    struct Style {
        EditorTheme::TextStyle style;
        int size;
    };
    for (const Style s :
         {Style{EditorTheme::TextStyle::body, 13}, Style{EditorTheme::TextStyle::title2, 17},
          Style{EditorTheme::TextStyle::title3, 15}, Style{EditorTheme::TextStyle::callout, 12},
          Style{EditorTheme::TextStyle::caption, 10}})
        EXPECT_EQ(EditorTheme::systemFont(s.style, QFont::Medium).pixelSize(), s.size);
}

// Every symbol the video and photo windows and the settings window name.
const char* const symbolsInUse[] = {
    "1.square",
    "arrow.clockwise",
    "arrow.counterclockwise",
    "arrow.down.circle",
    "arrow.up",
    "arrow.up.arrow.down",
    "arrow.uturn.backward",
    "arrow.uturn.forward",
    "backward.end.fill",
    "chart.bar.xaxis",
    "checkmark",
    "checkmark.circle.fill",
    "chevron.down",
    "chevron.left",
    "chevron.right",
    "circle.lefthalf.filled",
    "clock",
    "crop",
    "ellipsis.circle",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "film",
    "folder",
    "folder.badge.plus",
    "forward.end.fill",
    "heart",
    "heart.fill",
    "internaldrive",
    "lock.fill",
    "lock.open",
    "magnifyingglass",
    "minus.circle",
    "minus.magnifyingglass",
    "pause.fill",
    "photo",
    "photo.on.rectangle",
    "photo.on.rectangle.angled",
    "play.fill",
    "play.rectangle",
    "plus.app",
    "plus.magnifyingglass",
    "plus.square",
    "repeat",
    "rotate.right",
    "sidebar.left",
    "sidebar.right",
    "slider.horizontal.3",
    "square.and.arrow.up",
    "square.stack",
    "star",
    "star.fill",
    "trash",
    "xmark",
    "xmark.circle.fill",
};

TEST_F(EditorThemeTest, EverySymbolInUseResolvesAndDraws)
{
    QStringList inUse;
    for (const char* name : symbolsInUse)
        inUse.append(QString::fromLatin1(name));
    // Compares whole lists, so the table above has to match the theme's names in order as well as
    // in content.
    EXPECT_EQ(EditorTheme::symbolNames(), inUse);
    for (const QString& name : inUse) {
        const QIcon icon = EditorTheme::icon(name);
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        EXPECT_TRUE(drawsSomething(icon.pixmap(32, 32).toImage())) << name.toStdString();
        // An icon can render each mode and size separately, so the disabled look is checked on its
        // own and at an odd size.
        EXPECT_TRUE(drawsSomething(icon.pixmap(QSize(17, 17), QIcon::Disabled).toImage()))
            << name.toStdString();
    }
    // An unknown name gives a null icon rather than a placeholder, and drawSymbol() reports it by
    // returning false.
    EXPECT_TRUE(EditorTheme::icon("gearshape").isNull());
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // Declared after the image so that it is destroyed first; a painter must not outlive the
    // device it paints on.
    QPainter painter(&image);
    EXPECT_FALSE(EditorTheme::drawSymbol(painter, image.rect(), "gearshape", Qt::white, 16));
}

// A sheet of every symbol under its name, in the theme's colours and fonts.
TEST_F(EditorThemeTest, SymbolSheetScreenshot)
{
    QWidget window;
    window.setObjectName("symbols");
    QPalette palette = EditorTheme::palette();
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&window);
    const QStringList names = EditorTheme::symbolNames();
    // Six symbols to a line, each taking two grid rows, the glyph above its name. Index 14 lands
    // in column 2 with its glyph in row 4 and its name in row 5, and is drawn in the accent colour
    // because 14 is a multiple of 7.
    for (int index = 0; index < names.size(); ++index) {
        auto* glyph = new QLabel;
        glyph->setPixmap(
            EditorTheme::icon(names[index], index % 7 == 0 ? EditorTheme::accent() : EditorTheme::primary())
                .pixmap(24, 24));
        auto* name = new QLabel(names[index]);
        name->setFont(EditorTheme::font(10));
        name->setStyleSheet("color: #b5b5b5");
        grid->addWidget(glyph, (index / 6) * 2, index % 6, Qt::AlignCenter);
        grid->addWidget(name, (index / 6) * 2 + 1, index % 6, Qt::AlignCenter);
    }
    auto* sample = new QLabel("Film Grain 0123456789 · Light · Medium · Bold");
    sample->setFont(EditorTheme::font(17, QFont::Medium));
    sample->setStyleSheet("color: #dcdcdc");
    // Row 100 keeps the sample below the symbols: 300 names would fill rows 0 to 99, and only one
    // more would collide with it.
    grid->addWidget(sample, 100, 0, 1, 6);
    ASSERT_TRUE(orvel::test::showAndActivate(&window));
    const QImage shot = orvel::test::screenshot(&window, "editor-theme-symbols");
    // The corner is clear of the labels, so it shows the window's own background from the palette.
    EXPECT_TRUE(orvel::test::flatArea(shot, QRect(0, 0, 4, 4), EditorTheme::workspace()));
}

} // namespace
