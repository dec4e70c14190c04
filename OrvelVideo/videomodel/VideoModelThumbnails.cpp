// The small pictures of the workspace: the preset tiles' thumbnails on the
// active clip, and the contact strips of the Film Roll timeline, read one
// clip at a time within a budget of clips and bytes.
#include "OrvelVideo/videomodel/VideoModel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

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
    return image && image->width > 0 && image->height > 0 &&
           image->pixels.size() == std::size_t{4} * image->width * image->height;
}

// A strip reads eight frames; the poster is held already.
constexpr std::int64_t stripFramesAfterPoster = VideoContactFrames::framesAfterPoster;

} // namespace

std::unique_ptr<PresetPreviewService> makeRendererPresetPreviews(VideoPresetRenderer::Options options)
{
    return std::make_unique<RendererPresetPreviews>(std::move(options));
}

// --- Preset thumbnails ----------------------------------------------------------

void VideoModel::requestPresetThumbnail(const PresetItem& item)
{
    if (exporting_ || presetThumbs_.contains(item.id))
        return;
    const VideoClip* clip = activeClip();
    if (!clip || clip->thumbnails.empty() || !drawable(clip->thumbnails.front()))
        return;
    const Uuid generation = presetPreviewGeneration_;
    const Uuid clipID = clip->id;
    const VideoInputSettings input = presetPreviewInput_.value_or(clip->input);
    const EditRecipe recipe = preparedRecipe(item);
    const Thumbnail poster = clip->thumbnails.front();
    const std::filesystem::path source = clip->url;

    // The poster itself stands in until the look comes back.
    std::map<std::string, Thumbnail> thumbs = presetThumbs_;
    thumbs[item.id] = poster;
    setPresetThumbs(std::move(thumbs));

    QPointer<VideoModel> guard(this);
    presetRenderer_->request(
        source, poster, input, recipe, *profiles_,
        [guard, generation, clipID, id = item.id](std::shared_ptr<const Rgba8Image> image) {
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            // The model is looked at on its own thread only.
            QMetaObject::invokeMethod(
                application,
                [guard, generation, clipID, id, image = std::move(image)] {
                    if (!guard || !image || guard->activeID_ != clipID ||
                        guard->presetPreviewGeneration_ != generation)
                        return;
                    std::map<std::string, Thumbnail> thumbs = guard->presetThumbs_;
                    thumbs[id] = image;
                    guard->setPresetThumbs(std::move(thumbs));
                },
                Qt::QueuedConnection);
        });
}

// --- Contact frames ---------------------------------------------------------------

void VideoModel::requestContactFrames(const std::vector<Uuid>& ids)
{
    if (exporting_ || backgroundStopped_)
        return;
    const std::vector<Uuid> kept = contacts_.withinBudget(ids, roll_, fallbackFrameCost);
    trimContactFrames(kept);
    contacts_.want(kept, roll_);
    if (thumbTask_ || contacts_.demand().empty())
        return;
    auto task = std::make_shared<ModelTask>();
    thumbTask_ = task;
    QMetaObject::invokeMethod(
        this, [this, task] { nextContactFrame(task); }, Qt::QueuedConnection);
}

void VideoModel::nextContactFrame(const ModelTaskHandle& task)
{
    while (!contacts_.demand().empty() && !task->isCancelled() && !exporting_) {
        const Uuid id = *contacts_.takeNext();
        const auto clip =
            std::find_if(roll_.begin(), roll_.end(), [&](const VideoClip& entry) { return entry.id == id; });
        if (clip == roll_.end() ||
            static_cast<std::int64_t>(clip->thumbnails.size()) > stripFramesAfterPoster)
            continue;
        contacts_.reading(id);
        ModelTask::offThread(
            this,
            [inspect = inspect_, url = clip->url, stop = task->stopToken()] { return inspect(url, 8, stop); },
            [this, task, id](Outcome<VideoClip> read) {
                // An unreadable movie keeps its poster, without a message.
                if (read.value && !task->isCancelled()) {
                    const VideoClip& result = *read.value;
                    const auto same = std::find_if(roll_.begin(), roll_.end(), [&](const VideoClip& entry) {
                        return entry.id == id && entry.sourceStamp == result.sourceStamp;
                    });
                    if (same != roll_.end()) {
                        std::vector<VideoClip> roll = roll_;
                        VideoClip& entry = roll[static_cast<std::size_t>(same - roll_.begin())];
                        entry.thumbnails = result.thumbnails;
                        entry.thumbnailCosts = result.thumbnailCosts;
                        setRoll(std::move(roll));
                        trimContactFrames(contacts_.recent());
                    }
                }
                contacts_.read(id);
                nextContactFrame(task);
            });
        return;
    }
    endContactFrames(task);
}

void VideoModel::endContactFrames(const ModelTaskHandle& task)
{
    if (thumbTask_ == task)
        thumbTask_.reset();
    task->finish();
    // What is still wanted goes through the budget again.
    if (contacts_.demand().empty() || exporting_)
        return;
    requestContactFrames(contacts_.takeDemand());
}

} // namespace orvel
