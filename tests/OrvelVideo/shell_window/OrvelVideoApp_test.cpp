/*
 * Checks the application as a whole: its main window, its start arguments, files opened or
 * dropped, a second start, quitting and the photo workspace. What happened is read mostly from the
 * calls the recording model keeps, in their order. Showing the main window is the turning point,
 * since it runs the start work and installs the flush that quitting later uses. Tests that look at
 * later calls therefore show the window first and then clear the list. Results that come through
 * signals or another process are awaited with waitUntil.
 */
#include "OrvelCore/app/AppIdentity.h"
#include "OrvelVideo/shell/AppCommands.h"
#include "OrvelVideo/shell/QuitController.h"
#include "OrvelVideo/shell/SingleInstance.h"
#include "tests/OrvelVideo/shell_window/ShellFixture.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QWindow>

using orvel::FlushOutcome;
using orvel::OrvelVideoApp;
using orvel::SingleInstance;
using orvel::test::flatArea;
using orvel::test::screenshot;
using orvel::test::showAndActivate;
using orvel::test::waitUntil;
using Paths = std::vector<std::filesystem::path>;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class OrvelVideoAppTest : public orvel::test::ShellTest {};

// The caller owns the returned data and must keep it alive as long as the events built on it,
// because drag and drop events hold a plain pointer.
QMimeData* fileDrag(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const auto& path : paths)
        urls.push_back(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

} // namespace

// Pins the window's name, title, size, colour and menus, so a change to any of them has to be made
// here too.
TEST_F(OrvelVideoAppTest, TheMainWindowIsTheTitledVideoWorkspace)
{
    auto& app = makeApp();
    QMainWindow* window = app.mainWindow();
    ASSERT_TRUE(showAndActivate(window));
    EXPECT_EQ(window->objectName(), "video");
    EXPECT_EQ(window->windowTitle().toStdString(), orvel::AppIdentity::displayName());
    EXPECT_EQ(window->size(), QSize(1440, 920));
    EXPECT_FALSE(window->menuBar()->isNativeMenuBar() && window->menuBar()->height() == 0);

    const QImage image = screenshot(window, "main-window");
    EXPECT_EQ(image.size(), QSize(1440, 920));
    // Below the menu bar the workspace is one flat colour.
    const int top = window->centralWidget()->geometry().top();
    // The area keeps 20 pixels away from each edge. With a menu bar 24 pixels high it starts at y
    // 44 and is 856 high, ending at 900 of 920. The tolerance of 0 asks for exactly this grey.
    EXPECT_TRUE(flatArea(image, QRect(20, top + 20, 1400, 920 - top - 40), QColor(28, 28, 28), 0));
    // The menu bar carries the four menus.
    QStringList menus;
    for (auto* action : window->menuBar()->actions())
        menus.push_back(action->text());
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Help"}));
}

// The start work belongs to the first show, while the flush is installed by each show.
TEST_F(OrvelVideoAppTest, TheFirstShowRunsTheStartOnceAndEveryShowInstallsTheFlush)
{
    // The roll stands between two clips on purpose of the order check below: it must open first,
    // and the clips then join it in one load, in the order given.
    auto& app = makeApp({"orvel-video", "--open", "/f/a.mov", "/f/r.orvelroll", "/f/b.mov"});
    EXPECT_FALSE(app.persistenceDelegate().flush) << "no flush before the window shows";
    EXPECT_TRUE(model->calls.empty());

    ASSERT_TRUE(showAndActivate(app.mainWindow()));
    EXPECT_TRUE(app.opened());
    EXPECT_EQ(model->calls, (std::vector<std::string>{"importOrvelLooks false", "openProject /f/r.orvelroll",
                                                      "loadURLs addToRoll /f/a.mov /f/b.mov"}));
    ASSERT_TRUE(app.persistenceDelegate().flush);
    bool done = false;
    // The model isn't told to hold its flush here, so the completion is called before flush()
    // returns and no wait is needed.
    app.persistenceDelegate().flush([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(model->flushes, 1);

    // Hidden and shown again: only the flush is installed again.
    app.persistenceDelegate().flush = nullptr;
    // The flush was cleared just before, so finding one afterwards proves that the second show
    // installed it. The call count must stay at five: three from the start, then
    // stopBackgroundWork and flushPersistence from the flush. A repeated start would add to it.
    app.mainWindow()->hide();
    ASSERT_TRUE(showAndActivate(app.mainWindow()));
    EXPECT_TRUE(app.persistenceDelegate().flush);
    // The flush called above stopped the background work first.
    EXPECT_EQ(model->calls.size(), 5u) << model->calls.back();
}

// The flush is installed when the window shows, so before that there is nothing to save and
// quitting has nothing to wait for.
TEST_F(OrvelVideoAppTest, QuittingBeforeTheWindowEverShowedEndsAtOnce)
{
    auto& app = makeApp();
    std::vector<std::optional<FlushOutcome>> outcomes;
    // Connected before the request, so the signal can't be missed even if it is sent straight
    // away.
    QObject::connect(&app.quitController(), &orvel::QuitController::quitting,
                     [&](std::optional<FlushOutcome> outcome) { outcomes.push_back(outcome); });
    app.quitController().requestQuit();
    ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
    // An empty outcome says that no flush ran at all, in contrast to FlushOutcome::finished.
    EXPECT_EQ(outcomes.front(), std::nullopt);
    EXPECT_EQ(model->flushes, 0);
}

// Takes the quit apart into steps the test controls: the delay before the notice and the end of
// the saves are both held in its hands.
TEST_F(OrvelVideoAppTest, QuittingStopsTheBackgroundWorkAndSaysSoWhileTheSavesTakeLong)
{
    std::function<void()> notice;
    // Replaces the timer for the saving notice with one that merely keeps the step. The notice
    // then appears when the test calls notice(), without a real delay.
    auto& app = makeApp({"orvel-video"}, nullptr, [&](OrvelVideoApp::Options& options) {
        options.savingNoticeTimer = [&](std::function<void()> step) { notice = std::move(step); };
    });
    std::vector<std::optional<FlushOutcome>> outcomes;
    QObject::connect(&app.quitController(), &orvel::QuitController::quitting,
                     [&](std::optional<FlushOutcome> outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(showAndActivate(app.mainWindow()));
    model->calls.clear();
    // The model now keeps the flush's completion in heldFlush, which leaves the saves running
    // until the test calls it.
    model->holdFlush = true;

    app.quitController().requestQuit();
    ASSERT_TRUE(waitUntil([&] { return model->flushes == 1; }));
    // Renders and previews stop before the saves begin.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"stopBackgroundWork", "flushPersistence"}));
    // The saves have begun but the delay has not passed, so a quick quit would show no notice.
    EXPECT_FALSE(app.savingNotice());
    ASSERT_TRUE(notice);
    notice(); // the saves still run after the notice delay
    QWidget* saving = app.savingNotice();
    ASSERT_TRUE(saving);
    // Shown is not yet on screen: the grab waits until the server has mapped
    // and exposed the notice, or it reads the window beneath.
    ASSERT_TRUE(waitUntil([&] {
        return saving->isVisible() && saving->windowHandle() && saving->windowHandle()->isExposed();
    }));
    EXPECT_TRUE(saving->findChildren<QPushButton*>().isEmpty()) << "saving cannot be cancelled";
    const QImage shot = screenshot(saving, "quitting-while-saving");
    const auto* label = saving->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Saving your changes\u2026"));
    // The corner pixel gives the notice's background. If the label's area were flat in that
    // colour, within 24, the text would not have been painted even though label->text() is right.
    EXPECT_FALSE(flatArea(shot, label->geometry(), shot.pixelColor(0, 0), 24)) << "the notice's words are drawn";
    EXPECT_TRUE(outcomes.empty()) << "the application waits for the saves, however long";

    // Ends the saves. One outcome must follow, and it must be finished, so the long wait was not
    // turned into a timeout.
    model->heldFlush();
    ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<std::optional<FlushOutcome>>{FlushOutcome::finished});
}

// Covers the two ways in, openURL() and drag and drop, and both must lead to the same model calls.
TEST_F(OrvelVideoAppTest, OpenedAndDroppedFilesReachTheModel)
{
    auto& app = makeApp();
    // The file extension decides the way a file goes, and its case counts: ".orvelroll" opens as a
    // project, while ".ORVELROLL" is loaded like a clip. This works before the window has been
    // shown.
    app.openURL("/f/x.orvelroll");
    app.openURL("/f/x.ORVELROLL");
    EXPECT_EQ(model->calls,
              (std::vector<std::string>{"openProject /f/x.orvelroll", "loadURLs addToRoll /f/x.ORVELROLL"}));

    // Two dropped files join the Film Roll in one load, so neither cancels the other.
    QMainWindow* window = app.mainWindow();
    ASSERT_TRUE(showAndActivate(window));
    // Showing the window has run the start work, whose calls would otherwise stand before the
    // drop's.
    model->calls.clear();
    std::unique_ptr<QMimeData> data(fileDrag({"/f/one.mov", "/f/two.mp4"}));
    const QPoint centre = window->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers the event before it returns, so the result can be read on the next
    // line.
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(centre), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"loadURLs addToRoll /f/one.mov /f/two.mp4"}));

    // Anything that is not a local file is refused.
    std::unique_ptr<QMimeData> remote(new QMimeData);
    remote->setUrls({QUrl("https://example.org/a.mov")});
    QDragEnterEvent refused(centre, Qt::CopyAction, remote.get(), Qt::LeftButton, Qt::NoModifier);
    // Starts from refused, so the flag can turn true only if the window accepts the drag.
    refused.setAccepted(false);
    QApplication::sendEvent(window, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// The first instance lives in this test process, and the second is the real program started as a
// child process.
TEST_F(OrvelVideoAppTest, ASecondStartHandsItsFilesToTheFirstAndEnds)
{
    auto& app = makeApp();
    bool held = false;
    // The claim is tied to the data directory, so the child finds it taken only if it arrives at
    // the same directory.
    auto instance = SingleInstance::claim(orvel::AppIdentity::dataDirectory(), &held);
    ASSERT_TRUE(instance);
    // The claim is made by the test and not by the application, so the request to open files has
    // to be passed on by hand.
    QObject::connect(instance.get(), &SingleInstance::openRequested, &app, &OrvelVideoApp::openRequested);
    ASSERT_TRUE(showAndActivate(app.mainWindow()));
    model->calls.clear();

    QProcess second;
    // The file names are relative, and the second process must complete them against its own
    // folder before handing them over: "clip.mov" has to arrive as the data folder plus
    // "/clip.mov".
    second.setWorkingDirectory(QString::fromStdString(data_.path().string()));
    second.start(ORVEL_VIDEO_BINARY, {"--open", "clip.mov", "roll.orvelroll"});
    // The wait has to let events run, because the first instance answers from this same thread; a
    // blocking wait for the child could leave both waiting.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }))
        << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The child can end before the first instance has handled its message, so its exit alone does
    // not mean that the files have arrived.
    ASSERT_TRUE(waitUntil([&] { return model->calls.size() >= 2; }));
    const std::string folder = data_.path().string();
    // The roll opens before the clip although it was named second, as with files given at the
    // start.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"openProject " + folder + "/roll.orvelroll",
                                                      "loadURLs addToRoll " + folder + "/clip.mov"}));
}

// The photo workspace is reached through two callbacks in the options, so the test puts its own in
// their place and records when they run.
TEST_F(OrvelVideoAppTest, ThePhotoWorkspaceOpensFromTheViewMenuAndTheSwitchAndQuitsWithItsEditsStored)
{
    std::vector<std::string> events;
    auto& app = makeApp({"orvel-video", "--photos", "--open", "/f/a.mov"}, nullptr, [&](OrvelVideoApp::Options& o) {
        o.showPhotos = [&] { events.push_back("show"); };
        o.flushPhotos = [&] { events.push_back("flush"); };
    });
    QAction* item = app.photoWorkspaceAction();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Photo Workspace");
    EXPECT_TRUE(app.commands().viewMenu()->actions().contains(item));
    // Building the application with --photos must not show the workspace yet; that waits for the
    // main window.
    EXPECT_TRUE(events.empty());

    // The switch shows the workspace at the first show, before the files open.
    ASSERT_TRUE(showAndActivate(app.mainWindow()));
    EXPECT_EQ(events, std::vector<std::string>{"show"});
    // The menu item calls the callback again even though the workspace was already shown, so the
    // callback must cope with repeated calls.
    item->trigger();
    EXPECT_EQ(events, (std::vector<std::string>{"show", "show"}));

    // The quit flush stores the photographs' edits before the video model's.
    bool done = false;
    app.persistenceDelegate().flush([&] { done = true; });
    // This flush is awaited instead of being expected to complete within the call.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(events.back(), "flush");
    EXPECT_EQ(model->flushes, 1);
}

// Without the showPhotos callback there is no action and no menu item, even when the switch asks
// for the workspace.
TEST_F(OrvelVideoAppTest, WithoutAPhotoWorkspaceTheViewMenuOffersNone)
{
    auto& app = makeApp({"orvel-video", "--photos"});
    EXPECT_FALSE(app.photoWorkspaceAction());
    for (QAction* action : app.commands().viewMenu()->actions())
        EXPECT_NE(action->text(), "Photo Workspace");
    // The switch has no callback to run here, and the first show must still succeed.
    EXPECT_TRUE(showAndActivate(app.mainWindow()));
}
