/*
 * Keeps the scopes' readings in step with the frame on screen. configure() attaches a source,
 * poll() takes a reduced frame from it and sends the measuring to the runner, and finish()
 * publishes the result back on the application's thread. Between them, `generation_` marks results
 * that have gone out of date, `busy_` holds back a second analysis, and `measured_` keeps a frame
 * from being measured twice.
 */
#include "OrvelVideo/player/VideoHistogramMonitor.h"

#include "OrvelVideo/player/RollPlayer.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThreadPool>

namespace orvel {

LiveVideoHistogramMonitor::LiveVideoHistogramMonitor(SourceFactory sources, Runner runner, QObject* parent)
    : VideoScopeReadings(parent), sources_(std::move(sources)), runner_(std::move(runner))
{
    if (!sources_)
        sources_ = [](PreviewPlayer& player) -> std::unique_ptr<VideoScopeSource> {
            return player.makeScopeSource();
        };
    if (!runner_)
        runner_ = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
    timer_.setTimerType(Qt::PreciseTimer);
    // Integer division makes this 8 ms, so the timer fires about 125 times a second.
    timer_.setInterval(1000 / 120);
    connect(&timer_, &QTimer::timeout, this, &LiveVideoHistogramMonitor::poll);
}

LiveVideoHistogramMonitor::~LiveVideoHistogramMonitor() = default;

void LiveVideoHistogramMonitor::configure(PreviewPlayer& player, bool enabled, bool forceRefresh)
{
    if (enabled && player.hasCurrentItem()) {
        auto source = sources_(player);
        if (!source) {
            if (isAttached())
                detach(true);
            return;
        }
        // A new source is made on each enabled call just to learn the player's current item. If
        // that is the item already attached, the new source is discarded and the running one keeps
        // its state.
        if (!forceRefresh && source_ && source->item() == item_)
            return;
        // The old readings stay visible until the new item's first analysis replaces them, which
        // avoids a blank panel in between.
        detach(false);
        item_ = source->item();
        source_ = std::move(source);
        connect(source_.get(), &VideoScopeSource::frameShown, this, [this] {
            if (displayLinked_)
                poll();
        });
        source_->requestScopeReduction();
        startFallbackClock();
        return;
    }
    if (isAttached())
        detach(true);
}

void LiveVideoHistogramMonitor::detach(bool clear)
{
    timer_.stop();
    source_.reset();
    item_ = nullptr;
    invalidate(clear);
}

// Raising the generation makes finish() drop an analysis still running. `busy_` is left alone, so
// no new analysis starts until that one has reported back. Resetting `measured_` lets the frame on
// screen be measured again.
void LiveVideoHistogramMonitor::invalidate(bool clear)
{
    ++generation_;
    measured_ = 0;
    if (clear && (!channels_.empty() || !waveform_.isNull())) {
        channels_.clear();
        waveform_ = QImage();
        emit resultsChanged();
    }
}

void LiveVideoHistogramMonitor::startFallbackClock()
{
    if (displayLinked_ || !source_ || timer_.isActive())
        return;
    timer_.start();
}

void LiveVideoHistogramMonitor::setDisplayLinked(bool linked)
{
    displayLinked_ = linked;
    timer_.stop();
    if (linked)
        poll();
    else
        startFallbackClock();
}

void LiveVideoHistogramMonitor::setWaveformMode(bool on)
{
    if (waveformMode_ == on)
        return;
    waveformMode_ = on;
    emit waveformModeChanged();
}

void LiveVideoHistogramMonitor::poll()
{
    // A differing item means the player has moved on and configure() has not yet attached to the
    // new one.
    if (busy_ || !source_ || !item_ || source_->item() != item_)
        return;
    const auto shown = source_->shownFrame();
    // The conditional yields a temporary shared_ptr; binding it to a const reference keeps it
    // alive to the end of the function.
    const auto& frame = shown ? shown->frame : nullptr;
    if (!frame || !frame->scopes || shown->sequence == measured_) {
        // The next frame made brings its reduction.
        source_->requestScopeReduction();
        return;
    }
    busy_ = true;
    ++analysesStarted_;
    measured_ = shown->sequence;
    // The next frame made brings its reduction too, whenever it comes: a
    // seek while paused makes one frame only, and the panel's clock polls
    // when it is shown.
    source_->requestScopeReduction();
    const std::uint64_t generation = generation_;
    const VideoScopeSource* source = source_.get();
    QPointer<LiveVideoHistogramMonitor> self(this);
    // The job works on captured values and does not touch the monitor. `source` is captured only
    // to be compared, never dereferenced, since it may be destroyed meanwhile. The result is
    // posted to the application object because the monitor may be gone too; `self` is tested only
    // once the queued call runs.
    runner_([self, generation, source, reduction = frame->scopes] {
        VideoScopeResult result = VideoHistogramAnalyzer::measure(*reduction);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, source, result = std::move(result)]() mutable {
                if (self)
                    self->finish(generation, source, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void LiveVideoHistogramMonitor::finish(std::uint64_t generation, const VideoScopeSource* source,
                                       VideoScopeResult result)
{
    // Cleared before the checks, because a dropped result must also free the way for the next
    // poll. The generation test covers a new source that happens to get the old one's address.
    busy_ = false;
    if (generation != generation_ || source != source_.get() || !source_)
        return;
    waveform_ = std::move(result.waveform);
    channels_ = std::move(result.channels);
    emit resultsChanged();
}

} // namespace orvel
