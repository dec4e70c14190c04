/*
 * Draws preset looks over a clip's poster and brings the pictures back to the GUI thread. A
 * request notes the current generation and goes to the renderer, whose completion only posts a
 * queued call to the application object. That call checks the owner, the picture and the
 * generation before handing the picture on, so a late result ends there without touching the
 * model. The adapter shares its renderer with the drain job, which runs on a pool thread.
 */
#include "OrvelVideo/videomodel/VideoPresetPreviews.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace orvel {
namespace {

// The renderer of the media pipeline behind the model's service.
class RendererPresetPreviews final : public PresetPreviewService {
public:
    explicit RendererPresetPreviews(VideoPresetRenderer::Options options)
        : renderer_(std::make_shared<VideoPresetRenderer>(std::move(options)))
    {
    }

    void invalidate() override { renderer_->invalidate(); }
    void releaseMemory() override { renderer_->releaseMemory(); }
    void clearCache() override { renderer_->clearCache(); }
    void configureCache() override { renderer_->configureCache(); }
    void suspendAndDrain(std::function<void()> done) override
    {
        // The renderer waits for its queue (and lets go of the device)
        // before it returns: not on the caller's thread, which may be the
        // GUI's. The job holds the renderer, so it outlives this service.
        QThreadPool::globalInstance()->start([renderer = renderer_, done = std::move(done)] {
            renderer->suspendAndDrain();
            // Runs on the pool thread once the drain has returned, so a callback that touches GUI
            // state must post itself back.
            done();
        });
    }
    void resume() override { renderer_->resume(); }
    void request(const std::filesystem::path& source, std::shared_ptr<const Rgba8Image> poster,
                 const VideoInputSettings& input, const EditRecipe& recipe, NativeProfileStore& profiles,
                 Completion completion) override
    {
        renderer_->request(source, std::move(poster), input, recipe, profiles, std::move(completion));
    }

private:
    std::shared_ptr<VideoPresetRenderer> renderer_;
};

bool drawable(const Thumbnail& image)
{
    // Four bytes per pixel without row padding: 160 x 90 needs exactly 57600 bytes. The sizes are
    // tested first, and the leading size_t keeps the product out of int arithmetic.
    return image && image->width > 0 && image->height > 0 &&
           image->pixels.size() == std::size_t{4} * image->width * image->height;
}

} // namespace

std::unique_ptr<PresetPreviewService> makeRendererPresetPreviews(VideoPresetRenderer::Options options)
{
    return std::make_unique<RendererPresetPreviews>(std::move(options));
}

VideoPresetPreviews::VideoPresetPreviews(std::unique_ptr<PresetPreviewService> renderer)
    : renderer_(renderer ? std::move(renderer) : makeRendererPresetPreviews())
{
}

void VideoPresetPreviews::follow(const VideoClip* clip)
{
    input_ = clip ? std::optional<VideoInputSettings>(clip->input) : std::nullopt;
}

Thumbnail VideoPresetPreviews::poster(const VideoClip& clip)
{
    if (clip.thumbnails.empty() || !drawable(clip.thumbnails.front()))
        return nullptr;
    return clip.thumbnails.front();
}

void VideoPresetPreviews::request(const VideoClip& clip, const EditRecipe& recipe,
                                  NativeProfileStore& profiles, QObject& owner,
                                  std::function<void(std::shared_ptr<const Rgba8Image>)> landed)
{
    // A copy, so that a later renew() leaves this request holding the old value.
    const Uuid generation = generation_;
    // Also stands guard for `this`, which the queued call reads: this object must live as long as
    // `owner` does.
    QPointer<QObject> guard(&owner);
    renderer_->request(
        clip.url, poster(clip), input_.value_or(clip.input), recipe, profiles,
        [this, guard, generation, landed = std::move(landed)](std::shared_ptr<const Rgba8Image> image) {
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            // The model is looked at on its own thread only.
            QMetaObject::invokeMethod(
                application,
                [this, guard, generation, landed, image = std::move(image)] {
                    // The guard comes first, because generation_ may be read only while the owner
                    // lives.
                    if (!guard || !image || generation_ != generation)
                        return;
                    landed(image);
                },
                Qt::QueuedConnection);
        });
}

} // namespace orvel
