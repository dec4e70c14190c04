/*
 * Turns the sound written to an output, or a monotonic clock, into the time a player shows. The
 * sink converts between its callers' 48 kHz frames and the device's format, in both data and
 * counts. The clock subtracts the sink's buffered frames from those reported through wrote(), so
 * each accepted write has to be reported. Once the sink fails, the clock carries on from its last
 * time without it.
 */
#include "OrvelVideo/player/PlaybackClock.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace orvel {

namespace {

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

AVSampleFormat sampleFormat(QAudioFormat::SampleFormat format)
{
    // These are the interleaved sample formats, so one plane pointer each way is enough in
    // write().
    switch (format) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

class SystemAudioSink final : public PlaybackAudioSink {
public:
    ~SystemAudioSink() override
    {
        stop();
        if (resampler_)
            swr_free(&resampler_);
    }

    bool start() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        // When the device takes the format as it is, resampler_ stays null and write() passes
        // samples through unconverted.
        if (!device.isFormatSupported(format)) {
            format = device.preferredFormat();
            if (!format.isValid() || sampleFormat(format.sampleFormat()) == AV_SAMPLE_FMT_NONE)
                return false;
            AVChannelLayout in, out;
            av_channel_layout_default(&in, 2);
            av_channel_layout_default(&out, format.channelCount());
            const int made =
                swr_alloc_set_opts2(&resampler_, &out, sampleFormat(format.sampleFormat()),
                                    format.sampleRate(), &in, AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
            av_channel_layout_uninit(&out);
            if (made < 0 || swr_init(resampler_) < 0)
                return false;
        }
        format_ = format;
        sink_ = std::make_unique<QAudioSink>(device, format);
        // A fifth of a second buffered: seeks restart the sound quickly.
        // sink_->setBufferSize(format.bytesForDuration(200000));
        io_ = sink_->start();
        return io_ && sink_->error() != QAudio::OpenError && sink_->error() != QAudio::FatalError;
    }

    void stop() override
    {
        if (sink_)
            sink_->stop();
        sink_.reset();
        // The sink owns this device, so the pointer must not outlive it.
        io_ = nullptr;
    }

    std::int64_t framesFree() const override
    {
        if (!sink_)
            return 0;
        return toOurFrames(sink_->bytesFree() / std::max(1, format_.bytesPerFrame()));
    }

    std::int64_t write(const std::int16_t* samples, std::int64_t frames) override
    {
        if (!io_)
            return 0;
        frames = std::min(frames, framesFree());
        if (frames <= 0)
            return 0;
        if (!resampler_) {
            // A frame is two 16-bit samples, 4 bytes. The bytes accepted are turned back into
            // whole frames, so 1920 bytes count as 480.
            const qint64 wrote = io_->write(reinterpret_cast<const char*>(samples), frames * 4);
            return std::max<qint64>(0, wrote) / 4;
        }
        // An upper bound that includes samples the resampler still holds from earlier calls; the
        // actual count comes from swr_convert.
        const int room = swr_get_out_samples(resampler_, int(frames));
        converted_.resize(std::size_t(std::max(0, room)) * std::size_t(format_.bytesPerFrame()));
        std::uint8_t* outPlanes[] = {reinterpret_cast<std::uint8_t*>(converted_.data())};
        const std::uint8_t* inPlanes[] = {reinterpret_cast<const std::uint8_t*>(samples)};
        const int made = swr_convert(resampler_, outPlanes, room, inPlanes, int(frames));
        if (made > 0)
            io_->write(converted_.data(), qint64(made) * format_.bytesPerFrame());
        // Counted in 48 kHz input frames, not device frames, since the caller drops this many from
        // its own buffer and reports them to the clock.
        return frames;
    }

    std::int64_t framesBuffered() const override
    {
        if (!sink_)
            return 0;
        const qint64 bytes = std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree());
        return toOurFrames(bytes / std::max(1, format_.bytesPerFrame()));
    }

    bool failed() const override
    {
        return !sink_ || sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError ||
               sink_->error() == QAudio::IOError;
    }

private:
    std::int64_t toOurFrames(std::int64_t deviceFrames) const
    {
        const int rate = std::max(1, format_.sampleRate());
        // Multiplies before dividing to keep the integer result: 441 frames at 44100 Hz give 441 *
        // 48000 / 44100 = 480, while dividing first would give 0.
        return deviceFrames * sampleRate / rate;
    }

    QAudioFormat format_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* io_ = nullptr;
    SwrContext* resampler_ = nullptr;
    std::vector<char> converted_;
};

} // namespace

namespace {

class SystemPlayerClock final : public PlayerClock {
public:
    double now() const override { return steadySeconds(); }
    void after(QObject* context, double seconds, std::function<void()> fire) override
    {
        // Rounds to the nearest millisecond, 0.0166 s to 17 ms, and a negative wait becomes 0.
        const auto delay = std::chrono::milliseconds(std::max<long long>(0, std::llround(seconds * 1000)));
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(fire));
    }
};

} // namespace

std::shared_ptr<PlayerClock> PlayerClock::system()
{
    static const auto clock = std::make_shared<SystemPlayerClock>();
    return clock;
}

std::unique_ptr<PlaybackAudioSink> makeSystemAudioSink()
{
    return std::make_unique<SystemAudioSink>();
}

PlaybackClock::PlaybackClock(SteadyTime steady)
    : steady_(steady ? std::move(steady) : SteadyTime(steadySeconds))
{
}

void PlaybackClock::start(double time, PlaybackAudioSink* sink)
{
    sink_ = sink;
    running_ = true;
    start_ = time;
    last_ = time;
    steadyStart_ = steady_();
    // Counts as the first report, so the time may run at most maxAheadOfSound past the start
    // before any sound is heard.
    heard_ = time;
    heardSteady_ = steadyStart_;
    written_ = 0;
}

void PlaybackClock::stop()
{
    // Brings last_ up to date while the clock still counts as running; afterwards now() only
    // returns last_.
    if (running_)
        now();
    running_ = false;
    sink_ = nullptr;
}

void PlaybackClock::handOver()
{
    sink_ = nullptr;
    // Restarts from the last time given out, not from the sound's position, which may lie behind
    // it.
    start_ = last_;
    steadyStart_ = steady_();
}

double PlaybackClock::now()
{
    if (!running_)
        return last_;
    // Checked before the sink is read, so a lost output moves to the steady clock within this same
    // call.
    if (sink_ && sink_->failed())
        handOver();
    if (sink_) {
        // Outputs report what they took in blocks; between two reports the
        // steady clock fills in, never running more than a block ahead of
        // the sound heard.
        const std::int64_t frames = std::max<std::int64_t>(0, written_ - sink_->framesBuffered());
        // Started at 10 s with 9600 frames written and 4800 still buffered, 4800 have been heard:
        // 10 + 4800 / 48000 = 10.1 s.
        const double heard = start_ + double(frames) / PlaybackAudioSink::sampleRate;
        const double steady = steady_();
        if (heard != heard_) {
            heard_ = heard;
            heardSteady_ = steady;
        }
        // With 10.1 s heard and 0.05 s passed since, this gives 10.15. If the next report says
        // 10.12, the maximum holds 10.15 until the sum passes it, so the time never steps back.
        // Without new reports it stops at 10.25.
        last_ = std::max(last_, heard_ + std::clamp(steady - heardSteady_, 0.0, maxAheadOfSound));
    } else {
        last_ = start_ + std::max(0.0, steady_() - steadyStart_);
    }
    return last_;
}

} // namespace orvel
