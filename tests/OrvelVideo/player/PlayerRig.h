#pragma once

#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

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

// A steady clock the test moves by hand, in whole microseconds; the wake-ups
// armed on it fire on the GUI thread, in order of their time, while advance()
// passes them.
class TestPlayerClock final : public PlayerClock {
public:
    double now() const override { return double(micros.load()) / 1e6; }
    void after(QObject* context, double seconds, std::function<void()> fire) override
    {
        pending.push_back({micros.load() + std::llround(seconds * 1e6), order++, context, std::move(fire)});
    }
    void advance(double seconds)
    {
        const std::int64_t target = micros.load() + std::llround(seconds * 1e6);
        for (;;) {
            auto next = pending.end();
            for (auto entry = pending.begin(); entry != pending.end(); ++entry)
                if (entry->due <= target && (next == pending.end() || entry->due < next->due ||
                                             (entry->due == next->due && entry->order < next->order)))
                    next = entry;
            if (next == pending.end())
                break;
            Pending due = std::move(*next);
            pending.erase(next);
            micros.store(std::max(micros.load(), due.due));
            if (due.context)
                due.fire();
        }
        micros.store(target);
    }

    std::atomic<std::int64_t> micros{5'000'000};

private:
    struct Pending {
        std::int64_t due;
        std::uint64_t order;
        QPointer<QObject> context;
        std::function<void()> fire;
    };
    std::vector<Pending> pending;
    std::uint64_t order = 0;
};

// Work that costs time on the test's clock: whoever calls take() is held
// until the driver has moved the clock that far past the moment it came.
struct TestTimeCosts {
    explicit TestTimeCosts(TestPlayerClock& clock) : clock(clock) {}
    void take(double seconds)
    {
        if (seconds <= 0)
            return;
        std::unique_lock lock(mutex);
        if (closed)
            return;
        holding = true;
        readyAt = clock.micros.load() + std::llround(seconds * 1e6);
        released.wait(lock, [&] { return !holding; });
    }
    // Costs nothing any more: a test that stops early lets its player go.
    void close()
    {
        std::lock_guard lock(mutex);
        closed = true;
        holding = false;
        released.notify_all();
    }
    bool held() const
    {
        std::lock_guard lock(mutex);
        return holding;
    }
    // Lets a held caller go once its time has come; true when it did.
    bool releaseDue()
    {
        std::lock_guard lock(mutex);
        if (!holding || clock.micros.load() < readyAt)
            return false;
        holding = false;
        released.notify_all();
        return true;
    }

    TestPlayerClock& clock;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    bool closed = false;
    std::int64_t readyAt = 0;
};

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

// Plays a player on the test clock: before each move of the clock the
// player and its pipeline settle (nothing under way but work held for its
// cost in test time), so what is asked for, made and shown at each clock time
// does not depend on the machine's speed.
struct PlayerDriver {
    PlayerDriver(RollPlayer& player, TestPlayerClock& clock, TestTimeCosts* costs = nullptr)
        : player(player), clock(clock), costs(costs)
    {
    }
    // Declared after the player, it goes first: nothing stays held.
    ~PlayerDriver()
    {
        if (costs)
            costs->close();
    }
    PlayerDriver(const PlayerDriver&) = delete;
    PlayerDriver& operator=(const PlayerDriver&) = delete;

    bool held() const { return costs && costs->held(); }
    void settle()
    {
        waitFor([&] {
            const auto state = player.pipelineState();
            return state.waiting && state.arriving == 0 && state.soundSettled && (state.underWay == 0 || held());
        });
        while (costs && costs->releaseDue())
            waitFor([&] {
                const auto state = player.pipelineState();
                return state.waiting && state.arriving == 0 && state.soundSettled &&
                       (state.underWay == 0 || held());
            });
    }
    // Moves the clock in the player's ticks until `done` holds, for at most
    // `seconds` of test time; false when that ran out first.
    bool until(const std::function<bool()>& done, double seconds)
    {
        const std::int64_t limit = clock.micros.load() + std::llround(seconds * 1e6);
        settle();
        while (!done()) {
            if (clock.micros.load() >= limit)
                return false;
            clock.advance(tick);
            settle();
        }
        return true;
    }
    void run(double seconds)
    {
        until([] { return false; }, seconds);
    }

    static constexpr double tick = RollPlayer::tickSeconds;
    RollPlayer& player;
    TestPlayerClock& clock;
    TestTimeCosts* costs;
};

} // namespace orvel::test
