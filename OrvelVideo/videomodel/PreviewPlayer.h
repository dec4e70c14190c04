#pragma once

// moc cannot read <compare>, which the composition records need.
#ifndef Q_MOC_RUN
#include "OrvelVideo/media/VideoComposition.h"
#endif

#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace orvel {

struct ShownVideoFrame;

// A frame the player shows: 8-bit BGRA pixels in sRGB (a QImage of 32-bit
// RGB) and the number it was shown under, which grows with every frame.
struct VideoSurfaceFrame {
    QImage image;
    std::uint64_t sequence = 0;
};

// Where the player surface takes its picture from: the frame on the screen
// and whether the current item has shown its first one, with a signal for
// each change. GUI thread only.
class VideoFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual VideoSurfaceFrame shownFrame() const = 0;
    virtual bool readyForDisplay() const = 0;

signals:
    void frameShown();
    void readyChanged();
};

// What the scopes read of the preview player: its current item (an
// identity), the frame on the screen with its sequence number, a request
// that the next frame made carry the scopes' reduction, and a signal per
// frame shown.
class VideoScopeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual const void* item() const = 0;
    virtual std::shared_ptr<const ShownVideoFrame> shownFrame() const = 0;
    virtual void requestScopeReduction() = 0;

signals:
    void frameShown();
};

// The one preview player of the video workspace, as the model drives it: an
// item (the Film Roll's composition) or none, play and pause, the time, and
// seeks with tolerances. It reports the time while playing, the end of the
// item, a failure and whether the item is ready to play. Lives on the GUI
// thread.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A new item playing `asset` (a prepared roll's media), drawn with
    // `composition`, paused at its start; a null asset leaves the player
    // without an item. Two items play the same media exactly when they hold
    // the same asset object.
    virtual void replaceCurrentItem(std::shared_ptr<const RollTimeline> asset,
                                    VideoComposition composition) = 0;
    virtual bool hasCurrentItem() const = 0;
    // Tells items apart: every new item has its own; null without one.
    virtual const void* currentItemIdentity() const = 0;
    // The media of the current item; null without one.
    virtual const RollTimeline* currentAsset() const = 0;
    // The current item has shown its first frame.
    virtual bool isReadyForDisplay() const = 0;
    // The current item draws its next frames with `composition`; the item,
    // its position and play state stay. Nothing without an item.
    virtual void setVideoComposition(VideoComposition composition) = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual double currentTime() const = 0;
    // Seconds; the tolerances say how far before and after the time the
    // player may land (0 for a frame-exact seek).
    virtual void seek(double seconds, double toleranceBefore, double toleranceAfter) = 0;
    // Drops what a running seek still waits for; the next seek starts afresh.
    virtual void cancelPendingSeeks() = 0;
    // What the player is busy with that keeps its picture from the time, in
    // a few words for the user ("Preparing the film look…"); empty when
    // nothing does.
    virtual QString status() const { return {}; }

    // The picture for the player's surface: a source of the frames it
    // shows, owned by `parent`; none (null) when the player draws no
    // picture.
    virtual VideoFrameSource* makeFrameSource(QObject* /*parent*/) { return nullptr; }
    // The scopes' input; none when the player cannot serve the scopes.
    virtual std::unique_ptr<VideoScopeSource> makeScopeSource() { return nullptr; }

signals:
    void timeChanged(double seconds);
    // The current item played to its end.
    void playedToEnd();
    // The current item failed; the message may be empty.
    void failed(const QString& message);
    void readyChanged(bool ready);
    void statusChanged();
};

// A player without an item: it never plays and reports nothing. The model
// uses it until the real player is given.
class IdlePreviewPlayer final : public PreviewPlayer {
    Q_OBJECT
public:
    using PreviewPlayer::PreviewPlayer;

    void replaceCurrentItem(std::shared_ptr<const RollTimeline>, VideoComposition) override {}
    bool hasCurrentItem() const override { return false; }
    const void* currentItemIdentity() const override { return nullptr; }
    const RollTimeline* currentAsset() const override { return nullptr; }
    bool isReadyForDisplay() const override { return false; }
    void setVideoComposition(VideoComposition) override {}
    void play() override {}
    void pause() override {}
    double currentTime() const override { return time_; }
    void seek(double seconds, double, double) override { time_ = seconds; }
    void cancelPendingSeeks() override {}

private:
    double time_ = 0;
};

} // namespace orvel
