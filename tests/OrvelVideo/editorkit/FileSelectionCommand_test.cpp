/*
 * Drives the Select All command through real widgets, with a counter raised by the command's
 * action showing whether it fired. The first test walks through the conditions that turn the
 * command on and off, sending keys to a window that has to be shown and active first. The second
 * moves the anchor between parents and checks that each window's action list follows.
 */
#include "OrvelVideo/editorkit/FileSelectionCommand.h"
#include "tests/support/window/WindowTest.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using orvel::SelectionCommandAnchor;
using orvel::test::screenshot;
using orvel::test::showAndActivate;
using orvel::test::waitUntil;

namespace {

// A browser window: a search field, a label for the list, and the anchor
// whose action counts the Select All commands it received.
struct Browser {
    Browser()
    {
        window = std::make_unique<QWidget>();
        window->resize(480, 200);
        window->setWindowTitle("Browser");
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit("clip search", window.get());
        layout->addWidget(field);
        layout->addWidget(new QLabel("3 clips", window.get()));
        anchor = new SelectionCommandAnchor(window.get());
        layout->addWidget(anchor);
        // The action captures this, so a Browser has to stay where it was constructed; a moved one
        // would still count into the old object.
        anchor->command().setAction([this] { ++selections; });
    }

    void pressSelectAll() { QTest::keySequence(window.get(), QKeySequence::SelectAll); }

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    SelectionCommandAnchor* anchor = nullptr;
    int selections = 0;
};

TEST(FileSelectionCommand, SelectsAllOnlyWhenItMay)
{
    Browser browser;
    ASSERT_TRUE(showAndActivate(browser.window.get()));
    EXPECT_EQ(browser.anchor->size(), QSize(0, 0));
    EXPECT_EQ(browser.anchor->command().hostWindow(), browser.window.get());
    // Focus goes to the window because a focused search field would handle the keys itself, as
    // checked further down.
    browser.window->setFocus();

    // Nothing to select: off, and Ctrl+A does nothing.
    EXPECT_FALSE(browser.anchor->command().validate());
    EXPECT_FALSE(browser.anchor->command().command()->isEnabled());
    browser.pressSelectAll();
    // There is no change to wait for when nothing should happen, so pending events are run first
    // to let a late trigger show up in the count.
    QApplication::processEvents();
    EXPECT_EQ(browser.selections, 0);

    browser.anchor->command().setCanSelectAll(true);
    EXPECT_TRUE(browser.anchor->command().validate());
    browser.pressSelectAll();
    EXPECT_TRUE(waitUntil([&] { return browser.selections == 1; }));
    screenshot(browser.window.get(), "file-selection-command");

    // A focused text field selects its own text.
    browser.field->setFocus();
    // Clears any selection the field already has, so that the selected text checked below can only
    // come from the key press.
    browser.field->deselect();
    ASSERT_TRUE(waitUntil([&] { return browser.field->hasFocus(); }));
    QTest::keySequence(browser.field, QKeySequence::SelectAll);
    QApplication::processEvents();
    EXPECT_EQ(browser.field->selectedText(), "clip search");
    EXPECT_EQ(browser.selections, 1);

    // Under a window-modal dialog the command is off.
    auto* dialog = new QDialog(browser.window.get());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    EXPECT_FALSE(browser.anchor->command().validate());
    // Called directly, without going through the action or its enabled state, so selectAll()
    // itself has to refuse.
    browser.anchor->command().selectAll();
    EXPECT_EQ(browser.selections, 1);
    dialog->close();
    delete dialog;
    // The permission set earlier still holds, so the command becomes valid again once the dialog
    // is gone, without another setCanSelectAll() call.
    EXPECT_TRUE(browser.anchor->command().validate());
}

TEST(FileSelectionCommand, MovesBetweenWindowsAndAttachesOnce)
{
    QWidget first;
    QWidget second;
    // The first window's own commands, which must come out as they were.
    first.addAction(new QAction("Copy", &first));
    first.addAction(new QAction("Paste", &first));
    // Kept as a list of pointers, so the later comparison covers both which actions remain and
    // their order.
    const QList<QAction*> before = first.actions();
    auto* anchor = new SelectionCommandAnchor(&first);
    QAction* command = anchor->command().command();
    EXPECT_EQ(first.actions().count(command), 1);

    anchor->command().attach(&first);
    EXPECT_EQ(first.actions().count(command), 1);

    // Reparenting the anchor is enough to move the command; the test makes no attach() call for
    // the second window.
    anchor->setParent(&second);
    EXPECT_EQ(first.actions(), before);
    EXPECT_EQ(second.actions().count(command), 1);
    EXPECT_EQ(anchor->command().hostWindow(), &second);

    anchor->setParent(nullptr);
    EXPECT_TRUE(second.actions().isEmpty());
    EXPECT_EQ(anchor->command().hostWindow(), nullptr);
    // Without a parent no widget deletes the anchor, so the test has to.
    delete anchor;
}

} // namespace
