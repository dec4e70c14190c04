#pragma once

#include "OrvelVideo/player/VideoHistogramAnalyzer.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/PreviewServices.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvel {

// The scopes' monitor of the preview player, the model's histogram monitor.
// Attached (a source present) it polls the source for a frame with a
// reduction it has not measured yet, measures it off the GUI thread (one
// analysis at a time) and publishes the histogram and the waveform; results
// of an analysis started under another generation, or for another source,
// are dropped. While the panel is on screen (displayLinked) it polls on each
// frame the player shows; otherwise a 1/120 s timer polls while attached.
// GUI thread only.
class LiveVideoHistogramMonitor : public VideoScopeReadings, public VideoHistogramMonitor {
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
    VideoScopeReadings* readings() override { return this; }
    // A new generation; with `clear` the results are emptied.
    void invalidate(bool clear);
    void poll();

    const std::vector<std::vector<double>>& channels() const override { return channels_; }
    const QImage& waveform() const override { return waveform_; }
    bool waveformMode() const override { return waveformMode_; }
    void setWaveformMode(bool on) override;
    bool displayLinked() const override { return displayLinked_; }
    // The panel's clock: true while it is on screen.
    void setDisplayLinked(bool linked) override;
    bool busy() const { return busy_; }
    bool timerRunning() const { return timer_.isActive(); }
    std::uint64_t generation() const { return generation_; }
    int analysesStarted() const { return analysesStarted_; }
    VideoScopeSource* source() const { return source_.get(); }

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
