#include "OrvelVideo/player/RollPlayer.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/VectorState.h"
#include "OrvelVideo/media/RollAudioSource.h"
#include "OrvelVideo/media/SegmentFrameSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace orvel {

namespace {

// Requests between the decoder and the compositor (it admits four), and
// frames made but not yet shown.
constexpr int maxOutstanding = 3;
constexpr int maxAhead = 6;
// Sound decoded ahead of the sink, in frames.
constexpr std::int64_t soundAhead = PlaybackAudioSink::sampleRate / 2;
constexpr std::int64_t soundChunk = PlaybackAudioSink::sampleRate / 50;

// The first frame of the composition's grid after `seconds`, and at or
// after it.
std::int64_t gridIndexAfter(double seconds, double frameSeconds)
{
    return static_cast<std::int64_t>(std::floor(seconds / frameSeconds + 1e-9)) + 1;
}
std::int64_t gridIndexAtOrAfter(double seconds, double frameSeconds)
{
    return static_cast<std::int64_t>(std::ceil(seconds / frameSeconds - 1e-9));
}

} // namespace

// The decoding side: a thread that decodes the frames wanted and hands them
// to the compositor, whose results come back to the player's thread.
struct RollPlayer::Pipeline {
    struct Work {
        std::shared_ptr<const RollTimeline> asset;
        std::shared_ptr<const VideoInstruction> instruction;
        std::size_t width = 0, height = 0;
        MediaTime frameDuration;
        std::uint64_t generation = 0;
        std::optional<MediaTime> seekTime;
        bool playing = false;
        std::int64_t nextIndex = 0;
    };

    Pipeline(RollPlayer* owner, VideoCompositor::Options options)
        : owner(owner), compositor(std::move(options))
    {
        thread = std::jthread([this](std::stop_token quit) {
            clearUpperVectorState();
            run(quit);
        });
    }
    ~Pipeline()
    {
        thread.request_stop();
        {
            std::lock_guard lock(mutex);
            decodeStop.request_stop();
        }
        wake.notify_all();
        thread.join();
    }

    void setItem(const RollPlayerItem* item)
    {
        std::lock_guard lock(mutex);
        work.asset = item ? item->asset() : nullptr;
        if (item)
            setCompositionLocked(item->videoComposition());
    }
    void setComposition(const VideoComposition& composition)
    {
        std::lock_guard lock(mutex);
        setCompositionLocked(composition);
    }
    void setCompositionLocked(const VideoComposition& composition)
    {
        work.instruction = composition.instruction;
        work.width = std::size_t(std::max<std::int64_t>(0, composition.renderWidth));
        work.height = std::size_t(std::max<std::int64_t>(0, composition.renderHeight));
        work.frameDuration = composition.frameDuration;
    }

    // A new generation: the frames under way are cancelled.
    void restart(std::uint64_t generation, std::optional<MediaTime> seekTime, bool playing,
                 std::int64_t nextIndex)
    {
        {
            std::lock_guard lock(mutex);
            work.generation = generation;
            work.seekTime = seekTime;
            work.playing = playing;
            work.nextIndex = nextIndex;
            if (seekTime)
                clockTime.store(seekTime->seconds());
            decodeStop.request_stop();
            decodeStop = std::stop_source();
        }
        compositor.cancelAllPendingRequests();
        wake.notify_all();
    }
    void setPlaying(bool playing, std::optional<std::int64_t> nextIndex)
    {
        {
            std::lock_guard lock(mutex);
            work.playing = playing;
            if (nextIndex)
                work.nextIndex = *nextIndex;
        }
        wake.notify_all();
    }
    // Frames made have left the player's queue (shown, dropped or voided).
    void consumed(int count = 1)
    {
        if (count == 0)
            return;
        {
            std::lock_guard lock(mutex);
            waiting -= count;
        }
        wake.notify_all();
    }

    bool hasWorkLocked() const
    {
        if (!work.asset || !work.instruction || outstanding >= maxOutstanding ||
            outstanding + waiting >= maxAhead)
            return false;
        if (work.seekTime)
            return true;
        if (!work.playing || !work.frameDuration.isNumeric() || work.frameDuration.value <= 0)
            return false;
        return compare(multiplied(work.frameDuration, work.nextIndex), work.asset->duration) < 0;
    }

    void run(std::stop_token quit)
    {
        std::unique_ptr<SegmentFrameSource> source;
        std::shared_ptr<const RollTimeline> sourceAsset;
        while (true) {
            Work job;
            MediaTime time;
            bool seekFrame = false;
            std::stop_token stop;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, quit, [&] { return hasWorkLocked(); });
                if (quit.stop_requested())
                    return;
                if (work.asset != sourceAsset) {
                    source.reset();
                    sourceAsset = work.asset;
                    source = std::make_unique<SegmentFrameSource>(*sourceAsset);
                    ++sourcesMade;
                }
                if (work.seekTime) {
                    time = *work.seekTime;
                    work.seekTime.reset();
                    seekFrame = true;
                    lastAsked = -1;
                } else {
                    // A renderer behind the clock goes on from the time the
                    // frame can be shown: the clock's now and what frames take
                    // from decoding to the screen, with a frame and a quarter
                    // of that as margin for its jitter. One slower than real
                    // time asks for frames as far apart as it makes them.
                    const double frame = work.frameDuration.seconds();
                    const double took = latency.load();
                    const double due = clockTime.load() + took;
                    double wanted = frame * double(work.nextIndex);
                    const double each = period.load();
                    if (each > frame * 1.05 && lastAsked >= 0)
                        wanted = std::max(wanted, lastAsked + each);
                    if (wanted + frame < due)
                        wanted = due + 0.25 * took + frame;
                    work.nextIndex = std::max(work.nextIndex, gridIndexAtOrAfter(wanted, frame));
                    time = multiplied(work.frameDuration, work.nextIndex);
                    lastAsked = time.seconds();
                    ++work.nextIndex;
                    if (compare(time, work.asset->duration) >= 0)
                        continue;
                }
                job = work;
                stop = decodeStop.get_token();
                ++outstanding;
            }
            const double seconds = time.seconds();
            const auto began = std::chrono::steady_clock::now();
            std::shared_ptr<const SourceVideoFrame> frame;
            try {
                frame = source->frame(time, stop);
            } catch (const CancellationError&) {
                finish({job.generation, seconds, seekFrame, FrameOutcome{}});
                continue;
            } catch (const RenderError& error) {
                finish({job.generation, seconds, seekFrame,
                        FrameOutcome{FrameOutcome::Kind::failed, nullptr, error.message()}});
                continue;
            }
            if (stop.stop_requested()) {
                finish({job.generation, seconds, seekFrame, FrameOutcome{}});
                continue;
            }
            FrameRequest request;
            request.compositionTime = time;
            request.instruction = job.instruction;
            request.source = std::move(frame);
            request.outputWidth = job.width;
            request.outputHeight = job.height;
            request.outputFormat = VideoFrameFormat::bgra8Unorm;
            request.frameDuration = job.frameDuration;
            request.scopeReduction = scopeReduction.exchange(false);
            const auto given = std::chrono::steady_clock::now();
            request.finish = [this, generation = job.generation, seconds, seekFrame, began,
                              given](FrameOutcome outcome) {
                if (outcome.kind == FrameOutcome::Kind::frame) {
                    const auto now = std::chrono::steady_clock::now();
                    const double took = std::chrono::duration<double>(now - began).count();
                    latency.store(0.8 * latency.load() + 0.2 * took);
                    // The compositor's own time for the frame: from when it
                    // could start on it (given, or the frame before done).
                    const double busy =
                        std::chrono::duration<double>(now - std::max(given, lastFinished)).count();
                    period.store(0.8 * period.load() + 0.2 * busy);
                    lastFinished = now;
                }
                finish({generation, seconds, seekFrame, std::move(outcome)});
            };
            compositor.startRequest(std::move(request));
        }
    }

    void finish(Result result)
    {
        {
            std::lock_guard lock(mutex);
            --outstanding;
            ++waiting;
        }
        wake.notify_all();
        QMetaObject::invokeMethod(
            owner,
            [owner = owner, result = std::move(result)]() mutable { owner->receive(std::move(result)); },
            Qt::QueuedConnection);
    }

    RollPlayer* owner;
    std::mutex mutex;
    std::condition_variable_any wake;
    Work work;
    std::stop_source decodeStop;
    int outstanding = 0;
    int waiting = 0;
    std::atomic<double> clockTime{0};
    std::atomic<double> latency{0};                     // seconds from decoding to a finished frame, smoothed
    std::atomic<double> period{0};                      // seconds between finished frames, smoothed
    std::chrono::steady_clock::time_point lastFinished; // the compositor's thread only
    double lastAsked = -1; // the worker's: the last frame time asked for while playing
    std::atomic<int> sourcesMade{0};
    std::atomic<bool> scopeReduction{false};
    // After what its requests finish with: going, it finishes those still
    // queued as cancelled.
    VideoCompositor compositor;
    std::jthread thread; // last: it stops before the rest goes
};

// The roll's sound decoded ahead of the sink on a thread of its own.
struct RollPlayer::Sound {
    Sound(std::shared_ptr<const RollTimeline> asset, double from)
    {
        thread = std::jthread([this, asset = std::move(asset), from](std::stop_token stop) {
            clearUpperVectorState();
            try {
                RollAudioSource source(*asset, stop);
                source.seek(MediaTime::fromSeconds(from, RollAudioSource::sampleRate));
                std::vector<std::int16_t> chunk;
                while (!stop.stop_requested()) {
                    {
                        std::unique_lock lock(mutex);
                        wake.wait(lock, stop, [&] { return std::int64_t(buffer.size()) < 2 * soundAhead; });
                        if (stop.stop_requested())
                            return;
                    }
                    chunk.clear();
                    const std::int64_t read = source.read(soundChunk, chunk);
                    std::lock_guard lock(mutex);
                    buffer.insert(buffer.end(), chunk.begin(), chunk.end());
                    if (read < soundChunk) {
                        ended = true;
                        return;
                    }
                }
            } catch (const CancellationError&) {
            } catch (const std::exception&) {
                std::lock_guard lock(mutex);
                broken = true;
            }
        });
    }

    // Moves what the sink takes; false once the sound cannot go on.
    bool feed(PlaybackAudioSink& sink, PlaybackClock& clock)
    {
        std::int64_t frames = 0;
        {
            std::lock_guard lock(mutex);
            if (broken)
                return false;
            const std::int64_t free = sink.framesFree();
            const std::int64_t have = std::int64_t(buffer.size()) / 2;
            const std::int64_t count = std::min(free, have);
            if (count > 0) {
                pending.assign(buffer.begin(), buffer.begin() + std::ptrdiff_t(count) * 2);
                frames = sink.write(pending.data(), count);
                buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(frames) * 2);
            }
        }
        wake.notify_all();
        clock.wrote(frames);
        return true;
    }

    std::mutex mutex;
    std::condition_variable_any wake;
    std::deque<std::int16_t> buffer;
    std::vector<std::int16_t> pending;
    bool ended = false;
    bool broken = false;
    std::jthread thread;
};

RollPlayer::RollPlayer(QObject* parent) : RollPlayer(Options{}, parent) {}

RollPlayer::RollPlayer(Options options, QObject* parent)
    : PreviewPlayer(parent), options_(std::move(options)), clock_(options_.steadyClock)
{
    pipeline_ = std::make_unique<Pipeline>(this, options_.compositor);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(4);
    connect(&frameTimer_, &QTimer::timeout, this, &RollPlayer::tick);
    timeTimer_.setTimerType(Qt::PreciseTimer);
    timeTimer_.setInterval(options_.timeIntervalMs);
    connect(&timeTimer_, &QTimer::timeout, this, [this] { emit timeChanged(currentTime()); });
}

RollPlayer::~RollPlayer()
{
    stopSound();
    pipeline_.reset();
}

int RollPlayer::frameSourcesMade() const
{
    return pipeline_->sourcesMade.load();
}

void RollPlayer::requestScopeReduction()
{
    pipeline_->scopeReduction.store(true);
}

double RollPlayer::duration() const
{
    return item_ && item_->asset() ? std::max(0.0, item_->asset()->duration.seconds()) : 0.0;
}

double RollPlayer::frameSeconds() const
{
    const MediaTime frame = item_ ? item_->videoComposition().frameDuration : MediaTime{};
    return frame.isNumeric() && frame.value > 0 ? frame.seconds() : 1.0 / 30;
}

void RollPlayer::replaceCurrentItem(std::shared_ptr<RollPlayerItem> item)
{
    if (playing_)
        pause();
    item_ = std::move(item);
    clearReady();
    shown_.reset();
    dropped_ = 0;
    endReported_ = false;
    position_ = 0;
    emit readyChanged(false);
    pipeline_->setItem(item_.get());
    if (item_)
        restart(0);
    else
        pipeline_->restart(++generation_, std::nullopt, false, 0);
}

void RollPlayer::replaceCurrentItem(std::shared_ptr<const RollTimeline> asset, VideoComposition composition)
{
    replaceCurrentItem(asset ? std::make_shared<RollPlayerItem>(std::move(asset), std::move(composition))
                             : std::shared_ptr<RollPlayerItem>());
}

void RollPlayer::setVideoComposition(VideoComposition composition)
{
    if (!item_)
        return;
    item_->composition_ = std::move(composition);
    pipeline_->setComposition(item_->composition_);
    if (playing_ && !seekPending_) {
        // The frames made ahead with the old look are voided; the picture
        // goes on from the clock with the new one.
        clearReady();
        pipeline_->restart(++generation_, std::nullopt, true, gridIndexAfter(clock_.now(), frameSeconds()));
    }
}

void RollPlayer::restart(double time)
{
    clearReady();
    seekPending_ = true;
    seekTime_ = time;
    clock_.stop();
    stopSound();
    pipeline_->restart(++generation_, MediaTime::fromSeconds(time, 60000), playing_,
                       gridIndexAfter(time, frameSeconds()));
}

void RollPlayer::play()
{
    if (!item_ || item_->status() == RollPlayerItem::Status::failed || playing_)
        return;
    playing_ = true;
    endReported_ = false;
    if (!seekPending_)
        startClock(position_);
    pipeline_->setPlaying(true, seekPending_
                                    ? std::nullopt
                                    : std::optional<std::int64_t>(gridIndexAfter(position_, frameSeconds())));
    frameTimer_.start();
    timeTimer_.start();
}

void RollPlayer::pause()
{
    if (!playing_)
        return;
    position_ = std::clamp(currentTime(), 0.0, duration());
    playing_ = false;
    clock_.stop();
    stopSound();
    frameTimer_.stop();
    timeTimer_.stop();
    pipeline_->setPlaying(false, std::nullopt);
    clearReady();
}

double RollPlayer::currentTime() const
{
    if (playing_ && clock_.running())
        return std::clamp(clock_.now(), 0.0, duration());
    return seekPending_ ? seekTime_ : position_;
}

void RollPlayer::seek(double seconds, double toleranceBefore, double toleranceAfter)
{
    (void)toleranceBefore;
    (void)toleranceAfter;
    if (!item_ || !std::isfinite(seconds))
        return;
    const double time = std::clamp(seconds, 0.0, duration());
    position_ = time;
    endReported_ = false;
    restart(time);
}

void RollPlayer::cancelPendingSeeks()
{
    if (!seekPending_)
        return;
    // The seek's frame is dropped; the position stays where it was asked.
    position_ = seekTime_;
    seekPending_ = false;
    pipeline_->restart(++generation_, std::nullopt, playing_, gridIndexAfter(position_, frameSeconds()));
    if (playing_)
        startClock(position_);
}

void RollPlayer::startClock(double time)
{
    stopSound();
    const auto& asset = item_->asset();
    const bool sounding =
        asset && std::any_of(asset->segments.begin(), asset->segments.end(),
                             [](const RollTimelineSegment& s) { return s.audio.has_value(); });
    if (sounding) {
        sink_ = options_.audioSink ? options_.audioSink() : makeSystemAudioSink();
        if (sink_ && !sink_->start())
            sink_.reset();
    }
    if (sink_)
        sound_ = std::make_unique<Sound>(asset, time);
    clock_.start(time, sink_.get());
    pipeline_->clockTime.store(time);
}

void RollPlayer::stopSound()
{
    sound_.reset();
    if (sink_)
        sink_->stop();
    sink_.reset();
}

void RollPlayer::clearReady()
{
    pipeline_->consumed(int(ready_.size()));
    ready_.clear();
}

void RollPlayer::receive(Result result)
{
    const bool queued = result.generation == generation_ && item_ && playing_ && !result.seekFrame &&
                        result.outcome.kind == FrameOutcome::Kind::frame;
    if (!queued)
        pipeline_->consumed();
    if (result.generation != generation_ || !item_)
        return;
    if (result.outcome.kind == FrameOutcome::Kind::cancelled)
        return;
    if (result.outcome.kind == FrameOutcome::Kind::failed) {
        fail(result.outcome.error);
        return;
    }
    if (result.seekFrame) {
        seekPending_ = false;
        show(result);
        if (playing_)
            startClock(result.time);
        return;
    }
    if (!queued)
        return;
    // Waits for its time; it counts against the frames made ahead until then.
    ready_.push_back(std::move(result));
    tick();
}

void RollPlayer::tick()
{
    if (!playing_ || seekPending_)
        return;
    if (sink_ && sound_ && !sound_->feed(*sink_, clock_)) {
        clock_.handOver();
        stopSound();
    }
    const double now = clock_.now();
    pipeline_->clockTime.store(now);
    const double frame = frameSeconds();
    const double end = duration();
    const bool ended = now >= end;
    while (!ready_.empty()) {
        const Result& next = ready_.front();
        if (now - next.time > frame) {
            ++dropped_;
        } else if (next.time <= now) {
            show(next);
        } else {
            break;
        }
        ready_.pop_front();
        pipeline_->consumed();
    }
    if (ended) {
        position_ = end;
        playing_ = false;
        clock_.stop();
        stopSound();
        frameTimer_.stop();
        timeTimer_.stop();
        pipeline_->setPlaying(false, std::nullopt);
        clearReady();
        emit timeChanged(end);
        if (!endReported_) {
            endReported_ = true;
            emit playedToEnd();
        }
    }
}

void RollPlayer::show(const Result& result)
{
    auto shown = std::make_shared<ShownVideoFrame>();
    shown->frame = result.outcome.frame;
    shown->time = result.time;
    shown->sequence = ++sequence_;
    shown_ = std::move(shown);
    const bool first = item_->status_ == RollPlayerItem::Status::unknown;
    if (first)
        item_->status_ = RollPlayerItem::Status::ready;
    emit frameShown();
    if (first)
        emit readyChanged(true);
}

void RollPlayer::fail(const std::string& message)
{
    if (item_->status_ == RollPlayerItem::Status::failed)
        return;
    if (playing_)
        pause();
    seekPending_ = false;
    item_->status_ = RollPlayerItem::Status::failed;
    item_->error_ = message;
    pipeline_->restart(++generation_, std::nullopt, false, 0);
    emit failed(QString::fromStdString(message));
}

} // namespace orvel
