#pragma once

#include "OrvelCore/services/QueueClock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace orvel {

// The answer to a request to end the application.
enum class TerminateReply {
    now = 1,  // nothing to save: end at once
    later = 2 // a flush runs; its reply ends the application
};

// How the flush that held termination ended.
enum class FlushOutcome {
    finished,
    timedOut, // it did not finish within the time limit; the application ends anyway
    failed    // the operation threw, which it must not; the application ends anyway
};

// Holds the application's end until its pending state has been written. The
// application's quit paths ask applicationShouldTerminate(); with a flush
// installed, the first request starts it and every later request is answered
// `later` without starting anything, so one flush runs and one reply is sent.
// The reply comes when the flush reports completion, or when the time limit
// passes, so a stuck writer cannot keep the application from ending.
//
// `flush` and applicationShouldTerminate() belong to one thread (the GUI
// thread). The flush may finish on any thread; the reply runs on the thread
// that finished first (the flush's, or the watchdog's at the time limit),
// possibly before applicationShouldTerminate() has returned. The time limit
// is measured on `clock` (the steady clock unless another is given).
class AppPersistenceDelegate {
public:
    // Called once by the flush when its work is done, from any thread.
    using Completion = std::function<void()>;
    // Starts the work that must be done before the application ends.
    using FlushOperation = std::function<void(Completion done)>;
    // Ends the application; called once, for the one served request.
    using Reply = std::function<void(FlushOutcome)>;

    static constexpr std::chrono::milliseconds defaultTimeLimit{10'000};

    explicit AppPersistenceDelegate(std::chrono::milliseconds timeLimit = defaultTimeLimit,
                                    std::shared_ptr<QueueClock> clock = nullptr);
    ~AppPersistenceDelegate();
    AppPersistenceDelegate(const AppPersistenceDelegate&) = delete;
    AppPersistenceDelegate& operator=(const AppPersistenceDelegate&) = delete;

    // The work to finish before the application ends; empty until the
    // application installs it. A request takes the value it finds.
    FlushOperation flush;

    TerminateReply applicationShouldTerminate(Reply reply);

    std::chrono::milliseconds timeLimit() const { return timeLimit_; }

private:
    struct Request;

    std::chrono::milliseconds timeLimit_;
    std::shared_ptr<QueueClock> clock_;
    bool terminating_ = false;
    std::shared_ptr<Request> request_;
    std::thread watchdog_;
};

} // namespace orvel
