#include "OrvelVideo/media/SegmentFrameSource.h"

#include "OrvelCore/services/HeapMemory.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ParallelRows.h"
#include "OrvelVideo/media/FFmpegColor.h"
#include "OrvelVideo/media/FFmpegHandles.h"
#include "OrvelVideo/media/MovieFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <CL/cl_half.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <unordered_set>

namespace orvel {

namespace {

using ByteCount = std::shared_ptr<std::atomic<std::int64_t>>;

void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

// Half floats of the 16-bit code values v / 65535, rounded to nearest even.
const std::array<std::uint16_t, 65536>& halfTable()
{
    static const auto table = [] {
        std::array<std::uint16_t, 65536> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = cl_half_from_float(static_cast<float>(i) / 65535.0f, CL_HALF_RTE);
        return values;
    }();
    return table;
}

// The largest picture converted: 8192 x 8192 (512 MiB in half floats), no
// side above 16384.
bool withinLimits(int width, int height)
{
    return width > 0 && height > 0 && width <= 16384 && height <= 16384 &&
           std::int64_t{width} * height <= std::int64_t{8192} * 8192;
}

// A row of 16-bit code values as half floats of v / 65535, rounded to
// nearest even: eight at a time where the processor converts halves itself.
#if defined(__x86_64__)
__attribute__((target("avx2,f16c"))) void halvesWide(const std::uint16_t* in, std::uint16_t* out,
                                                     std::size_t count)
{
    const __m256 top = _mm256_set1_ps(65535.0f);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m256 values = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(codes)), top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm256_cvtps_ph(values, _MM_FROUND_TO_NEAREST_INT));
    }
    const auto& table = halfTable();
    for (; i < count; ++i)
        out[i] = table[in[i]];
}
#endif

void halves(const std::uint16_t* in, std::uint16_t* out, std::size_t count)
{
#if defined(__x86_64__)
    static const bool wide = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __builtin_cpu_supports("avx2") && __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C);
    }();
    if (wide) {
        halvesWide(in, out, count);
        return;
    }
#endif
    const auto& table = halfTable();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = table[in[i]];
}

// Half-float R', G' and B' (each `step` apart) as RGBA with an alpha of 1.
void withOpaqueAlpha(const std::uint16_t* red, const std::uint16_t* green, const std::uint16_t* blue,
                     std::size_t step, std::uint16_t* out, std::size_t count)
{
    constexpr std::uint64_t one = 0x3C00; // 1.0 as a half float
    for (std::size_t x = 0; x < count; ++x) {
        const std::uint64_t texel = std::uint64_t{red[x * step]} | std::uint64_t{green[x * step]} << 16 |
                                    std::uint64_t{blue[x * step]} << 32 | one << 48;
        std::memcpy(out + 4 * x, &texel, sizeof texel);
    }
}

// Y'CbCr (or any other pixel format FFmpeg decodes to) to R'G'B' at 16 bits
// with swscale on several threads, scaled down in the same pass when asked,
// then to half-float RGBA.
class FrameConverter {
public:
    explicit FrameConverter(ByteCount held) : held_(std::move(held)) {}
    ~FrameConverter() { *held_ -= scratchBytes_; }
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    std::shared_ptr<const SourceVideoFrame> convert(const AVFrame* frame, const std::string& name,
                                                    std::int64_t maximumDimension)
    {
        if (!withinLimits(frame->width, frame->height))
            throw RenderError("Cannot read a frame of " + name);
        const auto [width, height] =
            SegmentFrameSource::scaledSize(frame->width, frame->height, maximumDimension);
        prepare(frame, static_cast<int>(width), static_cast<int>(height), name);
        if (sws_scale_frame(scaler_.get(), rgba_.get(), frame) < 0)
            throw RenderError("Cannot read a frame of " + name);
        auto out = spareFrame(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
        out->fileWidth = static_cast<std::size_t>(frame->width);
        out->fileHeight = static_cast<std::size_t>(frame->height);
        const std::size_t columns = out->width;
        const AVFrame* rgb = rgba_.get();
        auto* target = reinterpret_cast<std::uint16_t*>(out->pixels.data());
        parallelRows(height, [&](std::int64_t first, std::int64_t last) {
            std::vector<std::uint16_t> row(layout_ == Layout::rgba ? 0 : columns * 3);
            for (std::int64_t y = first; y < last; ++y) {
                std::uint16_t* to = target + static_cast<std::size_t>(y) * columns * 4;
                const auto line = [&](int plane) {
                    return reinterpret_cast<const std::uint16_t*>(rgb->data[plane] + y * rgb->linesize[plane]);
                };
                switch (layout_) {
                case Layout::rgba:
                    halves(line(0), to, columns * 4);
                    break;
                case Layout::rgb:
                    halves(line(0), row.data(), columns * 3);
                    withOpaqueAlpha(row.data(), row.data() + 1, row.data() + 2, 3, to, columns);
                    break;
                case Layout::planes: // G, B, R
                    halves(line(2), row.data(), columns);
                    halves(line(0), row.data() + columns, columns);
                    halves(line(1), row.data() + 2 * columns, columns);
                    withOpaqueAlpha(row.data(), row.data() + columns, row.data() + 2 * columns, 1, to, columns);
                    break;
                }
            }
        });
        return out;
    }

private:
    // A frame of this size that nobody holds any more, or a new one: a new
    // 4K frame costs the first touch of 66 MB, as long as the conversion.
    std::shared_ptr<SourceVideoFrame> spareFrame(std::size_t width, std::size_t height)
    {
        for (auto& made : made_)
            if (made.use_count() == 1 && made->width == width && made->height == height)
                return made;
        // Counted while anybody holds it, also after this converter is gone.
        const auto bytes = static_cast<std::int64_t>(width * height * 8);
        std::shared_ptr<SourceVideoFrame> out(new SourceVideoFrame, [held = held_, bytes](SourceVideoFrame* frame) {
            *held -= bytes;
            delete frame;
        });
        out->width = width;
        out->height = height;
        out->format = gpu::PixelFormat::rgba16Float;
        out->pixels.resize(width * height * 8);
        *held_ += bytes;
        std::erase_if(made_, [](const auto& made) { return made.use_count() == 1; });
        if (made_.size() < 4)
            made_.push_back(out);
        return out;
    }

    void prepare(const AVFrame* frame, int width, int height, const std::string& name)
    {
        const bool full = ffmpeg::isFullRange(frame);
        const int space = ffmpeg::colorSpaceOf(frame);
        if (scaler_ && frame->width == sourceWidth_ && frame->height == sourceHeight_ &&
            frame->format == format_ && space == space_ && full == full_ && width == width_ &&
            height == height_)
            return;
        scaler_.reset(sws_alloc_context());
        if (!scaler_)
            throw RenderError("Cannot read a frame of " + name);
        SwsContext* s = scaler_.get();
        // Same size in and out: only the chroma is interpolated. Smaller: each
        // pixel is the mean of the area it covers, which keeps fine detail
        // from aliasing. Accurate rounding keeps the 16-bit result within a
        // code value of the exact matrix.
        const bool scaled = width != frame->width || height != frame->height;
        const std::int64_t flags = (scaled ? SWS_AREA : SWS_BILINEAR) | SWS_ACCURATE_RND |
                                   SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
        const Layout layout = layoutFor(descriptor, scaled);
        const AVPixelFormat output = layout == Layout::planes ? AV_PIX_FMT_GBRP16LE
                                     : layout == Layout::rgb  ? AV_PIX_FMT_RGB48LE
                                                              : AV_PIX_FMT_RGBA64LE;
        const bool set = av_opt_set_int(s, "srcw", frame->width, 0) >= 0 &&
                         av_opt_set_int(s, "srch", frame->height, 0) >= 0 &&
                         av_opt_set_int(s, "src_format", frame->format, 0) >= 0 &&
                         av_opt_set_int(s, "dstw", width, 0) >= 0 &&
                         av_opt_set_int(s, "dsth", height, 0) >= 0 &&
                         av_opt_set_int(s, "dst_format", output, 0) >= 0 &&
                         av_opt_set_int(s, "sws_flags", flags, 0) >= 0 &&
                         av_opt_set_int(s, "threads", 0, 0) >= 0;
        if (!set || sws_init_context(s, nullptr, nullptr) < 0) {
            scaler_.reset();
            throw RenderError("Cannot read a frame of " + name);
        }
        // swscale's 16-bit white is not 65535: for limited range it is 255 x
        // 256 whatever the depth, for full range the n-bit white widened by a
        // shift, (2^n - 1) 2^(16 - n). The contrast restores the scale.
        const int depth = descriptor ? std::clamp(descriptor->comp[0].depth, 1, 16) : 8;
        const double white =
            full ? static_cast<double>((1 << depth) - 1) * static_cast<double>(1 << (16 - depth))
                 : 255.0 * 256.0;
        const int contrast = static_cast<int>(std::lround(65536.0 * 65535.0 / white));
        const int* coefficients = ffmpeg::yuvCoefficients(space, frame->height);
        sws_setColorspaceDetails(s, coefficients, full ? 1 : 0, coefficients, 1, 0, contrast, 1 << 16);
        rgba_.reset(av_frame_alloc());
        if (!rgba_)
            throw RenderError("Cannot read a frame of " + name);
        rgba_->format = output;
        rgba_->width = width;
        rgba_->height = height;
        if (av_frame_get_buffer(rgba_.get(), 0) < 0) {
            scaler_.reset();
            throw RenderError("Cannot read a frame of " + name);
        }
        std::int64_t scratch = 0;
        for (const AVBufferRef* buffer : rgba_->buf)
            scratch += buffer ? static_cast<std::int64_t>(buffer->size) : 0;
        *held_ += scratch - scratchBytes_;
        scratchBytes_ = scratch;
        sourceWidth_ = frame->width;
        sourceHeight_ = frame->height;
        width_ = width;
        height_ = height;
        format_ = frame->format;
        space_ = space;
        full_ = full;
        layout_ = layout;
    }

    // What swscale writes the 16-bit R'G'B' as. Its planar output is ten
    // times faster than its packed output (a format look-up per sample) and
    // gives the same codes, except for chroma subsampled vertically at the
    // same size: there the packed road takes the nearer chroma row or the
    // mean of two, the planar one weighs them, so those pictures stay packed
    // (without alpha, a quarter fewer samples) to keep their colour.
    enum class Layout { rgba, rgb, planes };
    static Layout layoutFor(const AVPixFmtDescriptor* descriptor, bool scaled)
    {
        if (!descriptor || descriptor->nb_components != 3 || (descriptor->flags & AV_PIX_FMT_FLAG_RGB))
            return Layout::rgba;
        const bool planar = descriptor->flags & AV_PIX_FMT_FLAG_PLANAR;
        return planar && (descriptor->log2_chroma_h == 0 || scaled) ? Layout::planes : Layout::rgb;
    }

    ByteCount held_;
    std::int64_t scratchBytes_ = 0;
    ffmpeg::Scaler scaler_;
    ffmpeg::Frame rgba_;
    std::vector<std::shared_ptr<SourceVideoFrame>> made_;
    int sourceWidth_ = 0, sourceHeight_ = 0, width_ = 0, height_ = 0, format_ = -1;
    int space_ = AVCOL_SPC_UNSPECIFIED;
    bool full_ = false;
    Layout layout_ = Layout::rgba;
};

// The decoder's picture buffers, counted once each: its pools hand the same
// buffers out again and keep them until the decoder closes. Frame threads
// ask for buffers on their own threads.
class PictureBuffers {
public:
    explicit PictureBuffers(ByteCount held) : held_(std::move(held)) {}
    ~PictureBuffers() { *held_ -= bytes_; }
    PictureBuffers(const PictureBuffers&) = delete;
    PictureBuffers& operator=(const PictureBuffers&) = delete;

    static int get(AVCodecContext* context, AVFrame* frame, int flags)
    {
        const int made = avcodec_default_get_buffer2(context, frame, flags);
        if (made >= 0 && context->opaque)
            static_cast<PictureBuffers*>(context->opaque)->note(frame);
        return made;
    }

private:
    void note(const AVFrame* frame)
    {
        std::lock_guard lock(lock_);
        for (const AVBufferRef* buffer : frame->buf)
            if (buffer && seen_.insert(buffer->data).second) {
                bytes_ += static_cast<std::int64_t>(buffer->size);
                *held_ += static_cast<std::int64_t>(buffer->size);
            }
    }

    ByteCount held_;
    std::mutex lock_;
    std::unordered_set<const std::uint8_t*> seen_;
    std::int64_t bytes_ = 0;
};

} // namespace

// One clip's video stream, decoded forward from wherever it was last asked,
// holding the frame it shows and the one decoded after it.
class ClipFrameDecoder {
public:
    // What a frame is shown for, in the stream's ticks: from `start` up to,
    // not including, `end` (the lowest and highest values for open ends).
    struct Span {
        std::int64_t start = std::numeric_limits<std::int64_t>::min();
        std::int64_t end = std::numeric_limits<std::int64_t>::max();
    };

    ClipFrameDecoder(const RollTimelineSegment& segment, std::stop_token stop, int threads, bool convertFirst,
                     const ByteCount& held, std::int64_t maximumDimension)
        : name_(segment.clipPath.filename().string()), movie_(MovieFile::open(segment.clipPath, stop)),
          stop_(std::move(stop)), buffers_(held), converter_(held)
    {
        AVFormatContext* format = movie_.format();
        if (segment.videoStream < 0 || static_cast<unsigned>(segment.videoStream) >= format->nb_streams ||
            format->streams[segment.videoStream]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            throw RenderError("Cannot read " + name_);
        stream_ = format->streams[segment.videoStream];
        // A size the file does not give (MPEG-4 Part 2 keeps it in the
        // decoder configuration) comes with the frames, each of which is
        // held to the limits as it is decoded.
        const int width = stream_->codecpar->width, height = stream_->codecpar->height;
        if (!(width == 0 && height == 0) && !withinLimits(width, height))
            throw RenderError("Cannot read " + name_);
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != stream_->index)
                format->streams[i]->discard = AVDISCARD_ALL;
        const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
        if (!codec)
            throw RenderError("There is no decoder for the video of " + name_);
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream_->codecpar) < 0)
            throw RenderError("Cannot read " + name_);
        // Frames are mostly wanted one after another (playback, export):
        // frame threads keep every core busy, slices where a codec has no
        // frame threads.
        codec_->thread_count = std::max(0, threads);
        codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        codec_->pkt_timebase = stream_->time_base;
        codec_->opaque = &buffers_;
        codec_->get_buffer2 = &PictureBuffers::get;
#if FF_API_THREAD_SAFE_CALLBACKS
        // The counting callback takes its own lock; said so, this FFmpeg
        // stops warning about it on every clip opened.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        codec_->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0)
            throw RenderError("There is no decoder for the video of " + name_);
        packet_.reset(av_packet_alloc());
        current_.reset(av_frame_alloc());
        pending_.reset(av_frame_alloc());
        if (!packet_ || !current_ || !pending_)
            throw RenderError("Cannot read " + name_);
        // The first two frames, ready for the clip's first requests: the
        // first (converted unless asked not to), and when it gives way to
        // the second.
        if (!decodeNext(stop_))
            throw RenderError("Cannot read a frame of " + name_);
        firstPts_ = pendingPts_;
        firstPicture_.reset(av_frame_clone(pending_.get()));
        if (!firstPicture_)
            throw RenderError("Cannot read a frame of " + name_);
        if (convertFirst) {
            first_ = converter_.convert(pending_.get(), name_, maximumDimension);
            firstDimension_ = maximumDimension;
        }
        std::swap(current_, pending_);
        currentPts_ = firstPts_;
        currentFrame_ = first_;
        currentDimension_ = maximumDimension;
        haveCurrent_ = true;
        havePending_ = decodeNext(stop_);
        if (havePending_)
            firstEnd_ = pendingPts_;
    }

    std::shared_ptr<const SourceVideoFrame> frameAt(MediaTime clipTime, const std::stop_token& stop,
                                                    std::int64_t maximumDimension, Span& span)
    {
        if (!advance(clipTime, stop)) {
            span = {Span{}.start, firstEnd_};
            return firstFrame(maximumDimension);
        }
        span.start = currentPts_;
        span.end = havePending_ ? pendingPts_ : Span{}.end;
        if (currentPts_ == firstPts_)
            return firstFrame(maximumDimension);
        if (!currentFrame_ || currentDimension_ != maximumDimension) {
            currentFrame_ = converter_.convert(current_.get(), name_, maximumDimension);
            currentDimension_ = maximumDimension;
        }
        return currentFrame_;
    }

    // A stream time in the stream's ticks as a media time.
    MediaTime timeOf(std::int64_t ticks) const
    {
        const AVRational base = stream_->time_base;
        return MediaTime{ticks * base.num, base.den};
    }

    // The decoded picture for the time; valid until the next call.
    const AVFrame* pictureAt(MediaTime clipTime, const std::stop_token& stop)
    {
        return advance(clipTime, stop) ? current_.get() : firstPicture_.get();
    }

private:
    // Decodes up to the frame shown at the time; false when that is the
    // first frame, held apart.
    bool advance(MediaTime clipTime, const std::stop_token& stop)
    {
        const std::int64_t target = ticks(clipTime);
        if (target <= firstPts_)
            return false;
        if (!haveCurrent_ || target < currentPts_ || farAhead(target))
            seek(target, stop);
        forward(target, stop);
        return true;
    }

    const std::shared_ptr<const SourceVideoFrame>& firstFrame(std::int64_t maximumDimension)
    {
        if (!first_ || firstDimension_ != maximumDimension) {
            first_ = converter_.convert(firstPicture_.get(), name_, maximumDimension);
            firstDimension_ = maximumDimension;
        }
        return first_;
    }

    // The clip time in the stream's ticks, rounded down (exactly).
    std::int64_t ticks(MediaTime time) const
    {
        if (!time.isNumeric())
            return std::numeric_limits<std::int64_t>::max();
        const AVRational base = stream_->time_base;
        const __int128 numerator = static_cast<__int128>(time.value) * base.den;
        const __int128 denominator = static_cast<__int128>(time.timescale) * base.num;
        __int128 quotient = numerator / denominator;
        if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0)))
            --quotient;
        const __int128 lowest = std::numeric_limits<std::int64_t>::min() / 2;
        const __int128 highest = std::numeric_limits<std::int64_t>::max() / 2;
        return static_cast<std::int64_t>(std::clamp(quotient, lowest, highest));
    }

    // A keyframe lies between what the decoder has read and a target more
    // than a second ahead: seeking to it skips decoding the frames between.
    bool farAhead(std::int64_t target) const
    {
        const AVRational base = stream_->time_base;
        const std::int64_t second = base.num > 0 ? base.den / base.num : 1;
        if (target - currentPts_ <= second || lastReadDts_ == AV_NOPTS_VALUE)
            return false;
        const int entry = av_index_search_timestamp(stream_, target, AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* keyframe = entry >= 0 ? avformat_index_get_entry(stream_, entry) : nullptr;
        return keyframe && keyframe->timestamp > lastReadDts_;
    }

    // Takes the decoded frames up to the target: the current frame becomes
    // the last one at or before it, the pending one the first after it.
    void forward(std::int64_t target, const std::stop_token& stop)
    {
        for (;;) {
            if (!havePending_ && !decodeNext(stop))
                break; // past the last frame: it stays shown
            if (pendingPts_ > target)
                break;
            std::swap(current_, pending_);
            av_frame_unref(pending_.get());
            currentPts_ = pendingPts_;
            haveCurrent_ = true;
            havePending_ = false;
            currentFrame_.reset();
        }
        if (!haveCurrent_)
            throw RenderError("Cannot read a frame of " + name_);
    }

    // To the keyframe at or before the target. A keyframe whose picture
    // comes after the target (frames reordered around it) sends the search
    // to the keyframe before it, and at last to the stream's start.
    void seek(std::int64_t target, const std::stop_token& stop)
    {
        std::int64_t seekTo = target;
        for (int attempt = 0;; ++attempt) {
            checkStop(stop);
            const bool fromStart = attempt >= 3;
            avcodec_flush_buffers(codec_.get());
            av_frame_unref(current_.get());
            av_frame_unref(pending_.get());
            haveCurrent_ = havePending_ = inputEnded_ = false;
            currentFrame_.reset();
            firstReadDts_ = lastReadDts_ = AV_NOPTS_VALUE;
            if (fromStart || av_seek_frame(movie_.format(), stream_->index, seekTo, AVSEEK_FLAG_BACKWARD) < 0)
                av_seek_frame(movie_.format(), stream_->index, std::numeric_limits<std::int64_t>::min(),
                              AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
            if (!decodeNext(stop))
                throw RenderError("Cannot read a frame of " + name_);
            if (pendingPts_ <= target || pendingPts_ <= firstPts_ || fromStart)
                return;
            if (firstReadDts_ == AV_NOPTS_VALUE ||
                firstReadDts_ <= std::numeric_limits<std::int64_t>::min() / 2)
                attempt = 2;
            else
                seekTo = std::min(seekTo, firstReadDts_) - 1;
        }
    }

    // The next frame out of the decoder into `pending_`; false at the end.
    bool decodeNext(const std::stop_token& stop)
    {
        int failures = 0;
        for (;;) {
            checkStop(stop);
            checkStop(stop_);
            const int received = avcodec_receive_frame(codec_.get(), pending_.get());
            if (received == 0) {
                const std::int64_t pts = pending_->best_effort_timestamp;
                pendingPts_ = pts != AV_NOPTS_VALUE ? pts : (haveCurrent_ ? currentPts_ + 1 : 0);
                havePending_ = true;
                return true;
            }
            if (received == AVERROR_EOF)
                return false;
            if (received != AVERROR(EAGAIN)) {
                if (++failures > 64)
                    throw RenderError("Cannot read a frame of " + name_);
                continue;
            }
            if (inputEnded_)
                return false;
            const int read = av_read_frame(movie_.format(), packet_.get());
            if (read < 0) {
                checkStop(stop_);
                avcodec_send_packet(codec_.get(), nullptr);
                inputEnded_ = true;
                continue;
            }
            if (packet_->stream_index == stream_->index) {
                const std::int64_t dts = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
                if (firstReadDts_ == AV_NOPTS_VALUE)
                    firstReadDts_ = dts;
                if (dts != AV_NOPTS_VALUE)
                    lastReadDts_ = dts;
                // A damaged packet costs its frame, not the clip.
                if (avcodec_send_packet(codec_.get(), packet_.get()) < 0 && ++failures > 64) {
                    av_packet_unref(packet_.get());
                    throw RenderError("Cannot read a frame of " + name_);
                }
            }
            av_packet_unref(packet_.get());
        }
    }

    std::string name_;
    MovieFile movie_;
    std::stop_token stop_;
    AVStream* stream_ = nullptr;
    PictureBuffers buffers_; // outlives the decoder that counts into it
    ffmpeg::CodecContext codec_;
    ffmpeg::Packet packet_;
    ffmpeg::Frame current_;
    ffmpeg::Frame pending_;
    bool haveCurrent_ = false;
    bool havePending_ = false;
    bool inputEnded_ = false;
    std::int64_t currentPts_ = 0;
    std::int64_t pendingPts_ = 0;
    std::int64_t firstReadDts_ = AV_NOPTS_VALUE;
    std::int64_t lastReadDts_ = AV_NOPTS_VALUE;
    std::int64_t firstPts_ = 0;
    std::int64_t firstEnd_ = Span{}.end; // the second frame's time
    ffmpeg::Frame firstPicture_;
    std::shared_ptr<const SourceVideoFrame> first_;
    std::int64_t firstDimension_ = 0;
    std::shared_ptr<const SourceVideoFrame> currentFrame_;
    std::int64_t currentDimension_ = 0;
    FrameConverter converter_;
};

// A decoder being opened on a thread of its own, or open.
struct SegmentFrameSource::Opening {
    std::stop_source stop;
    std::future<std::unique_ptr<ClipFrameDecoder>> pending;
    std::unique_ptr<ClipFrameDecoder> decoder;

    ~Opening()
    {
        stop.request_stop();
        if (pending.valid())
            pending.wait();
    }
};

SegmentFrameSource::SegmentFrameSource(RollTimeline timeline) : SegmentFrameSource(std::move(timeline), Options{}) {}

SegmentFrameSource::SegmentFrameSource(RollTimeline timeline, Options options)
    : timeline_(std::move(timeline)), options_(options), held_(std::make_shared<std::atomic<std::int64_t>>(0))
{
}

std::uint64_t SegmentFrameSource::heldBytes() const
{
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, held_->load()));
}

std::pair<std::int64_t, std::int64_t> SegmentFrameSource::scaledSize(std::int64_t width, std::int64_t height,
                                                                     std::int64_t maximumDimension)
{
    // The engine's working-size rule: the scale of the longer side, each
    // side cut toward zero, at least 2.
    const std::int64_t longer = std::max(width, height);
    if (maximumDimension <= 0 || longer <= maximumDimension)
        return {width, height};
    const double scale = static_cast<double>(maximumDimension) / static_cast<double>(longer);
    return {std::max<std::int64_t>(2, static_cast<std::int64_t>(scale * static_cast<double>(width))),
            std::max<std::int64_t>(2, static_cast<std::int64_t>(scale * static_cast<double>(height)))};
}

SegmentFrameSource::~SegmentFrameSource() = default;

int SegmentFrameSource::segmentIndex(const RollTimeline& timeline, MediaTime rollTime)
{
    const auto& segments = timeline.segments;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& segment = segments[i];
        if (compare(segment.start, rollTime) != std::strong_ordering::greater &&
            compare(rollTime, add(segment.start, segment.duration)) == std::strong_ordering::less)
            return static_cast<int>(i);
    }
    return segments.empty() ? -1 : static_cast<int>(segments.size()) - 1;
}

void SegmentFrameSource::warm(int index)
{
    if (index < 0 || index >= static_cast<int>(timeline_.segments.size()) || decoders_.count(index))
        return;
    auto opening = std::make_unique<Opening>();
    opening->pending = std::async(std::launch::async, [segment = timeline_.segments[index],
                                                       stop = opening->stop.get_token(), options = options_,
                                                       held = held_, dimension = maximumDimension_] {
        return std::make_unique<ClipFrameDecoder>(segment, stop, options.decoderThreads, options.convertFirstFrame,
                                                  held, dimension);
    });
    decoders_[index] = std::move(opening);
}

void SegmentFrameSource::keepOnly(int index, MediaTime rollTime)
{
    // The shown clip, the next, and the ones starting within the lookahead
    // (without opening ahead, the shown one alone): those left behind are
    // closed before another one opens.
    const MediaTime horizon = add(rollTime, MediaTime::fromSeconds(options_.lookahead, 600));
    const auto ahead = [&](int i) {
        return options_.openAhead && i > index &&
               (i == index + 1 || compare(timeline_.segments[i].start, horizon) == std::strong_ordering::less);
    };
    bool closed = false;
    for (auto it = decoders_.begin(); it != decoders_.end();) {
        if (it->first == index || ahead(it->first)) {
            ++it;
        } else {
            it = decoders_.erase(it);
            closed = true;
        }
    }
    if (closed)
        heapmemory::releaseFreePages(); // the closed decoders' frame buffers
    warm(index);
    for (int i = index + 1; i < static_cast<int>(timeline_.segments.size()) && ahead(i); ++i)
        warm(i);
}

std::vector<int> SegmentFrameSource::openSegments(bool settled)
{
    std::vector<int> open;
    for (auto& [index, opening] : decoders_) {
        if (settled && opening->pending.valid())
            opening->pending.wait();
        open.push_back(index);
    }
    return open;
}

ClipFrameDecoder& SegmentFrameSource::decoder(int index, const std::stop_token& stop)
{
    Opening& opening = *decoders_.at(index);
    if (!opening.decoder) {
        using namespace std::chrono_literals;
        while (opening.pending.wait_for(10ms) != std::future_status::ready)
            checkStop(stop);
        try {
            opening.decoder = opening.pending.get();
        } catch (...) {
            decoders_.erase(index); // the next request tries again
            throw;
        }
    }
    return *opening.decoder;
}

std::shared_ptr<const SourceVideoFrame> SegmentFrameSource::frame(MediaTime rollTime, std::stop_token stop,
                                                                  SourceFrameSpan* span)
{
    checkStop(stop);
    const int index = segmentIndex(timeline_, rollTime);
    if (index < 0)
        throw RenderError(VideoCompositor::unavailableMessage);
    keepOnly(index, rollTime);
    ClipFrameDecoder& clip = decoder(index, stop);
    const RollTimelineSegment& segment = timeline_.segments[index];
    ClipFrameDecoder::Span ticks;
    auto shown = clip.frameAt(subtract(rollTime, segment.start), stop, maximumDimension_, ticks);
    if (span) {
        // Within the segment: before its first frame the first shows, past
        // its last the last, up to the segment's end.
        const MediaTime end = add(segment.start, segment.duration);
        const auto within = [&](std::int64_t value, const MediaTime& otherwise) {
            if (value == ClipFrameDecoder::Span{}.start || value == ClipFrameDecoder::Span{}.end)
                return otherwise;
            const MediaTime time = add(segment.start, clip.timeOf(value));
            if (!time.isNumeric() || compare(time, segment.start) == std::strong_ordering::less)
                return segment.start;
            return compare(time, end) == std::strong_ordering::greater ? end : time;
        };
        span->start = within(ticks.start, segment.start);
        span->end = within(ticks.end, end);
    }
    return shown;
}

std::shared_ptr<const AVFrame> SegmentFrameSource::decodedFrame(MediaTime rollTime, std::stop_token stop)
{
    checkStop(stop);
    const int index = segmentIndex(timeline_, rollTime);
    if (index < 0)
        throw RenderError(VideoCompositor::unavailableMessage);
    keepOnly(index, rollTime);
    ClipFrameDecoder& clip = decoder(index, stop);
    const AVFrame* picture = clip.pictureAt(subtract(rollTime, timeline_.segments[index].start), stop);
    std::shared_ptr<AVFrame> copy(av_frame_clone(picture), [](AVFrame* frame) { av_frame_free(&frame); });
    if (!copy)
        throw RenderError("Cannot read a frame of " + timeline_.segments[index].clipPath.filename().string());
    return copy;
}

} // namespace orvel
