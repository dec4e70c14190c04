#pragma once

#include "OrvelCore/app/AppPersistenceDelegate.h"

#include <QObject>
#include <optional>

class QAction;
class QWidget;

namespace orvel {

class TerminationSignals;

// Every way of ending the application goes through requestQuit(): the Quit
// command, closing the main window (which also catches the close that
// QCoreApplication::quit() sends first) and SIGTERM/SIGINT. It asks the
// persistence delegate; the event loop ends at once when no flush is
// installed, else when the flush reports back or its time limit passes.
// Requests while a flush runs change nothing.
class QuitController : public QObject {
    Q_OBJECT
public:
    explicit QuitController(AppPersistenceDelegate& delegate, QObject* parent = nullptr);

    // Routes the window's close through requestQuit() and gives it the Quit
    // command's shortcut.
    void watchWindow(QWidget* window);
    void watchSignals(TerminationSignals& source);

    // "Quit", Ctrl+Q.
    QAction* quitAction() const { return quitAction_; }

    void requestQuit();

signals:
    // On the GUI thread, just before the event loop is told to end; no
    // outcome when nothing had to be flushed.
    void quitting(std::optional<orvel::FlushOutcome> outcome);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(std::optional<FlushOutcome> outcome);

    AppPersistenceDelegate& delegate_;
    QAction* quitAction_;
    QWidget* window_ = nullptr;
    bool granted_ = false;
};

} // namespace orvel
