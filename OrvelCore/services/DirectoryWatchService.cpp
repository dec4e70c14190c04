/*
 * Turns inotify events into one delayed report of changed paths. watch() cleans the list on the
 * caller's thread and posts it to the serial queue, where synchronise() drops and adds watches.
 * When the descriptor becomes readable, readEvents() drains it, handle() marks paths dirty, and a
 * timer restarted by each batch finally runs report(). The queued work holds State by shared
 * pointer, and after construction State is used on that queue, so it needs no lock.
 */
#include "OrvelCore/services/DirectoryWatchService.h"

#include "OrvelCore/services/DirectoryPath.h"

#include <cerrno>
#include <map>
#include <optional>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace orvel {

namespace {

// IN_UNMOUNT, IN_IGNORED and IN_Q_OVERFLOW are always delivered.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Events after which the watch no longer stands for the path.
constexpr std::uint32_t endingEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

// Touched only on the service's queue.
struct DirectoryWatchService::State {
    ChangeHandler changed;
    int inotifyFd = -1;
    // The two maps mirror each other: a path mapped here to a watch is also in that watch's set
    // below. Change them together.
    std::map<std::string, int> watchByPath;
    // Two paths naming one folder (through a link) share one watch.
    std::map<int, std::set<std::string>> pathsByWatch;
    std::set<std::string> dirty;
    std::optional<SerialQueue::TimerId> pendingReport;

    ~State()
    {
        if (inotifyFd >= 0)
            ::close(inotifyFd); // closing drops every watch
    }

    void stopWatching(const std::string& path)
    {
        const auto found = watchByPath.find(path);
        if (found == watchByPath.end())
            return;
        const int wd = found->second;
        watchByPath.erase(found);
        auto& sharing = pathsByWatch[wd];
        sharing.erase(path);
        // The kernel watch goes only with its last path, since another path may still depend on
        // it. The IN_IGNORED that removal triggers finds no entry and is ignored by handle().
        if (sharing.empty()) {
            pathsByWatch.erase(wd);
            ::inotify_rm_watch(inotifyFd, wd);
        }
    }

    void synchronise(const std::set<std::string>& wanted)
    {
        // Collected first because stopWatching() erases from the map this loop walks.
        std::vector<std::string> gone;
        for (const auto& [path, wd] : watchByPath)
            if (!wanted.contains(path))
                gone.push_back(path);
        for (const auto& path : gone)
            stopWatching(path);
        if (inotifyFd < 0)
            return;
        for (const auto& path : wanted) {
            if (watchByPath.contains(path))
                continue;
            const int wd = ::inotify_add_watch(inotifyFd, path.c_str(), watchedEvents);
            // The path stays out of watchByPath, so the next watch() that lists it tries again.
            if (wd < 0)
                continue;
            watchByPath[path] = wd;
            pathsByWatch[wd].insert(path);
        }
    }

    // Returns whether the event dirtied a path.
    bool handle(const inotify_event& event)
    {
        // An overflow event carries watch descriptor -1, so it must be dealt with before the
        // lookup.
        if (event.mask & IN_Q_OVERFLOW) {
            for (const auto& [path, wd] : watchByPath)
                dirty.insert(path);
            return !watchByPath.empty();
        }
        const auto found = pathsByWatch.find(event.wd);
        if (found == pathsByWatch.end())
            return false; // a late event of a watch already dropped
        const std::set<std::string> paths = found->second;
        dirty.insert(paths.begin(), paths.end());
        // A moved folder's watch would follow it to its new place, so it is removed. Erasing both
        // map entries lets a later watch() add the path afresh and keeps the trailing IN_IGNORED
        // from reporting it again.
        if (event.mask & endingEvents) {
            // After IN_IGNORED the kernel has removed the watch itself.
            if (!(event.mask & IN_IGNORED))
                ::inotify_rm_watch(inotifyFd, event.wd);
            for (const auto& path : paths)
                watchByPath.erase(path);
            pathsByWatch.erase(found);
        }
        return true;
    }

    void readEvents(SerialQueue& queue, const std::shared_ptr<State>& self)
    {
        alignas(inotify_event) char buffer[16 * 1024];
        bool touched = false;
        for (;;) {
            const ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
            if (length <= 0)
                break; // EAGAIN: drained
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // handle() stands first so that it runs for each event; with the operands swapped,
                // the first true result would skip the rest.
                touched = handle(*event) || touched;
                // Events vary in size: len counts the name bytes after the struct.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!touched)
            return;
        if (pendingReport)
            queue.cancelTimer(*pendingReport);
        // Events at 0 ms and 200 ms give one report at 450 ms.
        pendingReport = queue.scheduleAfter(quietTime, [self] { self->report(); });
    }

    void report()
    {
        pendingReport.reset();
        std::set<std::string> taken;
        // Swapping empties dirty before the handler runs, so later events start a new batch.
        taken.swap(dirty);
        if (!taken.empty() && changed)
            changed(taken); // last: the owner may destroy the service from here
    }
};

DirectoryWatchService::DirectoryWatchService(ChangeHandler changed, std::shared_ptr<QueueClock> clock)
    : state_(std::make_shared<State>()), queue_("com.orvel.directory-watch", WorkPriority::utility, std::move(clock))
{
    state_->changed = std::move(changed);
    // Without inotify (the per-user instance limit reached) nothing is
    // watched, as for folders that cannot be opened.
    state_->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state_->inotifyFd < 0)
        return;
    queue_.post([state = state_, queue = &queue_] {
        queue->watchDescriptor(state->inotifyFd, POLLIN,
                               [state, queue](short) { state->readEvents(*queue, state); });
    });
}

DirectoryWatchService::~DirectoryWatchService() = default;

void DirectoryWatchService::watch(const std::vector<std::filesystem::path>& paths)
{
    std::set<std::string> wanted;
    for (const auto& path : paths) {
        auto standardized = DirectoryPath::standardized(path);
        if (!standardized.empty() && standardized.front() == '/')
            wanted.insert(std::move(standardized));
    }
    queue_.post([state = state_, wanted = std::move(wanted)] { state->synchronise(wanted); });
}

} // namespace orvel
