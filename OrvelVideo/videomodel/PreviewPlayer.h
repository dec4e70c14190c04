#pragma once

#include <QObject>
#include <QString>

namespace orvel {

// The one preview player of the video workspace, as the model drives it: an
// item (the Film Roll's composition) or none, play and pause, the time, and
// seeks with tolerances. It reports the time while playing, the end of the
// item, a failure and whether the item is ready to play. Lives on the GUI
// thread.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasCurrentItem() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual double currentTime() const = 0;
    // Seconds; the tolerances say how far before and after the time the
    // player may land (0 for a frame-exact seek).
    virtual void seek(double seconds, double toleranceBefore, double toleranceAfter) = 0;
    // Drops the item (an export empties the player); the next composition
    // gives it a new one.
    virtual void removeCurrentItem() {}

signals:
    void timeChanged(double seconds);
    void playedToEnd();
    void failed(const QString& message);
    void readyChanged(bool ready);
};

// A player without an item: it never plays and reports nothing. The model
// uses it until the real player is given.
class IdlePreviewPlayer final : public PreviewPlayer {
    Q_OBJECT
public:
    using PreviewPlayer::PreviewPlayer;

    bool hasCurrentItem() const override { return false; }
    void play() override {}
    void pause() override {}
    double currentTime() const override { return time_; }
    void seek(double seconds, double, double) override { time_ = seconds; }

private:
    double time_ = 0;
};

} // namespace orvel
