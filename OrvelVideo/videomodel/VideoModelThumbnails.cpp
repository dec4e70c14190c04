// The small pictures of the workspace: the preset tiles' thumbnails on the
// active clip (drawn through VideoPresetPreviews), and the contact strips of
// the Film Roll timeline, read one clip at a time within a budget of clips
// and bytes.
#include "OrvelVideo/videomodel/VideoModel.h"

#include <QMetaObject>
#include <algorithm>

namespace orvel {
namespace {

// A strip reads eight frames; the poster is held already.
constexpr std::int64_t stripFramesAfterPoster = VideoContactFrames::framesAfterPoster;

} // namespace

// --- Preset thumbnails ----------------------------------------------------------

void VideoModel::requestPresetThumbnail(const PresetItem& item)
{
    if (exporting_ || presetThumbs_.contains(item.id))
        return;
    const VideoClip* clip = activeClip();
    if (!clip)
        return;
    const Thumbnail poster = VideoPresetPreviews::poster(*clip);
    if (!poster)
        return;
    const Uuid clipID = clip->id;
    const EditRecipe recipe = preparedRecipe(item);

    // The poster itself stands in until the look comes back.
    std::map<std::string, Thumbnail> thumbs = presetThumbs_;
    thumbs[item.id] = poster;
    setPresetThumbs(std::move(thumbs));

    presetPreviews_.request(*clip, recipe, *profiles_, *this,
                            [this, clipID, id = item.id](std::shared_ptr<const Rgba8Image> image) {
                                if (activeID_ != clipID)
                                    return;
                                std::map<std::string, Thumbnail> thumbs = presetThumbs_;
                                thumbs[id] = std::move(image);
                                setPresetThumbs(std::move(thumbs));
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
    const ModelTaskHandle task = contacts_.startReading();
    if (!task)
        return;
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
    contacts_.endReading(task);
    // What is still wanted goes through the budget again.
    if (contacts_.demand().empty() || exporting_)
        return;
    requestContactFrames(contacts_.takeDemand());
}

} // namespace orvel
