/*
 * Pins down the photo controls of the library: fixed colours, byte count and date texts, thumbnail
 * geometry, the star control and the rule that turns digit keys into ratings. Pure functions are
 * checked against small tables of cases. Widgets are shown in a real window, then driven with
 * synthetic clicks and keys, and judged by a screenshot, by the model or by a recording callback.
 * The star tests share a fixture that opens the library before it builds the control on its model.
 */
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/PhotoRatingCommandHost.h"
#include "OrvelVideo/editorkit/PhotoRatingStars.h"
#include "OrvelVideo/editorkit/PhotoThumbnail.h"
#include "OrvelVideo/libraryui/FilesStyle.h"
#include "OrvelVideo/libraryui/FilesText.h"
#include "tests/OrvelVideo/libraryui/LibraryViewFixture.h"

#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace orvel {
namespace {

using test::LibraryFolder;
using test::showAndActivate;
using test::waitUntil;

TEST(FilesStyle, ColoursAreExact)
{
    EXPECT_EQ(FilesStyle::workspace(), QColor(28, 28, 28));
    EXPECT_EQ(FilesStyle::sidebar(), QColor(39, 39, 39));
    EXPECT_EQ(FilesStyle::surface(), QColor(48, 48, 48));
    EXPECT_EQ(FilesStyle::text(), QColor(220, 220, 220));
    EXPECT_EQ(FilesStyle::secondary(), QColor(164, 164, 164));
    EXPECT_EQ(FilesStyle::accent(), QColor(0, 143, 193));
    // 143 / 255 = 0.560784, so the component is the 8-bit value over 255. The tolerance leaves
    // room for single precision.
    EXPECT_NEAR(FilesStyle::accent().greenF(), 0.5607843137254902, 1e-6);
}

TEST(FilesStyle, PrimaryButtonColours)
{
    struct Case {
        bool enabled, pressed;
        QColor label, fill;
    };
    // A disabled button ignores the press: its two rows are equal, while an enabled one darkens
    // its fill from 245 to 199 and keeps its label.
    const Case cases[] = {
        {true, false, QColor(0, 0, 0), QColor(245, 245, 245)},
        {true, true, QColor(0, 0, 0), QColor(199, 199, 199)},
        {false, false, QColor(122, 122, 122), QColor(66, 66, 66)},
        {false, true, QColor(122, 122, 122), QColor(66, 66, 66)},
    };
    for (const auto& c : cases) {
        const auto style = FilesPrimaryButtonStyle::colours(c.enabled, c.pressed);
        EXPECT_EQ(style.label, c.label) << c.enabled << c.pressed;
        EXPECT_EQ(style.fill, c.fill) << c.enabled << c.pressed;
    }
}

TEST(FilesText, ByteCounts)
{
    // Units step by 1000, with no decimals for KB, one for MB and two from GB on. The unit is
    // chosen after rounding: 999'499 stays "999 KB", but 999'500 would round to 1000 KB and so
    // becomes "1.0 MB". In the same way 999'950'000 would show as 1000.0 MB and moves on to "1.00
    // GB".
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1.0 MB"},
        {1'234'567, "1.2 MB"},
        {999'950'000, "1.00 GB"},
        {2'345'678'901, "2.35 GB"},
        {3'210'000'000'000, "3.21 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(fileByteCountText(bytes).toStdString(), text) << bytes;
}

TEST(FilesText, MediumDates)
{
    using namespace std::chrono;
    const auto date = system_clock::time_point(seconds(1'700'000'000)); // 2023-11-14 22:13:20 UTC
    setMediumDateLocale("en-US", "UTC");
    EXPECT_EQ(mediumDateText(date).toStdString(), "Nov 14, 2023");
    setMediumDateLocale("de-DE", "UTC");
    EXPECT_EQ(mediumDateText(date).toStdString(), "14.11.2023");
    // Tokyo is nine hours ahead of UTC, so 22:13 on the 14th is already 07:13 on the 15th there.
    // The day has to come from the zone that was set, not from UTC.
    setMediumDateLocale("en-US", "Asia/Tokyo");
    EXPECT_EQ(mediumDateText(date).toStdString(), "Nov 15, 2023");
    // The locale outlasts the call that sets it, as mediumDateText takes only the date. Ending on
    // en-US and UTC keeps the Tokyo zone from reaching tests that run later in this process.
    setMediumDateLocale("en-US", "UTC");
}

TEST(PhotoThumbnail, InsetFrameAndFit)
{
    using Mode = PhotoThumbnail::ContentMode;
    // The inset comes off both sides: 100 - 2 * 4 = 92 and 80 - 2 * 4 = 72.
    EXPECT_EQ(PhotoThumbnail::imageFrame(QRectF(0, 0, 100, 80), 4), QRectF(4, 4, 92, 72));
    // A square picture fits 72 × 72 in the middle, fills 92 × 92 and is cut.
    EXPECT_EQ(PhotoThumbnail::imageRect(QSizeF(10, 10), QRectF(0, 0, 100, 80), Mode::fit, 4),
              QRectF(14, 4, 72, 72));
    // Fill takes the larger scale, 92 / 10 = 9.2, so the height is 92 in a frame of 72. Centred,
    // the top lies at 4 + (72 - 92) / 2 = -6. Fit takes the smaller scale, 7.2, which leaves 20
    // spare in width and puts the left edge at 4 + 10 = 14.
    EXPECT_EQ(PhotoThumbnail::imageRect(QSizeF(10, 10), QRectF(0, 0, 100, 80), Mode::fill, 4),
              QRectF(4, -6, 92, 92));
    // Too small for twice the inset: nothing is drawn.
    EXPECT_TRUE(PhotoThumbnail::imageRect(QSizeF(10, 10), QRectF(0, 0, 7, 80), Mode::fit, 4).isEmpty());
    EXPECT_TRUE(PhotoThumbnail::imageFrame(QRectF(0, 0, 7, 6), 4).isEmpty());
}

TEST(PhotoThumbnail, DrawsWithinItsInsetInAWindow)
{
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QWidget window;
    window.setWindowTitle("Thumbnail");
    // With the black palette below, this paints the window behind the thumbnail, so the inset
    // shows up as black beside the red picture.
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.setFixedSize(100, 80);
    auto* thumbnail = new PhotoThumbnail(red, PhotoThumbnail::ContentMode::fill, 4, &window);
    // The window has no layout, so the thumbnail gets its size here. It fills the window exactly,
    // which lets the areas below use the same coordinates.
    thumbnail->setGeometry(0, 0, 100, 80);
    ASSERT_TRUE(showAndActivate(&window));
    const QImage shot = test::screenshot(&window, "library-thumbnail");
    // Filled, the square picture covers 92 × 92: cut at the top and bottom
    // by the view's bounds, the inset kept at the sides.
    EXPECT_TRUE(test::flatArea(shot, QRect(0, 0, 4, 80), Qt::black, 8));
    // The picture spans x from 4 to 96. The area starts one pixel inside each edge, so blended
    // edge pixels can't spoil the check.
    EXPECT_TRUE(test::flatArea(shot, QRect(5, 0, 90, 80), Qt::red, 8));
    EXPECT_TRUE(test::flatArea(shot, QRect(96, 0, 4, 80), Qt::black, 8));
}

class RatingStars : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the window and its child stars go before the
    // library whose model the stars were given. Keep the library declared first.
    LibraryFolder library{2};
    QWidget window;
    PhotoRatingStars* stars = nullptr;

    // The library is opened before its model is dereferenced for the control. If the window
    // doesn't become active, the fatal assertion here keeps the test body from running.
    void SetUp() override
    {
        EditorTheme::registerFonts();
        library.open();
        window.setWindowTitle("Rating");
        auto* layout = new QVBoxLayout(&window);
        stars = new PhotoRatingStars(*library.model, library.url(LibraryFolder::name(0)), &window);
        layout->addWidget(stars);
        ASSERT_TRUE(showAndActivate(&window));
    }
};

TEST_F(RatingStars, ShowsSetsAndClears)
{
    EXPECT_EQ(stars->size(), QSize(89, 24));
    // Stars are numbered from 1, and an unrated photo gives each of them an empty value.
    for (int s = 1; s <= 5; ++s) {
        EXPECT_EQ(stars->starValue(s), QString());
        EXPECT_EQ(stars->star(s)->size(), QSize(17, 24));
    }
    EXPECT_EQ(stars->star(1)->accessibleName(), "Rate photograph 1 star");
    EXPECT_EQ(stars->star(4)->accessibleName(), "Rate photograph 4 stars");

    // The rating is set on the model, not through the control, so this shows that the stars follow
    // changes made elsewhere. Only the star equal to the rating reads "Selected"; those below it
    // stay empty.
    library.model->setRating(3, {stars->url()});
    EXPECT_EQ(stars->starValue(3), "Selected");
    EXPECT_EQ(stars->starValue(2), QString());
    EXPECT_EQ(stars->toolTip(), "Rating: 3 of 5 stars. Press 1–5 to rate, or 0 to clear.");
    test::screenshot(&window, "library-rating-stars");

    // A click on the star that equals the current rating clears it, so 3 becomes 0. A click on
    // another star sets that star's number.
    QTest::mouseClick(stars->star(3), Qt::LeftButton);
    EXPECT_EQ(library.model->rating(stars->url()), 0);
    QTest::mouseClick(stars->star(5), Qt::LeftButton);
    EXPECT_EQ(library.model->rating(stars->url()), 5);
    EXPECT_EQ(stars->toolTip(), "Rating: 5 of 5 stars. Press 1–5 to rate, or 0 to clear.");
    // The other file is untouched.
    EXPECT_EQ(library.model->rating(library.url(LibraryFolder::name(1))), 0);
}

TEST(PhotoRatingCommandHost, KeyRules)
{
    struct Case {
        QString text;
        Qt::KeyboardModifiers modifiers;
        int rating;
    };
    // A result of -1 means that the key is no rating. The keypad flag is allowed because it only
    // tells where the digit was typed; the other modifiers tried here turn the digit down, as does
    // any text that isn't exactly one character from 0 to 5.
    const Case cases[] = {
        {"4", Qt::NoModifier, 4},     {"0", Qt::NoModifier, 0},   {"5", Qt::KeypadModifier, 5},
        {"6", Qt::NoModifier, -1},    {"9", Qt::NoModifier, -1},  {"a", Qt::NoModifier, -1},
        {"4", Qt::ShiftModifier, -1}, {"4", Qt::AltModifier, -1}, {"4", Qt::ControlModifier, -1},
        {"4", Qt::MetaModifier, -1},  {"12", Qt::NoModifier, -1}, {"", Qt::NoModifier, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhotoRatingCommandHost::ratingForKey(c.text, c.modifiers), c.rating)
            << c.text.toStdString();
}

TEST(PhotoRatingCommandHost, TakesDigitsOnlyOutsideTextAndModals)
{
    QWidget window;
    window.setWindowTitle("Rating keys");
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QWidget(&window);
    plain->setFocusPolicy(Qt::StrongFocus);
    plain->setMinimumSize(100, 40);
    auto* field = new QLineEdit(&window);
    auto* text = new QPlainTextEdit(&window);
    auto* spin = new QSpinBox(&window);
    layout->addWidget(plain);
    layout->addWidget(field);
    layout->addWidget(text);
    layout->addWidget(spin);
    std::vector<int> rated;
    // The callback records each rating it is given, so both the values and the number of calls can
    // be checked.
    auto* host = new PhotoRatingCommandHost(&window, true, [&](int value) { rated.push_back(value); });
    ASSERT_TRUE(showAndActivate(&window));

    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_4);
    QTest::keyClick(plain, Qt::Key_6);
    QTest::keyClick(plain, Qt::Key_4, Qt::ShiftModifier);
    QTest::keyClick(plain, Qt::Key_2, Qt::KeypadModifier);
    // Of the four keys only the plain 4 and the keypad 2 count: 6 is out of range and the other 4
    // came with Shift.
    EXPECT_EQ(rated, (std::vector<int>{4, 2}));

    // The digit must reach the focused editor as text and leave the list at two entries. The spin
    // box is covered by that count alone.
    for (QWidget* editor : std::initializer_list<QWidget*>{field, text, spin}) {
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_2);
    }
    EXPECT_EQ(field->text(), "2");
    EXPECT_EQ(text->toPlainText(), "2");
    EXPECT_EQ(rated.size(), 2u);

    host->setEnabled(false);
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_3);
    EXPECT_EQ(rated.size(), 2u);
    // Enabled again before the dialog opens, or the next check would pass merely because the host
    // is off.
    host->setEnabled(true);

    // A window-modal dialog on the window: the key goes on.
    QDialog sheet(&window);
    // Modality has to be set before the dialog is shown to take effect.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == &sheet; }));
    // If the host took this key, it would append a 0 to the list, so the unchanged count shows
    // that it held back.
    QTest::keyClick(plain, Qt::Key_0);
    EXPECT_EQ(rated.size(), 2u);
    sheet.close();
}

} // namespace
} // namespace orvel
