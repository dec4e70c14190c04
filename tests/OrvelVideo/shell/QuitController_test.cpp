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
    AppPersistenceDelegate delegate;
    TerminationSignals signals_;
    QMainWindow window;
    QuitController controller{delegate};
    std::vector<std::optional<FlushOutcome>> outcomes;

    explicit Shell(std::chrono::milliseconds limit = 5s) : delegate(limit)
    {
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
            QTimer::singleShot(300ms, [&written, done] {
                written = true;
                done();
            });
        };
        QTimer::singleShot(0ms, [&] { first.fire(shell); });
        // Every way of asking again while the flush runs changes nothing.
        QTimer::singleShot(100ms, [&] {
            for (const auto& again : triggers)
                again.fire(shell);
        });
        const auto elapsed = shell.run();

        EXPECT_TRUE(written) << "the loop ended before the flush finished";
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
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(shell.outcomes, std::vector<std::optional<FlushOutcome>>{FlushOutcome::finished});
}

TEST(QuitController, StuckFlushEndsAtTheTimeLimit)
{
    application();
    Shell shell(200ms);
    AppPersistenceDelegate::Completion kept;
    shell.delegate.flush = [&kept](AppPersistenceDelegate::Completion done) { kept = std::move(done); };
    QTimer::singleShot(0ms, [&] { shell.window.close(); });
    const auto elapsed = shell.run();
    EXPECT_GE(elapsed, 200ms);
    EXPECT_LT(elapsed, 5s);
    EXPECT_EQ(shell.outcomes, std::vector<std::optional<FlushOutcome>>{FlushOutcome::timedOut});
}

TEST(QuitController, WithoutAFlushTheApplicationEndsAtOnce)
{
    application();
    for (const auto& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        Shell shell;
        QTimer::singleShot(0ms, [&] { trigger.fire(shell); });
        EXPECT_LT(shell.run(), 2s);
        EXPECT_EQ(shell.outcomes, std::vector<std::optional<FlushOutcome>>{std::nullopt});
    }
}
