#pragma once

#include "OrvelVideo/videomodel/ModelTask.h"
#include "OrvelVideo/videomodel/VideoModel.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

class NativeProfileStore;

// What the Export tab needs of the workspace model: the roll, the export
// settings it edits, the published export state and the clips' export
// previews, and the export operations. The workspace model is one; tests
// give their own.
class VideoExportHost {
public:
    virtual ~VideoExportHost() = default;

    virtual const std::vector<VideoClip>& roll() const = 0;
    virtual const VideoExportSettings& exportSettings() const = 0;
    virtual void setExportSettings(VideoExportSettings settings) = 0;
    virtual const std::optional<std::filesystem::path>& exportDirectory() const = 0;
    virtual bool exporting() const = 0;
    virtual double exportProgress() const = 0;
    virtual const QString& exportMessage() const = 0;
    virtual const std::vector<std::filesystem::path>& exportedURLs() const = 0;
    virtual const std::map<Uuid, VideoExportPreviewState>& exportPreviews() const = 0;
    // The film profiles whose titles name a clip's look.
    virtual const NativeProfileStore& exportProfiles() const = 0;

    virtual void chooseExportDirectory() = 0;
    virtual void startExport() = 0;
    virtual void cancelExport() = 0;
    virtual std::string exportPreviewKey(const VideoClip& clip) const = 0;
    virtual SizeD exportCanvas(const VideoClip& clip) const = 0;
    // The returned task (none when nothing was asked) stops the render when
    // cancelled.
    virtual ModelTaskHandle loadExportPreview(const VideoClip& clip, const std::string& key) = 0;
    virtual void releaseExportPreview(const Uuid& id) = 0;

    // Calls `changed` (in `context`'s thread, while it lives) whenever any
    // of the values above may have changed.
    virtual void observeExportState(QObject* context, std::function<void()> changed) = 0;
};

} // namespace orvel
