/*
 * Turns a roll's timeline into one gapless run of stereo samples, decoding with FFmpeg where a
 * clip has sound and writing zeros elsewhere. read splits each request into runs that are wholly
 * sound or wholly silence, and moves position_ and segment_ forward only. One Decoder at a time
 * serves the current segment; it is made when its sound is first reached and dropped when the
 * segment is passed or seek is called. Within it, take asks fill for enough samples, fill drives
 * the codec, and append resamples into the queue that take empties.
 */
#include "OrvelVideo/media/RollAudioSource.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/FFmpegHandles.h"
#include "OrvelVideo/media/MovieFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <deque>

namespace orvel {

// One clip's sound, decoded and resampled, as samples at known positions of
// the roll.
struct RollAudioSource::Decoder {
    MovieFile movie;
    int stream;
    std::string name;
    ffmpeg::CodecContext codec;
    ffmpeg::Packet packet{av_packet_alloc()};
    ffmpeg::Frame frame{av_frame_alloc()};
    SwrContext* resampler = nullptr;
    std::int64_t clipStartSample; // the roll sample of the clip's time zero
    // Stays at -1 until the first frame is converted. From then on it equals readyStart plus half
    // the length of ready, since each sample is a left and a right value.
    std::int64_t nextSample = -1; // the roll sample of the next resampled sample
    std::deque<std::int16_t> ready; // interleaved, starting at readyStart
    std::int64_t readyStart = 0;
    bool ended = false;

    Decoder(const RollTimelineSegment& segment, std::int64_t fromSample, std::stop_token stop)
        : movie(MovieFile::open(segment.clipPath, stop)), stream(segment.audio->stream),
          name(segment.clipPath.filename().string()), clipStartSample(sampleAt(segment.start))
    {
        AVFormatContext* format = movie.format();
        if (stream < 0 || stream >= int(format->nb_streams))
            throw RenderError("Cannot read " + name);
        const AVStream* audio = format->streams[stream];
        const AVCodec* decoder = avcodec_find_decoder(audio->codecpar->codec_id);
        codec.reset(decoder ? avcodec_alloc_context3(decoder) : nullptr);
        if (!codec || avcodec_parameters_to_context(codec.get(), audio->codecpar) < 0
            || avcodec_open2(codec.get(), decoder, nullptr) < 0)
            throw RenderError("Cannot read " + name);
        codec->pkt_timebase = audio->time_base;
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        AVChannelLayout input;
        if (codec->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&input, &codec->ch_layout);
        else
            av_channel_layout_default(&input, 1);
        const int made = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, sampleRate, &input,
                                             codec->sample_fmt, codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input);
        if (made < 0 || swr_init(resampler) < 0)
            throw RenderError("Cannot read " + name);
        // Start a little before the sound is wanted; samples before are dropped.
        const double from = std::max(segment.audio->start.seconds(),
                                     double(fromSample - clipStartSample) / sampleRate);
        // Seconds become microseconds, then stream ticks: a read 24000 samples into the clip gives
        // 0.5 s, 500000 microseconds, and 24000 ticks in a 1/48000 time base.
        const auto target =
            av_rescale_q(static_cast<std::int64_t>(from * AV_TIME_BASE), AV_TIME_BASE_Q, audio->time_base);
        // The backward flag asks for a point at or before the target, so decoding may begin early;
        // take discards the surplus.
        av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
    }
    ~Decoder()
    {
        if (resampler)
            swr_free(&resampler);
    }

    // Resamples one frame onto the end of ready. A null input with a count of 0 drains what the
    // resampler has kept back.
    void append(const std::uint8_t** input, int inputSamples, std::int64_t firstSample)
    {
        // An upper bound on the output, used to size the buffer; swr_convert returns the true
        // number, and only that many samples are queued.
        const int room = swr_get_out_samples(resampler, inputSamples);
        if (room <= 0)
            return;
        std::vector<std::int16_t> out(std::size_t(room) * 2);
        std::uint8_t* planes[] = {reinterpret_cast<std::uint8_t*>(out.data())};
        const int made = swr_convert(resampler, planes, room, input, inputSamples);
        if (made < 0)
            throw RenderError("Cannot read " + name);
        // Only the first conversion takes its position from the caller. Later ones follow on by
        // sample count, so ready stays contiguous and one start position describes all of it.
        if (nextSample < 0) {
            nextSample = firstSample;
            readyStart = firstSample;
        }
        ready.insert(ready.end(), out.begin(), out.begin() + std::ptrdiff_t(made) * 2);
        nextSample += made;
    }

    // Decodes until samples up to `until` (a roll sample) are ready or the
    // sound ends.
    void fill(std::int64_t until)
    {
        AVFormatContext* format = movie.format();
        // Asks the codec for frames first and reads a packet only when it wants more input. The
        // loop may overshoot until, as whole frames are queued; the excess waits for the next
        // take.
        while (!ended && (nextSample < 0 || nextSample < until)) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0) {
                const std::int64_t pts = frame->best_effort_timestamp;
                const AVRational base = format->streams[stream]->time_base;
                const double seconds = pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * av_q2d(base);
                // The frame's time is placed on the roll: 0.5 s into a clip that starts at sample
                // 96000 gives 96000 + 24000 = 120000.
                append(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples,
                       clipStartSample + static_cast<std::int64_t>(std::llround(seconds * sampleRate)));
                continue;
            }
            if (received == AVERROR_EOF) {
                if (nextSample >= 0)
                    append(nullptr, 0, nextSample); // what the resampler still holds
                // Later calls return at once, and take fills whatever is missing with zeros.
                ended = true;
                break;
            }
            if (received != AVERROR(EAGAIN))
                throw RenderError("Cannot read " + name);
            const int read = av_read_frame(format, packet.get());
            if (read < 0) {
                // The null packet puts the codec into draining: it hands out its remaining frames
                // and then reports AVERROR_EOF, which ends the loop above.
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream && avcodec_send_packet(codec.get(), packet.get()) < 0) {
                av_packet_unref(packet.get());
                throw RenderError("Cannot read " + name);
            }
            // Packets of other streams are read too and must be released just the same before the
            // packet is reused.
            av_packet_unref(packet.get());
        }
    }

    // The sample at a roll position, when decoded; zero otherwise.
    void take(std::int64_t from, std::int64_t count, std::vector<std::int16_t>& out)
    {
        fill(from + count);
        // Drop what lies before `from`.
        while (readyStart < from && !ready.empty()) {
            ready.pop_front();
            ready.pop_front();
            ++readyStart;
        }
        for (std::int64_t i = 0; i < count; ++i) {
            // A queue that starts later than the wanted position gives silence until they meet:
            // with from at 990 and readyStart at 1000, ten silent samples come first.
            if (readyStart == from + i && !ready.empty()) {
                out.push_back(ready.front());
                ready.pop_front();
                out.push_back(ready.front());
                ready.pop_front();
                ++readyStart;
            } else {
                out.push_back(0);
                out.push_back(0);
            }
        }
    }
};

// A time of 1/2 s gives 24000. A time that is not numeric counts as 0, and one that cannot be
// rescaled is rounded from its seconds.
std::int64_t RollAudioSource::sampleAt(MediaTime time)
{
    if (!time.isNumeric())
        return 0;
    const MediaTime scaled = convertScale(time, sampleRate);
    return scaled.isNumeric() ? scaled.value : static_cast<std::int64_t>(std::llround(time.seconds() * sampleRate));
}

// total_ is computed from the member, as the parameter has been moved from by then; this relies on
// timeline_ being declared before total_.
RollAudioSource::RollAudioSource(RollTimeline timeline, std::stop_token stop)
    : timeline_(std::move(timeline)), stop_(std::move(stop)), total_(sampleAt(timeline_.duration))
{
}

// Defined here because destroying the unique_ptr needs the complete Decoder type, which the header
// only declares.
RollAudioSource::~RollAudioSource() = default;

bool RollAudioSource::hasAudio() const
{
    return std::any_of(timeline_.segments.begin(), timeline_.segments.end(),
                       [](const RollTimelineSegment& segment) { return segment.audio.has_value(); });
}

void RollAudioSource::seek(MediaTime time)
{
    position_ = std::clamp<std::int64_t>(sampleAt(time), 0, total_);
    // read searches forward only, so the search starts over, and the decoder goes because its
    // queue cannot be rewound.
    segment_ = 0;
    decoder_.reset();
}

std::int64_t RollAudioSource::read(std::int64_t count, std::vector<std::int16_t>& out)
{
    count = std::min(count, total_ - position_);
    std::int64_t done = 0;
    while (done < count) {
        if (stop_.stop_requested())
            throw CancellationError();
        // The segment whose sound covers the position, if any.
        while (segment_ < timeline_.segments.size()) {
            // A segment with sound is left where its sound ends, not its picture; the rest of the
            // picture becomes silence before the next segment's sound.
            const auto& segment = timeline_.segments[segment_];
            const std::int64_t end = segment.audio ? sampleAt(add(segment.start, segment.audio->end))
                                                   : sampleAt(add(segment.start, segment.duration));
            if (position_ < end)
                break;
            ++segment_;
            decoder_.reset();
        }
        // Starts as all that is still wanted and is cut at the next change. For a single 10 s clip
        // with sound from 2 s to 6 s, a read of 480000 from 0 makes runs of 96000 silent, 192000
        // sounding and 192000 silent samples.
        std::int64_t runEnd = position_ + (count - done);
        bool sounding = false;
        if (segment_ < timeline_.segments.size()) {
            const auto& segment = timeline_.segments[segment_];
            if (segment.audio) {
                const std::int64_t soundStart = sampleAt(add(segment.start, segment.audio->start));
                const std::int64_t soundEnd = sampleAt(add(segment.start, segment.audio->end));
                if (position_ < soundStart) {
                    runEnd = std::min(runEnd, soundStart);
                } else {
                    sounding = true;
                    runEnd = std::min(runEnd, soundEnd);
                    if (!decoder_)
                        decoder_ = std::make_unique<Decoder>(segment, position_, stop_);
                }
            } else {
                runEnd = std::min(runEnd, sampleAt(add(segment.start, segment.duration)));
            }
        }
        // At least one sample per pass, so the loop always advances.
        const std::int64_t run = std::max<std::int64_t>(1, runEnd - position_);
        if (sounding)
            decoder_->take(position_, run, out);
        else
            out.insert(out.end(), std::size_t(run) * 2, std::int16_t(0));
        position_ += run;
        done += run;
    }
    return done;
}

} // namespace orvel
