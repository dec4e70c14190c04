#pragma once

// moc cannot read <compare>, which the clip records need.
#ifndef Q_MOC_RUN
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoExportCancellation.h"
#include "OrvelVideo/media/VideoExportSettings.h"
#include "OrvelVideo/videomodel/ModelTask.h"
#endif

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace orvel {

// The export that runs (or ran last): its task, its cancellation, the
// movie it is writing, who waits for its end, and whether a quit stopped it.
class VideoExportRun {
public:
    // Writes one movie (VideoExporter::exportMovie's contract).
    using MovieWriter = std::function<void(const std::vector<VideoClip>&, const VideoExportSettings&,
                                           const std::filesystem::path&, const VideoExportCancellation&,
                                           const std::function<void(double)>&)>;

    // Without a writer the movies are written by VideoExporter::exportMovie.
    explicit VideoExportRun(MovieWriter writer);

    // A new export: a fresh cancellation, not stopped for a quit.
    const std::shared_ptr<VideoExportCancellation>& renew();
    // Its task; the first movie is being written.
    void begin(ModelTaskHandle task);
    void writing(std::size_t group) { group_ = group; }
    // A report of this export's movie being written now.
    bool isCurrent(const ModelTaskHandle& task, std::size_t group) const { return task == task_ && group == group_; }

    const ModelTaskHandle& task() const { return task_; }
    const std::shared_ptr<VideoExportCancellation>& cancellation() const { return cancellation_; }
    const MovieWriter& writer() const { return writer_; }
    void cancel() { cancellation_->cancel(); }

    // `waiter` runs once the export has ended.
    void whenEnded(std::function<void()> waiter) { waiters_.push_back(std::move(waiter)); }
    void ended();

    bool stoppedForQuit() const { return stoppedForQuit_; }
    void markStoppedForQuit() { stoppedForQuit_ = true; }

private:
    MovieWriter writer_;
    ModelTaskHandle task_;
    std::shared_ptr<VideoExportCancellation> cancellation_ = std::make_shared<VideoExportCancellation>();
    std::size_t group_ = 0;
    std::vector<std::function<void()>> waiters_;
    bool stoppedForQuit_ = false;
};

} // namespace orvel
