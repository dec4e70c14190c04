#pragma once

#include "OrvelVideo/player/RollPlayer.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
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

// Plays a player on the test clock: before each move of the clock the
// player and its pipeline settle (nothing under way but work held for its
// cost in test time), so what is asked for, made and shown at each clock time
// does not depend on the machine's speed.
// Drawing's costs are `costs`, decoding's (the player's decoding hook)
// `decodeCosts`.
struct PlayerDriver {
    PlayerDriver(RollPlayer& player, TestPlayerClock& clock, TestTimeCosts* costs = nullptr,
                 TestTimeCosts* decodeCosts = nullptr)
        : player(player), clock(clock), costs(costs), decodeCosts(decodeCosts)
    {
    }
    // Declared after the player, it goes first: nothing stays held.
    ~PlayerDriver()
    {
        if (costs)
            costs->close();
        if (decodeCosts)
            decodeCosts->close();
    }
    PlayerDriver(const PlayerDriver&) = delete;
    PlayerDriver& operator=(const PlayerDriver&) = delete;

    bool held() const { return costs && costs->held(); }
    // Runs the event loop, at least once (what the player posted to others
    // reaches them), until `done` holds; the program's time limit is the only
    // one.
    static void pump(const std::function<bool()>& done)
    {
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (done())
                return;
            std::this_thread::yield();
        } while (true);
    }
    // The decoding thread waits (for work or room) or is held for its cost;
    // the compositor is idle or held; nothing is on its way to the player.
    bool settled() const
    {
        const auto state = player.pipelineState();
        const bool decodingHeld = decodeCosts && decodeCosts->held();
        const int compositing = state.underWay - (state.holdsFrame ? 1 : 0);
        return (state.waiting || decodingHeld) && state.arriving == 0 && state.soundSettled &&
               (compositing == 0 || held());
    }
    void settle()
    {
        pump([&] { return settled(); });
        while ((costs && costs->releaseDue()) | (decodeCosts && decodeCosts->releaseDue()))
            pump([&] { return settled(); });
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
    TestTimeCosts* decodeCosts;
};

} // namespace orvel::test
