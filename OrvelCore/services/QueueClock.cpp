#include "OrvelCore/services/QueueClock.h"

#include <algorithm>

namespace orvel {

namespace {

class SteadyQueueClock final : public QueueClock {
public:
    Clock::time_point now() const override { return Clock::now(); }

    int waitBudget(const void*, std::optional<Clock::time_point> earliest, const std::function<void()>&) override
    {
        if (!earliest)
            return -1;
        const auto left = *earliest - Clock::now();
        if (left <= Clock::duration::zero())
            return 0;
        // Rounded up so that a timer never fires early and the loop never spins.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<long long>(ms, 60'000));
    }
};

} // namespace

std::shared_ptr<QueueClock> QueueClock::steady()
{
    static const auto clock = std::make_shared<SteadyQueueClock>();
    return clock;
}

} // namespace orvel
