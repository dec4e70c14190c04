/*
 * Carries folder changes from the watch service to the owner's thread, and limits how often and
 * how loudly refreshes follow. The caller asks start() before each refresh and tellFailures()
 * after a listing with unreadable files.
 */
#include "OrvelVideo/videomodel/VideoFolderWatch.h"

#include "OrvelCore/services/DirectoryWatchService.h"
#include "OrvelVideo/sharedmodel/ModelClock.h"

#include <QMetaObject>

namespace orvel {

VideoFolderWatch::VideoFolderWatch(QObject& owner, std::chrono::milliseconds interval, std::function<void()> noticed)
    : owner_(owner), interval_(interval), noticed_(std::move(noticed))
{
}

// Defined here because the unique_ptr needs the complete DirectoryWatchService, which the header
// only declares.
VideoFolderWatch::~VideoFolderWatch() = default;

void VideoFolderWatch::watch(const std::filesystem::path& folder)
{
    if (!watcher_) {
        watcher_ = std::make_unique<DirectoryWatchService>([this](const std::set<std::string>&) {
            // Runs on the service's queue; the service stops before the
            // owner goes, and a queued call to a deleted owner is dropped.
            QMetaObject::invokeMethod(
                &owner_, [this] { noticed_(); }, Qt::QueuedConnection);
        });
    }
    watcher_->watch({folder});
}

void VideoFolderWatch::stop()
{
    watcher_.reset();
}

bool VideoFolderWatch::start(ModelClock& clock, std::function<void()> retry)
{
    const auto now = clock.now();
    // With an interval of 2000 ms and the last start 500 ms ago, the timer waits the remaining
    // 1500 ms. The first refresh has no last_ and starts at once.
    if (last_ && now - *last_ < interval_) {
        timer_ = clock.after(&owner_, interval_ - (now - *last_), [this, retry = std::move(retry)] {
            timer_.reset();
            retry();
        });
        return false;
    }
    pending_ = false;
    last_ = now;
    return true;
}

bool VideoFolderWatch::tellFailures(const QString& lines, bool byWatch)
{
    // An unset lastFailures_ differs from any text, so failures are told again after
    // forgetFailures().
    const bool tell = !byWatch || lastFailures_ != lines;
    lastFailures_ = lines;
    return tell;
}

} // namespace orvel
