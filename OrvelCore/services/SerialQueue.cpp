/*
 * Runs a queue's tasks, timers and descriptor handlers one at a time on a thread of its own, built
 * around poll(). Posting appends to a list under a mutex and writes to an eventfd, which ends the
 * wait; timers and watches have no lock, as they are touched only on the queue's thread. A round
 * runs posted items first, then ready descriptors, then due timers. The state lives in a Core that
 * the thread shares, so that a task may destroy its own queue. Destruction puts a stop item behind
 * the work already posted.
 */
#include "OrvelCore/services/SerialQueue.h"

#include "OrvelCore/support/VectorState.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace orvel {

int niceIncrement(WorkPriority priority)
{
    switch (priority) {
    case WorkPriority::userInteractive:
    case WorkPriority::userInitiated:
    case WorkPriority::standard:
        return 0;
    case WorkPriority::utility:
        return 5;
    case WorkPriority::background:
        return 10;
    }
    return 0;
}

void lowerThreadPriority(WorkPriority priority)
{
    const int increment = niceIncrement(priority);
    if (increment == 0)
        return;
    // Niceness is per thread on Linux. A failure only leaves the thread at
    // the process's priority, so it is not worth reporting.
    const pid_t tid = ::gettid();
    // getpriority() can rightly return -1, so only errno, cleared beforehand, tells a failure from
    // a niceness of -1.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0)
        return;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::min(current + increment, 19));
}

namespace {

struct Item {
    std::function<void()> task;
    bool stop = false;
};

struct Timer {
    SerialQueue::TimerId id;
    SerialQueue::Clock::time_point deadline;
    std::function<void()> task;
};

struct Watch {
    int fd;
    short events;
    std::function<void(short)> handler;
};

// Thread names are limited to 15 bytes; the last part of a reverse-domain
// label ("documents" of "com.orvel.video.documents") is the telling one.
std::string threadName(const std::string& label)
{
    const auto dot = label.rfind('.');
    std::string name = dot == std::string::npos ? label : label.substr(dot + 1);
    if (name.empty())
        name = "orvel-queue";
    // The system call refuses a longer name instead of shortening it, so the cut is made here;
    // "memory-pressure" just fits with its 15 characters.
    return name.substr(0, 15);
}

// An exception leaving the thread's function would end the process, so it stops here and the loop
// goes on with the next task.
void runGuarded(const std::string& label, const std::function<void()>& task)
{
    clearUpperVectorState();
    try {
        task();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: a task failed: %s\n", label.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: a task failed\n", label.c_str());
    }
}

} // namespace

struct SerialQueue::Core {
    std::string label;
    std::shared_ptr<QueueClock> clock;
    std::function<void()> waker; // wakes the loop from any thread
    int wakeFd = -1;
    std::thread thread;
    std::atomic<std::thread::id> threadId{};
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::deque<Item> items; // guarded by mutex

    // Touched only on the queue's thread.
    std::vector<Timer> timers;
    std::vector<Watch> watches;
    TimerId nextTimer = 1;

    // Runs when the last holder lets go, be it the queue object, the thread or a waker call in
    // progress, so none of them writes to a closed descriptor.
    ~Core()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void push(Item item)
    {
        {
            std::lock_guard lock(mutex);
            items.push_back(std::move(item));
        }
        // Comes after the item is in the list, so that the woken thread finds it there.
        wake();
    }

    void wake()
    {
        // The counter only saturates after 2^64 - 2 wake-ups without a read.
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    }

    int pollTimeout()
    {
        std::optional<Clock::time_point> earliest;
        for (const auto& timer : timers)
            earliest = earliest ? std::min(*earliest, timer.deadline) : timer.deadline;
        return clock->waitBudget(this, earliest, waker);
    }

    // Returns false once the stop item was reached.
    bool runPosted()
    {
        // Taking the whole list lets tasks run without the lock, so they can post in turn. What
        // they post waits for the next round, which lets descriptors and timers run in between.
        std::deque<Item> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(items);
        }
        for (auto& item : batch) {
            if (item.stop)
                return false;
            runGuarded(label, item.task);
        }
        return true;
    }

    void runReadyDescriptors(const std::vector<pollfd>& ready)
    {
        for (std::size_t i = 1; i < ready.size() && !stopping; ++i) {
            if (ready[i].revents == 0)
                continue;
            // An earlier handler of this round may have removed the watch.
            auto found = std::find_if(watches.begin(), watches.end(),
                                      [&](const Watch& watch) { return watch.fd == ready[i].fd; });
            if (found == watches.end())
                continue;
            auto handler = found->handler; // the handler may unwatch itself
            const short revents = ready[i].revents;
            runGuarded(label, [&] { handler(revents); });
        }
    }

    void runDueTimers()
    {
        const auto now = clock->now();
        // Due timers leave the list before the first one runs, because a task may add or cancel
        // timers and so change the vector being walked. A timer added with no delay therefore runs
        // in a later round.
        std::vector<Timer> due;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->deadline <= now) {
                due.push_back(std::move(*it));
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.id < b.id;
        });
        for (auto& timer : due) {
            if (stopping)
                return;
            runGuarded(label, timer.task);
        }
    }

    static void loop(const std::shared_ptr<Core>& core, WorkPriority priority)
    {
        // Set before any task runs. Until then the default id matches no running thread, so
        // isCurrent() answers false.
        core->threadId = std::this_thread::get_id();
        ::pthread_setname_np(::pthread_self(), threadName(core->label).c_str());
        lowerThreadPriority(priority);

        std::vector<pollfd> fds;
        for (;;) {
            fds.clear();
            fds.push_back({core->wakeFd, POLLIN, 0});
            for (const auto& watch : core->watches)
                fds.push_back({watch.fd, watch.events, 0});
            const int ready = ::poll(fds.data(), fds.size(), core->pollTimeout());
            core->clock->woke(core.get());
            if (ready < 0 && errno != EINTR) {
                std::fprintf(stderr, "%s: poll failed: %s\n", core->label.c_str(),
                             std::system_category().message(errno).c_str());
                return;
            }
            if (ready > 0 && fds[0].revents != 0) {
                // One read resets the counter however many wake-ups it holds. It comes before
                // runPosted() takes the list: a post after the read sets the counter again and
                // ends the next poll at once, so its item is not left waiting.
                std::uint64_t count = 0;
                [[maybe_unused]] auto read = ::read(core->wakeFd, &count, sizeof count);
            }
            if (!core->runPosted())
                return;
            if (core->stopping)
                continue; // only the posted work up to the stop item is left to run
            if (ready > 0)
                core->runReadyDescriptors(fds);
            core->runDueTimers();
        }
    }
};

SerialQueue::SerialQueue(std::string label, WorkPriority priority, std::shared_ptr<QueueClock> clock)
    : label_(std::move(label)), priority_(priority), core_(std::make_shared<Core>())
{
    core_->label = label_;
    core_->clock = clock ? std::move(clock) : QueueClock::steady();
    core_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (core_->wakeFd < 0)
        throw std::system_error(errno, std::system_category(), "eventfd for " + label_);
    // The clock may keep the waker after the queue has gone: it holds the
    // core only weakly.
    core_->waker = [weak = std::weak_ptr<Core>(core_)] {
        if (const auto core = weak.lock())
            core->wake();
    };
    // Started last, when the core is filled in. The thread's own reference keeps the core alive
    // after a detach.
    core_->thread = std::thread([core = core_, priority] {
        Core::loop(core, priority);
        core->clock->forget(core.get());
    });
}

SerialQueue::~SerialQueue()
{
    // Set before the stop item is pushed: no further descriptor handlers or timers are started,
    // while items posted earlier still run.
    core_->stopping = true;
    core_->push(Item{{}, true});
    if (isCurrent())
        core_->thread.detach(); // the thread ends after the current task, holding its own reference
    else
        core_->thread.join();
}

void SerialQueue::post(std::function<void()> task)
{
    core_->push(Item{std::move(task), false});
}

SerialQueue::Clock::time_point SerialQueue::now() const
{
    return core_->clock->now();
}

void SerialQueue::postAfter(Clock::duration delay, std::function<void()> task)
{
    // Counted from the call, not from when the item runs: with a delay of 100 ms and a queue busy
    // for 40, the timer is due 60 ms after it is booked.
    const auto deadline = core_->clock->now() + delay;
    // A raw pointer is enough, as the item runs on the thread that holds the core; a shared one
    // would make the core own itself through its item list.
    Core* core = core_.get();
    post([core, deadline, task = std::move(task)]() mutable {
        core->timers.push_back(Timer{core->nextTimer++, deadline, std::move(task)});
    });
}

bool SerialQueue::isCurrent() const
{
    return core_->threadId.load() == std::this_thread::get_id();
}

// For the queue's own thread: it changes the timer list without a lock and sends no wake-up, since
// the loop works out its wait again before the next poll. postAfter() gets there from other
// threads by posting.
SerialQueue::TimerId SerialQueue::scheduleAfter(Clock::duration delay, std::function<void()> task)
{
    const TimerId id = core_->nextTimer++;
    core_->timers.push_back(Timer{id, core_->clock->now() + delay, std::move(task)});
    return id;
}

void SerialQueue::cancelTimer(TimerId timer)
{
    std::erase_if(core_->timers, [timer](const Timer& t) { return t.id == timer; });
}

void SerialQueue::watchDescriptor(int fd, short events, std::function<void(short)> handler)
{
    // A descriptor has at most one watch, so a second call replaces its events and handler.
    unwatchDescriptor(fd);
    core_->watches.push_back(Watch{fd, events, std::move(handler)});
}

void SerialQueue::unwatchDescriptor(int fd)
{
    std::erase_if(core_->watches, [fd](const Watch& watch) { return watch.fd == fd; });
}

} // namespace orvel
