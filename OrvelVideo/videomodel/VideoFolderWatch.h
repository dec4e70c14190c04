#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace orvel {

class DirectoryWatchService;
class ModelClock;
class ModelTimer;

// Watches the footage folder and paces the refreshes its changes ask for:
// one waits at most, and they start at most once an interval; a refresh of
// its own that finds the same files unreadable again says nothing new. GUI thread
// only; the watcher's news comes as a queued call on `owner`, dropped once
// the owner is gone.
class VideoFolderWatch {
public:
    VideoFolderWatch(QObject& owner, std::chrono::milliseconds interval, std::function<void()> noticed);
    ~VideoFolderWatch();

    // Watches `folder` (and nothing else).
    void watch(const std::filesystem::path& folder);
    // The watcher stops; nothing reports from its thread any more.
    void stop();

    // A change is still to be listed.
    bool pending() const { return pending_; }
    void setPending(bool pending) { pending_ = pending; }
    // A paced refresh is waiting for its time.
    bool waiting() const { return timer_ != nullptr; }
    const std::shared_ptr<ModelTimer>& timer() const { return timer_; }
    // Whether the refresh may start now (it then counts as started and
    // nothing is pending); otherwise `retry` runs once the interval since
    // the last one has passed.
    bool start(ModelClock& clock, std::function<void()> retry);

    // A listing found these files unreadable (the lines joined): whether
    // to say so, which a watch's refresh does only when they are new.
    bool tellFailures(const QString& lines, bool byWatch);
    // A listing read every file.
    void forgetFailures() { lastFailures_.reset(); }

private:
    QObject& owner_;
    std::chrono::milliseconds interval_;
    std::function<void()> noticed_;
    bool pending_ = false;
    std::optional<std::chrono::milliseconds> last_;
    std::shared_ptr<ModelTimer> timer_;
    std::optional<QString> lastFailures_;
    std::unique_ptr<DirectoryWatchService> watcher_;
};

} // namespace orvel
