/*
 * Gathers the ways of quitting into requestQuit() and ends the event loop from finish(). An
 * immediate grant and a flush's later reply are both posted to the event loop, so finish() never
 * runs inside the request that caused it. The flag granted_ links the steps: until it is set, a
 * close of the watched window becomes a request; afterwards closes pass through and further
 * requests or replies are dropped.
 */
#include "OrvelVideo/shell/QuitController.h"

#include "OrvelVideo/shell/TerminationSignals.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtDebug>

namespace orvel {

QuitController::QuitController(AppPersistenceDelegate& delegate, QObject* parent, NoticeTimer timer)
    : QObject(parent), delegate_(delegate), noticeTimer_(std::move(timer)), quitAction_(new QAction(tr("Quit"), this))
{
    if (!noticeTimer_)
        noticeTimer_ = [this](std::function<void()> step) { QTimer::singleShot(savingNoticeDelay, this, std::move(step)); };
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    quitAction_->setMenuRole(QAction::QuitRole);
    connect(quitAction_, &QAction::triggered, this, &QuitController::requestQuit);
}

void QuitController::watchWindow(QWidget* window)
{
    window_ = window;
    window->installEventFilter(this);
    window->addAction(quitAction_);
}

void QuitController::watchSignals(TerminationSignals& source)
{
    connect(&source, &TerminationSignals::terminationRequested, this, &QuitController::requestQuit);
}

void QuitController::requestQuit()
{
    if (granted_)
        return;
    // Read before asking the delegate, whose answer may start the flush. Only the request that
    // sees the change from false to true arms the notice, so pressing Quit twice gives one timer.
    const bool alreadyFlushing = delegate_.flushing();
    // The reply may come from the flush's thread or the watchdog; the ending
    // itself always happens on the GUI thread.
    QPointer<QuitController> self(this);
    // The controller may be gone when the reply comes, so the call is posted to the application
    // object and self is tested only once it runs there.
    const auto reply = delegate_.applicationShouldTerminate([self](FlushOutcome outcome) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome] {
                if (self)
                    self->finish(outcome);
            },
            Qt::QueuedConnection);
    });
    if (reply == TerminateReply::now) {
        QMetaObject::invokeMethod(
            this, [this] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    if (!alreadyFlushing && delegate_.flushing())
        noticeTimer_([self] {
            if (self && !self->granted_ && self->delegate_.flushing())
                emit self->savingTakesLong();
        });
}

void QuitController::finish(std::optional<FlushOutcome> outcome)
{
    if (granted_)
        return;
    // Set before quitting() is emitted, so a slot that closes the window or asks to quit again
    // starts no second round.
    granted_ = true;
    if (outcome == FlushOutcome::failed)
        qWarning("Quitting after saving the pending changes failed");
    emit quitting(outcome);
    QCoreApplication::exit(0);
}

bool QuitController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Close && !granted_) {
        event->ignore();
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvel
