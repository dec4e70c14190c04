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

// For tests: steps to run at fixed points of an export, and a budget in
// place of the process's video budget.
struct VideoExportHooks {
    std::function<void()> afterFinishing; // the file is complete, not yet verified
    std::function<void(std::int64_t frame)> beforeFrame;
    std::uint64_t budgetBytes = 0; // 0: VideoResourceBudget::processBytes()
    bool directFrames = true;      // false: every frame through the compositor
};

// What an export did with its budget.
struct VideoExportReport {
    std::uint64_t budgetBytes = 0;
    std::uint64_t peakBytes = 0; // the most it held at a check
    int framesInFlight = 0;
    int decoderThreads = 0;      // 0: FFmpeg's choice
    bool openedAhead = false;
    int encoderThreads = 0;      // 0: the encoder's choice
    int lookahead = 0;           // 0: the writer's default
    std::int64_t directFrames = 0;   // went to the encoder without the compositor
    std::int64_t renderedFrames = 0; // drawn by the compositor
};

// Writes one movie of a list of clips with their film looks: every frame
// rendered by the frame compositor as playback renders it, stamped on an
// exact cadence, the clips' sound placed under their pictures. The movie is
// written into a hidden temporary file beside the target, reopened and
// checked, then moved to the target without replacing anything; a failed or
// cancelled export leaves no file and touches no other.
//
// Decoding, drawing and encoding run at once, one thread each (each with
// threads of its own inside), with a bounded number of frames between them;
// the encoder and its threads run one step below the others in priority
// ("video.encode"), so they fill the processors the drawing leaves.
// A clip whose look changes no pixel (no tool but neutral corrections, the
// Rec.709 camera input at its defaults, not turned) and whose pictures fill
// the canvas goes to the encoder as decoded, or through one conversion of
// size and format, without the compositor.
//
// The export holds itself to the video memory budget: the frames in flight,
// the decoders' threads, whether the next clip's decoder opens early and
// the encoder's threads and look-ahead are chosen for the largest picture
// of the roll, a clip's decoder and the compositor's textures are given up
// before the next clip's grow, and before every frame the memory the export
// holds (its decoders' pictures, its frames, the encoder's share) is
// checked against the budget. Afterwards the heap's free pages go back to
// the system, whatever the outcome.
struct VideoExporter {
    using Hooks = VideoExportHooks;
    using Report = VideoExportReport;

    // Throws RenderError with the user's message ("The Film Roll is empty",
    // "Choose a new output filename", the size beyond the encoder's limits,
    // the budget's, the clip that cannot be read, the encoders', the
    // writer's...) or CancellationError when `cancellation` or `stop` ends
    // it. `progress` gets values in 0...1 on the exporting thread: rising by
    // at least 0.005, at most 0.999, then 1.0 once after the check.
    static Report exportMovie(const std::vector<VideoClip>& clips, const VideoExportSettings& settings,
                              const std::filesystem::path& output, const VideoExportCancellation& cancellation,
                              const std::function<void(double)>& progress, std::stop_token stop = {},
                              const Hooks& hooks = {}, VideoCompositor* compositor = nullptr);
};

} // namespace orvel
