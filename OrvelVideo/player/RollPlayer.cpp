#include "OrvelVideo/player/RollPlayer.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/VectorState.h"
#include "OrvelVideo/media/RollAudioSource.h"
#include "OrvelVideo/media/SegmentFrameSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace orvel {

namespace {

// One frame in the compositor, so none waits there behind another, the next
// decoded meanwhile; and frames made but not yet shown.
constexpr int maxInCompositor = 1;
constexpr int maxOutstanding = 2;
constexpr int maxAhead = 6;
// Sound decoded ahead of the sink, in frames.
constexpr std::int64_t soundAhead = PlaybackAudioSink::sampleRate / 2;
constexpr std::int64_t soundChunk = PlaybackAudioSink::sampleRate / 50;
// Times closer than this are the same time.
constexpr double sameTime = 1e-6;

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

// A duration measured again and again: the first sample sets the mean;
// later ones move it a fifth of the way. For a drawing the estimate is the
// longer of the mean and the last sample: a drawing that slows down counts
// at once (frames asked for on a shorter one would come late), and one slow
// drawing among fast ones counts only until the next, instead of holding
// the estimate high for many frames (frames asked for too far ahead leave
// the picture as long on an older one).
// `jumped` while the last sample came well above the estimate before it,
// until the next one tells a slow-down (it comes as long, and both count)
// from a single slow one (it does not, and the slow one is forgotten).
struct Estimate {
    double value = 0;
    double mean = 0;
    bool known = false;
    bool jumped = false;
    void add(double sample, bool followLast)
    {
        if (jumped && sample <= 1.5 * before.value + sameTime)
            mean = before.mean;
        const bool jump = known && sample > 1.5 * value + sameTime;
        if (jump)
            before = {value, mean};
        mean = known ? 0.8 * mean + 0.2 * sample : sample;
        value = followLast ? std::max(mean, sample) : mean;
        known = true;
        jumped = jump;
    }

private:
    struct {
        double value = 0, mean = 0;
    } before; // what it was before the jump
};

// Frames decoded ahead at most this far when the player looks for the first
// frame it can show in time.
constexpr double longestSkip = 2.0;

RollPlayer::Options withClock(RollPlayer::Options options)
{
    if (!options.steadyClock)
        options.steadyClock = PlayerClock::system();
    return options;
}

} // namespace

// The decoding side: a thread that decodes the frames wanted and hands them
// to the compositor, whose results come back to the player's thread. While
// playing it asks for the first frame of the grid that can be on screen by
// its time: the clock now, plus the longer of decoding a frame and the
// compositor's frames still before it, plus drawing one. A frame decoded is
// drawn as soon as the compositor is free, even when it will come late:
// dropping it would only hold the picture longer on an older frame, since any
// later one must still be decoded and drawn. Only a frame held up by making
// the renderer (seconds) is dropped, before or after its drawing. Paused after a seek, the next
// frame of the grid is decoded ahead, so that playing (or stepping) from
// there draws at once instead of waiting for a decoder that starts again
// (frame threads give their first picture only after several frames' work).
// What decoding and drawing take is measured on the player's steady clock,
// from frames asked for while playing only; a frame for which the compositor
// made its renderer is not counted.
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

    Pipeline(RollPlayer* owner, VideoCompositor::Options options, std::shared_ptr<PlayerClock> steady,
             std::function<void(double)> decoding)
        : owner(owner), steady(std::move(steady)), decoding(std::move(decoding)),
          compositor(reporting(std::move(options)))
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

    // The compositor tells when it makes its renderer: the player says so,
    // and the frames it was made for are not counted in the pacing.
    VideoCompositor::Options reporting(VideoCompositor::Options options)
    {
        options.preparingRenderer = [this, chained = std::move(options.preparingRenderer)](bool preparing) {
            if (chained)
                chained(preparing);
            if (!preparing)
                renderersMade.fetch_add(1);
            rendererReady.store(!preparing);
            QMetaObject::invokeMethod(
                owner, [owner = owner, preparing] { owner->setPreparing(preparing); }, Qt::QueuedConnection);
        };
        return options;
    }

    void setItem(const RollPlayerItem* item)
    {
        std::lock_guard lock(mutex);
        work.asset = item ? item->asset() : nullptr;
        if (item)
            setCompositionLocked(item->videoComposition());
        // Another roll: what frames cost is learnt again.
        ahead = {};
        decodeTime = {};
        renderTime = {};
        lastDecoded = -1;
        asleep = false;
    }
    void setComposition(const VideoComposition& composition)
    {
        std::lock_guard lock(mutex);
        setCompositionLocked(composition);
        asleep = false;
    }
    void setCompositionLocked(const VideoComposition& composition)
    {
        const auto width = std::size_t(std::max<std::int64_t>(0, composition.renderWidth));
        const auto height = std::size_t(std::max<std::int64_t>(0, composition.renderHeight));
        if (width != work.width || height != work.height)
            renderTime = {}; // another size draws at another cost
        work.instruction = composition.instruction;
        work.width = width;
        work.height = height;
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
            asleep = false;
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
            asleep = false;
        }
        wake.notify_all();
    }
    // A result has reached the player's thread.
    void received()
    {
        std::lock_guard lock(mutex);
        --arriving;
    }
    // Frames made have left the player's queue (shown, dropped or voided).
    void consumed(int count = 1)
    {
        if (count == 0)
            return;
        {
            std::lock_guard lock(mutex);
            waiting -= count;
            asleep = false;
        }
        wake.notify_all();
    }

    RollPlayer::PipelineState state() const
    {
        std::lock_guard lock(mutex);
        return {asleep, holdsFrame, outstanding, arriving};
    }

    bool hasWorkLocked() const
    {
        // Until drawing a frame while playing has been measured, one frame at
        // a time: none is asked for blind behind another. So too after a
        // drawing that took much longer than expected: the next drawing
        // tells whether they all slowed down (asked for on the short
        // estimate, the next frames would all come late) or that one alone
        // did (asked for on the long one, far ahead of the clock).
        // Paused, the frame after a seek's is decoded while the seek's frame
        // is drawn: a decoder that starts again (frame threads give their
        // first picture only after several frames' work) is then done by the
        // time Play is pressed on that picture.
        const bool drawingKnown = renderTime.known && !renderTime.jumped;
        const int most = work.seekTime || drawingKnown || !work.playing ? maxOutstanding : 1;
        if (!work.asset || !work.instruction || outstanding >= most || outstanding + waiting >= maxAhead)
            return false;
        if (work.seekTime)
            return true;
        if (!work.frameDuration.isNumeric() || work.frameDuration.value <= 0)
            return false;
        if (!work.playing)
            return ahead.wanted && outstanding == inCompositor;
        return compare(multiplied(work.frameDuration, work.nextIndex), work.asset->duration) < 0;
    }

    // The frames the decoder goes through to reach grid frame `index`: from
    // the last one decoded in the same clip, or from the clip's start (whose
    // first frames wait decoded).
    std::int64_t framesToDecode(std::int64_t index) const
    {
        const MediaTime frameDuration = work.frameDuration;
        const int segment = SegmentFrameSource::segmentIndex(*work.asset, multiplied(frameDuration, index));
        if (lastDecoded >= 0 && index > lastDecoded &&
            SegmentFrameSource::segmentIndex(*work.asset, multiplied(frameDuration, lastDecoded)) == segment)
            return index - lastDecoded;
        if (segment < 0)
            return 1;
        const double start = work.asset->segments[std::size_t(segment)].start.seconds();
        return std::max<std::int64_t>(1, index - gridIndexAtOrAfter(start, frameDuration.seconds()));
    }

    // The first grid frame from the next one on that can be drawn by its
    // time: decoding up to it (beside the compositor's frame under way),
    // then drawing it. When none can within the longest skip, the nearest
    // that the compositor alone allows.
    std::int64_t firstInTimeLocked() const
    {
        const double frame = work.frameDuration.seconds();
        // The frame decoded ahead costs no decoding: drawing it now moves
        // the picture on soonest, unless the clock has passed it already
        // (Play pressed long after, or the renderer made meanwhile).
        const double clock = clockTime.load();
        if (ahead.frame && ahead.index >= work.nextIndex && double(ahead.index + 1) * frame > clock + sameTime)
            return ahead.index;
        const double waitForCompositor = std::max(0.0, freeAt - steady->now());
        const std::int64_t nearest =
            std::max(work.nextIndex, gridIndexAtOrAfter(clock + waitForCompositor + renderTime.value, frame));
        const auto furthest = nearest + std::int64_t(std::ceil(longestSkip / frame));
        // Within the clip the decoder is in, or the next when its decoder is
        // open already (it starts within the frame source's look-ahead):
        // any further one would be opened first.
        const auto segmentOf = [&](std::int64_t index) {
            return SegmentFrameSource::segmentIndex(*work.asset, multiplied(work.frameDuration, index));
        };
        const int current = segmentOf(lastDecoded >= 0 ? lastDecoded : nearest);
        const auto& segments = work.asset->segments;
        const int reachable =
            current + 1 < int(segments.size()) &&
                    segments[std::size_t(current + 1)].start.seconds() < clock + SegmentFrameSource::defaultLookahead
                ? current + 1
                : current;
        for (std::int64_t index = nearest; index <= furthest; ++index) {
            if (segmentOf(index) > reachable)
                break;
            const double decoding = decodeTime.value * double(framesToDecode(index));
            if (clock + std::max(decoding, waitForCompositor) + renderTime.value <= double(index) * frame + sameTime)
                return index;
        }
        return nearest;
    }

    void run(std::stop_token quit)
    {
        std::unique_ptr<SegmentFrameSource> source;
        std::shared_ptr<const RollTimeline> sourceAsset;
        while (true) {
            Work job;
            MediaTime time;
            bool seekFrame = false;
            bool decodingAhead = false;
            std::int64_t index = 0;
            std::int64_t decodes = 1;
            std::stop_token stop;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, quit, [&] {
                    asleep = !hasWorkLocked();
                    return !asleep;
                });
                if (quit.stop_requested())
                    return;
                if (work.asset != sourceAsset) {
                    source.reset();
                    ahead = {};
                    sourceAsset = work.asset;
                    source = std::make_unique<SegmentFrameSource>(*sourceAsset);
                    ++sourcesMade;
                }
                if (work.seekTime) {
                    time = *work.seekTime;
                    work.seekTime.reset();
                    seekFrame = true;
                    index = static_cast<std::int64_t>(
                        std::floor(time.seconds() / work.frameDuration.seconds() + sameTime));
                } else if (!work.playing) {
                    decodingAhead = true;
                    ahead.wanted = false;
                    index = ahead.index;
                    time = multiplied(work.frameDuration, index);
                    if (compare(time, work.asset->duration) >= 0)
                        continue;
                } else {
                    index = firstInTimeLocked();
                    work.nextIndex = index + 1;
                    time = multiplied(work.frameDuration, index);
                    if (compare(time, work.asset->duration) >= 0)
                        continue;
                    decodes = framesToDecode(index);
                }
                job = work;
                stop = decodeStop.get_token();
                ++outstanding;
                holdsFrame = true;
            }
            const double seconds = time.seconds();
            const bool paced = job.playing && !seekFrame;
            const double began = steady->now();
            const auto dimension = std::int64_t(std::max(job.width, job.height));
            std::shared_ptr<const SourceVideoFrame> frame;
            SourceFrameSpan span;
            bool decoded = true;
            {
                std::lock_guard lock(mutex);
                if (!decodingAhead && ahead.frame && ahead.dimension == dimension &&
                    compare(time, ahead.span.start) >= 0 && compare(time, ahead.span.end) < 0) {
                    frame = std::move(ahead.frame);
                    span = ahead.span;
                    decoded = false;
                }
                if (!decodingAhead)
                    ahead = {};
            }
            try {
                if (decoded) {
                    if (decoding)
                        decoding(seconds);
                    source->setMaximumDimension(dimension);
                    frame = source->frame(time, stop, &span);
                }
            } catch (const CancellationError&) {
                if (decodingAhead) {
                    doneAhead();
                    continue;
                }
                finish({job.generation, seconds, 0, 0, seekFrame, FrameOutcome{}});
                continue;
            } catch (const RenderError& error) {
                if (decodingAhead) {
                    // Asked for again, it fails then.
                    doneAhead();
                    continue;
                }
                finish({job.generation, seconds, 0, 0, seekFrame,
                        FrameOutcome{FrameOutcome::Kind::failed, nullptr, error.message()}});
                continue;
            }
            if (decodingAhead) {
                doneAhead([&] {
                    if (job.asset != work.asset)
                        return;
                    lastDecoded = index;
                    ahead.frame = std::move(frame);
                    ahead.span = span;
                    ahead.index = index;
                    ahead.dimension = dimension;
                });
                continue;
            }
            Result result{job.generation, seconds, span.start.seconds(), span.end.seconds(), seekFrame, {}};
            double given = 0;
            int made = 0;
            {
                std::unique_lock lock(mutex);
                // What one frame costs to decode, from the frames it went
                // through for this one.
                if (paced && decoded)
                    decodeTime.add((steady->now() - began) / double(decodes), false);
                if (decoded)
                    lastDecoded = index;
                // Paused on a seek's frame: the next one is decoded ahead
                // while this one is drawn.
                if (seekFrame && !job.playing && job.generation == work.generation && !work.playing) {
                    ahead.index = index + 1;
                    ahead.wanted = true;
                }
                // Room in the compositor: it is taken just when the frame
                // before is done.
                const int madeBefore = renderersMade.load();
                wake.wait(lock, quit, [&] {
                    asleep = inCompositor >= maxInCompositor && !stop.stop_requested();
                    return !asleep;
                });
                if (quit.stop_requested())
                    return;
                if (stop.stop_requested()) {
                    lock.unlock();
                    finish(std::move(result));
                    continue;
                }
                if (paced && renderersMade.load() != madeBefore) {
                    // It waited for the renderer to be made: long past its
                    // time, it is chosen again from the clock.
                    lock.unlock();
                    result.stale = true;
                    finish(std::move(result));
                    continue;
                }
                given = steady->now();
                freeAt = std::max(freeAt, given) + renderTime.value;
                ++inCompositor;
                holdsFrame = false;
                made = renderersMade.load();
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
            request.finish = [this, result = std::move(result), paced, given, made](FrameOutcome outcome) mutable {
                {
                    std::lock_guard lock(mutex);
                    const double now = steady->now();
                    // The compositor's own time for the frame: from when it
                    // could start on it (given, or the frame before done).
                    const bool waitedForRenderer = renderersMade.load() != made;
                    if (paced && outcome.kind == FrameOutcome::Kind::frame && !waitedForRenderer)
                        renderTime.add(now - std::max(given, lastFinished), true);
                    result.stale = waitedForRenderer;
                    lastFinished = now;
                    --inCompositor;
                    freeAt = now + renderTime.value * inCompositor;
                }
                result.outcome = std::move(outcome);
                finish(std::move(result), false);
            };
            compositor.startRequest(std::move(request));
        }
    }

    // The frame decoded ahead is done with; `keep` stores it.
    void doneAhead(const std::function<void()>& keep = {})
    {
        {
            std::lock_guard lock(mutex);
            if (keep)
                keep();
            --outstanding;
            holdsFrame = false;
            asleep = false;
        }
        wake.notify_all();
    }

    // A frame's result goes to the player: from the decoding thread (`held`:
    // the frame it held), or from the compositor.
    void finish(Result result, bool held = true)
    {
        {
            std::lock_guard lock(mutex);
            --outstanding;
            if (held)
                holdsFrame = false;
            ++waiting;
            ++arriving;
            asleep = false;
        }
        wake.notify_all();
        QMetaObject::invokeMethod(
            owner,
            [owner = owner, result = std::move(result)]() mutable { owner->receive(std::move(result)); },
            Qt::QueuedConnection);
    }

    RollPlayer* owner;
    std::shared_ptr<PlayerClock> steady;
    std::function<void(double)> decoding;
    mutable std::mutex mutex;
    std::condition_variable_any wake;
    Work work;
    std::stop_source decodeStop;
    bool asleep = false; // it found nothing to do and nothing woke it since
    int outstanding = 0; // being decoded or in the compositor
    bool holdsFrame = false; // the thread has a frame it has not handed on
    int inCompositor = 0;
    int waiting = 0;  // finished and not yet taken off the player's queue
    int arriving = 0; // finished and not yet received by the player
    Estimate decodeTime; // one frame's decoding
    Estimate renderTime; // one frame's drawing
    std::int64_t lastDecoded = -1; // the grid frame decoded last
    // The grid frame after a paused seek's: wanted, then decoded ahead (at
    // the render size `dimension`), until a frame it shows is asked for or
    // anything else is decoded.
    struct Ahead {
        bool wanted = false;
        std::int64_t index = -1;
        std::shared_ptr<const SourceVideoFrame> frame;
        SourceFrameSpan span;
        std::int64_t dimension = 0;
    } ahead;
    double freeAt = 0;             // the steady time the compositor is expected to be done
    double lastFinished = 0; // the steady time its last frame finished
    std::atomic<double> clockTime{0};
    std::atomic<int> renderersMade{0};
    std::atomic<bool> rendererReady{false};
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

    // It has decoded all it keeps ahead, or can decode no more.
    bool settled()
    {
        std::lock_guard lock(mutex);
        return ended || broken || std::int64_t(buffer.size()) >= 2 * soundAhead;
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
    : PreviewPlayer(parent), options_(withClock(std::move(options))),
      clock_([steady = options_.steadyClock] { return steady->now(); })
{
    pipeline_ = std::make_unique<Pipeline>(this, options_.compositor, options_.steadyClock, options_.decoding);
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

RollPlayer::PipelineState RollPlayer::pipelineState() const
{
    PipelineState state = pipeline_->state();
    state.soundSettled = !sound_ || sound_->settled();
    return state;
}

void RollPlayer::requestScopeReduction()
{
    pipeline_->scopeReduction.store(true);
}

QString RollPlayer::status() const
{
    return preparing_ && item_ ? QString::fromUtf8(preparingLookStatus) : QString();
}

void RollPlayer::setPreparing(bool preparing)
{
    if (preparing_ == preparing)
        return;
    preparing_ = preparing;
    emit statusChanged();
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

std::int64_t RollPlayer::gridIndex(double time) const
{
    return static_cast<std::int64_t>(std::floor(time / frameSeconds() + sameTime));
}

void RollPlayer::replaceCurrentItem(std::shared_ptr<RollPlayerItem> item)
{
    if (playing_)
        pause();
    const bool hadStatus = !status().isEmpty();
    item_ = std::move(item);
    clearReady();
    shown_.reset();
    stats_ = {};
    endReported_ = false;
    position_ = 0;
    emit readyChanged(false);
    if (hadStatus != !status().isEmpty())
        emit statusChanged();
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
    // The clock runs at once. A seek still under way gives its frame when it
    // comes in time, as any other.
    if (seekPending_) {
        seekPending_ = false;
        position_ = seekTime_;
    }
    startClock(position_);
    beginCounting(position_);
    pipeline_->setPlaying(true, gridIndexAfter(position_, frameSeconds()));
    armTick();
}

void RollPlayer::pause()
{
    if (!playing_)
        return;
    if (seekPending_) {
        // The seek's frame is the picture of the stopped clock.
        position_ = seekTime_;
    } else {
        tick(); // what is due now is shown first
        if (!playing_)
            return; // that was the end
        position_ = std::clamp(clock_.now(), 0.0, duration());
        countMissedUpTo(position_);
    }
    playing_ = false;
    clock_.stop();
    stopSound();
    stopTicks();
    pipeline_->setPlaying(false, std::nullopt);
    if (!seekPending_)
        showStill(position_);
    clearReady();
}

double RollPlayer::currentTime() const
{
    if (seekPending_)
        return seekTime_;
    if (playing_ && clock_.running())
        return std::clamp(clock_.now(), 0.0, duration());
    return position_;
}

void RollPlayer::seek(double seconds, double toleranceBefore, double toleranceAfter)
{
    (void)toleranceBefore;
    (void)toleranceAfter;
    if (!item_ || !std::isfinite(seconds))
        return;
    const double time = std::clamp(seconds, 0.0, duration());
    if (playing_ && !seekPending_)
        countMissedUpTo(std::clamp(clock_.now(), 0.0, duration()));
    position_ = time;
    endReported_ = false;
    restart(time);
    if (playing_ && !pipeline_->rendererReady.load()) {
        // The renderer is still being made: the clock does not wait for it.
        seekPending_ = false;
        startClock(time);
        beginCounting(time);
    }
}

void RollPlayer::cancelPendingSeeks()
{
    if (!seekPending_)
        return;
    // The seek's frame is dropped; the position stays where it was asked.
    position_ = seekTime_;
    seekPending_ = false;
    pipeline_->restart(++generation_, std::nullopt, playing_, gridIndexAfter(position_, frameSeconds()));
    if (playing_) {
        startClock(position_);
        beginCounting(position_);
    }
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
    const double interval = std::max(1, options_.timeIntervalMs) / 1000.0;
    signalSlot_ = static_cast<std::int64_t>(std::floor(time / interval + sameTime));
}

void RollPlayer::stopSound()
{
    sound_.reset();
    if (sink_)
        sink_->stop();
    sink_.reset();
}

void RollPlayer::armTick()
{
    const std::uint64_t token = ++tickToken_;
    options_.steadyClock->after(this, tickSeconds, [this, token] {
        if (token != tickToken_ || !playing_)
            return;
        tick();
        if (playing_ && token == tickToken_)
            armTick();
    });
}

void RollPlayer::stopTicks()
{
    ++tickToken_;
}

void RollPlayer::clearReady()
{
    pipeline_->consumed(int(ready_.size()));
    ready_.clear();
}

void RollPlayer::beginCounting(double time)
{
    nextExpected_ = onScreen(time) ? gridIndex(time) + 1 : gridIndex(time);
}

void RollPlayer::countMissedUpTo(double time)
{
    const std::int64_t frames = gridIndexAtOrAfter(duration(), frameSeconds());
    const std::int64_t last = std::min(gridIndex(time), frames - 1);
    if (last >= nextExpected_) {
        stats_.missed += last + 1 - nextExpected_;
        nextExpected_ = last + 1;
    }
}

bool RollPlayer::onScreen(double time) const
{
    if (!shown_)
        return false;
    // Compared as the time a seek to it would ask for.
    const MediaTime asked = MediaTime::fromSeconds(time, 60000);
    const double at = asked.isNumeric() ? asked.seconds() : time;
    const double end = duration();
    if (at < shownStart_ - 1e-9)
        return false;
    // A frame shown up to the roll's end also holds the end.
    return at < shownEnd_ - 1e-9 || (shownEnd_ >= end - 1e-9 && at >= end - 1e-9);
}

void RollPlayer::showStill(double time)
{
    if (onScreen(time))
        return;
    const MediaTime asked = MediaTime::fromSeconds(time, 60000);
    const double at = asked.isNumeric() ? asked.seconds() : time;
    const double end = duration();
    for (const Result& made : ready_) {
        if (at >= made.spanStart - 1e-9 &&
            (at < made.spanEnd - 1e-9 || (made.spanEnd >= end - 1e-9 && at >= end - 1e-9))) {
            show(made);
            return;
        }
    }
    restart(time);
}

void RollPlayer::receive(Result result)
{
    pipeline_->received();
    if (result.generation != generation_ || !item_) {
        pipeline_->consumed();
        return;
    }
    if (result.stale && !(result.seekFrame && seekPending_)) {
        // Held up by making the renderer: older than anything worth showing.
        ++stats_.dropped;
        pipeline_->consumed();
        return;
    }
    if (result.outcome.kind != FrameOutcome::Kind::frame) {
        pipeline_->consumed();
        if (result.outcome.kind == FrameOutcome::Kind::failed)
            fail(result.outcome.error);
        return;
    }
    if (result.seekFrame && seekPending_) {
        pipeline_->consumed();
        seekPending_ = false;
        show(result);
        if (playing_) {
            startClock(result.time);
            beginCounting(result.time);
        }
        return;
    }
    if (!playing_) {
        pipeline_->consumed();
        return;
    }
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
    const auto noteLag = [&] {
        if (shown_)
            stats_.largestLag = std::max(stats_.largestLag, std::min(now, end) - shown_->time);
    };
    noteLag();
    // Frames whose time has come: the latest of them is shown, the others
    // dropped. One that came late is still the newest picture there is, so it
    // is shown (and counted late) unless a later one is due.
    // A frame leaves the queue before it is shown: a slot of frameShown may
    // seek or pause, which empties the queue and stops this tick.
    const std::uint64_t ticking = tickToken_;
    while (!ready_.empty() && ready_.front().time <= now + sameTime) {
        const Result next = std::move(ready_.front());
        ready_.pop_front();
        pipeline_->consumed();
        const bool superseded = !ready_.empty() && ready_.front().time <= now + sameTime;
        const bool late = now - next.time > frame + sameTime;
        if (superseded) {
            ++stats_.dropped;
        } else {
            const std::int64_t index = gridIndex(next.time);
            if (index >= nextExpected_) {
                stats_.missed += index - nextExpected_;
                nextExpected_ = index + 1;
            }
            ++stats_.shown;
            stats_.late += late ? 1 : 0;
            show(next);
            if (!playing_ || seekPending_ || ticking != tickToken_)
                return;
        }
    }
    noteLag();
    // The time signal, once in each interval of playing time.
    const double interval = std::max(1, options_.timeIntervalMs) / 1000.0;
    const auto slot = static_cast<std::int64_t>(std::floor(std::min(now, end) / interval + sameTime));
    if (slot != signalSlot_ && now < end) {
        signalSlot_ = slot;
        emit timeChanged(std::clamp(now, 0.0, end));
    }
    if (now >= end)
        finishAtEnd();
}

void RollPlayer::finishAtEnd()
{
    const double end = duration();
    position_ = end;
    countMissedUpTo(end);
    playing_ = false;
    clock_.stop();
    stopSound();
    stopTicks();
    pipeline_->setPlaying(false, std::nullopt);
    showStill(end);
    clearReady();
    emit timeChanged(end);
    if (!endReported_) {
        endReported_ = true;
        emit playedToEnd();
    }
}

void RollPlayer::show(const Result& result)
{
    auto shown = std::make_shared<ShownVideoFrame>();
    shown->frame = result.outcome.frame;
    shown->time = result.time;
    shown->sequence = ++sequence_;
    shown_ = std::move(shown);
    shownStart_ = result.spanStart;
    shownEnd_ = result.spanEnd;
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
    if (playing_) {
        position_ = std::clamp(currentTime(), 0.0, duration());
        playing_ = false;
        clock_.stop();
        stopSound();
        stopTicks();
    }
    clearReady();
    seekPending_ = false;
    item_->status_ = RollPlayerItem::Status::failed;
    item_->error_ = message;
    pipeline_->restart(++generation_, std::nullopt, false, 0);
    emit failed(QString::fromStdString(message));
}

} // namespace orvel
