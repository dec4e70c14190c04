/*
 * Tests which keys the keyboard host takes for the model and which it leaves to the focused
 * widget, with the menu bar installed beside it. Host, menu shortcut and widget can each claim a
 * key, so the tests look at the model, at the log of playback calls and at a recorder widget that
 * counts what reaches it. The first test runs a table of single keys, each from the same start
 * state. The second follows undo, redo, copy, paste and select-all through their effects on the
 * model. The last covers the places where the host must stand back.
 */
#include "OrvelVideo/shell/AppCommands.h"
#include "OrvelVideo/shell/AppUpdates.h"
#include "OrvelVideo/videoui/VideoFilmsBrowser.h"
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
#include "OrvelVideo/videoui/VideoKeyboardHost.h"
#include "OrvelVideo/videoui/VideoView.h"
#include "tests/OrvelVideo/videoui/timeline/TimelineFixture.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>

namespace orvel::test {
namespace {

// A focusable widget that notes the keys (not the modifier keys) that reach it.
class KeyRecorder : public QWidget {
public:
    explicit KeyRecorder(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    int presses = 0;

protected:
    // QTest::keyClick sends the modifier keys as presses of their own, so Alt+Space arrives as Alt
    // and then Space. Leaving out the first keeps a key that passed at a count of exactly 1. The
    // base class is not called, so the event stays accepted and does not travel on to the parent.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            ++presses;
    }
};

// The video window with its whole menu bar, the keyboard host calls noted.
struct KeyboardTest : TimelineFixture {
    KeyboardTest()
    {
        updates = std::make_unique<AppUpdates>("orvel-video", "1.0", 1, temp / "Updates.json",
                                               UpdateSession{}, std::nullopt, UpdateSite{"localhost", 1});
        // The commands hold on to `updates`, and the menu bar made further down gets these
        // commands, so the three are built in this order.
        updateCommands = std::make_unique<AppUpdateCommands>(*updates, [] {});
        main = std::make_unique<QMainWindow>();
        view = new VideoView(*model);
        main->setCentralWidget(view);
        commands = new AppCommands(*main, *model, nullptr, *updateCommands, [] {});
        // The view brings a keyboard host of its own. It is deleted first, since two hosts would
        // both act on a key, and its playback calls would not pass through the log.
        delete view->keyboardHost();
        host = new VideoKeyboardHost(*model, log.calls(*model), view);
        // Made before the window is shown: a child added to a visible parent stays hidden until it
        // is shown itself, and a hidden widget can't receive the focus. As a child of the view it
        // sits inside the window that the host serves.
        recorder = new KeyRecorder(view);
        recorder->setGeometry(0, 0, 10, 10);
        main->resize(1200, 760);
        main->setWindowTitle("Orvel Video");
        EXPECT_TRUE(showAndActivate(main.get()));
    }

    ~KeyboardTest() override
    {
        // The reverse of the order of construction. The window goes first, with the view and the
        // host in it, while the commands, the updates and the base class's log and model are all
        // still there.
        main.reset();
        updateCommands.reset();
        updates.reset();
    }

    std::unique_ptr<AppUpdates> updates;
    std::unique_ptr<AppUpdateCommands> updateCommands;
    std::unique_ptr<QMainWindow> main;
    VideoView* view = nullptr;
    AppCommands* commands = nullptr;
    VideoKeyboardHost* host = nullptr;
    KeyRecorder* recorder = nullptr;
};

TEST_F(KeyboardTest, EachKeyActsOnceOrPassesOn)
{
    setRoll({clip("a.mov", 4), clip("b.mov", 4)});
    model->setTab("Films");

    // What the model shows, as one text to compare before and after a key.
    auto state = [&] {
        // One letter for each switch, a capital for on: "HzcSe" is histogram on, actual size off,
        // compare off, skimming on, no copied edits. The counts after it give the number of calls,
        // not their direction, so left and right both read "steps 1". Comparing the whole text
        // also catches a key that changes something beside its own target.
        return std::string(model->showHistogram() ? "H" : "h") + (model->actualSize() ? "Z" : "z") +
               (model->compareOriginal() ? "C" : "c") + (model->skimming() ? "S" : "s") +
               (model->hasCopiedEdits() ? "E" : "e") + " steps " + std::to_string(log.steps.size()) +
               " plays " + std::to_string(log.toggles) + " selected " +
               std::to_string(model->selectedFiles().size()) + " skims " + std::to_string(log.skims.size());
    };
    struct Case {
        const char* what;
        QString tab;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool activeClip;
        bool exporting;
        std::string change; // the state after, "" for none
        bool passed;        // the key reached the focused widget
    };
    // Has to agree with the values that the loop below sets before each key.
    const std::string start = "HzcSe steps 0 plays 0 selected 0 skims 0";
    // A toggle that acted twice, once by the host and once by the menu, would end where it began,
    // so the rows for H, Z and C would show no change. An empty change with `passed` true is a key
    // that nobody took. With `passed` false it is a key taken without effect on this state, as
    // Ctrl+Shift+V with no clip to paste onto.
    const Case cases[] = {
        {"space plays", "Films", Qt::Key_Space, Qt::NoModifier, true, false,
         "HzcSe steps 0 plays 1 selected 0 skims 0", false},
        {"shift-space plays", "Films", Qt::Key_Space, Qt::ShiftModifier, true, false,
         "HzcSe steps 0 plays 1 selected 0 skims 0", false},
        {"right steps", "Films", Qt::Key_Right, Qt::NoModifier, true, false,
         "HzcSe steps 1 plays 0 selected 0 skims 0", false},
        {"left steps", "Films", Qt::Key_Left, Qt::NoModifier, true, false,
         "HzcSe steps 1 plays 0 selected 0 skims 0", false},
        {"H once, not with the menu", "Films", Qt::Key_H, Qt::NoModifier, false, false,
         "hzcSe steps 0 plays 0 selected 0 skims 0", false},
        {"shift-H", "Films", Qt::Key_H, Qt::ShiftModifier, true, false,
         "hzcSe steps 0 plays 0 selected 0 skims 0", false},
        {"Z once", "Films", Qt::Key_Z, Qt::NoModifier, true, false,
         "HZcSe steps 0 plays 0 selected 0 skims 0", false},
        {"Z without a clip", "Films", Qt::Key_Z, Qt::NoModifier, false, false, "", true},
        {"C compares", "Films", Qt::Key_C, Qt::NoModifier, true, false,
         "HzCSe steps 0 plays 0 selected 0 skims 0", false},
        {"C during export", "Films", Qt::Key_C, Qt::NoModifier, true, true, "", true},
        {"S ends the skim", "Films", Qt::Key_S, Qt::NoModifier, true, false,
         "Hzcse steps 0 plays 0 selected 0 skims 1", false},
        {"ctrl-shift-C copies once", "Films", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, true, false,
         "HzcSE steps 0 plays 0 selected 0 skims 0", false},
        {"ctrl-shift-V without a clip", "Films", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, false,
         false, "", false},
        {"alt-space", "Films", Qt::Key_Space, Qt::AltModifier, true, false, "", true},
        {"ctrl-right", "Films", Qt::Key_Right, Qt::ControlModifier, true, false, "", true},
        {"ctrl-A on Films is the menu's", "Films", Qt::Key_A, Qt::ControlModifier, true, false, "", false},
        {"space on Files", "Files", Qt::Key_Space, Qt::NoModifier, true, false, "", true},
    };
    for (const Case& c : cases) {
        model->setTab(c.tab);
        model->setShowHistogram(true);
        model->setActualSize(false);
        model->setCompareOriginal(false);
        model->setSkimming(true);
        model->setCopiedEdits(std::nullopt);
        model->setActiveID(c.activeClip ? std::optional<Uuid>(model->roll()[0].id) : std::nullopt);
        model->setExporting(c.exporting);
        // Emptied after the setters above, so that calls they may cause are not counted. The log
        // is assigned in place and keeps its address, which the host's calls point to.
        log = {};
        recorder->setFocus();
        ASSERT_TRUE(waitUntil([&] { return recorder->hasFocus(); })) << c.what;
        recorder->presses = 0;
        // Checks the reset before the key is sent; otherwise something left from the row before
        // could be blamed on this key.
        ASSERT_EQ(state(), start) << c.what;
        QTest::keyClick(recorder, c.key, c.modifiers);
        EXPECT_EQ(state(), c.change.empty() ? start : c.change) << c.what;
        EXPECT_EQ(recorder->presses, c.passed ? 1 : 0) << c.what;
    }
    model->setExporting(false);
}

TEST_F(KeyboardTest, UndoRedoPasteAndSelectAllActOnceWithTheMenuBarInstalled)
{
    setRoll({clip("a.mov", 4), clip("b.mov", 4)});
    model->setTab("Films");
    const std::vector<VideoClip> roll = model->roll();
    const double initial = model->recipe().value(ToolID::grain, "amount");
    auto grain = [&] { return model->recipe().value(ToolID::grain, "amount"); };
    // For keys that must be taken: the recorder may not see them. ASSERT_TRUE leaves just this
    // lambda, so a failed wait ends the one press and the test goes on.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        recorder->setFocus();
        ASSERT_TRUE(waitUntil([&] { return recorder->hasFocus(); }));
        recorder->presses = 0;
        QTest::keyClick(recorder, key, modifiers);
        EXPECT_EQ(recorder->presses, 0) << "the key went on";
    };

    // Two edits: one Ctrl+Z takes back one, Ctrl+Shift+Z brings it again.
    model->value(ToolID::grain, "amount").set(initial + 10);
    model->value(ToolID::grain, "amount").set(initial + 20);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grain(), initial + 10);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grain(), initial + 20);

    // Copied from the first clip, pasted onto the second.
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(model->hasCopiedEdits());
    model->setActiveID(roll[1].id);
    // recipe() follows the active clip: the second one still has the initial grain, although the
    // first stands at initial + 20. Without this check the paste below could prove nothing.
    ASSERT_EQ(grain(), initial);
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grain(), initial + 20);
    // Counted after the paste. One Ctrl+Z has to remove exactly one entry and bring back the
    // initial grain, so the paste is a single step in the history.
    const std::size_t undoSteps = model->editHistory().undoEntries.size();
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grain(), initial);
    EXPECT_EQ(model->editHistory().undoEntries.size(), undoSteps - 1);

    // Ctrl+A on Files selects every file shown.
    model->setFiles({clip("c.mov", 4), clip("d.mov", 4), clip("e.mov", 4)});
    model->setTab("Files");
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(model->selectedFiles().size(), 3u);
}

TEST_F(KeyboardTest, TheHostStandsBackForTextSheetsPopupsAndOtherWindows)
{
    setRoll({clip("a.mov", 4)});
    model->setTab("Films");
    const bool histogram = model->showHistogram();

    // Typing in the search field: Space is a space, and the model knows.
    QLineEdit* search = view->films()->browser()->searchField();
    search->setFocus();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    EXPECT_TRUE(model->editingText());
    QTest::keyClick(search, Qt::Key_Space);
    QTest::keyClick(search, Qt::Key_H);
    // Key_H without Shift types a small h. Had the host taken the two keys, the text would be
    // empty, the toggle count 1 and the histogram switched.
    EXPECT_EQ(search->text(), " h");
    EXPECT_EQ(log.toggles, 0);
    EXPECT_EQ(model->showHistogram(), histogram);
    // Ctrl+Z goes to the field, not to the clip's edits.
    const double initial = model->recipe().value(ToolID::grain, "amount");
    // The clip gets an edit of its own here, so that a Ctrl+Z which went to the clip would show:
    // grain would drop back to `initial`.
    model->value(ToolID::grain, "amount").set(initial + 10);
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(search->text(), " h");
    EXPECT_EQ(model->recipe().value(ToolID::grain, "amount"), initial + 10);
    recorder->setFocus();
    ASSERT_TRUE(waitUntil([&] { return recorder->hasFocus(); }));
    EXPECT_FALSE(model->editingText());

    // A popup open: keys are not the host's.
    QMenu popup;
    popup.addAction("One");
    popup.popup(main->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == &popup; }));
    // listening() says that the host stands back, and the H sent to the recorder shows that it
    // does. The same key on the same widget switches the histogram when no popup is open.
    EXPECT_FALSE(host->listening());
    QTest::keyClick(recorder, Qt::Key_H);
    EXPECT_EQ(model->showHistogram(), histogram);
    popup.close();

    // Another window active: its keys never reach the model.
    QWidget other;
    // A child of `other`, which is a window of its own without a parent. The count of 1 below
    // shows that the key was delivered there and not merely lost.
    auto* otherRecorder = new KeyRecorder(&other);
    other.resize(200, 100);
    ASSERT_TRUE(showAndActivate(&other));
    otherRecorder->setFocus();
    QTest::keyClick(otherRecorder, Qt::Key_H);
    EXPECT_EQ(model->showHistogram(), histogram);
    EXPECT_EQ(otherRecorder->presses, 1);
    other.close();

    // The save-look sheet open.
    ASSERT_TRUE(showAndActivate(main.get()));
    model->setSaveLookSheet(true);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() != nullptr; }));
    EXPECT_FALSE(host->listening());
    // Sent to whatever holds the focus while the sheet is open. The toggle count has been 0 since
    // the start of the test, so a single call would show.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(log.toggles, 0);
    model->setSaveLookSheet(false);
    // Waits until the sheet has closed, so that no modal widget is left when the fixture destroys
    // the window.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
}

} // namespace
} // namespace orvel::test
