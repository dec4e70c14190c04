#pragma once

#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "OrvelVideo/media/VideoExportCancellation.h"
#include "OrvelVideo/media/VideoExportSettings.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <vector>

namespace orvel {

// Writes one movie of a list of clips with their film looks: every frame
// rendered by the frame compositor as playback renders it, stamped on an
// exact cadence, the clips' sound placed under their pictures. The movie is
// written into a hidden temporary file beside the target, reopened and
// checked, then moved to the target without replacing anything; a failed or
// cancelled export leaves no file and touches no other.
struct VideoExporter {
    // For tests: steps to run at fixed points of an export.
    struct Hooks {
        std::function<void()> afterFinishing; // the file is complete, not yet verified
        std::function<void(std::int64_t frame)> beforeFrame;
    };

    // Throws RenderError with the user's message ("The Film Roll is empty",
    // "Choose a new output filename", the budget's, the encoders', the
    // writer's...) or CancellationError when `cancellation` or `stop` ends
    // it. `progress` gets values in 0...1 on the exporting thread: rising by
    // at least 0.005, at most 0.999, then 1.0 once after the check.
    static void exportMovie(const std::vector<VideoClip>& clips, const VideoExportSettings& settings,
                            const std::filesystem::path& output, const VideoExportCancellation& cancellation,
                            const std::function<void(double)>& progress, std::stop_token stop = {},
                            const Hooks& hooks = {}, VideoCompositor* compositor = nullptr);
};

} // namespace orvel
