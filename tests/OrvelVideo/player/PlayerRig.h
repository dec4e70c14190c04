/*
 * Sets up player tests and records what the player signals. A test calls application() first,
 * turns movie files into clips and a roll into a player item, then attaches a Watch before giving
 * the item to the player, so the first frame is recorded too. Signals fill the Watch while the
 * event loop runs, and the test reads its lists afterwards.
 */
#pragma once

#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"
#include "tests/OrvelVideo/player/GreyRenderer.h"
#include "tests/OrvelVideo/player/TestPlayerClock.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvel::test {

// Runs the event loop until `done` holds; the program's time limit is the
// only one.
inline void waitFor(const std::function<bool()>& done)
{
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. The test clock is not moved here.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
}

inline QCoreApplication& application()
{
    // Qt keeps references to argc and argv for the application's whole life, so they are static.
    // The application is made on the first call and never deleted.
    static int argc = 1;
    static char name[] = "player-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

inline VideoClip clipOf(const std::filesystem::path& path, VideoThumbnailCache& cache)
{
    return VideoClip::inspect(path, 1, {}, {&cache, {}});
}

inline std::shared_ptr<RollPlayerItem> itemOf(const PreparedVideoRoll& roll)
{
    // Each call makes a new timeline and item, so the same roll given twice counts as a new item
    // to the player.
    return std::make_shared<RollPlayerItem>(std::make_shared<RollTimeline>(roll.asset), roll.composition);
}

// What a player showed and said, with the test clock's time of each frame.
struct Watch {
    explicit Watch(RollPlayer& player, const TestPlayerClock* clock = nullptr)
    {
        // The slots hold this object's address, so a Watch must stay in place while the player can
        // emit.
        QObject::connect(&player, &RollPlayer::frameShown, [this, &player, clock] {
            shown.push_back(*player.shownFrame());
            shownAt.push_back(clock ? clock->now() : 0.0);
        });
        QObject::connect(&player, &RollPlayer::timeChanged, [this](double time) { times.push_back(time); });
        QObject::connect(&player, &RollPlayer::playedToEnd, [this] { ++ends; });
        QObject::connect(&player, &RollPlayer::failed,
                         [this](const QString& message) { failures.push_back(message.toStdString()); });
    }
    // Read from the pixels, not the times, so the count starts again with each clip: two 25-frame
    // clips give 0 to 24 twice.
    std::vector<int> indices() const
    {
        std::vector<int> made;
        for (const auto& frame : shown)
            made.push_back(shownIndex(frame));
        return made;
    }
    // Ends and failures are kept: after one full play, a test waits for ends > 1.
    void clear()
    {
        shown.clear();
        shownAt.clear();
        times.clear();
    }
    std::vector<ShownVideoFrame> shown;
    // Parallel to shown, entry by entry; all 0 without a clock.
    std::vector<double> shownAt;
    std::vector<double> times;
    int ends = 0;
    std::vector<std::string> failures;
};

} // namespace orvel::test
