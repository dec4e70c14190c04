#pragma once

#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "OrvelVideo/player/PlaybackClock.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace orvel {

// What a player plays: a roll's media (its identity is the asset's) and the
// video composition its frames are drawn with. The composition may be
// swapped while the asset stays; the decoders stay with it.
class RollPlayerItem {
public:
    enum class Status { unknown, ready, failed };

    RollPlayerItem(std::shared_ptr<const RollTimeline> asset, VideoComposition composition)
        : asset_(std::move(asset)), composition_(std::move(composition))
    {
    }

    const std::shared_ptr<const RollTimeline>& asset() const { return asset_; }
    const VideoComposition& videoComposition() const { return composition_; }
    Status status() const { return status_; }
    // The failure's message; empty otherwise.
    const std::string& errorMessage() const { return error_; }

private:
    friend class RollPlayer;
    std::shared_ptr<const RollTimeline> asset_;
    VideoComposition composition_;
    Status status_ = Status::unknown;
    std::string error_;
};

// A frame on the screen: 8-bit BGRA, sRGB, at the render size, the time of
// the roll it shows and a number that grows with every frame shown.
struct ShownVideoFrame {
    std::shared_ptr<const ComposedVideoFrame> frame;
    double time = 0;
    std::uint64_t sequence = 0;
};

// The Film Roll's preview player. One decoder per clip through the segment
// frame source, kept while the item's asset stays, with the next clips'
// opened ahead; frames decoded on a thread of their own, scaled down to the
// render size as they are converted, and drawn by one frame compositor for
// the player's life; sound from the roll's audio source through the audio
// sink, whose clock drives the picture (a steady clock without sound or
// device).
//
// The picture follows the clock. Frames are asked for only when they can be
// on screen by their time, from what decoding and drawing a frame took
// while playing, one at a time in the compositor; of the frames due at a
// tick the latest is shown and the others dropped, and one that came late is
// still shown when nothing later is due (holding an older picture would only
// lag more); frames held up while the renderer was made are dropped. Paused
// after a seek, the next frame is decoded ahead, so Play moves the picture on
// within a drawing.
// Play starts the clock and the sound at once, whatever is still being
// prepared. When the clock stops (a pause, the end, a seek) the frame of the
// stopped time is shown, drawn when the one on screen is not it. Seeks land
// on the frame holding the time; while playing the clock waits for that
// frame unless the renderer is still being made; a new seek replaces a
// running one and no frame of an older one is shown. Lives on the GUI
// thread; every signal comes there. The workspace model drives it as its
// preview player.
class RollPlayer : public PreviewPlayer {
    Q_OBJECT
public:
    static constexpr const char* preparingLookStatus = "Preparing the film look…";

    struct Options {
        VideoCompositor::Options compositor;
        // Empty: the system's output. A factory returning null plays without
        // sound, on the steady clock.
        PlaybackAudioSinkFactory audioSink;
        // The steady time: what smooths the sound's clock (or is the clock
        // without sound), what the pipeline's pacing is measured on, and
        // what the player's ticks run on. Empty: the system's.
        std::shared_ptr<PlayerClock> steadyClock;
        int timeIntervalMs = 33; // the time signal, in playing time
        // Called on the decoding thread before each frame is asked of the
        // frame source, with its roll time (tests charge decoding its cost
        // on their clock). Empty: nothing.
        std::function<void(double)> decoding;
    };

    // What the current item's playing came to.
    struct Statistics {
        std::int64_t shown = 0;   // frames shown while playing
        std::int64_t late = 0;    // of them, shown more than a frame after their time
        // Made, then dropped: a later one was due at the same moment, or it
        // was held up while the renderer was made.
        std::int64_t dropped = 0;
        // Frames of the timeline whose time the clock passed while playing
        // and that were not shown: never asked for, dropped or voided.
        std::int64_t missed = 0;
        // Seconds: the most the frame on screen lay behind the clock.
        double largestLag = 0;
    };

    // The decoding side, for tests that move the clock while nothing is
    // under way: `waiting` when it waits for work or for room in the
    // compositor, the frames asked for and not finished, the finished ones
    // not yet received here, and whether the sound has decoded all it keeps
    // ahead (or there is none).
    // `holdsFrame` while the decoding thread has a frame it has not handed
    // on yet (decoding it, or waiting for room in the compositor).
    struct PipelineState {
        bool waiting = false;
        bool holdsFrame = false;
        int underWay = 0;
        int arriving = 0;
        bool soundSettled = true;
    };
    // The player looks at the clock this often while playing.
    static constexpr double tickSeconds = 0.004;

    explicit RollPlayer(QObject* parent = nullptr);
    explicit RollPlayer(Options options, QObject* parent = nullptr);
    ~RollPlayer() override;

    // Pauses and shows `item` from its start (none: empty).
    void replaceCurrentItem(std::shared_ptr<RollPlayerItem> item);
    // The same with a new item of the asset and composition.
    void replaceCurrentItem(std::shared_ptr<const RollTimeline> asset, VideoComposition composition) override;
    RollPlayerItem* currentItem() const { return item_.get(); }
    const void* currentItemIdentity() const override { return item_.get(); }
    const RollTimeline* currentAsset() const override { return item_ ? item_->asset().get() : nullptr; }
    bool isReadyForDisplay() const override
    {
        return item_ && item_->status() == RollPlayerItem::Status::ready;
    }
    // The current item draws its next frames with `composition`; its
    // decoders, position and play state stay. While playing, the frames made
    // ahead are redrawn.
    void setVideoComposition(VideoComposition composition) override;

    bool hasCurrentItem() const override { return item_ != nullptr; }
    void play() override;
    void pause() override;
    bool isPlaying() const { return playing_; }
    // The sound output drives the time now (not the steady clock).
    bool playsSound() const { return clock_.audioDriven(); }
    double currentTime() const override;
    // Seconds; the tolerances say how far before and after the time the
    // frame shown may lie (0: the frame holding the time).
    void seek(double seconds, double toleranceBefore, double toleranceAfter) override;
    // Drops the frames requested for a running seek.
    void cancelPendingSeeks() override;
    // preparingLookStatus while the compositor makes its renderer (the
    // engine and its programs) for the current item; else empty.
    QString status() const override;
    // The picture and the scopes' input (RollPlayerSources.h).
    VideoFrameSource* makeFrameSource(QObject* parent) override;
    std::unique_ptr<VideoScopeSource> makeScopeSource() override;

    // The frame on the screen, kept for the scopes; null before the first.
    std::shared_ptr<const ShownVideoFrame> shownFrame() const { return shown_; }
    // The next frame made also carries the scopes' reduction (its `scopes`).
    void requestScopeReduction();
    // Frames made and dropped (see Statistics), since the item was installed.
    std::int64_t droppedFrames() const { return stats_.dropped; }
    // Since the item was installed or the last reset.
    Statistics statistics() const { return stats_; }
    void resetStatistics() { stats_ = {}; }
    // Frame sources (each with its decoders) made so far.
    int frameSourcesMade() const;
    PipelineState pipelineState() const;

    // timeChanged, playedToEnd, failed, readyChanged and statusChanged are
    // the preview player's signals.
signals:
    void frameShown();

private:
    struct Pipeline;
    struct Result {
        std::uint64_t generation = 0;
        double time = 0;
        double spanStart = 0, spanEnd = 0; // the roll times the frame shows
        bool seekFrame = false;            // the frame a seek lands on
        FrameOutcome outcome;
        bool stale = false; // held up while the renderer was made
    };

    void receive(Result result);
    void clearReady();
    void armTick();
    void tick();
    void finishAtEnd();
    void show(const Result& result);
    void fail(const std::string& message);
    void restart(double time); // a new generation, its first frame at `time`
    void startClock(double time);
    void stopSound();
    void stopTicks();
    // The picture of a stopped clock: the frame holding `time`, drawn when
    // neither the one on screen nor one made ahead is it.
    void showStill(double time);
    bool onScreen(double time) const;
    // The frames of the timeline the clock passed up to `time` and not shown.
    void countMissedUpTo(double time);
    void beginCounting(double time);
    void setPreparing(bool preparing);
    double duration() const;
    double frameSeconds() const;
    std::int64_t gridIndex(double time) const;

    Options options_;
    std::unique_ptr<Pipeline> pipeline_;
    std::shared_ptr<RollPlayerItem> item_;
    std::uint64_t generation_ = 0;
    bool playing_ = false;
    bool endReported_ = false;
    double position_ = 0;      // while paused
    bool seekPending_ = false; // the seek's frame is not shown yet; while playing, the clock waits for it
    double seekTime_ = 0;
    mutable PlaybackClock clock_;
    std::unique_ptr<PlaybackAudioSink> sink_;
    struct Sound;
    std::unique_ptr<Sound> sound_;
    std::deque<Result> ready_;
    std::shared_ptr<const ShownVideoFrame> shown_;
    double shownStart_ = 0, shownEnd_ = 0; // the roll times the frame on screen shows
    std::uint64_t sequence_ = 0;
    Statistics stats_;
    std::int64_t nextExpected_ = 0; // the first grid frame of this run not shown yet
    bool preparing_ = false;
    std::uint64_t tickToken_ = 0;
    std::int64_t signalSlot_ = 0; // the last time signal's interval
};

} // namespace orvel
