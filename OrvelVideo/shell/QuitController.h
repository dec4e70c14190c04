#pragma once

#include "OrvelCore/app/AppPersistenceDelegate.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace orvel {

class TerminationSignals;

// Every way of ending the application goes through requestQuit(): the Quit
// command, closing the main window (which also catches the close that
// QCoreApplication::quit() sends first) and SIGTERM/SIGINT. It asks the
// persistence delegate; the event loop ends at once when no flush is
// installed, else when the flush reports back, however long that takes.
// Requests while a flush runs change nothing. A flush still running after
// savingNoticeDelay is announced (savingTakesLong), so the user sees that the
// application is saving rather than stuck.
class QuitController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds savingNoticeDelay{1000};
    // Runs the given step once savingNoticeDelay has passed (on the GUI
    // thread). Empty: a single-shot timer; tests run the step themselves.
    using NoticeTimer = std::function<void(std::function<void()>)>;

    explicit QuitController(AppPersistenceDelegate& delegate, QObject* parent = nullptr, NoticeTimer timer = {});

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
    // On the GUI thread, once, when the flush has run for savingNoticeDelay
    // and not finished.
    void savingTakesLong();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(std::optional<FlushOutcome> outcome);

    AppPersistenceDelegate& delegate_;
    NoticeTimer noticeTimer_;
    QAction* quitAction_;
    QWidget* window_ = nullptr;
    bool granted_ = false;
};

} // namespace orvel
