#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

namespace orvel {

class AppUpdates;
class VideoModelInterface;

// The update checker's menu command, "Check for Updates…": opens the
// settings window on the updates tab and starts a manual check; greyed out
// while a check runs.
class AppUpdateCommands : public QObject {
    Q_OBJECT
public:
    AppUpdateCommands(AppUpdates& updates, std::function<void()> openSettings, QObject* parent = nullptr);

    QAction* checkForUpdatesAction() const { return check_; }
    void checkForUpdates();

private:
    AppUpdates& updates_;
    std::function<void()> openSettings_;
    QAction* check_;
};

// Escapes "&" in text shown as a menu title, so that it is not taken for a
// mnemonic marker.
QString menuTitle(const QString& text);

// The menu bar of the main window: File, Edit, View and Help. Each item binds
// a title, a shortcut and an enabled state (following the model's change
// signals) to one model operation. The items hold their shortcuts alone, so
// nothing else in the window may claim the same keys.
class AppCommands : public QObject {
    Q_OBJECT
public:
    struct Actions {
        QAction* openVideos;
        QAction* chooseFolder;
        QAction* openFilmRoll;
        QAction* saveFilmRoll;
        QAction* restoreLastFilmRoll;
        QAction* exportRoll;
        QAction* undo;
        QAction* redo;
        QAction* cut;
        QAction* copy;
        QAction* paste;
        QAction* copyEdits;
        QAction* pasteEdits;
        QAction* selectAll;
        QAction* settings;
        QAction* histogram;
        QAction* actualSize;
        QAction* playPause;
        QAction* previousFrame;
        QAction* nextFrame;
    };

    // Fills the window's menu bar. `quit` ends the File menu; `openSettings`
    // serves "Settings…".
    AppCommands(QMainWindow& window, VideoModelInterface& model, QAction* quit, AppUpdateCommands& updates,
                std::function<void()> openSettings);

    const Actions& actions() const { return actions_; }
    QMenu* fileMenu() const { return file_; }
    QMenu* editMenu() const { return edit_; }
    QMenu* viewMenu() const { return view_; }
    QMenu* helpMenu() const { return help_; }

    // Runs the "Select All" item: the focused text input's text, else the
    // Files tab's clips under the current search.
    void selectAll();

private:
    QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                     const std::function<void()>& action);
    void updateStates();
    void updateRestoreState();

    QMainWindow& window_;
    VideoModelInterface& model_;
    Actions actions_{};
    QMenu* file_;
    QMenu* edit_;
    QMenu* view_;
    QMenu* help_;
};

} // namespace orvel
