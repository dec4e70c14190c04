/*
 * Tests the window the way a screen reader meets it, through Qt's accessible interfaces. walk()
 * visits the tree of visible nodes; find() uses it to pick a control by role and spoken name, and
 * unreadableControls() uses it to collect faults as text. The first test sweeps the three tabs for
 * such faults. The others fetch single nodes, read their names, values and states, trigger their
 * actions and compare the outcome with the model.
 */
#include "OrvelVideo/editorkit/ToolSection.h"
#include "OrvelVideo/videoui/FilmRollSurface.h"
#include "OrvelVideo/videoui/VideoFilesView.h"
#include "OrvelVideo/videoui/VideoFilmRollView.h"
#include "OrvelVideo/videoui/VideoFilmsBrowser.h"
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
#include "OrvelVideo/videoui/VideoFolderSidebar.h"
#include "OrvelVideo/videoui/VideoInspector.h"
#include "tests/OrvelVideo/videoui/window/VideoWindowFixture.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QRegularExpression>
#include <functional>

namespace orvel::test {
namespace {

using AccessibilityTest = VideoWindowFixture;

// What a screen reader announces as a control's name: the label that names
// it (a buddy label) when there is one, else its own name.
QString spokenName(QAccessibleInterface* node)
{
    const auto labels = node->relations(QAccessible::Label);
    // A label without text is passed over, so a control beside an empty label is still read by its
    // own name.
    for (const auto& [label, relation] : labels)
        if (label && !label->text(QAccessible::Name).isEmpty())
            return label->text(QAccessible::Name);
    return node->text(QAccessible::Name);
}

QStringList actionsOf(QAccessibleInterface* node)
{
    // A node without actions may return null here, which becomes an empty list, so callers can
    // search the result without a check of their own.
    QAccessibleActionInterface* actions = node->actionInterface();
    return actions ? actions->actionNames() : QStringList();
}

// Every interface shown, depth first, as a screen reader walks the window.
void walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit, int depth = 0)
{
    // An invisible node ends its whole branch, so the children of a hidden tab are not visited.
    // The limit of 60 levels ends the descent should a node turn up again below itself. Null is
    // accepted, which lets callers pass on the result of a query or of child() unchecked.
    if (!node || depth > 60 || node->state().invisible)
        return;
    visit(node);
    for (int index = 0; index < node->childCount(); ++index)
        walk(node->child(index), visit, depth + 1);
}

// Gives the first match in walking order, a parent before its children, or null when there is
// none. walk() has no early stop, so the rest of the tree is still visited and `found` guards the
// first hit. The name is the spoken one, so a control with a buddy label is found by the label's
// text.
QAccessibleInterface* find(QAccessibleInterface* root, QAccessible::Role role, const QString& name)
{
    QAccessibleInterface* found = nullptr;
    walk(root, [&](QAccessibleInterface* node) {
        if (!found && node->role() == role && spokenName(node) == name)
            found = node;
    });
    return found;
}

// The roles a user can act on. unreadableControls() passes over nodes of other roles, so a new
// kind of control is checked only once its role is listed here.
bool operable(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Every control in view has a role, a spoken name (not its value, no word
// twice in a row) and, while enabled, something to do besides taking the
// focus (a slider: its value as a number to set). Gives what is wrong.
std::vector<std::string> unreadableControls(QWidget* window)
{
    // Matches "Zoom Zoom", but not "Zoom zoom", since case counts, nor "Film Films", since the
    // second word must end where the repeat does.
    static const QRegularExpression repeated(QStringLiteral("\\b(\\w+) \\1\\b"));
    QStringList faults;
    walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* node) {
        // Controls scrolled out of view are skipped, so an empty result speaks for what is on
        // screen at the time of the call.
        if (!operable(node->role()) || node->state().offscreen)
            return;
        const QString name = spokenName(node);
        // Gives the role as its number, then the name and the widget class. Name and class go into
        // one arg() call, so a percent sign inside a name is not taken for a place marker.
        const QString where = QStringLiteral("%1 '%2' (%3)")
                                  .arg(int(node->role()))
                                  .arg(name, node->object() ? node->object()->metaObject()->className() : "-");
        if (name.trimmed().isEmpty())
            faults << where + " has no name";
        if (repeated.match(name).hasMatch())
            faults << where + " repeats a word";
        // A picker named by its value would be announced as its current choice, with no hint of
        // what it chooses.
        if (node->role() == QAccessible::ComboBox && name == node->text(QAccessible::Value))
            faults << where + " is named by its value";
        QStringList actions = actionsOf(node);
        actions.removeAll(QAccessibleActionInterface::setFocusAction());
        // A slider is judged by its value interface alone. Of the other roles, a disabled control
        // may have no action, and a text field is exempt because it is typed into.
        if (node->role() == QAccessible::Slider) {
            if (!node->valueInterface())
                faults << where + " has no value";
        } else if (!node->state().disabled && actions.isEmpty() && node->role() != QAccessible::EditableText) {
            faults << where + " offers no action";
        }
    });
    // Turned into std::string, which GoogleTest prints as readable text when the list is not empty
    // as expected.
    std::vector<std::string> out;
    for (const QString& fault : faults)
        out.push_back(fault.toStdString());
    return out;
}

// Each tab's list is compared with an empty one, so a failure prints the faults of that tab
// together and the next tab is still checked.
TEST_F(AccessibilityTest, EveryControlOfEachTabHasANameAndSomethingToDo)
{
    VideoView& window = open(true);
    EXPECT_EQ(unreadableControls(&window), std::vector<std::string>()) << "Files";

    model->setSelectedFiles({file("a.mov").id, file("b.MP4").id});
    model->editSelection();
    model->setShowHistogram(true);
    // editSelection() is what leads to the Films tab. Without it the sweep below would check
    // another tab under the wrong heading, so the test stops here.
    ASSERT_EQ(model->tab(), "Films");
    // Every panel of the inspector open, as far as the column shows.
    for (ToolSection* section : window.films()->findChildren<ToolSection*>())
        section->setExpanded(true);
    EXPECT_EQ(unreadableControls(&window), std::vector<std::string>()) << "Films";

    model->setTab("Export");
    EXPECT_EQ(unreadableControls(&window), std::vector<std::string>()) << "Export";
}

// Two parts: first the structure of the strip, then pressing the tabs. The expected names come
// from VideoView::tabs(), in the same order as the children.
TEST_F(AccessibilityTest, TheTabsArePageTabsThatAScreenReaderCanPress)
{
    VideoView& window = open(false);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(window.tabStrip());
    ASSERT_EQ(strip->role(), QAccessible::PageTabList);
    ASSERT_EQ(strip->childCount(), 3);
    for (int index = 0; index < 3; ++index) {
        QAccessibleInterface* tab = strip->child(index);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), VideoView::tabs()[index]);
        // Parent, index and child have to agree in both directions, since a reader moves up and
        // down the tree and along the strip.
        EXPECT_EQ(tab->parent(), strip);
        EXPECT_EQ(strip->indexOfChild(tab), index);
        // Where it is drawn, so that pointing at it finds it.
        EXPECT_EQ(strip->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
    }
    // No two presses in a row name the same tab, so at least the second and the third have to
    // change something.
    for (const QString& name : {QStringLiteral("Films"), QStringLiteral("Export"), QStringLiteral("Files")}) {
        QAccessibleInterface* tab = find(root, QAccessible::PageTab, name);
        ASSERT_NE(tab, nullptr) << name.toStdString();
        ASSERT_TRUE(actionsOf(tab).contains(QAccessibleActionInterface::pressAction()));
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(model->tab(), name);
        // The three states are read after each press, which also catches an old tab that stays
        // selected beside the new one.
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(strip->child(index)->state().selected, VideoView::tabs()[index] == name);
    }
}

TEST_F(AccessibilityTest, AClipCardIsNamedValuedSelectedAndOffersEditClip)
{
    VideoView& window = open(true);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(window.filesView()->grid());
    ASSERT_EQ(grid->role(), QAccessible::List);
    ASSERT_EQ(grid->childCount(), int(model->filteredFiles().size()));
    QAccessibleInterface* card = find(grid, QAccessible::ListItem, "b.MP4");
    ASSERT_NE(card, nullptr);
    // Length, picture size and codec tag in one text, so the facts shown on the card can be heard
    // too.
    EXPECT_EQ(card->text(QAccessible::Value), "00:00:00.500, 320 by 180, avc1");
    EXPECT_FALSE(card->state().selected);
    EXPECT_TRUE(card->rect().intersects(QRect(window.filesView()->grid()->mapToGlobal(QPoint()),
                                              window.filesView()->grid()->size())));

    // Pressing is a click: the card becomes the selection.
    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Compared as a whole set, so a press that added to an earlier selection instead of replacing
    // it would fail.
    EXPECT_EQ(model->selectedFiles(), std::set<Uuid>{file("b.MP4").id});
    EXPECT_TRUE(card->state().selected);

    // "Edit Clip" does what the menu item does, whatever else is selected.
    model->setSelectedFiles({file("a.mov").id, file("b.MP4").id});
    QAccessibleInterface* other = find(grid, QAccessible::ListItem, "Clip 2.mov");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(actionsOf(other).contains("Edit Clip"));
    other->actionInterface()->doAction("Edit Clip");
    EXPECT_EQ(model->tab(), "Films");
    ASSERT_EQ(model->roll().size(), 1u);
    EXPECT_EQ(model->roll()[0].name(), "Clip 2.mov");

    // A card that left the list reads as gone.
    model->setSearch("clip");
    EXPECT_TRUE(waitUntil([&] { return grid->childCount() == 2; }));
    EXPECT_EQ(find(grid, QAccessible::ListItem, "a.mov"), nullptr);
}

TEST_F(AccessibilityTest, TheFilmsTheFoldersAndTheFilmRollAreListsOfWhatTheyShow)
{
    VideoView& window = open(true);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);

    // A folder row opens its folder and expands as its chevron does.
    QAccessibleInterface* folders = QAccessible::queryAccessibleInterface(window.filesView()->sidebar()->list());
    QAccessibleInterface* home = find(folders, QAccessible::ListItem, "Open folder Home");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->state().expandable);
    // The row may start open or closed, so its state is read first. The action is named for what
    // it will do: "Collapse" on an open row, "Expand" on a closed one.
    const bool wasExpanded = home->state().expanded;
    home->actionInterface()->doAction(wasExpanded ? "Collapse" : "Expand");
    EXPECT_TRUE(waitUntil([&] { return home->state().expanded != wasExpanded; }));
    QAccessibleInterface* footageRow = find(folders, QAccessible::ListItem, "Open folder footage");
    // If Home started open, the step above has closed it and the row for footage may be out of
    // reach, so Home is opened again. If it started closed, it is open by now.
    if (!footageRow) {
        home->actionInterface()->doAction("Expand");
        // The lambda assigns, it does not compare: each try looks the row up again, and the wait
        // ends once one is found.
        ASSERT_TRUE(waitUntil([&] { return (footageRow = find(folders, QAccessible::ListItem, "Open folder footage")); }));
    }
    EXPECT_TRUE(footageRow->state().selected);

    // Film looks: the applied one is selected; pressing another applies it.
    model->setSelectedFiles({file("a.mov").id, file("b.MP4").id});
    model->editSelection();
    ASSERT_EQ(model->tab(), "Films");
    QAccessibleInterface* looks = QAccessible::queryAccessibleInterface(window.films()->browser()->grid());
    QAccessibleInterface* original = find(looks, QAccessible::ListItem, "Apply Rec.709 · No Film");
    QAccessibleInterface* portra = find(looks, QAccessible::ListItem, "Apply Portra 400");
    ASSERT_NE(original, nullptr);
    ASSERT_NE(portra, nullptr);
    EXPECT_TRUE(original->state().selected);
    portra->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->selectedPreset(), "portra");
    // Both cards are read again, since applying one look has to take the selection off the other.
    EXPECT_TRUE(portra->state().selected);
    EXPECT_FALSE(original->state().selected);

    // The Film Roll's clips: the active one selected; pressing one makes it
    // active, and the entries of its menu are its actions.
    QAccessibleInterface* timeline = find(root, QAccessible::List, "Film Roll timeline");
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(timeline->childCount(), 2);
    // These two stand for places in the timeline, not for clips. After "Move Later" `first` reads
    // b.MP4, the clip now in front, and once the roll is down to one clip `second` has no place
    // left and is no longer valid.
    QAccessibleInterface* first = timeline->child(0);
    QAccessibleInterface* second = timeline->child(1);
    EXPECT_EQ(first->text(QAccessible::Name), "a.mov");
    EXPECT_EQ(second->text(QAccessible::Value), "00:00:00.500");
    EXPECT_TRUE(first->state().selected);
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->activeClip()->name(), "b.MP4");
    EXPECT_TRUE(second->state().selected);
    EXPECT_FALSE(first->state().selected);
    EXPECT_FALSE(actionsOf(first).contains("Paste Edits")); // nothing copied yet
    first->actionInterface()->doAction("Copy Edits");
    // The list of actions is asked for again on the other clip: one copy anywhere in the roll
    // makes pasting available there too.
    EXPECT_TRUE(actionsOf(second).contains("Paste Edits"));
    first->actionInterface()->doAction("Move Later");
    ASSERT_EQ(model->roll().size(), 2u);
    EXPECT_EQ(model->roll()[0].name(), "b.MP4");
    EXPECT_EQ(first->text(QAccessible::Name), "b.MP4"); // the first card reads the new first clip
    // Place 1 holds a.mov since the move, so b.MP4 is the clip that stays. The child is fetched
    // anew and not taken from a variable.
    timeline->child(1)->actionInterface()->doAction("Remove from Film Roll");
    EXPECT_EQ(model->roll().size(), 1u);
    EXPECT_EQ(timeline->childCount(), 1);
    EXPECT_FALSE(second->isValid());
}

TEST_F(AccessibilityTest, InspectorControlsReadTheirStateAndDoWhatTheirActionsSay)
{
    VideoView& window = open(true);
    model->setSelectedFiles({file("a.mov").id});
    model->editSelection();
    ASSERT_EQ(model->tab(), "Films");
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);

    // A panel's check box toggles the tool.
    QAccessibleInterface* grain = find(root, QAccessible::CheckBox, "Enable Film Grain");
    ASSERT_NE(grain, nullptr);
    // Read first, so the test holds whether the tool starts on or off. After the toggle, the node
    // and the recipe must both show the opposite.
    const bool on = grain->state().checked;
    EXPECT_EQ(grain->text(QAccessible::Value), on ? "On" : "Off");
    grain->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(grain->state().checked, !on);
    EXPECT_EQ(model->recipe().enabled(ToolID::grain), !on);

    // A slider steps and takes a value, as the user's hand would.
    QAccessibleInterface* exposure = find(root, QAccessible::Slider, "Input Exposure");
    ASSERT_NE(exposure, nullptr);
    ASSERT_NE(exposure->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(exposure->valueInterface()->currentValue().toDouble(), 0.0);
    EXPECT_LT(exposure->valueInterface()->minimumValue().toDouble(), 0.0);
    exposure->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // The size of a step is left open: it has to be above 0, and the model and the slider have to
    // agree on it.
    const double stepped = model->input().exposure;
    EXPECT_GT(stepped, 0.0);
    EXPECT_DOUBLE_EQ(exposure->valueInterface()->currentValue().toDouble(), stepped);
    exposure->valueInterface()->setCurrentValue(1.0);
    EXPECT_DOUBLE_EQ(model->input().exposure, 1.0);
    // A value past the end is cut to the maximum and not refused; if it were refused, the exposure
    // would still be 1.0.
    exposure->valueInterface()->setCurrentValue(1000.0); // limited to the range
    EXPECT_DOUBLE_EQ(model->input().exposure, exposure->valueInterface()->maximumValue().toDouble());
    // Changes made through the interface have to be undoable, like those made by hand.
    EXPECT_TRUE(model->canUndo());

    // A picker is read by its label, valued by what it shows.
    QAccessibleInterface* camera = find(root, QAccessible::ComboBox, "Camera / Color Space");
    ASSERT_NE(camera, nullptr);
    // Name and value must be two different texts here: the label says what is chosen, the value
    // says the current choice. unreadableControls() reports a picker whose two texts are the same.
    EXPECT_EQ(camera->text(QAccessible::Value), "Rec.709");
    EXPECT_TRUE(actionsOf(camera).contains(QAccessibleActionInterface::showMenuAction()));
}

} // namespace
} // namespace orvel::test
