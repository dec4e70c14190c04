#pragma once

// moc cannot read <compare>, which Uuid (and so the clip records) needs.
#ifndef Q_MOC_RUN
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoInputSettings.h"
#include "OrvelVideo/videomodel/PreviewServices.h"
#endif

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace orvel {

class NativeProfileStore;

// The preset tiles' previews of the active clip: the renderer that draws a
// look over the clip's poster, the generation a request belongs to (what an
// older one brings back is dropped), and the input the tiles are drawn with,
// taken when the clip became active. The thumbnails shown are the model's
// published map. GUI thread only.
class VideoPresetPreviews {
public:
    // Without a renderer the application's own draws the tiles.
    explicit VideoPresetPreviews(std::unique_ptr<PresetPreviewService> renderer);

    PresetPreviewService& renderer() const { return *renderer_; }
    // For work that may outlive the model (a cache cleared off the GUI thread).
    const std::shared_ptr<PresetPreviewService>& sharedRenderer() const { return renderer_; }
    const Uuid& generation() const { return generation_; }
    const std::optional<VideoInputSettings>& input() const { return input_; }

    // What the requests made so far bring back is dropped.
    void renew() { generation_ = Uuid::random(); }
    // The tiles draw `clip` (none: no clip is active) with its input as it is now.
    void follow(const VideoClip* clip);

    // The clip's poster when it can be drawn over, else null.
    static Thumbnail poster(const VideoClip& clip);
    // Asks for `recipe` over the clip's poster (drawn with the followed
    // input, else the clip's). `landed` runs on the GUI thread with the
    // picture, unless `owner` is gone, the render gave nothing or a newer
    // generation started since.
    void request(const VideoClip& clip, const EditRecipe& recipe, NativeProfileStore& profiles,
                 QObject& owner, std::function<void(std::shared_ptr<const Rgba8Image>)> landed);

private:
    std::shared_ptr<PresetPreviewService> renderer_;
    Uuid generation_ = Uuid::random();
    std::optional<VideoInputSettings> input_;
};

} // namespace orvel
