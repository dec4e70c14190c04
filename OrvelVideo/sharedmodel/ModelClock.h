#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace orvel {

// A timer armed by a model; cancel() before it fires drops it.
class ModelTimer {
public:
    virtual ~ModelTimer() = default;
    virtual void cancel() = 0;
};

// Where the models take the time from and arm their debounces (the video
// workspace's 300 ms and 500 ms waits, the library's preference writes), so
// tests can run them without sleeping.
class ModelClock {
public:
    virtual ~ModelClock() = default;
    // A monotonic time (the system's uptime for the real clock).
    virtual std::chrono::milliseconds now() const = 0;
    // Calls `fire` on the GUI thread once `delay` has passed, unless the
    // timer is cancelled first or `context` is gone.
    virtual std::shared_ptr<ModelTimer> after(QObject* context, std::chrono::milliseconds delay,
                                              std::function<void()> fire) = 0;

    // The steady clock and Qt's single-shot timers.
    static std::shared_ptr<ModelClock> system();
};

} // namespace orvel
