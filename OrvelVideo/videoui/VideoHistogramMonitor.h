#pragma once

#include "OrvelVideo/videomodel/PreviewServices.h"
#include "OrvelVideo/videoui/VideoHistogramAnalyzer.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvel {

class PreviewPlayer;
class RollPlayer;
struct ShownVideoFrame;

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

// The Film Roll player as a scope source; it holds the player weakly.
std::unique_ptr<VideoScopeSource> rollPlayerScopeSource(RollPlayer& player);

// The scopes' monitor of the preview player, the model's histogram monitor.
// Attached (a source present) it polls the source for a frame with a
// reduction it has not measured yet, measures it off the GUI thread (one
// analysis at a time) and publishes the histogram and the waveform; results
// of an analysis started under another generation, or for another source,
// are dropped. While the panel is on screen (displayLinked) it polls on each
// frame the player shows; otherwise a 1/120 s timer polls while attached.
// GUI thread only.
class LiveVideoHistogramMonitor : public QObject, public VideoHistogramMonitor {
    Q_OBJECT
public:
    // Makes the source for a player; none when the player cannot serve one.
    using SourceFactory = std::function<std::unique_ptr<VideoScopeSource>(PreviewPlayer&)>;
    // Runs an analysis job on another thread.
    using Runner = std::function<void(std::function<void()> job)>;

    explicit LiveVideoHistogramMonitor(SourceFactory sources = {}, Runner runner = {}, QObject* parent = nullptr);
    ~LiveVideoHistogramMonitor() override;

    bool isAttached() const override { return source_ != nullptr; }
    void configure(PreviewPlayer& player, bool enabled, bool forceRefresh) override;
    void detach(bool clear) override;
    // A new generation; with `clear` the results are emptied.
    void invalidate(bool clear);
    void poll();

    const std::vector<std::vector<double>>& channels() const { return channels_; }
    const QImage& waveform() const { return waveform_; }
    bool waveformMode() const { return waveformMode_; }
    void setWaveformMode(bool on);
    bool displayLinked() const { return displayLinked_; }
    // The panel's clock: true while it is on screen.
    void setDisplayLinked(bool linked);
    bool busy() const { return busy_; }
    bool timerRunning() const { return timer_.isActive(); }
    std::uint64_t generation() const { return generation_; }
    int analysesStarted() const { return analysesStarted_; }
    VideoScopeSource* source() const { return source_.get(); }

signals:
    void resultsChanged();
    void waveformModeChanged();

private:
    void startFallbackClock();
    void finish(std::uint64_t generation, const VideoScopeSource* source, VideoScopeResult result);

    SourceFactory sources_;
    Runner runner_;
    std::vector<std::vector<double>> channels_;
    QImage waveform_;
    bool waveformMode_ = false;
    std::unique_ptr<VideoScopeSource> source_;
    const void* item_ = nullptr;
    QTimer timer_;
    bool displayLinked_ = false;
    std::uint64_t generation_ = 1;
    bool busy_ = false;
    std::uint64_t measured_ = 0; // the sequence of the frame last measured
    int analysesStarted_ = 0;
    VideoHistogramAnalyzer analyzer_;
};

} // namespace orvel
