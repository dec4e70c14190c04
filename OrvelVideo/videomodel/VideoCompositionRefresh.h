#pragma once

// moc cannot read <compare>, which Uuid (and so the clip records) needs.
#ifndef Q_MOC_RUN
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/videomodel/ModelTask.h"
#endif

#include <QMetaObject>

#include <memory>
#include <optional>
#include <vector>

namespace orvel {

// The Film Roll's composition on the preview player: the one prepared, the
// clips it was built for and its media; the refresh that builds the next
// one, a request made while it runs, and the revision its result must still
// match to be taken. GUI thread only.
class VideoCompositionRefresh {
public:
    // A composition and the media it plays: the same object while updates keep it.
    struct Built {
        PreparedVideoRoll roll;
        std::shared_ptr<const RollTimeline> asset;
    };

    const std::optional<PreparedVideoRoll>& prepared() const { return prepared_; }
    const std::shared_ptr<const RollTimeline>& asset() const { return asset_; }
    const std::vector<Uuid>& preparedIDs() const { return preparedIDs_; }
    const ModelTaskHandle& task() const { return task_; }
    bool pending() const { return pending_; }

    // A refresh is asked for. While one runs it is noted to follow that one
    // (false); otherwise a new revision starts and so may the build (true).
    bool request();
    const Uuid& revision() const { return revision_; }
    bool isCurrent(const Uuid& stamp) const { return revision_ == stamp; }
    // The build of the revision asked for.
    ModelTaskHandle begin();
    // The build is about to read the roll: what was asked until now it serves.
    void serveRequests() { pending_ = false; }
    // Whether clips `ids` need a new composition rather than an update of
    // the prepared one.
    bool rebuilds(const std::vector<Uuid>& ids) const { return !prepared_ || preparedIDs_ != ids; }
    void install(Built built, std::vector<Uuid> ids);
    // The refresh `task` has ended: whether a request made meanwhile now
    // has to run. Nothing when another refresh took over.
    bool finish(const ModelTaskHandle& task);
    // A composition being built is discarded.
    void invalidate();
    void cancel()
    {
        if (task_)
            task_->cancel();
    }

    // The next refresh builds anew; the clips it was built for stay known.
    void dropComposition() { prepared_.reset(); }
    // Nothing is prepared any more: the next refresh builds anew.
    void dropPrepared()
    {
        prepared_.reset();
        preparedIDs_.clear();
    }
    // The player holds no item: nothing prepared and no media.
    void clear()
    {
        prepared_.reset();
        asset_.reset();
        preparedIDs_.clear();
    }

    // The watch on the player's current item's failure.
    QMetaObject::Connection& statusObservation() { return statusObservation_; }

private:
    ModelTaskHandle task_;
    bool pending_ = false;
    Uuid revision_ = Uuid::random();
    std::vector<Uuid> preparedIDs_;
    std::optional<PreparedVideoRoll> prepared_;
    std::shared_ptr<const RollTimeline> asset_;
    QMetaObject::Connection statusObservation_;
};

} // namespace orvel
