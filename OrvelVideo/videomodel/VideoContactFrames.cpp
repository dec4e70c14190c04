/*
 * Decides which clips may hold a strip of frames beyond their poster, the first thumbnail, and
 * which strips are still to be read. Two limits apply together, a number of strips and a number of
 * bytes. trimmed() keeps the order of use and cuts the strips that no longer fit, while want()
 * fills a queue that takeNext() and takeDemand() empty. One reading task at a time is handed out
 * by startReading() and given back through endReading().
 */
#include "OrvelVideo/videomodel/VideoContactFrames.h"

#include <algorithm>
#include <map>

namespace orvel {

namespace {

const VideoClip* clipOf(const std::vector<VideoClip>& roll, const Uuid& id)
{
    const auto found = std::find_if(roll.begin(), roll.end(), [&](const VideoClip& clip) { return clip.id == id; });
    return found == roll.end() ? nullptr : &*found;
}

} // namespace

std::int64_t VideoContactFrames::cost(const VideoClip& clip, std::int64_t fallbackFrameCost)
{
    if (clip.thumbnailCosts.size() == clip.thumbnails.size()) {
        std::int64_t total = 0;
        // Starts at 1 because the poster stays whatever happens: costs of 10, 20 and 30 give 50.
        for (std::size_t index = 1; index < clip.thumbnailCosts.size(); ++index)
            total += clip.thumbnailCosts[index];
        return total;
    }
    const auto frames = static_cast<std::int64_t>(clip.thumbnails.size()) - 1;
    // A clip without thumbnails would give -1 frames, hence the floor of zero.
    return std::max<std::int64_t>(frames, 0) * fallbackFrameCost;
}

std::vector<Uuid> VideoContactFrames::withinBudget(const std::vector<Uuid>& ids, const std::vector<VideoClip>& roll,
                                                   std::int64_t fallbackFrameCost) const
{
    std::vector<Uuid> kept;
    std::int64_t total = 0;
    for (const Uuid& id : ids) {
        if (static_cast<std::int64_t>(kept.size()) >= stripSlots_)
            break;
        const VideoClip* clip = clipOf(roll, id);
        if (!clip)
            continue;
        // The strip may not be read yet, so its size is estimated from the poster's cost.
        const std::int64_t cost =
            framesAfterPoster * (clip->thumbnailCosts.empty() ? fallbackFrameCost : clip->thumbnailCosts.front());
        // A clip too large is passed over, not the end of the search: with a limit of 100, costs
        // of 60, 50 and 40 keep the first and third.
        if (total + cost > byteLimit_)
            continue;
        kept.push_back(id);
        total += cost;
    }
    return kept;
}

std::optional<std::vector<VideoClip>> VideoContactFrames::trimmed(const std::vector<Uuid>& keeping,
                                                                  const std::vector<VideoClip>& roll,
                                                                  std::int64_t fallbackFrameCost)
{
    std::set<Uuid> inRoll;
    for (const VideoClip& clip : roll)
        inRoll.insert(clip.id);
    std::erase_if(recency_, [&](const Uuid& id) { return !inRoll.contains(id); });
    // Moves each kept clip to the back, so the last of `keeping` counts as the most recently used.
    for (const Uuid& id : keeping) {
        std::erase(recency_, id);
        recency_.push_back(id);
    }
    std::map<Uuid, const VideoClip*> holding;
    for (const VideoClip& clip : roll)
        if (clip.thumbnails.size() > 1)
            holding.emplace(clip.id, &clip);
    std::set<Uuid> chosen;
    // With nothing to keep, `chosen` stays empty and every strip is cut, though the order of use
    // is remembered.
    if (!keeping.empty()) {
        std::int64_t bytes = 0;
        // Newest first, so older strips are the ones that lose their place when the limits are
        // reached.
        for (auto id = recency_.rbegin(); id != recency_.rend(); ++id) {
            const auto found = holding.find(*id);
            if (found == holding.end())
                continue;
            const std::int64_t clipCost = cost(*found->second, fallbackFrameCost);
            if (static_cast<std::int64_t>(chosen.size()) < stripSlots_ && bytes + clipCost <= byteLimit_) {
                chosen.insert(*id);
                bytes += clipCost;
            }
        }
    }
    bool changed = false;
    std::vector<VideoClip> cut = roll;
    for (VideoClip& clip : cut) {
        if (clip.thumbnails.size() < 2 || chosen.contains(clip.id))
            continue;
        clip.thumbnails.resize(1);
        if (clip.thumbnailCosts.size() > 1)
            clip.thumbnailCosts.resize(1);
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return cut;
}

std::vector<Uuid> VideoContactFrames::recent() const
{
    const std::size_t count = std::min(recency_.size(), static_cast<std::size_t>(std::max<std::int64_t>(stripSlots_, 0)));
    return std::vector<Uuid>(recency_.end() - static_cast<std::ptrdiff_t>(count), recency_.end());
}

void VideoContactFrames::want(const std::vector<Uuid>& kept, const std::vector<VideoClip>& roll)
{
    std::erase_if(demand_, [&](const Uuid& id) { return std::find(kept.begin(), kept.end(), id) == kept.end(); });
    for (const Uuid& id : kept) {
        if (requested_.contains(id) || std::find(demand_.begin(), demand_.end(), id) != demand_.end())
            continue;
        const VideoClip* clip = clipOf(roll, id);
        // A full strip is the poster plus framesAfterPoster frames, so a clip with fewer
        // thumbnails still needs reading.
        if (clip && static_cast<std::int64_t>(clip->thumbnails.size()) <= framesAfterPoster)
            demand_.push_back(id);
    }
}

std::optional<Uuid> VideoContactFrames::takeNext()
{
    if (demand_.empty())
        return std::nullopt;
    const Uuid id = demand_.front();
    demand_.erase(demand_.begin());
    return id;
}

std::vector<Uuid> VideoContactFrames::takeDemand()
{
    std::vector<Uuid> waiting;
    waiting.swap(demand_);
    return waiting;
}

ModelTaskHandle VideoContactFrames::startReading()
{
    if (task_ || demand_.empty())
        return nullptr;
    auto task = std::make_shared<ModelTask>();
    task_ = task;
    return task;
}

void VideoContactFrames::endReading(const ModelTaskHandle& task)
{
    // A task that is no longer the current one must not release its successor's place, but its own
    // waiters still resume.
    if (task_ == task)
        task_.reset();
    task->finish();
}

} // namespace orvel
