#pragma once

#include "OrvelCore/app/AppPersistenceDelegate.h"
#include "OrvelVideo/shell/QuitController.h"
#include "OrvelVideo/shell/VideoSettingsView.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace orvel {

class AppCommands;
class AppUpdateCommands;
class AppUpdates;
class FileOpening;
class TerminationSignals;
class VideoModelInterface;

// The application: the one workspace model for the whole run, the main
// window "video" with its menu bar, the settings window, the quit path that
// waits for the model's flush, and the routing of files the application is
// asked to open. Lives on the GUI thread.
class OrvelVideoApp : public QObject {
    Q_OBJECT
public:
    using ModelFactory = std::function<std::unique_ptr<VideoModelInterface>()>;
    // The main window's content for the model.
    using ContentFactory = std::function<QWidget*(VideoModelInterface& model)>;

    struct Options {
        QStringList arguments;  // the whole command line, the program first
        ContentFactory content; // none: an empty workspace-coloured area
        VideoSettingsView::Services settingsServices = VideoSettingsView::Services::standard();
        TerminationSignals* terminationSignals = nullptr;
        // When the "Saving…" notice of a long quit flush shows (see
        // QuitController); empty: after QuitController::savingNoticeDelay.
        QuitController::NoticeTimer savingNoticeTimer;
        // The photo workspace: shows its window (made on first use), and
        // stores its edits on quitting. None: no "Photo Workspace" item.
        std::function<void()> showPhotos;
        std::function<void()> flushPhotos;
    };

    OrvelVideoApp(ModelFactory makeModel, AppUpdates& updates, Options options);
    ~OrvelVideoApp() override;

    // Runs the application as the program's entry: one process per data
    // directory (a later start hands its files to the first and returns 0),
    // the main window shown, the event loop until quit. The QApplication
    // must exist.
    static int main(const ModelFactory& makeModel, Options options);

    VideoModelInterface& model() const { return *model_; }
    AppPersistenceDelegate& persistenceDelegate() { return persistence_; }
    QMainWindow* mainWindow() const { return window_; }
    AppCommands& commands() const { return *commands_; }
    AppUpdateCommands& updateCommands() const { return *updateCommands_; }
    QuitController& quitController() const { return *quit_; }
    // The settings window once it has been made, else null.
    QWidget* settingsWindow() const { return settingsWindow_; }
    VideoSettingsView* settingsView() const { return settingsView_; }
    // The once-only part of the first show has run.
    bool opened() const { return opened_; }
    const FileOpening& fileOpening() const { return *opening_; }
    // The View menu's "Photo Workspace", or null without a photo workspace.
    QAction* photoWorkspaceAction() const { return photos_; }
    // Shows the photo workspace's window.
    void showPhotos();
    // The notice that the application is saving, shown while a quit flush
    // takes long; null until then.
    QWidget* savingNotice() const { return savingNotice_; }
    // After the event loop: deletes the windows and gives up the model
    // without destroying it, so the end of the process does not wait for
    // renders it started (an OpenCL program being compiled for a preset
    // thumbnail cannot be stopped). Everything it saves is on disk by then.
    void leaveBackgroundWork();

    // Opens (or brings forward) the settings window.
    void openSettings();
    // What happens to one file the application is asked to open: a Film Roll
    // document opens, anything else joins the Film Roll.
    void openURL(const std::filesystem::path& file);
    // Several files at once (a drop, a later start): documents first, then
    // the other files in one load.
    void openFiles(const std::vector<std::filesystem::path>& files);
    // Files handed over by a later start: opened, and the window brought forward.
    void openRequested(const std::vector<std::filesystem::path>& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appeared();
    void showSavingNotice();
    void activate();

    Options options_;
    AppUpdates& updates_;
    AppPersistenceDelegate persistence_;
    std::unique_ptr<VideoModelInterface> model_;
    bool opened_ = false;
    QMainWindow* window_ = nullptr; // owned; deleted first
    QuitController* quit_ = nullptr;
    AppUpdateCommands* updateCommands_ = nullptr;
    AppCommands* commands_ = nullptr;
    FileOpening* opening_ = nullptr;
    QAction* photos_ = nullptr;
    QPointer<QWidget> settingsWindow_;
    QPointer<QWidget> savingNotice_;
    VideoSettingsView* settingsView_ = nullptr;
};

} // namespace orvel
