#pragma once

#include "OrvelVideo/videomodel/PreviewServices.h"

#include <memory>
#include <mutex>

namespace orvel {

class VideoExportPreviewRenderer;

// The export panel's stills from the media pipeline's renderer, made on
// first use (a model that never shows the Export panel starts no renderer).
// The renderer blocks its caller, so every call that waits runs on a pool
// thread and reports from there.
class RenderedExportPreviews final : public ExportPreviewService {
public:
    RenderedExportPreviews();
    ~RenderedExportPreviews() override;

    void clearMemory() override;
    void pause() override;
    void resume() override;
    void drain(std::function<void()> done) override;
    void image(const VideoClip& clip, SizeD canvas, MediaTime cadence, const std::string& key, std::stop_token stop,
               ImageDone done) override;

private:
    std::shared_ptr<VideoExportPreviewRenderer> renderer();

    std::mutex lock_;
    bool paused_ = false;
    std::shared_ptr<VideoExportPreviewRenderer> renderer_;
};

} // namespace orvel
