#pragma once

namespace orvel {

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
};

// What the model asks of the export-panel preview renderer.
class ExportPreviewService {
public:
    virtual ~ExportPreviewService() = default;
    virtual void clearMemory() {}
};

// The scopes' tap on the player. The default keeps no scopes.
class VideoHistogramMonitor {
public:
    virtual ~VideoHistogramMonitor() = default;
    virtual bool isAttached() const { return false; }
    virtual void configure(PreviewPlayer& /*player*/, bool /*enabled*/, bool /*forceRefresh*/) {}
    virtual void detach(bool /*clear*/) {}
};

} // namespace orvel
