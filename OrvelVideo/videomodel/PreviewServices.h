#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Png.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoInputSettings.h"
#include "OrvelVideo/media/VideoPresetRenderer.h"
#include "OrvelVideo/videomodel/VideoScopeReadings.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace orvel {

class NativeProfileStore;
class PreviewPlayer;

// What the workspace model asks of the preset thumbnail renderer. The
// default renders nothing, so it has nothing to drop.
class PresetPreviewService {
public:
    virtual ~PresetPreviewService() = default;
    // Thumbnails under way are discarded when they finish.
    virtual void invalidate() {}
    // Drops the in-memory thumbnails and decoded stills.
    virtual void releaseMemory() {}
    // Deletes the thumbnail files on disk; throws the deletion's error.
    // Called off the GUI thread.
    virtual void clearCache() {}
    // Reads the cache settings again and trims to them.
    virtual void configureCache() {}

    // Around an export: new requests give nothing until resume(); `done`
    // (on any thread) once the work queued before has run.
    virtual void suspendAndDrain(std::function<void()> done) { done(); }
    virtual void resume() {}

    // --- Thumbnails of the preset tiles ---
    // One thumbnail of `recipe` over `poster`, a still of the movie at
    // `source` recorded with `input`. `completion` is called once, on any
    // thread: with the image, or with nothing when the render failed or was
    // dropped. The default renders nothing and answers at once.
    using Completion = std::function<void(std::shared_ptr<const Rgba8Image>)>;
    virtual void request(const std::filesystem::path& /*source*/, std::shared_ptr<const Rgba8Image> /*poster*/,
                         const VideoInputSettings& /*input*/, const EditRecipe& /*recipe*/,
                         NativeProfileStore& /*profiles*/, Completion completion)
    {
        completion(nullptr);
    }
};

// The application's preset thumbnails: a VideoPresetRenderer (its queue,
// engine and preview cache) made with `options`.
std::unique_ptr<PresetPreviewService> makeRendererPresetPreviews(VideoPresetRenderer::Options options = {});

// What the model asks of the export-panel preview renderer. The default
// renders nothing: every still it is asked for ends cancelled.
class ExportPreviewService {
public:
    using ImageDone = std::function<void(std::shared_ptr<const Rgba8Image> image, std::exception_ptr error)>;

    virtual ~ExportPreviewService() = default;
    virtual void clearMemory() {}

    // While paused, renders in flight and new ones end cancelled.
    virtual void pause() {}
    virtual void resume() {}
    // `done` (on any thread) once the work queued before has finished.
    virtual void drain(std::function<void()> done) { done(); }
    // The processed still of the clip for `key` (VideoExportPreviewRenderer's
    // contract); `done` gets it or the error, on any thread. `stop` cancels.
    virtual void image(const VideoClip& /*clip*/, SizeD /*canvas*/, MediaTime /*cadence*/, const std::string& /*key*/,
                       std::stop_token /*stop*/, ImageDone done)
    {
        done(nullptr, std::make_exception_ptr(CancellationError()));
    }
};

// The scopes' tap on the player. The default keeps no scopes.
class VideoHistogramMonitor {
public:
    virtual ~VideoHistogramMonitor() = default;
    virtual bool isAttached() const { return false; }
    virtual void configure(PreviewPlayer& /*player*/, bool /*enabled*/, bool /*forceRefresh*/) {}
    virtual void detach(bool /*clear*/) {}
    // What the scopes' panel shows; none (null) without scopes.
    virtual VideoScopeReadings* readings() { return nullptr; }
};

} // namespace orvel
