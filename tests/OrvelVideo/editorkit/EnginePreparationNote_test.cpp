// The note that windows show while the render engine gets ready, over a
// window that keeps answering, and the preparation behind it.

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/EnginePreparationNote.h"
#include "OrvelVideo/render/pipeline/EnginePreparation.h"
#include "tests/support/window/WindowTest.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <stdexcept>

namespace orvel {
namespace {

// A preparation whose work ends when the test says so.
struct HeldPreparation {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> afterwards{0};
    std::string failWith;
    EnginePreparation preparation{EnginePreparation::Steps{
        [this] {
            released.wait();
            if (!failWith.empty())
                throw std::runtime_error(failWith);
        },
        [this] { ++afterwards; }}};
};

TEST(EnginePreparation, SettlesOnceAndTellsEveryWaiterItsOutcome)
{
    for (const std::string failure : {"", "An OpenCL device is required."}) {
        HeldPreparation held;
        held.failWith = failure;
        EXPECT_EQ(held.preparation.state(), EnginePreparation::State::waiting);
        held.preparation.waitIfStarted(); // never started: returns at once
        std::vector<EnginePreparation::State> told;
        std::mutex toldLock;
        std::condition_variable toldChanged;
        held.preparation.whenSettled([&](EnginePreparation::State state, const std::string& error) {
            EXPECT_EQ(error, failure);
            // Told under the lock: the test goes on (and these go) only
            // after it is let go.
            std::lock_guard lock(toldLock);
            told.push_back(state);
            toldChanged.notify_all();
        });
        held.preparation.start();
        held.preparation.start(); // once only
        EXPECT_EQ(held.preparation.state(), EnginePreparation::State::preparing);
        held.release.set_value();
        held.preparation.waitIfStarted();
        const auto expected = failure.empty() ? EnginePreparation::State::ready : EnginePreparation::State::failed;
        EXPECT_EQ(held.preparation.state(), expected);
        EXPECT_EQ(held.preparation.error(), failure);
        // A late waiter is told at once, on its own thread.
        bool toldAtOnce = false;
        held.preparation.whenSettled([&](EnginePreparation::State state, const std::string&) {
            toldAtOnce = state == expected;
        });
        EXPECT_TRUE(toldAtOnce);
        // The waiters are told on the preparation's thread, which may still
        // be on its way there when the waiting above ends.
        std::unique_lock lock(toldLock);
        ASSERT_TRUE(toldChanged.wait_for(lock, std::chrono::minutes(1), [&] { return !told.empty(); }));
        EXPECT_EQ(told, std::vector<EnginePreparation::State>{expected});
    }
}

// A waiter that gives up (a window closing while the engine builds) is let
// go at once; the thread is busy until its work afterwards has run too.
TEST(EnginePreparation, AWaiterThatGivesUpIsLetGo)
{
    HeldPreparation held;
    EXPECT_FALSE(held.preparation.isBusy());
    held.preparation.start();
    EXPECT_TRUE(held.preparation.isBusy());
    std::atomic<bool> stop{false};
    std::promise<bool> waited;
    std::thread waiter([&] { waited.set_value(held.preparation.waitIfStarted(&stop)); });
    stop = true;
    held.preparation.wakeWaiters();
    EXPECT_FALSE(waited.get_future().get()); // not settled, given up
    waiter.join();
    EXPECT_TRUE(held.preparation.isBusy());
    held.release.set_value();
    EXPECT_TRUE(held.preparation.waitIfStarted());
    EXPECT_TRUE(test::waitUntil([&] { return !held.preparation.isBusy(); }));
    EXPECT_EQ(held.afterwards.load(), 1);
}

class EnginePreparationNoteWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setObjectName(QStringLiteral("preparingWindow"));
        window.resize(900, 560);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, EditorTheme::workspace());
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->addStretch(1);
        button = new QPushButton(QStringLiteral("Beneath the note"), &window);
        button->setFixedSize(260, 80);
        layout->addWidget(button, 0, Qt::AlignHCenter | Qt::AlignBottom);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }

    QWidget window;
    QPushButton* button = nullptr;
    int clicks = 0;
};

TEST_F(EnginePreparationNoteWindow, ShowsWhilePreparingLetsClicksThroughAndGoesWhenReady)
{
    for (const std::string failure : {"", "the kernels do not build"}) {
        HeldPreparation held;
        held.failWith = failure;
        EXPECT_EQ(EnginePreparationNote::over(held.preparation, &window), nullptr); // not started
        held.preparation.start();
        EnginePreparationNote* note = EnginePreparationNote::over(held.preparation, &window);
        ASSERT_NE(note, nullptr);
        ASSERT_TRUE(test::showAndActivate(&window));
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->accessibleName(), QString::fromUtf8(enginePreparingText));
        // Centred near the bottom, over the content, inside the window.
        EXPECT_TRUE(window.rect().contains(note->geometry()));
        EXPECT_NEAR(note->geometry().center().x(), window.width() / 2, 2);
        EXPECT_TRUE(note->geometry().intersects(button->geometry()));
        if (failure.empty())
            test::screenshot(&window, QStringLiteral("engine-preparing-note"));

        // The window answers while the engine builds: a click on the button
        // beneath the note reaches it.
        const int before = clicks;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->mapFrom(&window, note->geometry().center()));
        EXPECT_EQ(clicks, before + 1);
        // It follows the window's size.
        window.resize(700, 480);
        EXPECT_TRUE(test::waitUntil([&] { return note->geometry().bottom() < 480 && note->y() > 300; }));

        held.release.set_value();
        EXPECT_TRUE(test::waitUntil([&] { return !note->isVisible(); }));
        EXPECT_EQ(held.afterwards.load(), failure.empty() ? 1 : 0);
        delete note;
        window.resize(900, 560);
    }
}

} // namespace
} // namespace orvel
