/*
 * Keeps armed timers in an unsorted list and runs them from inside advance(), on the caller's
 * thread. The time starts at a fixed value and changes only in advance(), which steps it to the
 * due time of the timers it reaches. The handle returned by after() shares its cancelled flag with
 * the list entry, so cancelling takes effect without searching the list.
 */
#pragma once

#include "OrvelVideo/sharedmodel/ModelClock.h"

#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace orvel::test {

// A clock the test moves by hand: timers fire in order of their due time
// while advance() passes it.
class ManualClock final : public ModelClock {
public:
    std::chrono::milliseconds now() const override { return current; }

    std::shared_ptr<ModelTimer> after(QObject* context, std::chrono::milliseconds delay,
                                      std::function<void()> fire) override
    {
        auto timer = std::make_shared<Timer>();
        pending.push_back({current + delay, context, std::move(fire), timer});
        return timer;
    }

    void advance(std::chrono::milliseconds span)
    {
        const auto target = current + span;
        // Searches afresh on every pass because a callback may arm or cancel timers. With
        // advance(100), a timer due at 30 that arms another for 50 later sees that one run at 80,
        // in the same call. The strict comparison lets timers with equal due times run in the
        // order they were armed.
        for (;;) {
            auto next = pending.end();
            for (auto entry = pending.begin(); entry != pending.end(); ++entry)
                if (entry->due <= target && (next == pending.end() || entry->due < next->due))
                    next = entry;
            if (next == pending.end())
                break;
            // Taken out of the list before it runs: the callback may call after(), whose push_back
            // can invalidate next.
            Pending due = std::move(*next);
            pending.erase(next);
            current = due.due;
            if (!due.timer->cancelled && due.context) {
                ++fired;
                due.fire();
            }
        }
        current = target;
    }

    // Timers armed and not cancelled.
    int armed() const
    {
        int count = 0;
        for (const auto& entry : pending)
            count += entry.timer->cancelled ? 0 : 1;
        return count;
    }

    int fired = 0;

private:
    struct Timer final : ModelTimer {
        void cancel() override { cancelled = true; }
        bool cancelled = false;
    };
    struct Pending {
        std::chrono::milliseconds due;
        // Becomes null when the object is destroyed, and the timer is then dropped without
        // running.
        QPointer<QObject> context;
        std::function<void()> fire;
        std::shared_ptr<Timer> timer;
    };
    std::vector<Pending> pending;
    std::chrono::milliseconds current{1000000};
};

} // namespace orvel::test
