/*
 * Drives the application's menu actions and keyboard shortcuts against a recording model, then
 * checks what is enabled, what the titles say and which calls reach the model. The tests build the
 * application first, then shape the model's plain fields and send a change signal where the
 * actions have to follow. Shortcut tests also need a shown and active window, because Qt delivers
 * shortcuts to the active window. They clear the recorded calls before the part they measure, so
 * that calls made by the first show don't count.
 */
#include "OrvelVideo/shell/AppCommands.h"
#include "tests/OrvelVideo/shell_window/ShellFixture.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

using orvel::AppCommands;
using orvel::Uuid;
using orvel::VideoModelInterface;
using orvel::test::showAndActivate;
using orvel::test::waitUntil;

namespace {

// Adds two set-ups to the shared shell fixture: a window with a text field to compete for keys,
// and a model state in which the Films actions are enabled.
class AppCommandsTest : public orvel::test::ShellTest {
protected:
    // A window whose content holds one text field.
    orvel::OrvelVideoApp& makeAppWithField()
    {
        // The callback builds the window's content and leaves the field's address in the fixture.
        // The layout makes the field a child of the content widget, so the fixture must not delete
        // it.
        return makeApp({"orvel-video"}, [this](VideoModelInterface&) {
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            field = new QLineEdit;
            layout->addWidget(field);
            layout->addStretch();
            return content;
        });
    }

    // Switches on everything that the Films actions depend on: an active clip, a filled roll,
    // copied edits and history in both directions.
    void setFilmsWithClip()
    {
        // The fields are written directly, so nothing is announced until the single tabChanged at
        // the end. Emitting it earlier would let the actions read a half-set model.
        model->tabValue = "Films";
        model->active = Uuid::random();
        model->rollEmpty = false;
        model->copied = true;
        model->undoable = model->redoable = true;
        emit model->tabChanged();
    }

    // Null until the content callback of makeAppWithField() has run; a test that uses plain
    // makeApp() has no field.
    QLineEdit* field = nullptr;
};

// Enabled states of the model-bound items, in a fixed order.
std::string enabledStates(const AppCommands::Actions& a)
{
    // One character per action, '1' for enabled. The order must match the legend in
    // ItemsFollowTheModelsState: in "10010001111111" the first '1' is save, the second is
    // histogram, and play and all that follow it are on.
    std::string states;
    for (QAction* action :
         {a.saveFilmRoll, a.undo, a.redo, a.histogram, a.actualSize, a.copyEdits, a.pasteEdits, a.playPause,
          a.previousFrame, a.nextFrame, a.openVideos, a.exportRoll, a.selectAll, a.cut})
        states += action->isEnabled() ? '1' : '0';
    return states;
}

} // namespace

// Walks the model through a chain of states and compares the complete row of enabled flags after
// each step, so an action that changes when it should not fails too.
TEST_F(AppCommandsTest, ItemsFollowTheModelsState)
{
    auto& app = makeApp();
    const auto& a = app.commands().actions();
    // save undo redo histogram actual copyEdits pasteEdits play prev next open export selectAll cut
    struct Case {
        const char* name;
        std::function<void(orvel::test::RecordingModel&)> change;
        std::string expected;
    };
    // The cases build on each other and the model is not reset between them, so their order
    // matters. For example, "no active clip" still has a filled roll, which keeps save at '1', and
    // still has no copied edits.
    const std::vector<Case> cases{
        {"empty roll in Files", [](auto&) {}, "00000001111111"},
        {"Films with a clip, history and copied edits", [this](auto&) { setFilmsWithClip(); },
         "11111111111111"},
        {"an export runs",
         [](auto& m) { m.set(m.exportingValue, true, &VideoModelInterface::exportingChanged); },
         "10011101111111"},
        {"text editing with an empty history",
         [](auto& m) {
             // The end of the export and the emptied history are not announced on their own. Paste
             // must still go back from '0' to '1', so the text editing signal has to refresh more
             // than undo and redo. Those two are on here despite the empty history, because a text
             // is being edited.
             m.exportingValue = false;
             m.undoable = m.redoable = false;
             m.set(m.editing, true, &VideoModelInterface::editingTextChanged);
         },
         "11111111111111"},
        {"no copied edits",
         [](auto& m) {
             // With editing over, undo and redo fall back to the empty history and go off. Paste
             // goes off for lack of copied edits, while copy stays on because a clip is still
             // active.
             m.editing = false;
             m.set(m.copied, false, &VideoModelInterface::copiedEditsChanged);
         },
         "10011101111111"},
        {"no active clip",
         [](auto& m) {
             // Actual size and copy need a clip and go off; the histogram switch stays on until
             // the tab changes in the next case.
             m.active.reset();
             emit m.activeClipChanged();
         },
         "10010001111111"},
        {"the Export tab", [](auto& m) { m.setTab("Export"); }, "10000001111111"},
    };
    for (const auto& test : cases) {
        test.change(*model);
        EXPECT_EQ(enabledStates(a), test.expected) << test.name;
    }

    // Titles come from the model; a step name made by the user keeps its "&".
    model->undoText = "Undo Look & Feel";
    model->redoText = "Redo";
    emit model->historyChanged();
    // Qt reads a single "&" in an action's text as the mark of a mnemonic, so the application
    // doubles it to have one shown.
    EXPECT_EQ(a.undo->text(), "Undo Look && Feel");
    EXPECT_EQ(a.redo->text(), "Redo");
    // The switches show the model's values.
    model->set(model->histogram, true, &VideoModelInterface::showHistogramChanged);
    EXPECT_TRUE(a.histogram->isChecked());
    EXPECT_FALSE(a.actualSize->isChecked());
}

// The item's state is worked out when the File menu is about to show, so the test emits that
// signal by hand after each change on disk.
TEST_F(AppCommandsTest, RestoreLastFilmRollLooksForTheAutosavedFileWhenTheMenuOpens)
{
    auto& app = makeApp();
    model->session = data_ / "LastRoll.orvelroll";
    QMenu* file = app.commands().fileMenu();
    QAction* restore = app.commands().actions().restoreLastFilmRoll;
    emit file->aboutToShow();
    EXPECT_FALSE(restore->isEnabled());
    orvel::test::writeFile(model->session, "{}");
    EXPECT_FALSE(restore->isEnabled()) << "nothing watches the file";
    emit file->aboutToShow();
    EXPECT_TRUE(restore->isEnabled());
    restore->trigger();
    EXPECT_EQ(model->calls.back(), "openProject " + model->session.string());
    // The old file has to go first, since create_symlink fails when the path exists. The new link
    // itself exists but its target does not, so a check that does not follow links would enable
    // the item.
    std::filesystem::remove(model->session);
    std::filesystem::create_symlink(data_ / "gone", model->session);
    emit file->aboutToShow();
    EXPECT_FALSE(restore->isEnabled()) << "a link to nothing is no document";
}

// Compares the complete list of calls after each key, so a shortcut handled twice fails just as
// one that is not handled.
TEST_F(AppCommandsTest, EachShortcutActsExactlyOnce)
{
    auto& app = makeApp();
    setFilmsWithClip();
    QMainWindow* window = app.mainWindow();
    ASSERT_TRUE(showAndActivate(window));
    model->calls.clear();

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string call;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier,
                                shiftCtrl = Qt::ControlModifier | Qt::ShiftModifier;
    // The Export case comes last because it moves the model off the Films tab, where H and Z would
    // no longer act.
    const std::vector<Case> cases{
        {Qt::Key_O, ctrl, "openClips"},
        {Qt::Key_O, shiftCtrl, "chooseFolder"},
        {Qt::Key_S, ctrl, "saveProject"},
        {Qt::Key_Z, ctrl, "undoEdit"},
        {Qt::Key_Z, shiftCtrl, "redoEdit"},
        {Qt::Key_C, shiftCtrl, "copyCurrentEdits"},
        {Qt::Key_V, shiftCtrl, "pasteEdits"},
        {Qt::Key_H, Qt::NoModifier, "setShowHistogram true"},
        {Qt::Key_Z, Qt::NoModifier, "setActualSize true"},
        {Qt::Key_E, shiftCtrl, "setTab Export"},
    };
    for (const auto& test : cases) {
        model->calls.clear();
        QTest::keyClick(window, test.key, test.modifiers);
        EXPECT_EQ(model->calls, std::vector<std::string>{test.call}) << test.call;
    }
    ASSERT_EQ(model->pastes.size(), 1u);
    // The paste goes to the active clip alone, passed as a set with one id.
    EXPECT_EQ(model->pastes[0], std::set<Uuid>{*model->active});

    // Outside Films the switches are off, and so are their letters.
    model->calls.clear();
    QTest::keyClick(window, Qt::Key_H);
    QTest::keyClick(window, Qt::Key_Z);
    EXPECT_TRUE(model->calls.empty());

    // Ctrl+, opens the settings window.
    QTest::keyClick(window, Qt::Key_Comma, ctrl);
    ASSERT_TRUE(app.settingsWindow());
    EXPECT_TRUE(waitUntil([&] { return app.settingsWindow()->isVisible(); }));
}

// H and Z are also shortcuts of the window. The Films state with a clip keeps those shortcuts
// enabled, so the letters reach the field because of its focus and not because the shortcuts are
// off.
TEST_F(AppCommandsTest, AFocusedTextFieldTypesLettersAndKeepsItsEditingKeys)
{
    auto& app = makeAppWithField();
    setFilmsWithClip();
    ASSERT_TRUE(showAndActivate(app.mainWindow()));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    model->calls.clear();

    QTest::keyClicks(field, "hz");
    EXPECT_EQ(field->text(), "hz");
    EXPECT_TRUE(model->calls.empty());

    // Select All, Copy and Paste act on the field, once each.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), "hz");
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    // End drops the selection, so the paste appends and gives "hzhz". With "hz" still selected the
    // paste would replace it and the text would not change.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "hzhz");
    EXPECT_TRUE(model->callsStartingWith("setSelectedFiles").empty());

    // The menu's own items reach the field too.
    const auto& a = app.commands().actions();
    // Triggering the action goes past the key handling, so this shows that the menu items find the
    // focused field by themselves.
    a.selectAll->trigger();
    EXPECT_EQ(field->selectedText(), "hzhz");
    a.cut->trigger();
    EXPECT_EQ(field->text(), "");
    a.paste->trigger();
    EXPECT_EQ(field->text(), "hzhz");
    a.copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "hzhz");
}

// The expected selection is the filtered list, which stands for the files that match the search.
TEST_F(AppCommandsTest, SelectAllTakesTheFilesUnderTheSearchOnlyInTheFilesTab)
{
    auto& app = makeApp();
    const Uuid first = Uuid::random(), second = Uuid::random();
    model->filtered = {first, second};
    ASSERT_TRUE(showAndActivate(app.mainWindow()));

    model->setTab("Films");
    QTest::keyClick(app.mainWindow(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(model->callsStartingWith("setSelectedFiles").empty());

    model->setTab("Files");
    QTest::keyClick(app.mainWindow(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(model->selected, (std::set<Uuid>{first, second}));
    // The calls are picked by prefix because setTab() may be recorded as well. The count covers
    // both key presses, so the one in Films added nothing.
    EXPECT_EQ(model->callsStartingWith("setSelectedFiles").size(), 1u);
}
