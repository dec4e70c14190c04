#pragma once

#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

#include "OrvelCore/gpu/Memory.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace orvel::test {

// Draws each frame as a flat grey of the level the source shows away from
// its red corner, so a shown frame still tells its index; can be slowed.
struct GreyRenderer final : CompositorRenderer {
    explicit GreyRenderer(std::shared_ptr<std::atomic<int>> delayMs) : delayMs(std::move(delayMs)) {}
    void render(const Frame& frame, ComposedVideoFrame& target) override
    {
        if (const int delay = delayMs->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const auto values = gpu::decodePixels(frame.source->format, frame.source->pixels);
        const std::size_t x = frame.source->width * 3 / 4, y = frame.source->height * 3 / 4;
        const auto level =
            static_cast<std::uint8_t>(std::lround(values[4 * (y * frame.source->width + x)] * 255));
        target.pixels.resize(target.width * target.height * 4);
        for (std::size_t i = 0; i < target.pixels.size(); i += 4) {
            target.pixels[i] = target.pixels[i + 1] = target.pixels[i + 2] = std::byte{level};
            target.pixels[i + 3] = std::byte{255};
        }
    }
    std::shared_ptr<std::atomic<int>> delayMs;
};

inline int shownIndex(const ShownVideoFrame& shown)
{
    const auto& frame = *shown.frame;
    const std::size_t at = 4 * ((frame.height / 2) * frame.width + frame.width / 2);
    return testMovieFrameIndex(std::to_integer<int>(frame.pixels[at]));
}

// Runs the event loop until `done` holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void spin(int ms)
{
    waitFor([] { return false; }, ms);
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

// What a player showed and said.
struct Watch {
    explicit Watch(RollPlayer& player)
    {
        QObject::connect(&player, &RollPlayer::frameShown,
                         [this, &player] { shown.push_back(*player.shownFrame()); });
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
    std::vector<ShownVideoFrame> shown;
    std::vector<double> times;
    int ends = 0;
    std::vector<std::string> failures;
};

} // namespace orvel::test
