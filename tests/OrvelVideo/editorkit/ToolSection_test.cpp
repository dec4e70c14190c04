/*
 * Drives a collapsible tool panel and the controls inside it with simulated clicks, keys and
 * accessibility calls. The fixture's panel builds its rows through a callback, and counters record
 * how often building and resetting happen. Watched values stand behind the check box, the lock,
 * the sliders and the fields, so a test can tell a user's write from a change made in the model,
 * which needs a refresh to show. The last two tests read pixels from a screenshot to check painted
 * states.
 */
#include "OrvelVideo/editorkit/EditorIconButton.h"
#include "OrvelVideo/editorkit/FilmCheckbox.h"
#include "OrvelVideo/editorkit/FilmParameterSlider.h"
#include "OrvelVideo/editorkit/FilmPopup.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/editorkit/ParameterValueField.h"
#include "OrvelVideo/editorkit/ToolSection.h"
#include "tests/OrvelVideo/editorkit/ControlsFixture.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QAccessible>
#include <QTest>

using orvel::ControlBinding;
using orvel::EditorIconButton;
using orvel::EditorTheme;
using orvel::ParameterRow;
using orvel::ToolSection;
using orvel::test::Watched;

namespace {

// Holds the model values, the counters and the window, so every test starts with fresh ones.
// Values are set before makeSection when the first display should already show them.
class ToolSectionTest : public orvel::test::ControlsTest {
protected:
    // A grain panel with two rows, built on first expansion.
    ToolSection& makeSection(bool expanded, std::optional<bool> contentEnabled = std::nullopt,
                             std::optional<ControlBinding<bool>> lock = std::nullopt)
    {
        // Without a lock binding the header shows the check box, and without contentEnabled the
        // rows follow the tool's own state. The reset callback only counts, so a reset changes no
        // value here.
        auto* section = new ToolSection(
            "Film Grain", enabled.binding(), std::move(lock), contentEnabled, expanded, [this] { ++resets; },
            [this](QVBoxLayout& column) {
                ++builds;
                column.addWidget(new ParameterRow("Amount", amount.binding(), 0, 100, 1));
                column.addWidget(new ParameterRow("Size", size.binding(), 0, 100, 1, "Grain size in pixels"));
            });
        section->setFixedWidth(320);
        window.column->addWidget(section);
        // The stretch takes up the spare height of the window. The section can then shrink to its
        // header, which the height checks depend on.
        window.column->addStretch();
        EXPECT_TRUE(orvel::test::showAndActivate(&window));
        return *section;
    }

    // Call this only for a section whose content has been built, because content() is null before
    // the first expansion. A missing or disabled effect counts as full opacity.
    static bool dimmed(const ToolSection& section)
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(section.content()->graphicsEffect());
        return effect && effect->isEnabled() && qFuzzyCompare(effect->opacity(), 0.38);
    }

    Watched<bool> enabled; // the values outlive the window
    Watched<double> amount, size;
    int resets = 0, builds = 0;
    orvel::test::HostWindow window;
};

TEST_F(ToolSectionTest, ACollapsedPanelIsItsHeaderAndBuildsItsRowsWhenFirstOpened)
{
    // Starting collapsed must not run the builder: there is no content widget yet and the count
    // stays at 0.
    ToolSection& section = makeSection(false);
    EXPECT_EQ(section.height(), ToolSection::headerHeight);
    EXPECT_EQ(section.content(), nullptr);
    EXPECT_EQ(builds, 0);
    // A screen reader finds a button named by the title, collapsed.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(section.disclosureButton());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Button);
    EXPECT_EQ(read->text(QAccessible::Name), "Film Grain");
    EXPECT_TRUE(read->state().expandable);
    EXPECT_TRUE(read->state().collapsed);
    EXPECT_FALSE(read->state().expanded);

    // The empty space between the title and the reset button toggles it.
    QAbstractButton* disclosure = section.disclosureButton();
    // Ten pixels in from the right edge at half height, well away from the title, so this shows
    // that the whole button reacts and not just its text.
    const QPoint emptySpace(disclosure->width() - 10, disclosure->height() / 2);
    QTest::mouseClick(disclosure, Qt::LeftButton, {}, emptySpace);
    EXPECT_TRUE(section.expanded());
    ASSERT_NE(section.content(), nullptr);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(section.content()->findChildren<ParameterRow*>().size(), 2);
    EXPECT_TRUE(read->state().expanded);
    EXPECT_FALSE(read->state().collapsed);
    // The height is awaited because the layout settles after the click. More than 60 pixels beyond
    // the header means that the rows really take up space.
    EXPECT_TRUE(orvel::test::waitUntil([&] { return section.height() > ToolSection::headerHeight + 60; }));

    // Its press action collapses it, as a click does.
    ASSERT_NE(read->actionInterface(), nullptr);
    EXPECT_TRUE(read->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(section.expanded());
    EXPECT_TRUE(read->state().collapsed);
    EXPECT_TRUE(orvel::test::waitUntil([&] { return section.height() == ToolSection::headerHeight; }));
    // Opening a second time reuses the content from the first time. The count stays at 1, so
    // widget pointers into the rows survive a collapse.
    section.setExpanded(true);
    EXPECT_EQ(builds, 1);

    // The expanded state is the panel's own: a reset keeps it.
    QTest::mouseClick(section.resetButton(), Qt::LeftButton);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(section.expanded());
}

TEST_F(ToolSectionTest, HeaderTextsNameTheTool)
{
    // The texts are made from the title "Film Grain" with a prefix. The check box and the lock
    // button both exist in every section, and visibility decides which one the user gets.
    ToolSection& section = makeSection(true);
    EXPECT_EQ(section.resetButton()->toolTip(), "Reset Film Grain");
    EXPECT_EQ(section.resetButton()->accessibleName(), "Reset Film Grain");
    EXPECT_EQ(section.checkbox()->accessibleName(), "Enable Film Grain");
    EXPECT_EQ(section.checkbox()->toolTip(), "Enable or bypass Film Grain");
    EXPECT_TRUE(section.checkbox()->isVisible());
    EXPECT_FALSE(section.lockButton()->isVisible());
}

TEST_F(ToolSectionTest, ALockReplacesTheCheckboxAndWritesThroughItsBinding)
{
    Watched<bool> lock;
    ToolSection& section = makeSection(false, std::nullopt, lock.binding());
    EXPECT_FALSE(section.checkbox()->isVisible());
    ASSERT_TRUE(section.lockButton()->isVisible());
    // These texts are fixed and do not follow the title: the section is called "Film Grain" here,
    // yet the lock speaks of Source.
    EXPECT_EQ(section.lockButton()->toolTip(),
              "Keep Source and Film Developer settings when applying a preset");
    EXPECT_EQ(section.lockButton()->accessibleName(), "Lock Source for presets");
    QTest::mouseClick(section.lockButton(), Qt::LeftButton);
    // One click gives one write, and the button's name turns from "Lock" to "Unlock" without a
    // refresh from the test.
    EXPECT_EQ(lock.writes, std::vector<bool>{true});
    EXPECT_EQ(section.lockButton()->accessibleName(), "Unlock Source for presets");
}

TEST_F(ToolSectionTest, TheControlsFollowContentEnabledOrElseTheToolsEnabledState)
{
    // Without contentEnabled the tool's state decides, also after a click on
    // the check box.
    ToolSection& section = makeSection(true);
    // The tool starts switched off and no override was given, so the content is both disabled and
    // dimmed.
    EXPECT_FALSE(section.content()->isEnabled());
    EXPECT_TRUE(dimmed(section));
    auto* row = section.content()->findChild<ParameterRow*>();
    EXPECT_FALSE(row->slider()->isEnabled());
    EXPECT_FALSE(row->field()->isEnabled());
    // The click alone must enable the rows, since no refresh follows it. A change made directly in
    // the model, as further down, does need one.
    orvel::test::clickCheckBox(section.checkbox());
    EXPECT_EQ(enabled.writes, std::vector<bool>{true});
    EXPECT_TRUE(row->slider()->isEnabled());
    EXPECT_FALSE(dimmed(section));
    enabled.value = false; // the model changed
    section.refresh();
    EXPECT_FALSE(row->slider()->isEnabled());

    // contentEnabled true: usable at full opacity while the tool is off.
    section.setContentEnabled(true);
    EXPECT_FALSE(section.checkbox()->isOn());
    EXPECT_TRUE(row->slider()->isEnabled());
    EXPECT_FALSE(dimmed(section));
    // contentEnabled false: dimmed whatever the tool says.
    enabled.value = true;
    section.setContentEnabled(false);
    section.refresh();
    EXPECT_FALSE(row->slider()->isEnabled());
    EXPECT_TRUE(dimmed(section));
    // The only write is the one from the click. Refreshing and overriding change what is usable,
    // never the tool's stored state.
    EXPECT_EQ(enabled.writes.size(), 1u);
}

TEST_F(ToolSectionTest, RowsShowLabelTooltipFieldAndSliderAndReportDragsToTheHost)
{
    enabled.value = true;
    amount.value = 25;
    ToolSection& section = makeSection(true);
    const auto rows = section.content()->findChildren<ParameterRow*>();
    ASSERT_EQ(rows.size(), 2);
    // The first row was given no tooltip and falls back to its label; the second shows the text it
    // was given.
    EXPECT_EQ(rows[0]->toolTip(), "Amount");
    EXPECT_EQ(rows[1]->toolTip(), "Grain size in pixels");
    EXPECT_EQ(rows[0]->field()->size(), QSize(57, 18));
    EXPECT_EQ(rows[0]->slider()->height(), 10);
    // The slider spans the full width of its row, which the press position below relies on.
    EXPECT_EQ(rows[0]->slider()->width(), rows[0]->width());
    EXPECT_EQ(rows[0]->field()->accessibleName(), "Amount value");
    EXPECT_EQ(rows[0]->slider()->accessibleName(), "Amount");

    // Five pixels from the right end is close enough to give the maximum of 100. The press reports
    // the start of a drag and the release its end, and the release adds no second write.
    QTest::mousePress(rows[0]->slider(), Qt::LeftButton, {}, QPoint(rows[0]->slider()->width() - 5, 5));
    QTest::mouseRelease(rows[0]->slider(), Qt::LeftButton, {}, QPoint(rows[0]->slider()->width() - 5, 5));
    EXPECT_EQ(window.reports, (std::vector<bool>{true, false}));
    EXPECT_EQ(amount.writes, std::vector<double>{100});
    // The expected text is built with the default locale, so the check holds whichever separators
    // the machine uses.
    EXPECT_EQ(rows[0]->field()->text(), QLocale().toString(100.0, 'f', 2));

    // A value typed in the field shows on the slider.
    rows[0]->field()->setFocus();
    ASSERT_TRUE(orvel::test::waitUntil([&] { return rows[0]->field()->hasFocus(); }));
    rows[0]->field()->selectAll();
    QTest::keyClicks(rows[0]->field(), "30");
    QTest::keyClick(rows[0]->field(), Qt::Key_Return);
    EXPECT_EQ(amount.writes, (std::vector<double>{100, 30}));
    EXPECT_EQ(rows[0]->slider()->value(), 30);
    // Moving the focus away after Return must not commit again. The final count of two writes, 100
    // and 30, covers this as well as the refresh.
    rows[0]->slider()->setFocus();

    // Refreshing the section shows model changes in every row.
    amount.value = 40;
    section.refresh();
    EXPECT_EQ(rows[0]->slider()->value(), 40);
    EXPECT_EQ(rows[0]->field()->text(), QLocale().toString(40.0, 'f', 2));
    EXPECT_EQ(amount.writes.size(), 2u);
}

TEST_F(ToolSectionTest, IconButtonSelectedAndDisabled)
{
    int clicks = 0;
    auto* bar = new QWidget;
    auto* line = new QHBoxLayout(bar);
    auto* plain = new EditorIconButton("slider.horizontal.3", "Adjust", [&] { ++clicks; });
    auto* selected = new EditorIconButton("chart.bar.xaxis", "Scopes", [&] { ++clicks; });
    selected->setSelected(true);
    auto* both = new EditorIconButton("film", "Films", [&] { ++clicks; });
    both->setSelected(true);
    both->setDisabled(true);
    // The casts give the braced list a single element type; three different pointer types could
    // not be deduced.
    for (QWidget* button :
         {static_cast<QWidget*>(plain), static_cast<QWidget*>(selected), static_cast<QWidget*>(both)})
        line->addWidget(button);
    line->addStretch();
    window.column->addWidget(bar);
    ASSERT_TRUE(orvel::test::showAndActivate(&window));
    EXPECT_EQ(plain->size(), QSize(32, 32));
    EXPECT_EQ(selected->toolTip(), "Scopes");
    EXPECT_EQ(selected->accessibleName(), "Scopes");
    QTest::mouseClick(plain, Qt::LeftButton);
    QTest::mouseClick(selected, Qt::LeftButton);
    // The disabled button swallows this click, so the count ends at 2 although three buttons were
    // clicked.
    QTest::mouseClick(both, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);

    const QImage shot = orvel::test::screenshot(&window, "editor-icon-buttons");
    // Samples a point three pixels inside the button's top left corner, where the face is visible
    // and the icon is not. The point is mapped to the window because the picture covers the whole
    // window.
    const auto corner = [&](QWidget* button) {
        return shot.pixelColor(button->mapTo(&window, QPoint(3, 3)));
    };
    const int workspace = EditorTheme::workspace().red();
    // The selected face: white at 12 % over the workspace; 35 % of that when disabled.
    const int selectedLevel = qRound(workspace + 0.12 * (255 - workspace));
    EXPECT_NEAR(corner(selected).red(), selectedLevel, 2);
    EXPECT_NEAR(corner(both).red(), qRound(workspace + 0.35 * (selectedLevel - workspace)), 2);
    // An unselected button paints no face, so its corner must equal the background exactly.
    EXPECT_EQ(corner(plain).red(), workspace);
}

// Every control in each of its states, on the workspace background.
TEST_F(ToolSectionTest, ControlsInAllStatesScreenshot)
{
    window.resize(720, 560);
    auto* columns = new QHBoxLayout;
    window.column->addLayout(columns);
    enabled.value = true;
    amount.value = 62;
    size.value = 18;
    auto* open = new ToolSection(
        "Film Grain", enabled.binding(), std::nullopt, std::nullopt, true, [] {},
        [this](QVBoxLayout& column) {
            column.addWidget(new ParameterRow("Amount", amount.binding(), 0, 100, 1));
            column.addWidget(new ParameterRow("Size", size.binding(), 0, 100, 1));
            // Bound to the same value as the row above but with a range from -100 to 100, so one
            // value of 18 appears at two slider positions. The long label tests the space beside
            // the field.
            column.addWidget(
                new ParameterRow("A very long parameter label indeed", size.binding(), -100, 100, 1));
        });
    // Static because the window belongs to the fixture and is destroyed after this function's
    // locals, while its widgets still hold bindings to these values. This one is never set and
    // serves the dimmed panel, the locked panel and the unchecked box together.
    static Watched<bool> off;
    static Watched<double> distortion;
    distortion.value = -30;
    auto* dim = new ToolSection(
        "Halation", off.binding(), std::nullopt, std::nullopt, true, [] {},
        [](QVBoxLayout& column) {
            column.addWidget(new ParameterRow("Strength", distortion.binding(), -100, 100, 1));
        });
    static Watched<bool> lock;
    lock.value = true;
    // The builder is empty, which works because a collapsed section never runs it. Expanding this
    // panel or the next would need a real one.
    auto* locked = new ToolSection("Source", off.binding(), lock.binding(), std::nullopt, false, [] {}, {});
    auto* collapsed =
        new ToolSection("Bloom", enabled.binding(), std::nullopt, std::nullopt, false, [] {}, {});
    auto* left = new QVBoxLayout;
    for (QWidget* panel : {static_cast<QWidget*>(open), static_cast<QWidget*>(dim),
                           static_cast<QWidget*>(locked), static_cast<QWidget*>(collapsed)})
        left->addWidget(panel);
    left->addStretch();
    columns->addLayout(left, 1);

    static Watched<QString> choice;
    choice.value = "vision";
    const QList<orvel::FilmPopupOption> options = {{"portra", "Portra 400"}, {"vision", "Vision3 250D"}};
    auto* right = new QVBoxLayout;
    right->addWidget(new orvel::FilmPopup(choice.binding(), options, std::nullopt, true, "Compact"));
    right->addWidget(new orvel::FilmPopup(choice.binding(), options, std::nullopt, false, "Regular"));
    // The bound value is still "vision" while the list is empty, so this popup has a choice that
    // matches none of its options.
    right->addWidget(new orvel::FilmPopup(choice.binding(), {}, std::nullopt, true, "Empty"));
    static Watched<bool> on;
    on.value = true;
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(new orvel::FilmCheckbox(on.binding(), "On"));
    boxes->addWidget(new orvel::FilmCheckbox(off.binding(), "Off"));
    boxes->addStretch();
    right->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    auto* selected = new EditorIconButton("chart.bar.xaxis", "Scopes", {});
    selected->setSelected(true);
    auto* disabled = new EditorIconButton("arrow.uturn.backward", "Undo (Ctrl+Z)", {});
    disabled->setDisabled(true);
    buttons->addWidget(new EditorIconButton("slider.horizontal.3", "Adjust", {}));
    buttons->addWidget(selected);
    buttons->addWidget(disabled);
    buttons->addStretch();
    right->addLayout(buttons);
    right->addStretch();
    columns->addLayout(right, 1);
    ASSERT_TRUE(orvel::test::showAndActivate(&window));
    const QImage shot = orvel::test::screenshot(&window, "editor-controls");
    // The open panel: raised header, panel body.
    EXPECT_TRUE(orvel::test::flatArea(shot, QRect(open->mapTo(&window, QPoint(140, 2)), QSize(20, 4)),
                                      EditorTheme::raised()));
    EXPECT_TRUE(
        orvel::test::flatArea(shot, QRect(open->mapTo(&window, QPoint(2, open->height() - 16)), QSize(4, 4)),
                              EditorTheme::panel()));
}

} // namespace
