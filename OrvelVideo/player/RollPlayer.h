#pragma once

#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "OrvelVideo/player/PlaybackClock.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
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
// frame source, kept while the item's asset stays and decoding ahead on a
// thread of its own; frames drawn by one frame compositor for the player's
// life, at most three requests outstanding; sound from the roll's audio
// source through the audio sink, whose clock drives the picture (a steady
// clock without sound or device). A frame is shown when its time comes; one
// late by more than a frame is dropped. Seeks land on the frame holding the
// time; a new seek replaces a running one and no frame of an older one is
// shown. Lives on the GUI thread; every signal comes there. The workspace
// model drives it as its preview player.
class RollPlayer : public PreviewPlayer {
    Q_OBJECT
public:
    struct Options {
        VideoCompositor::Options compositor;
        // Empty: the system's output. A factory returning null plays without
        // sound, on the steady clock.
        PlaybackAudioSinkFactory audioSink;
        PlaybackClock::SteadyTime steadyClock;
        int timeIntervalMs = 33; // the time signal while playing
    };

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

    // The frame on the screen, kept for the scopes; null before the first.
    std::shared_ptr<const ShownVideoFrame> shownFrame() const { return shown_; }
    // The next frame made also carries the scopes' reduction (its `scopes`).
    void requestScopeReduction();
    // Frames dropped for being late, since the item was installed.
    std::int64_t droppedFrames() const { return dropped_; }
    // Frame sources (each with its decoders) made so far.
    int frameSourcesMade() const;

    // timeChanged, playedToEnd, failed and readyChanged are the preview
    // player's signals.
signals:
    void frameShown();

private:
    struct Pipeline;
    struct Result {
        std::uint64_t generation = 0;
        double time = 0;
        bool seekFrame = false; // the frame a seek lands on
        FrameOutcome outcome;
    };

    void receive(Result result);
    void clearReady();
    void tick();
    void feedAudio();
    void show(const Result& result);
    void fail(const std::string& message);
    void restart(double time); // a new generation, its first frame at `time`
    void startClock(double time);
    void stopSound();
    double duration() const;
    double frameSeconds() const;

    Options options_;
    std::unique_ptr<Pipeline> pipeline_;
    std::shared_ptr<RollPlayerItem> item_;
    std::uint64_t generation_ = 0;
    bool playing_ = false;
    bool endReported_ = false;
    double position_ = 0;      // while paused
    bool seekPending_ = false; // the clock waits for the seek's frame
    double seekTime_ = 0;
    mutable PlaybackClock clock_;
    std::unique_ptr<PlaybackAudioSink> sink_;
    struct Sound;
    std::unique_ptr<Sound> sound_;
    std::deque<Result> ready_;
    std::shared_ptr<const ShownVideoFrame> shown_;
    std::uint64_t sequence_ = 0;
    std::int64_t dropped_ = 0;
    QTimer frameTimer_;
    QTimer timeTimer_;
};

} // namespace orvel
