#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace orvel {

// The steady time a player runs on and the wake-ups it arms on it: the
// system's monotonic clock with Qt's precise timers, or a clock a test moves
// by hand, so that what a player shows is a statement about that time.
class PlayerClock {
public:
    virtual ~PlayerClock() = default;
    // Seconds that never go back; read from any thread.
    virtual double now() const = 0;
    // Calls `fire` on `context`'s thread once `seconds` have passed on this
    // clock, unless `context` is gone by then.
    virtual void after(QObject* context, double seconds, std::function<void()> fire) = 0;

    static std::shared_ptr<PlayerClock> system();
};

// Where a player's sound goes: 48 kHz stereo 16-bit frames, pushed by the
// player from the GUI thread. Counts are in frames of that format.
class PlaybackAudioSink {
public:
    static constexpr int sampleRate = 48000;
    virtual ~PlaybackAudioSink() = default;
    // Opens the output; false when there is no device or it cannot open.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Frames the sink takes now.
    virtual std::int64_t framesFree() const = 0;
    // Takes up to `frames` interleaved frames; returns how many it took.
    virtual std::int64_t write(const std::int16_t* samples, std::int64_t frames) = 0;
    // Frames written and not yet heard.
    virtual std::int64_t framesBuffered() const = 0;
    // The output was lost: it plays nothing more.
    virtual bool failed() const = 0;
};

// Makes the sink of one playback run; null for none.
using PlaybackAudioSinkFactory = std::function<std::unique_ptr<PlaybackAudioSink>()>;

// The default output device through Qt Multimedia's audio sink, resampled
// with libswresample when the device does not take 48 kHz stereo 16-bit.
std::unique_ptr<PlaybackAudioSink> makeSystemAudioSink();

// The time a player shows. With a sound output, the time of the sample being
// heard: what the sink has taken less what it still buffers. Without one, or
// once it is lost, a steady clock that goes on from the last time without a
// jump. A stalled sink stalls the time (after at most maxAheadOfSound: the
// steady clock smooths the blocks in which outputs report their progress).
class PlaybackClock {
public:
    static constexpr double maxAheadOfSound = 0.15;

    using SteadyTime = std::function<double()>; // seconds, never going back

    explicit PlaybackClock(SteadyTime steady = {});

    // Runs from `time`, driven by `sink` (none: the steady clock). The sink
    // is the caller's and outlives the run.
    void start(double time, PlaybackAudioSink* sink);
    // Holds the time where it is.
    void stop();
    bool running() const { return running_; }
    // Frames handed to the sink since start.
    void wrote(std::int64_t frames) { written_ += frames; }
    bool audioDriven() const { return sink_ != nullptr; }
    // The steady clock goes on from the last time (the sound stopped).
    void handOver();

    double now();

private:
    SteadyTime steady_;
    PlaybackAudioSink* sink_ = nullptr;
    bool running_ = false;
    double start_ = 0;       // the time at start, or where the steady clock took over
    double steadyStart_ = 0; // the steady time then
    double last_ = 0;
    double heard_ = 0;       // the sound heard at the last report
    double heardSteady_ = 0; // the steady time of that report
    std::int64_t written_ = 0;
};

} // namespace orvel
