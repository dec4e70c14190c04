#pragma once

#include <QAction>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace orvel {

// The Select All command of a file browser (Ctrl+A, QKeySequence::SelectAll):
// a window-wide action that runs the browser's `action` when it may, and
// stands back for everything closer to the user. A focused text field keeps
// Ctrl+A for its text, since Qt lets a focused editor take the standard
// shortcut before a window's action; while a window-modal dialog covers the
// window the command is off.
class FileSelectionResponder : public QObject {
    Q_OBJECT
public:
    explicit FileSelectionResponder(QObject* parent = nullptr);
    ~FileSelectionResponder() override;

    bool canSelectAll() const { return canSelectAll_; }
    void setCanSelectAll(bool can);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // Moves the command into `window` (the top-level widget) and out of the
    // one it was in; none takes it out. The same window again does nothing.
    void attach(QWidget* window);
    QWidget* hostWindow() const { return hostWindow_; }
    QAction* command() const { return command_; }

    // Whether the command may run now: it can select, and no window-modal
    // dialog of the host window is shown.
    bool validate() const;
    // What Ctrl+A does: the action when validate() allows it.
    void selectAll();

private:
    bool canSelectAll_ = false;
    std::function<void()> action_;
    QPointer<QWidget> hostWindow_;
    QAction* command_;
};

// An invisible 0 x 0 widget that a browser view places among its children:
// whichever window it is in carries the view's Select All command.
class SelectionCommandAnchor : public QWidget {
    Q_OBJECT
public:
    explicit SelectionCommandAnchor(QWidget* parent = nullptr);
    ~SelectionCommandAnchor() override;

    FileSelectionResponder& command() { return command_; }

protected:
    bool event(QEvent* event) override;

private:
    void follow();

    FileSelectionResponder command_;
};

} // namespace orvel
