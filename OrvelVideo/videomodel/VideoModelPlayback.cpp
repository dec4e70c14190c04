// Playback of the Film Roll: the one item on the preview player, the refresh
// that builds or updates its composition, the transport and the playhead.
#include "OrvelVideo/videomodel/VideoModel.h"

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelVideo/media/FilmRollMath.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"

#include <algorithm>
#include <cmath>

namespace orvel {
namespace {

using namespace std::chrono_literals;

// The wait that merges a burst of requests into one build.
constexpr std::chrono::milliseconds refreshDelay = 50ms;
// Player times are given at this timescale.
constexpr std::int32_t seekTimescale = 60000;
// A skim may land this far either side of its time.
constexpr double skimTolerance = 1.0 / 120;
// Frame arithmetic in doubles may fall short of a frame's start by a few
// ulps (0.08 + 0.04 is below 3 frames of 1/25 s); a time this close to the
// next frame belongs to it.
constexpr double frameSlack = 0.000001;

double clipSeconds(const VideoClip& clip)
{
    return clip.duration.isNumeric() ? clip.seconds() : 0.0;
}

bool hasFrameDuration(const VideoClip& clip)
{
    return clip.frameDuration.isNumeric() && clip.frameDuration.value > 0;
}

double onTimescale(double seconds)
{
    const MediaTime time = MediaTime::fromSeconds(seconds, seekTimescale);
    return time.isNumeric() ? time.seconds() : 0.0;
}

} // namespace

void VideoModel::installPlaybackObservers()
{
    // Both are handed to a later turn of the GUI thread's loop, and dropped
    // once the model is gone.
    connect(
        player_.get(), &PreviewPlayer::timeChanged, this,
        [this](double seconds) { playerTimeChanged(seconds); }, Qt::QueuedConnection);
    // The item that ended is noted when it ends: the player may hold another
    // one by the time the model hears of it.
    connect(player_.get(), &PreviewPlayer::playedToEnd, this, [this] {
        const void* item = player_->currentItemIdentity();
        QMetaObject::invokeMethod(
            this, [this, item] { playerReachedEnd(item); }, Qt::QueuedConnection);
    });
}

double VideoModel::duration() const
{
    double seconds = 0;
    for (const VideoClip& clip : roll_)
        seconds += clipSeconds(clip);
    return seconds;
}

double VideoModel::pixelsPerSecond() const
{
    return std::pow(2.0, zoom_ * 16 - 6);
}

double VideoModel::rollTime(double seconds) const
{
    return std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, duration());
}

// --- The composition refresh ------------------------------------------------

void VideoModel::refreshComposition()
{
    ++playbackCalls_.refreshComposition;
    if (!previewEnabled_ || exporting_)
        return;
    if (!composition_.request())
        return; // runs after the refresh under way
    const Uuid stamp = composition_.revision();
    if (roll_.empty()) {
        emptyPreview();
        return;
    }
    const ModelTaskHandle task = composition_.begin();
    clock_->after(this, refreshDelay, [this, task, stamp] { runCompositionRefresh(task, stamp); });
}

void VideoModel::emptyPreview()
{
    histogramMonitor_->detach(true);
    player_->replaceCurrentItem(nullptr, {});
    QObject::disconnect(composition_.statusObservation());
    composition_.clear();
    setPreparing(false);
    setVideoReady(false);
}

void VideoModel::runCompositionRefresh(const ModelTaskHandle& task, const Uuid& stamp)
{
    if (task->isCancelled()) {
        finishCompositionRefresh(task);
        return;
    }
    // What was asked during the wait is served by this build.
    composition_.serveRequests();
    setPreparing(true);

    std::vector<VideoClip> clips = roll_;
    std::vector<Uuid> ids;
    for (VideoClip& clip : clips) {
        if (compareOriginal_)
            clip.recipe = EditRecipe::initial(); // the camera input stays
        ids.push_back(clip.id);
    }
    const double scale = actualSize_ ? 1.0 : previewScale_;
    const bool rebuilt = composition_.rebuilds(ids);
    auto then = [this, task, stamp, ids, rebuilt](Outcome<BuiltComposition> outcome) {
        compositionBuilt(task, stamp, ids, rebuilt, std::move(outcome));
    };
    if (!rebuilt) {
        // The same media with new looks: nothing is opened.
        ModelTask::offThread(
            this,
            [io = documentIO_, task, roll = *composition_.prepared(), asset = composition_.asset(),
             clips = std::move(clips), scale] {
                return io->run(task->ioCancellation(), [&](IOJobCancellation& cancellation) {
                    cancellation.check();
                    return BuiltComposition{VideoCompositionBuilder::updating(roll, clips, scale), asset};
                });
            },
            std::move(then));
        return;
    }
    ModelTask::offThread(
        this,
        [clips = std::move(clips), scale, stop = task->stopToken()] {
            BuiltComposition built;
            built.roll = VideoCompositionBuilder::make(clips, scale, std::nullopt, true, stop);
            built.asset = std::make_shared<const RollTimeline>(built.roll.asset);
            return built;
        },
        std::move(then));
}

void VideoModel::compositionBuilt(const ModelTaskHandle& task, const Uuid& stamp,
                                  const std::vector<Uuid>& ids, bool rebuilt,
                                  Outcome<BuiltComposition> outcome)
{
    if (outcome.error) {
        if (!outcome.cancelled() && composition_.isCurrent(stamp)) {
            // The old roll's item would play on under the new roll's clips:
            // the player is emptied, as for an empty roll. A failed update
            // leaves the item as it is.
            if (rebuilt) {
                player_->pause();
                setIsPlaying(false);
                emptyPreview();
            }
            setPreparing(false);
            setError(QString::fromStdString(failureMessage(outcome.error)));
        }
        finishCompositionRefresh(task);
        return;
    }

    std::vector<Uuid> current;
    for (const VideoClip& clip : roll_)
        current.push_back(clip.id);
    // A stale result is dropped; what made it stale asks again.
    if (!composition_.isCurrent(stamp) || task->isCancelled() || current != ids) {
        finishCompositionRefresh(task);
        return;
    }

    composition_.install(std::move(*outcome.value), ids);
    if (player_->hasCurrentItem() && player_->currentAsset() == composition_.asset().get()) {
        player_->setVideoComposition(composition_.prepared()->composition);
    } else {
        setVideoReady(false);
        player_->replaceCurrentItem(composition_.asset(), composition_.prepared()->composition);
        observeStatus();
    }
    updateHistogramMonitoring(true);
    player_->seek(onTimescale(skimTime_.value_or(playhead_)), 0, 0);
    if (isPlaying_)
        player_->play();
    setPreparing(false);
    finishCompositionRefresh(task);
}

void VideoModel::finishCompositionRefresh(const ModelTaskHandle& task)
{
    if (composition_.finish(task))
        refreshComposition();
}

void VideoModel::observeStatus()
{
    QObject::disconnect(composition_.statusObservation());
    const void* item = player_->currentItemIdentity();
    composition_.statusObservation() =
        connect(player_.get(), &PreviewPlayer::failed, this, [this, item](const QString& message) {
            if (player_->currentItemIdentity() != item)
                return;
            const QString text =
                message.isEmpty() ? QStringLiteral("This video could not be played") : message;
            QMetaObject::invokeMethod(
                this, [this, text] { setError(text); }, Qt::QueuedConnection);
        });
}

// --- Transport ---------------------------------------------------------------

void VideoModel::pause()
{
    ++playbackCalls_.pause;
    player_->pause();
    if (isPlaying_)
        setPlayhead(rollTime(player_->currentTime()));
    setIsPlaying(false);
}

void VideoModel::seek(double seconds)
{
    ++playbackCalls_.seek;
    if (roll_.empty())
        return;
    setSkimTime(std::nullopt);
    const double target = std::isnan(seconds) ? 0.0 : std::max(std::min(duration(), seconds), 0.0);
    std::vector<double> durations;
    for (const VideoClip& clip : roll_)
        durations.push_back(clipSeconds(clip));
    const std::size_t index = FilmRollMath::index(target, durations).value_or(0);
    double start = 0;
    for (std::size_t before = 0; before < index; ++before)
        start += durations[before];
    const VideoClip& clip = roll_[index];

    double local = std::max(target - start, 0.0);
    if (hasFrameDuration(clip)) {
        const double frame = clip.frameDuration.seconds();
        local = std::max(std::min(local, durations[index] - frame), 0.0);
        local = FilmRollMath::snapped(local + frameSlack, clip.frameDuration).seconds();
    } else {
        local = std::min(local, durations[index]);
    }
    setPlayhead(start + local);

    if (activeID_ != clip.id) {
        setActiveID(clip.id);
        setPresetThumbs({});
    }
    player_->cancelPendingSeeks();
    player_->seek(onTimescale(playhead_), 0, 0);
}

void VideoModel::skim(std::optional<double> time)
{
    if (isPlaying_)
        return;
    double target = playhead_;
    if (!time) {
        setSkimTime(std::nullopt);
    } else {
        if (!skimming_)
            return;
        setSkimTime(time);
        target = *time;
    }
    if (!(target >= 0 && target <= duration()))
        return;
    player_->cancelPendingSeeks();
    player_->seek(onTimescale(target), skimTolerance, skimTolerance);
}

void VideoModel::togglePlayback()
{
    if (roll_.empty() || exporting_)
        return;
    if (isPlaying_) {
        pause();
        return;
    }
    if (skimTime_)
        seek(*skimTime_);
    const VideoClip* active = activeClip();
    const double margin = active ? (hasFrameDuration(*active) ? active->frameDuration.seconds() : 0.0) : 0.03;
    if (playhead_ >= duration() - margin)
        seek(0);
    setSkimTime(std::nullopt);
    setIsPlaying(true);
    player_->play();
}

void VideoModel::step(int frames)
{
    pause();
    const VideoClip* active = activeClip();
    const double frame = active && hasFrameDuration(*active) ? active->frameDuration.seconds() : 1.0 / 30;
    seek(playhead_ + frame * frames);
}

// --- Player reports -------------------------------------------------------------

void VideoModel::playerTimeChanged(double seconds)
{
    if (!isPlaying_)
        return;
    setPlayhead(rollTime(seconds));
    std::vector<double> durations;
    for (const VideoClip& clip : roll_)
        durations.push_back(clipSeconds(clip));
    // Only a change is handed on: the rest of the workspace follows the
    // active clip, not the clock.
    if (const auto index = FilmRollMath::index(playhead_, durations); index && activeID_ != roll_[*index].id)
        setActiveID(roll_[*index].id);
}

void VideoModel::playerReachedEnd(const void* item)
{
    if (item != player_->currentItemIdentity())
        return;
    if (loop_) {
        seek(0);
        player_->play();
        return;
    }
    pause();
    setPlayhead(duration());
}

void VideoModel::updateHistogramMonitoring(bool forceRefresh)
{
    ++playbackCalls_.updateHistogramMonitoring;
    const bool wasAttached = histogramMonitor_->isAttached();
    const bool enabled = previewEnabled_ && showHistogram_ && tab_ == filmsTab && !exporting_;
    histogramMonitor_->configure(*player_, enabled, forceRefresh);
    // The paused picture once more, so the scopes have a frame.
    if (!wasAttached && histogramMonitor_->isAttached() && !isPlaying_)
        player_->seek(player_->currentTime(), 0, 0);
}

} // namespace orvel
