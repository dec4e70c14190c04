#pragma once

// moc cannot read <compare>, which Uuid needs.
#ifndef Q_MOC_RUN
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/videomodel/ModelTask.h"
#endif

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace orvel {

// The Film Roll's contact frames: which clips may hold their eight frames
// within the strip budget (a count of clips and a byte limit, smaller under
// memory pressure), the clips most recently shown, and the queue of clips
// whose frames are still to be read, with the task reading them.
class VideoContactFrames {
public:
    // The frames after the poster a full strip holds.
    static constexpr std::int64_t framesAfterPoster = 7;

    VideoContactFrames(std::int64_t stripSlots, std::int64_t byteLimit) : stripSlots_(stripSlots), byteLimit_(byteLimit) {}

    std::int64_t stripSlots() const { return stripSlots_; }
    std::int64_t byteLimit() const { return byteLimit_; }
    void setBudget(std::int64_t stripSlots, std::int64_t byteLimit)
    {
        stripSlots_ = stripSlots;
        byteLimit_ = byteLimit;
    }
    const std::vector<Uuid>& recency() const { return recency_; }
    const std::vector<Uuid>& demand() const { return demand_; }
    const std::set<Uuid>& requested() const { return requested_; }

    // The bytes of a clip's frames after its poster, measured or estimated
    // at `fallbackFrameCost` a frame.
    static std::int64_t cost(const VideoClip& clip, std::int64_t fallbackFrameCost);

    // Of `ids`, in order, the clips of `roll` the budget lets hold a strip:
    // before reading, a strip is estimated at seven times its poster; a clip
    // that would cross the byte limit makes room for a smaller later one.
    std::vector<Uuid> withinBudget(const std::vector<Uuid>& ids, const std::vector<VideoClip>& roll,
                                   std::int64_t fallbackFrameCost) const;
    // `keeping` were shown last; the roll with the strips of every other
    // clip cut back to the poster, or none when no strip goes.
    std::optional<std::vector<VideoClip>> trimmed(const std::vector<Uuid>& keeping, const std::vector<VideoClip>& roll,
                                                  std::int64_t fallbackFrameCost);
    // The most recently shown clips the budget counts.
    std::vector<Uuid> recent() const;

    // The queue becomes what of `kept` still lacks its frames (those being
    // read stay out).
    void want(const std::vector<Uuid>& kept, const std::vector<VideoClip>& roll);
    std::optional<Uuid> takeNext();
    std::vector<Uuid> takeDemand();
    void clearDemand() { demand_.clear(); }
    void reading(const Uuid& id) { requested_.insert(id); }
    void read(const Uuid& id) { requested_.erase(id); }

    // The reading of the queue, one clip at a time; none while none runs.
    const ModelTaskHandle& task() const { return task_; }
    // A new reading, unless one runs or nothing is wanted (none then).
    ModelTaskHandle startReading();
    // The reading `task` is over.
    void endReading(const ModelTaskHandle& task);
    // The reading stops at its next clip.
    void cancelReading()
    {
        if (task_)
            task_->cancel();
    }

private:
    std::int64_t stripSlots_;
    std::int64_t byteLimit_;
    std::vector<Uuid> recency_;
    std::vector<Uuid> demand_;
    std::set<Uuid> requested_;
    ModelTaskHandle task_;
};

} // namespace orvel
