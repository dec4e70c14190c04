/*
 * Checks the number field at two levels: the free functions that turn a double into text and back,
 * and the widget that shows a bound value and commits typed text. Text functions get their locale
 * as an argument, while each widget test sets a default locale before it builds its field. Widget
 * tests share one watched value whose list of writes is the main evidence: typing alone adds
 * nothing to it, Return or leaving the field commits, and refreshing only shows. Commits clamp to
 * the field's range and then replace the typed text with the canonical two-decimal form.
 */
#include "OrvelVideo/editorkit/ParameterValueField.h"
#include "tests/OrvelVideo/editorkit/ControlsFixture.h"
#include "tests/support/TempDir.h"

#include <QTest>
#include <clocale>
#include <cmath>
#include <cstdlib>

using orvel::ParameterValueField;
using orvel::test::DefaultLocale;
using orvel::test::Watched;
namespace ParameterValueText = orvel::ParameterValueText;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

// Switches the C library's numeric locale to one whose decimal separator is
// a comma (built with localedef, so no installed locale is needed), and back.
class CommaNumericLocale {
public:
    // The source defines LC_NUMERIC alone, which is enough because only that category is switched.
    // If localedef is absent or fails, its exit status is ignored and the check further down
    // leaves the object inactive.
    CommaNumericLocale()
    {
        orvel::test::writeFile(dir_ / "comma.src", "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                                   "grouping 3;3\nEND LC_NUMERIC\n");
        const std::string command = "localedef -c -i '" + (dir_ / "comma.src").string() + "' -f UTF-8 '" +
                                    (dir_ / "xx_XX.UTF-8").string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str()); // warns about the categories it leaves out
        // setlocale finds the freshly built locale through LOCPATH. The variable is needed only
        // during that call, so it is removed again straight after and later locale lookups are
        // unaffected.
        setenv("LOCPATH", dir_.path().c_str(), 1);
        // A successful setlocale is not enough: atof must also read "0,5" as 0.5, which proves
        // that the comma is really in force. With a point locale atof stops at the comma and
        // returns 0.
        active_ = std::setlocale(LC_NUMERIC, "xx_XX.UTF-8") != nullptr && std::atof("0,5") == 0.5;
        unsetenv("LOCPATH");
    }
    // The body runs before the members are destroyed, so the process leaves the built locale
    // before its directory goes away. It goes to "C" by name, not to whatever was set earlier.
    ~CommaNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
    bool active() const { return active_; }

private:
    orvel::test::TempDir dir_;
    bool active_ = false;
};

// One text with the range it is read against. An empty expected value means the text must be
// rejected, which is different from being clamped to an end of the range.
struct ParseCase {
    const char* text;
    double minimum, maximum;
    std::optional<double> expected;
};

void expectParses(const QLocale& locale, std::initializer_list<ParseCase> cases)
{
    for (const ParseCase& c : cases) {
        const auto value = ParameterValueText::value(QString::fromUtf8(c.text), c.minimum, c.maximum, locale);
        EXPECT_EQ(value, c.expected) << '"' << c.text << "\" in " << locale.name().toStdString();
    }
}

// Shared by two tests, one under the ordinary C locale and one under a comma locale, so both must
// give identical results.
void expectTextsInEveryLocale()
{
    EXPECT_EQ(ParameterValueText::string(0, english), "0.00");
    EXPECT_EQ(ParameterValueText::string(-3.5, english), "-3.50");
    EXPECT_EQ(ParameterValueText::string(1234.5, english), "1,234.50");
    EXPECT_EQ(ParameterValueText::string(1234.5, german), "1.234,50");
    // 0.125 is exact in binary and so lies exactly halfway between 0.12 and 0.13; the expected
    // text rounds it up.
    EXPECT_EQ(ParameterValueText::string(0.125, german), "0,13");
    // Finite numbers outside the range are clamped, so 12 in 0 to 10 gives 10 and -4 gives 0.
    // Infinities, nan and the overflowing 1e999 are refused instead of becoming 10, and trailing
    // text such as the x in "5 x" spoils the whole entry, though surrounding blanks do not.
    const std::initializer_list<ParseCase> common = {
        {"12", 0, 10, 10},      {"-4", 0, 10, 0},
        {"1e1", 0, 100, 10},    {"+3", 0, 10, 3},
        {"0x1p-1", 0, 10, 0.5}, {" 7 \n", 0, 10, 7},
        {"inf", 0, 10, {}},     {"-inf", 0, 10, {}},
        {"nan", 0, 10, {}},     {"", 0, 10, {}},
        {"abc", 0, 10, {}},     {"5 x", 0, 10, {}},
        {"1e999", 0, 10, {}},   {"0.333333", 0, 1, 0.333333}, // not rounded to a step
    };
    expectParses(english, common);
    expectParses(german, {{"12", 0, 10, 10}, {"+3", 0, 10, 3}, {"inf", 0, 10, {}}, {"5 x", 0, 10, {}}});
    expectParses(german, {{"0,5", 0, 10, 0.5}, {"1.234,5", 0, 10000, 1234.5}, {"1,5e1", 0, 100, 15}});
    // The comma groups digits in English and is skipped wherever it stands, so "0,5" reads as 05,
    // which is 5 and not a half.
    expectParses(english, {{"1,234.5", 0, 10000, 1234.5}, {"0,5", 0, 10, 5}});
}

class ParameterValueFieldTest : public orvel::test::ControlsTest {
protected:
    // Puts the field in a shown, active window, since keyboard focus needs one. The second widget
    // exists to take the focus away, and tests find it by its object name.
    ParameterValueField& makeField(double minimum, double maximum)
    {
        auto* field = new ParameterValueField(value.binding(), minimum, maximum, "Distortion");
        field->setFixedSize(57, 18);
        window.column->addWidget(field);
        auto* other = new QWidget;
        other->setFocusPolicy(Qt::StrongFocus);
        other->setObjectName("other");
        window.column->addWidget(other);
        EXPECT_TRUE(orvel::test::showAndActivate(&window));
        return *field;
    }

    // Focus can arrive late, so it is awaited before any key is sent. Selecting everything first
    // makes the typed characters replace the old text instead of adding to it.
    static void type(ParameterValueField& field, const QString& text)
    {
        field.setFocus();
        EXPECT_TRUE(orvel::test::waitUntil([&] { return field.hasFocus(); }));
        field.selectAll();
        QTest::keyClicks(&field, text);
    }

    Watched<double> value; // outlives the window
    orvel::test::HostWindow window;
};

TEST(ParameterValueText, FormatsAndReadsInTheGivenLocaleOnly)
{
    expectTextsInEveryLocale();
}

// Qt hands the user's numeric locale to the C library; the texts must not
// follow it.
TEST(ParameterValueText, IgnoresTheCLibraryNumericLocale)
{
    CommaNumericLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "localedef could not build a comma-decimal locale here";
    expectTextsInEveryLocale();
}

TEST_F(ParameterValueFieldTest, ReturnWritesTheClampedValueOnceAndShowsItCanonically)
{
    const DefaultLocale locale(english);
    value.value = 2;
    ParameterValueField& field = makeField(0, 10);
    EXPECT_EQ(field.text(), "2.00");
    EXPECT_EQ(field.accessibleName(), "Distortion value");
    EXPECT_EQ(field.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FALSE(field.hasFrame());

    type(field, "12");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(value.writes, std::vector<double>{10});
    EXPECT_EQ(field.text(), "10.00");

    // The canonical text, a rejected text and an empty field write nothing
    // and show the stored value again.
    for (const char* text : {"10.00", "abc", "", "nan", "5 x"}) {
        type(field, QString::fromUtf8(text));
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(field.text(), "10.00") << text;
    }
    // Still the single write of 10 from above, so committing text that equals the shown value does
    // not write it again.
    EXPECT_EQ(value.writes.size(), 1u);

    // Leaving the field commits as Return does.
    type(field, "1e0");
    window.findChild<QWidget*>("other")->setFocus();
    EXPECT_TRUE(orvel::test::waitUntil([&] { return !field.hasFocus(); }));
    EXPECT_EQ(value.writes, (std::vector<double>{10, 1}));
    EXPECT_EQ(field.text(), "1.00");

    field.setLabel("Zoom");
    EXPECT_EQ(field.accessibleName(), "Zoom value");
}

TEST_F(ParameterValueFieldTest, GermanFieldReadsCommasAndShowingNeverWrites)
{
    const DefaultLocale locale(german);
    value.value = 0.5;
    ParameterValueField& field = makeField(0, 10000);
    EXPECT_EQ(field.text(), "0,50");
    type(field, "1.234,5");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(value.writes, std::vector<double>{1234.5});
    EXPECT_EQ(field.text(), "1.234,50");

    // The list is emptied first, so a write caused by refreshing or rebinding would be the only
    // entry in it.
    value.writes.clear();
    value.value = 3;
    field.refresh();
    field.setBinding(value.binding());
    EXPECT_EQ(field.text(), "3,00");
    EXPECT_TRUE(value.writes.empty());
}

TEST_F(ParameterValueFieldTest, ModelChangesDoNotOverwriteTyping)
{
    const DefaultLocale locale(english);
    ParameterValueField& field = makeField(0, 10);
    type(field, "4");
    // The model moves to 7 while "4" is uncommitted. The refresh must leave the text alone, and
    // Return then writes 4 over the 7.
    value.value = 7; // the slider moved
    field.refresh();
    EXPECT_EQ(field.text(), "4");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(value.writes, std::vector<double>{4});
    EXPECT_EQ(field.text(), "4.00");

    // A model change after editing shows at once.
    window.findChild<QWidget*>("other")->setFocus();
    value.value = 6;
    field.refresh();
    EXPECT_EQ(field.text(), "6.00");
}

// A field that only holds the focus shows every model change, so that leaving
// it later writes nothing: an undo or a restored snapshot is not undone by
// the focus moving on.
TEST_F(ParameterValueFieldTest, AFocusedFieldFollowsTheModelAndLeavingItWritesNothing)
{
    const DefaultLocale locale(english);
    value.value = 2;
    ParameterValueField& field = makeField(0, 10);
    type(field, "5");
    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_EQ(value.writes, std::vector<double>{5});
    ASSERT_TRUE(field.hasFocus());
    value.value = 5;

    value.value = 1; // an undo, say
    field.refresh();
    EXPECT_EQ(field.text(), "1.00");
    // Return ended the edit although the focus stayed, so holding the focus and editing are
    // separate states. Only an edit in progress blocks a refresh.
    EXPECT_FALSE(field.editing());
    window.findChild<QWidget*>("other")->setFocus();
    EXPECT_TRUE(orvel::test::waitUntil([&] { return !field.hasFocus(); }));
    EXPECT_EQ(value.writes, std::vector<double>{5});
    EXPECT_EQ(field.text(), "1.00");
}

// The text typed for one clip goes to that clip when the field is handed
// another clip's value while the user types.
TEST_F(ParameterValueFieldTest, TextTypedForOneBindingLandsThereWhenTheBindingChanges)
{
    const DefaultLocale locale(english);
    ParameterValueField& field = makeField(0, 10);
    type(field, "8");
    Watched<double> other;
    other.value = 2;
    // The order inside this call matters: the pending 8 goes to the old binding before the new one
    // is shown. Committing after the switch would put 8 into the other value.
    field.setBinding(other.binding());
    EXPECT_EQ(value.writes, std::vector<double>{8});
    EXPECT_TRUE(other.writes.empty());
    EXPECT_EQ(field.text(), "2.00");
    // The field now shows the new value's own text, so Return has nothing to commit.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_TRUE(other.writes.empty());
}

} // namespace
