/*
 * Checks the pop-up and the check box against bound values whose writes are recorded, which lets
 * the tests tell showing a value from changing it. User actions have to write through the binding;
 * after a test changes the model directly, it calls refresh() and expects the control to follow
 * without writing. Much of the state is read back through Qt's accessibility interface, so what
 * assistive technology is told is tested along with what is shown.
 */
#include "OrvelVideo/editorkit/FilmCheckbox.h"
#include "OrvelVideo/editorkit/FilmPopup.h"
#include "tests/OrvelVideo/editorkit/ControlsFixture.h"

#include <QAccessible>
#include <QMenu>
#include <QTest>

using orvel::FilmCheckbox;
using orvel::FilmPopup;
using orvel::FilmPopupOption;
using orvel::test::Watched;

namespace {

// The ampersand in the last title matters: Qt menus read a single one as the mark of a shortcut
// letter, so the menu text has to escape it.
const QList<FilmPopupOption> stocks = {
    {"portra", "Portra 400"}, {"vision", "Vision3 250D"}, {"tri-x", "Tri-X & Co"}};

QString accessibleValue(QWidget* widget)
{
    // The query can return null. The placeholder then makes the caller's comparison fail instead
    // of crashing the test.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Value) : QString("<none>");
}

QList<QAction*> checkedActions(const FilmPopup& popup)
{
    // Gathers every checked action in menu order, so comparing the result with a one-element list
    // also proves that no second entry is checked.
    QList<QAction*> checked;
    for (QAction* action : popup.menu()->actions())
        if (action->isChecked())
            checked.append(action);
    return checked;
}

class FilmPopupTest : public orvel::test::ControlsTest {
protected:
    FilmPopup& makePopup(QList<FilmPopupOption> options, std::optional<QString> titleOverride = std::nullopt)
    {
        auto* popup = new FilmPopup(selection.binding(), options, titleOverride, true, "Film stock");
        popup->setFixedWidth(180);
        // The layout gives the pop-up to the window, which deletes it; the returned reference is
        // good for as long as the window keeps it.
        window.column->addWidget(popup);
        return *popup;
    }

    // Members are destroyed in reverse order, so the window and its pop-ups go first. The
    // binding's functions point into this object and must not be left without it.
    Watched<QString> selection; // outlives the window
    orvel::test::HostWindow window;
};

TEST_F(FilmPopupTest, ShowsTheSelectedTitleAndWritesTheChosenId)
{
    selection.value = "vision";
    FilmPopup& popup = makePopup(stocks);
    ASSERT_TRUE(orvel::test::showAndActivate(&window));
    EXPECT_EQ(popup.displayTitle(), "Vision3 250D");
    EXPECT_EQ(checkedActions(popup), QList<QAction*>{popup.selectedAction()});
    // The menu text doubles the ampersand so that one is drawn, while the id travels unescaped in
    // the action's data.
    EXPECT_EQ(popup.menu()->actions()[2]->text(), "Tri-X && Co");
    EXPECT_EQ(popup.menu()->actions()[2]->data().toString(), "tri-x");
    EXPECT_EQ(accessibleValue(&popup), "vision");
    EXPECT_EQ(popup.accessibleName(), "Film stock");
    EXPECT_EQ(popup.height(), 26);

    QTest::mouseClick(&popup, Qt::LeftButton);
    ASSERT_TRUE(orvel::test::waitUntil([&] { return popup.menu()->isVisible(); }));
    // trigger() runs the entry without a click inside the menu, so the menu does not close by
    // itself and is hidden by hand.
    popup.menu()->actions()[0]->trigger();
    popup.menu()->hide();
    // The binding receives the option's id, not its title.
    EXPECT_EQ(selection.writes, std::vector<QString>{"portra"});
    EXPECT_EQ(popup.displayTitle(), "Portra 400");
    EXPECT_EQ(checkedActions(popup), QList<QAction*>{popup.menu()->actions()[0]});

    // Showing a model value writes nothing.
    selection.writes.clear();
    selection.value = "tri-x";
    popup.refresh();
    // Passing the same options or a fresh binding has to be as silent as refresh(): none of them
    // may write the selection back.
    popup.setOptions(stocks);
    popup.setBinding(selection.binding());
    EXPECT_TRUE(selection.writes.empty());
    EXPECT_EQ(popup.displayTitle(), "Tri-X & Co");
}

TEST_F(FilmPopupTest, AnUnmatchedSelectionShowsItselfAndChecksNothing)
{
    // An id that no option has. It is displayed as it stands, and the bound value is neither
    // corrected nor replaced by the first option.
    selection.value = "kodachrome";
    FilmPopup& popup = makePopup(stocks);
    EXPECT_EQ(popup.displayTitle(), "kodachrome");
    EXPECT_EQ(popup.selectedAction(), nullptr);
    EXPECT_TRUE(checkedActions(popup).isEmpty());
    EXPECT_TRUE(popup.isEnabled());
    EXPECT_TRUE(selection.writes.empty());
}

TEST_F(FilmPopupTest, AnEmptyListIsDisabledInsideAnEnabledWindow)
{
    FilmPopup& popup = makePopup({});
    ASSERT_TRUE(orvel::test::showAndActivate(&window));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(popup.isEnabled());
    QTest::mouseClick(&popup, Qt::LeftButton);
    EXPECT_FALSE(popup.menu()->isVisible());
    // Options alone bring the pop-up back; the test does not call setEnabled() on it.
    popup.setOptions(stocks);
    EXPECT_TRUE(popup.isEnabled());
    // A disabled window still disables it.
    window.setEnabled(false);
    // isEnabled() takes the parents into account, so the pop-up follows the window down and comes
    // back with it.
    EXPECT_FALSE(popup.isEnabled());
    window.setEnabled(true);
    EXPECT_TRUE(popup.isEnabled());
}

TEST_F(FilmPopupTest, ATitleOverrideIsShownAndReportedWhileTheMenuChecksTheSelection)
{
    selection.value = "portra";
    FilmPopup& popup = makePopup(stocks, QString("2 films"));
    EXPECT_EQ(popup.displayTitle(), "2 films");
    EXPECT_EQ(accessibleValue(&popup), "2 films");
    EXPECT_EQ(checkedActions(popup), QList<QAction*>{popup.menu()->actions()[0]});
    // Without the override the two readings part: the control shows the option's title, while the
    // accessible value is its id.
    popup.setTitleOverride(std::nullopt);
    EXPECT_EQ(popup.displayTitle(), "Portra 400");
    EXPECT_EQ(accessibleValue(&popup), "portra");
}

TEST_F(FilmPopupTest, TheMenuIsRebuiltOnlyWhenTheOptionsChange)
{
    FilmPopup& popup = makePopup(stocks);
    // These are pointers, so an equal list later on means that the very same actions were kept,
    // not merely ones with the same text.
    const QList<QAction*> before = popup.menu()->actions();
    popup.setOptions(QList<FilmPopupOption>(stocks));
    EXPECT_EQ(popup.menu()->actions(), before);
    // Changing the copy detaches it from the shared list, so the other tests still see the
    // original titles.
    QList<FilmPopupOption> renamed = stocks;
    renamed[1].title = "Vision3 500T";
    popup.setOptions(renamed);
    // Still three entries: the new options replace the old ones and are not appended. The earlier
    // pointers are not used past this point, since a rebuild may delete those actions.
    EXPECT_EQ(popup.menu()->actions().size(), 3);
    EXPECT_EQ(popup.menu()->actions()[1]->text(), "Vision3 500T");
}

TEST_F(FilmPopupTest, CheckboxReportsOnOffAndWritesOnlyOnClick)
{
    Watched<bool> isOn;
    auto* box = new FilmCheckbox(isOn.binding(), "Enable Film Grain");
    window.column->addWidget(box);
    ASSERT_TRUE(orvel::test::showAndActivate(&window));
    EXPECT_EQ(box->size(), QSize(22, 22));
    // Watched value-initialises its value, so the box starts from false.
    EXPECT_EQ(accessibleValue(box), "Off");
    EXPECT_EQ(box->accessibleName(), "Enable Film Grain");
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(isOn.writes, std::vector<bool>{true});
    EXPECT_EQ(accessibleValue(box), "On");
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(isOn.writes, (std::vector<bool>{true, false}));
    isOn.value = true;
    box->refresh();
    EXPECT_TRUE(box->isOn());
    // Still the two writes from the clicks; setting the model and refreshing added none.
    EXPECT_EQ(isOn.writes.size(), 2u);
    // A disabled binding takes no clicks.
    box->setBinding(isOn.binding(false));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(isOn.writes.size(), 2u);
}

// Assistive technology reads a check box's state and flips it with the
// toggle action; a pop-up offers to show its menu.
TEST_F(FilmPopupTest, AssistiveTechnologyReadsTheCheckedStateAndActs)
{
    Watched<bool> isOn;
    auto* box = new FilmCheckbox(isOn.binding(), "Enable Halation");
    window.column->addWidget(box);
    selection.value = "vision";
    FilmPopup& popup = makePopup(stocks);
    ASSERT_TRUE(orvel::test::showAndActivate(&window));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().checked);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    // Stops the test here if there is no action interface, because the lines below use the pointer
    // directly.
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Has to go through the binding just as a click does, so the write is recorded and the
    // accessible state changes with it.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(isOn.writes, std::vector<bool>{true});
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_EQ(accessible->text(QAccessible::Value), "On");
    // The model's value shows too.
    isOn.value = false;
    box->refresh();
    EXPECT_FALSE(accessible->state().checked);
    // A disabled box offers no toggle and ignores one.
    box->setBinding(isOn.binding(false));
    // The names are asked for again because the offered actions depend on whether the box is
    // enabled at that moment.
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Invoked although it is no longer offered, since a client can still ask for an action it
    // learned of earlier.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(isOn.writes.size(), 1u);

    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(&popup);
    ASSERT_TRUE(picker && picker->actionInterface());
    // The checks belong to the menu's entries; the pop-up itself must not be announced as
    // something that can be checked.
    EXPECT_FALSE(picker->state().checkable);
    EXPECT_TRUE(picker->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    picker->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(orvel::test::waitUntil([&] { return popup.menu()->isVisible(); }));
    popup.menu()->hide();
}

} // namespace
