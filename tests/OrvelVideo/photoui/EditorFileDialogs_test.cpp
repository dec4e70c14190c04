/*
 * Drives the file chooser without a person: it opens the dialog, inspects the QFileDialog behind
 * it, accepts or rejects that in code and checks what reaches the callback. One
 * FileDialogEditorDialogs serves both rounds, first as a window-modal sheet, then as a
 * free-standing panel for several files.
 */
#include "OrvelVideo/photoui/EditorFileDialogs.h"
#include "tests/OrvelVideo/shell/TestApplication.h"
#include "tests/support/QtEvents.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>
#include <QWidget>

using namespace orvel;

TEST(EditorFileDialogs, SheetOnTheActiveWindowAndFreeStandingPanels)
{
    QApplication& app = test::application();
    test::TempDir dir;
    test::writeFile(dir / "photo.jpg", "x");
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // The sheet takes the active window as its parent, and activation arrives through the window
    // system, so the request must wait for it.
    ASSERT_TRUE(test::waitFor([&] { return window.isActiveWindow(); }));

    FileDialogEditorDialogs dialogs;
    std::optional<std::vector<std::filesystem::path>> answer;
    EditorDialogs::FileRequest request;
    request.title = "Open";
    request.filters = {"Images (*.jpg *.png)"};
    dialogs.chooseFilesToOpen(request, [&](std::vector<std::filesystem::path> files) { answer = files; });
    ASSERT_TRUE(dialogs.dialog());
    EXPECT_EQ(dialogs.dialog()->parentWidget(), &window);
    EXPECT_EQ(dialogs.dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialogs.dialog()->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialogs.dialog()->nameFilters(), QStringList{"Images (*.jpg *.png)"});
    dialogs.dialog()->setDirectory(QString::fromStdString(dir.path().string()));
    dialogs.dialog()->selectFile(QString::fromStdString((dir / "photo.jpg").string()));
    // QFileDialog declares accept() protected, so the call goes through the QDialog base, where it
    // is public; being virtual, it still runs the file dialog's own handling, which needs
    // photo.jpg to exist.
    static_cast<QDialog*>(dialogs.dialog())->accept();
    app.processEvents();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ(answer->front().filename(), "photo.jpg");

    // Cancelled: nothing chosen. Not a sheet: application-modal, no parent.
    answer.reset();
    request.sheet = false;
    request.manyFiles = true;
    dialogs.chooseFilesToOpen(request, [&](std::vector<std::filesystem::path> files) { answer = files; });
    ASSERT_TRUE(dialogs.dialog());
    EXPECT_EQ(dialogs.dialog()->parentWidget(), nullptr);
    EXPECT_EQ(dialogs.dialog()->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialogs.dialog()->fileMode(), QFileDialog::ExistingFiles);
    static_cast<QDialog*>(dialogs.dialog())->reject();
    app.processEvents();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->empty());
}
