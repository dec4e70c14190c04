#pragma once

#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"
#include "tests/OrvelVideo/player/TestPlayerClock.h"

#include "OrvelCore/gpu/Memory.h"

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

// The grey level a source frame shows away from its red corner.
inline int sourceLevel(const SourceVideoFrame& source)
{
    const auto values = gpu::decodePixels(source.format, source.pixels);
    const std::size_t x = source.width * 3 / 4, y = source.height * 3 / 4;
    return static_cast<int>(std::lround(values[4 * (y * source.width + x)] * 255));
}

// Draws each frame as a flat grey of the level the source shows away from
// its red corner, so a shown frame still tells its index. With costs, each
// frame takes `cost(source)` seconds of the test's clock.
struct GreyRenderer final : CompositorRenderer {
    GreyRenderer() = default;
    GreyRenderer(TestTimeCosts* costs, std::function<double(const SourceVideoFrame&)> cost)
        : costs(costs), cost(std::move(cost))
    {
    }
    void render(const Frame& frame, ComposedVideoFrame& target) override
    {
        if (costs && cost)
            costs->take(cost(*frame.source));
        const auto level = static_cast<std::uint8_t>(sourceLevel(*frame.source));
        target.pixels.resize(target.width * target.height * 4);
        for (std::size_t i = 0; i < target.pixels.size(); i += 4) {
            target.pixels[i] = target.pixels[i + 1] = target.pixels[i + 2] = std::byte{level};
            target.pixels[i + 3] = std::byte{255};
        }
    }
    TestTimeCosts* costs = nullptr;
    std::function<double(const SourceVideoFrame&)> cost;
};

inline int shownIndex(const ShownVideoFrame& shown)
{
    const auto& frame = *shown.frame;
    const std::size_t at = 4 * ((frame.height / 2) * frame.width + frame.width / 2);
    return testMovieFrameIndex(std::to_integer<int>(frame.pixels[at]));
}

// Runs the event loop until `done` holds; the program's time limit is the
// only one.
inline void waitFor(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
}

inline QCoreApplication& application()
{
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
    return std::make_shared<RollPlayerItem>(std::make_shared<RollTimeline>(roll.asset), roll.composition);
}

// What a player showed and said, with the test clock's time of each frame.
struct Watch {
    explicit Watch(RollPlayer& player, const TestPlayerClock* clock = nullptr)
    {
        QObject::connect(&player, &RollPlayer::frameShown, [this, &player, clock] {
            shown.push_back(*player.shownFrame());
            shownAt.push_back(clock ? clock->now() : 0.0);
        });
        QObject::connect(&player, &RollPlayer::timeChanged, [this](double time) { times.push_back(time); });
        QObject::connect(&player, &RollPlayer::playedToEnd, [this] { ++ends; });
        QObject::connect(&player, &RollPlayer::failed,
                         [this](const QString& message) { failures.push_back(message.toStdString()); });
    }
    std::vector<int> indices() const
    {
        std::vector<int> made;
        for (const auto& frame : shown)
            made.push_back(shownIndex(frame));
        return made;
    }
    void clear()
    {
        shown.clear();
        shownAt.clear();
        times.clear();
    }
    std::vector<ShownVideoFrame> shown;
    std::vector<double> shownAt;
    std::vector<double> times;
    int ends = 0;
    std::vector<std::string> failures;
};

} // namespace orvel::test
