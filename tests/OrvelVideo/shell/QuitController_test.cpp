/*
 * Runs a real Qt event loop and checks that each way of quitting ends the application once, and
 * not before the persistence flush has completed. A Shell wires the delegate, the signal watcher,
 * a main window and the controller together, and records the outcomes and saving notices the
 * controller emits. A test sets the delegate's flush, queues a trigger with a zero timer and calls
 * run(), which returns when the loop ends. What was recorded is checked afterwards.
 */
#include "OrvelVideo/shell/QuitController.h"
#include "OrvelVideo/shell/TerminationSignals.h"
#include "tests/OrvelVideo/shell/TestApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <csignal>
#include <functional>
#include <unistd.h>

using orvel::AppPersistenceDelegate;
using orvel::FlushOutcome;
using orvel::QuitController;
using orvel::TerminationSignals;
using namespace std::chrono_literals;

namespace {

using orvel::test::application;

// The application's quit wiring around a main window, as main() builds it.
struct Shell {
    // Members are destroyed in reverse order, so the controller goes before the window, the signal
    // watcher and the delegate it was given. Keep those three declared above it.
    AppPersistenceDelegate delegate;
    TerminationSignals signals_;
    QMainWindow window;
    // The notice step, run by the test instead of a timer.
    std::function<void()> notice;
    // The scheduler only stores the step, so a test decides when the delay has passed. It captures
    // this, so a Shell has to stay at one address.
    QuitController controller{delegate, nullptr,
                              [this](std::function<void()> step) { notice = std::move(step); }};
    // One entry for each quitting signal, so comparing with a one-element vector also proves that
    // it was emitted once. An empty optional means that no flush was there to run.
    std::vector<std::optional<FlushOutcome>> outcomes;
    int notices = 0;

    Shell()
    {
        QObject::connect(&controller, &QuitController::savingTakesLong, [this] { ++notices; });
        controller.watchSignals(signals_);
        controller.watchWindow(&window);
        QObject::connect(&controller, &QuitController::quitting,
                         [this](std::optional<FlushOutcome> outcome) { outcomes.push_back(outcome); });
        window.show();
    }

    // Runs the event loop until the application is told to end (at most 10 s).
    std::chrono::milliseconds run()
    {
        QTimer guard;
        guard.setSingleShot(true);
        // The guard records the failure and then ends the loop, so a quit that never comes fails
        // the test instead of hanging it.
        QObject::connect(&guard, &QTimer::timeout, [] { ADD_FAILURE() << "the application did not end"; });
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(10s);
        QElapsedTimer clock;
        clock.start();
        application().exec();
        return std::chrono::milliseconds(clock.elapsed());
    }
};

// The ways a user or the system asks the application to end.
struct Trigger {
    const char* name;
    std::function<void(Shell&)> fire;
};

// The first two send a real signal to the test process, whose default action would end it. Fire
// them only while a Shell is alive and watching signals.
const Trigger triggers[] = {
    {"SIGTERM", [](Shell&) { ::kill(::getpid(), SIGTERM); }},
    {"SIGINT", [](Shell&) { ::kill(::getpid(), SIGINT); }},
    {"closing the main window", [](Shell& shell) { shell.window.close(); }},
    {"the Quit command", [](Shell& shell) { shell.controller.quitAction()->trigger(); }},
    {"QCoreApplication::quit", [](Shell&) { QCoreApplication::quit(); }},
};

} // namespace

TEST(QuitController, EveryQuitPathWaitsForTheOneSlowFlush)
{
    application();
    for (const auto& first : triggers) {
        SCOPED_TRACE(first.name);
        Shell shell;
        int started = 0;
        bool written = false;
        shell.delegate.flush = [&](AppPersistenceDelegate::Completion done) {
            ++started;
            // The flush returns at once and completes from a timer, so done is captured by value:
            // the parameter is gone by then. written is set before done(), as the completion may
            // end the loop.
            QTimer::singleShot(300ms, [&written, done] {
                written = true;
                done();
            });
        };
        // Queued so that it fires inside the running loop; QCoreApplication::quit() has no effect
        // before exec().
        QTimer::singleShot(0ms, [&] { first.fire(shell); });
        // Every way of asking again while the flush runs changes nothing.
        QTimer::singleShot(100ms, [&] {
            for (const auto& again : triggers)
                again.fire(shell);
        });
        const auto elapsed = shell.run();

        EXPECT_TRUE(written) << "the loop ended before the flush finished";
        // The flush starts around 0 ms, the five repeated requests come at 100 ms and the write
        // ends at about 300 ms. A shorter run would mean that a repeated request had cut the flush
        // short.
        EXPECT_GE(elapsed, 300ms);
        EXPECT_EQ(started, 1);
        EXPECT_EQ(shell.outcomes, std::vector<std::optional<FlushOutcome>>{FlushOutcome::finished});
        EXPECT_TRUE(shell.window.isVisible()) << "the window stays until the application ends";
    }
}

TEST(QuitController, SignalDuringAFlushOnAnotherThreadIsIgnored)
{
    application();
    Shell shell;
    std::thread writer;
    std::atomic<bool> written = false;
    // Here the completion is called on the writer thread, not on the one running the event loop,
    // hence the atomic flag. The signals at 50 and 100 ms both fall within the 250 ms write.
    shell.delegate.flush = [&](AppPersistenceDelegate::Completion done) {
        writer = std::thread([&written, done] {
            std::this_thread::sleep_for(250ms);
            written = true;
            done();
        });
    };
    QTimer::singleShot(0ms, [] { ::kill(::getpid(), SIGTERM); });
    QTimer::singleShot(50ms, [] { ::kill(::getpid(), SIGTERM); });
    QTimer::singleShot(100ms, [] { ::kill(::getpid(), SIGINT); });
    shell.run();
    // The thread has to be joined before it goes out of scope, since destroying a joinable
    // std::thread terminates the process.
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(shell.outcomes, std::vector<std::optional<FlushOutcome>>{FlushOutcome::finished});
}

TEST(QuitController, ASlowFlushIsWaitedForAndAnnouncedAsSaving)
{
    // However long the writes take, the application ends only after them;
    // once the notice delay has passed it says that it is saving.
    application();
    {
        Shell shell;
        AppPersistenceDelegate::Completion kept;
        // Keeping the completion leaves the flush open until the test calls kept(), so no real
        // waiting is needed.
        shell.delegate.flush = [&kept](AppPersistenceDelegate::Completion done) { kept = std::move(done); };
        QTimer::singleShot(0ms, [&] {
            shell.window.close();
            // This relies on close() starting the flush and arming the notice before it returns. A
            // failed ASSERT leaves just this lambda, and the guard in run() then ends the loop.
            ASSERT_TRUE(shell.notice) << "the notice is armed when the flush starts";
            EXPECT_EQ(shell.notices, 0);
            shell.notice(); // the delay has passed, the flush still runs
            EXPECT_EQ(shell.notices, 1);
            ::kill(::getpid(), SIGTERM); // asking again neither ends nor announces anything
            // Checked in a later turn of the loop, so that work the signal queues there can run
            // before the outcomes are read.
            QTimer::singleShot(0ms, [&] {
                EXPECT_TRUE(shell.outcomes.empty());
                EXPECT_EQ(shell.notices, 1);
                kept(); // the writes end
            });
        });
        shell.run();
        EXPECT_EQ(shell.outcomes, std::vector<std::optional<FlushOutcome>>{FlushOutcome::finished});
    }

    // A flush that ends before the delay shows nothing.
    Shell quick;
    // The completion runs inside the flush call itself, before that call returns, which the
    // controller has to cope with.
    quick.delegate.flush = [](AppPersistenceDelegate::Completion done) { done(); };
    QTimer::singleShot(0ms, [&] { quick.controller.requestQuit(); });
    quick.run();
    // Whether the step was armed at all is left open, and calling an empty std::function would
    // throw. If it was armed, running it after the flush has ended must announce nothing.
    if (quick.notice)
        quick.notice();
    EXPECT_EQ(quick.notices, 0);
    EXPECT_EQ(quick.outcomes, std::vector<std::optional<FlushOutcome>>{FlushOutcome::finished});
}

TEST(QuitController, WithoutAFlushTheApplicationEndsAtOnce)
{
    application();
    for (const auto& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        Shell shell;
        QTimer::singleShot(0ms, [&] { trigger.fire(shell); });
        // The delegate's flush is left unset. Two seconds is a loose bound, well under the 10 s
        // guard, so a loop ended by the guard fails here too.
        EXPECT_LT(shell.run(), 2s);
        EXPECT_EQ(shell.outcomes, std::vector<std::optional<FlushOutcome>>{std::nullopt});
    }
}
