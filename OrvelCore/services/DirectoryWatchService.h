#pragma once

#include "OrvelCore/services/SerialQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvel {

// Watches a set of folders (or single files) with inotify and reports the
// paths that changed in one batch, once things have been quiet for
// `quietTime`: every event restarts the wait, so a burst of copies gives one
// report.
//
// Noticed: entries created, deleted, moved in or out, files modified or
// finished writing, attributes changed, and the watched path itself deleted,
// moved away or unmounted. In the last three cases the path is reported once
// and dropped; it is watched again only when a later watch() lists it and it
// can be opened. When the kernel's event queue overflows, every watched path
// is reported.
//
// The service owns the serial queue "com.orvel.directory-watch" (utility
// priority); watch() posts to it, and `changed` runs on it, never on the
// caller's thread: owners hop to their own thread themselves. Destroying the
// service drops every watch and any pending report. The quiet time is
// measured on the queue's clock (the steady clock unless one is given).
class DirectoryWatchService {
public:
    using ChangeHandler = std::function<void(const std::set<std::string>& changedPaths)>;

    static constexpr std::chrono::milliseconds quietTime{250};

    explicit DirectoryWatchService(ChangeHandler changed, std::shared_ptr<QueueClock> clock = nullptr);
    ~DirectoryWatchService();
    DirectoryWatchService(const DirectoryWatchService&) = delete;
    DirectoryWatchService& operator=(const DirectoryWatchService&) = delete;

    // Replaces the whole watched set and returns at once. Paths are
    // standardized (DirectoryPath) and duplicates collapse; relative paths are
    // ignored, and paths that cannot be opened (missing, no permission) are
    // skipped without a report. Paths already watched keep their watch.
    void watch(const std::vector<std::filesystem::path>& paths);

private:
    struct State;

    std::shared_ptr<State> state_;
    SerialQueue queue_; // after state_: it stops before the state goes
};

} // namespace orvel
