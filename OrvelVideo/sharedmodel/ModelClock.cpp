/*
 * Supplies the real clock behind ModelClock: steady time in milliseconds, and delayed calls whose
 * timer handle shares one cancelled flag with the pending Qt callback.
 */
#include "OrvelVideo/sharedmodel/ModelClock.h"

#include <QTimer>

namespace orvel {
namespace {

class FlagTimer final : public ModelTimer {
public:
    void cancel() override { *cancelled = true; }
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
};

class SystemClock final : public ModelClock {
public:
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

    std::shared_ptr<ModelTimer> after(QObject* context, std::chrono::milliseconds delay,
                                      std::function<void()> fire) override
    {
        auto timer = std::make_shared<FlagTimer>();
        // The lambda holds its own reference to the flag, so dropping the returned timer does not
        // cancel the call; only cancel() or the end of `context` does.
        QTimer::singleShot(delay, context, [cancelled = timer->cancelled, fire = std::move(fire)] {
            if (!*cancelled)
                fire();
        });
        return timer;
    }
};

} // namespace

std::shared_ptr<ModelClock> ModelClock::system()
{
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace orvel
