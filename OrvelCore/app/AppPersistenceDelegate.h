#pragma once

#include <functional>
#include <memory>

namespace orvel {

// The answer to a request to end the application.
enum class TerminateReply {
    now = 1,  // nothing to save: end at once
    later = 2 // a flush runs; its reply ends the application
};

// How the flush that held termination ended.
enum class FlushOutcome {
    finished,
    failed // the operation threw, which it must not; the application ends anyway
};

// Holds the application's end until its pending state has been written. The
// application's quit paths ask applicationShouldTerminate(); with a flush
// installed, the first request starts it and every later request is answered
// `later` without starting anything, so one flush runs and one reply is sent.
// There is no time limit: the reply comes when the flush reports completion,
// however long the writes take, so quitting never drops a save.
//
// `flush` and applicationShouldTerminate() belong to one thread (the GUI
// thread). The flush may finish on any thread; the reply runs on the thread
// that finished it, possibly before applicationShouldTerminate() has returned.
class AppPersistenceDelegate {
public:
    // Called once by the flush when its work is done, from any thread.
    using Completion = std::function<void()>;
    // Starts the work that must be done before the application ends.
    using FlushOperation = std::function<void(Completion done)>;
    // Ends the application; called once, for the one served request.
    using Reply = std::function<void(FlushOutcome)>;

    AppPersistenceDelegate();
    ~AppPersistenceDelegate();
    AppPersistenceDelegate(const AppPersistenceDelegate&) = delete;
    AppPersistenceDelegate& operator=(const AppPersistenceDelegate&) = delete;

    // The work to finish before the application ends; empty until the
    // application installs it. A request takes the value it finds.
    FlushOperation flush;

    TerminateReply applicationShouldTerminate(Reply reply);

    // A flush was started and has not reported back yet.
    bool flushing() const;

private:
    struct Request;

    bool terminating_ = false;
    std::shared_ptr<Request> request_;
};

} // namespace orvel
