/*
 * Holds the state of one export at a time, renewed by renew() and begin() and closed by ended(),
 * which calls the waiters.
 */
#include "OrvelVideo/videomodel/VideoExportRun.h"

#include "OrvelVideo/media/VideoExporter.h"

#include <utility>

namespace orvel {

VideoExportRun::VideoExportRun(MovieWriter writer) : writer_(std::move(writer))
{
    if (!writer_)
        writer_ = [](const std::vector<VideoClip>& movie, const VideoExportSettings& movieSettings,
                     const std::filesystem::path& output, const VideoExportCancellation& cancellation,
                     const std::function<void(double)>& report) {
            VideoExporter::exportMovie(movie, movieSettings, output, cancellation, report);
        };
}

const std::shared_ptr<VideoExportCancellation>& VideoExportRun::renew()
{
    // A new object rather than a reset flag, so holders of the previous one still see it
    // cancelled.
    cancellation_ = std::make_shared<VideoExportCancellation>();
    stoppedForQuit_ = false;
    return cancellation_;
}

void VideoExportRun::begin(ModelTaskHandle task)
{
    task_ = std::move(task);
    group_ = 0;
}

void VideoExportRun::ended()
{
    // The list is emptied before the calls, so a waiter may register another, which is kept for
    // the next ended().
    for (const auto& waiter : std::exchange(waiters_, {}))
        waiter();
}

} // namespace orvel
