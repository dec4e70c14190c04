/*
 * Turns pictures and interleaved stereo samples into one finished movie file through FFmpeg. The
 * constructor opens the encoders, creates the file and writes the container header. After that a
 * composed picture goes through the scaler, and one already in the encoder's format goes by
 * reference, to the video encoder, while samples queue until they fill an audio frame. Packets of
 * both tracks leave through one drain into the muxer, which writes by callbacks over a descriptor
 * held here. finish() comes last: it ends the encoders, which then take no more frames, and only
 * afterwards writes the trailer.
 */
#include "OrvelVideo/media/MovieWriter.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ParallelRows.h"
#include "OrvelVideo/media/FFmpegHandles.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace orvel {

namespace {

// av_strerror writes a generic text for codes it does not know, so its return value is not needed
// here.
std::string ffmpegText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Callers rely on this not returning: they go on after the call as if the step had succeeded. The
// fallback is used when the code is not negative or gives no text.
[[noreturn]] void fail(int code, const char* fallback)
{
    const auto text = code < 0 ? ffmpegText(code) : std::string();
    throw RenderError(text.empty() ? fallback : text);
}

// Our own I/O over a descriptor, so the muxer never opens or truncates a
// file itself.
struct DescriptorIO {
    int descriptor = -1;

    // FFmpeg's read callback. The end of the file has to be reported as AVERROR_EOF, since a count
    // of 0 is not how an AVIOContext is told that the data is over.
    static int readPacket(void* opaque, std::uint8_t* buffer, int size)
    {
        auto* self = static_cast<DescriptorIO*>(opaque);
        while (true) {
            const auto count = ::read(self->descriptor, buffer, static_cast<std::size_t>(size));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return AVERROR(errno);
            return count == 0 ? AVERROR_EOF : static_cast<int>(count);
        }
    }
    // FFmpeg's write callback. write() may take fewer bytes than offered, so the loop goes on from
    // where it stopped: of 65536 bytes with 40000 taken, the next call offers the remaining 25536.
    // An interrupted call is repeated, and any other error reaches the muxer as an AVERROR code.
    static int writePacket(void* opaque, std::uint8_t* buffer, int size)
    {
        auto* self = static_cast<DescriptorIO*>(opaque);
        int done = 0;
        while (done < size) {
            const auto count = ::write(self->descriptor, buffer + done, static_cast<std::size_t>(size - done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return AVERROR(errno);
            done += static_cast<int>(count);
        }
        return done;
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* self = static_cast<DescriptorIO*>(opaque);
        // AVSEEK_SIZE asks for the file's size and must leave the position alone, so it is
        // answered from fstat before any lseek.
        if (whence & AVSEEK_SIZE) {
            struct stat status {};
            return fstat(self->descriptor, &status) == 0 ? status.st_size : AVERROR(errno);
        }
        // AVSEEK_FORCE is a flag of FFmpeg's own that lseek does not know; it is masked off so
        // that only SEEK_SET, SEEK_CUR or SEEK_END remains.
        const auto position = ::lseek(self->descriptor, offset, whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(errno) : position;
    }
};

// The context keeps the raw `io` pointer without owning it, so the DescriptorIO must outlive the
// context and stay at its address. Returns null when either allocation fails.
AVIOContext* makeIO(DescriptorIO* io, bool writable)
{
    constexpr int bufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (!buffer)
        return nullptr;
    AVIOContext* context = avio_alloc_context(buffer, bufferSize, writable ? 1 : 0, io, &DescriptorIO::readPacket,
                                              writable ? &DescriptorIO::writePacket : nullptr, &DescriptorIO::seek);
    // The buffer passes to the context only when the context exists; until then it has to be freed
    // here.
    if (!context)
        av_free(buffer);
    return context;
}

// avio_context_free does not free the buffer, so that goes first. It is taken from the context and
// not from makeIO's pointer because FFmpeg may have replaced it meanwhile. Leaves the caller's
// pointer null and does not flush, so bytes still buffered are dropped.
void freeIO(AVIOContext*& context)
{
    if (!context)
        return;
    av_freep(&context->buffer);
    avio_context_free(&context);
}

// 65,536 half floats to the 16-bit R'G'B' code values swscale reads, clamped
// to 0...1. When it makes Y'CbCr of 16-bit R'G'B', swscale takes 255 x 256 as
// white, not 65535: 1.0 goes there, so that white gives Y' 940 in 10 bits
// and not 943 (the reader's contrast correction, the other way round).
constexpr float rgb16White = 255.0f * 256.0f;

// Indexed by the raw bits of a half float. Built once, on the first call, and only read
// afterwards, so several threads may share it.
const std::vector<std::uint16_t>& halfToUnorm16()
{
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> values(65536);
        for (std::uint32_t bits = 0; bits < 65536; ++bits) {
            // A half has 1 sign bit, 5 exponent bits and 10 mantissa bits. For 0x3800 the exponent
            // is 14 and the mantissa 0, so the value is 1024 x 2^-11 = 0.5 and the code 32640;
            // 0x3C00 gives 1.0 and the code 65280. Exponent 0 marks the subnormals, which lack the
            // implicit 1024.
            const std::uint32_t sign = bits >> 15, exponent = (bits >> 10) & 31, mantissa = bits & 1023;
            float value;
            if (exponent == 0)
                value = std::ldexp(float(mantissa), -24);
            else if (exponent == 31)
                value = mantissa ? 0.0f : 1.0f;
            else
                value = std::ldexp(float(mantissa | 1024), int(exponent) - 25);
            // Every negative input becomes 0, negative infinity included. Positive infinity was
            // set to 1 above and NaN to 0, so no undefined number reaches lround.
            if (sign)
                value = 0;
            value = std::min(1.0f, std::max(0.0f, value));
            values[bits] = static_cast<std::uint16_t>(std::lround(value * rgb16White));
        }
        return values;
    }();
    return table;
}

// hardware_concurrency may return 0 when the count is unknown; 1 then keeps the thread estimates
// above zero.
int processorCount()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

} // namespace

std::string MovieWriter::sizeProblem(VideoExportCodec codec, std::int64_t width, std::int64_t height)
{
    // The range tests come first so that the casts to unsigned never see a negative side. FFmpeg's
    // test then limits the area: 16384 × 16384 is refused although each side is allowed, while
    // 16384 × 8192 passes.
    const bool fits = width >= 2 && height >= 2 && width <= largestSide && height <= largestSide &&
                      // The test every FFmpeg encoder makes when it opens.
                      av_image_check_size2(static_cast<unsigned>(width), static_cast<unsigned>(height),
                                           std::numeric_limits<int>::max(), AV_PIX_FMT_NONE, 0, nullptr) >= 0;
    if (fits)
        return {};
    return "The export size " + std::to_string(width) + " \u00D7 " + std::to_string(height) + " is larger than the " +
           std::string(label(codec)) + " encoder can write. Choose a smaller export resolution.";
}

// start() opens the encoder with this format, and writeVideo(const AVFrame&) refuses any other, so
// a caller who prepares frames itself should ask here.
AVPixelFormat MovieWriter::encoderPixelFormat(VideoExportCodec codec)
{
    return codec == VideoExportCodec::proResHQ ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV420P;
}

// With 8 processors this gives 12 threads for H.264 and 9 for ProRes; from 15 processors on,
// ProRes stays at 16.
int MovieWriter::automaticEncoderThreads(VideoExportCodec codec)
{
    // x264 takes one and a half threads per core; FFmpeg's frame threads one
    // per core and one more, at most 16.
    return codec == VideoExportCodec::h264 ? processorCount() * 3 / 2 : std::min(processorCount() + 1, 16);
}

// Bytes per pixel times the picture's area, with each side taken as at least 2. H.264 at 1920 ×
// 1080 with 12 threads and a lookahead of 20 comes to 36 + 64 + 150 + 1.5 = 251.5 bytes a pixel,
// about 522 MB. ProRes with 9 threads comes to 40 + 10 + 6 + 4 = 60, about 124 MB.
std::uint64_t MovieWriter::estimatedBytes(const Settings& settings)
{
    const double pixels = static_cast<double>(std::max<std::int64_t>(settings.width, 2)) *
                          static_cast<double>(std::max<std::int64_t>(settings.height, 2));
    // The thread and lookahead defaults are resolved as start() and the encoder resolve them; a
    // change in one place has to be made in the other, or the estimate drifts from what is opened.
    const int threads =
        settings.encoderThreads > 0 ? settings.encoderThreads : automaticEncoderThreads(settings.codec);
    double perPixel;
    if (settings.codec == VideoExportCodec::h264) {
        // x264 at 1080p and 2160p (bytes a pixel): 36 for its references and
        // planes, 3.2 for every frame looked ahead, 12.5 for every thread;
        // the writer's own 4:2:0 frame.
        const int lookahead = settings.lookahead > 0 ? settings.lookahead : defaultLookahead;
        perPixel = 36.0 + 3.2 * lookahead + 12.5 * threads + 1.5;
    } else {
        // prores_ks keeps a frame and a packet per frame thread (about 10
        // bytes a pixel each, the first few; less for further ones); the
        // writer's 16-bit R'G'B' and 4:2:2 frames.
        perPixel = 10.0 * std::min(threads, 4) + 2.0 * std::max(threads - 4, 0) + 6.0 + 4.0;
    }
    return static_cast<std::uint64_t>(pixels * perPixel);
}

// FFmpeg holds raw pointers to this object (format->opaque) and to its `io` (the main
// AVIOContext), so it must not move after start(). MovieWriter keeps it behind a unique_ptr for
// its whole life.
struct MovieWriter::State {
    Settings settings;
    std::filesystem::path file;
    DescriptorIO io;
    // Rereads of the file (the MPEG-4 muxer moves its index to the front at
    // the end): each gets its own read-only descriptor of the same file.
    std::vector<std::unique_ptr<DescriptorIO>> readers;
    AVFormatContext* format = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    ffmpeg::CodecContext video;
    ffmpeg::CodecContext audio;
    ffmpeg::Scaler scaler;
    ffmpeg::Frame videoFrame;
    ffmpeg::Frame sourceFrame; // the host frame as the scaler reads it
    ffmpeg::Frame passedFrame; // a frame handed over in the encoder's format
    ffmpeg::Frame audioFrame;
    // Shared by both tracks: av_interleaved_write_frame takes over the packet's contents and
    // leaves it blank for the next receive.
    ffmpeg::Packet packet;
    SwrContext* resampler = nullptr;
    std::vector<std::uint16_t> rgb48; // ProRes: the frame's R'G'B' at 16 bits, no alpha
    std::vector<std::int16_t> pendingAudio; // interleaved, not yet a whole encoder frame
    // Frames the video encoder has accepted, which is also the next frame's timestamp in units of
    // the cadence.
    std::int64_t frames = 0;
    // Samples per channel already handed over for encoding, and so the next audio frame's
    // timestamp in units of 1/48000 s.
    std::int64_t audioSamples = 0;
    bool headerWritten = false;
    bool finished = false;

    // With custom I/O, avformat_free_context leaves `pb` to its owner, so it is freed first, while
    // `format` can still be read. The descriptor is closed after the context that uses it. Nothing
    // is flushed and no trailer is written here; that is finish()'s work.
    ~State()
    {
        if (resampler)
            swr_free(&resampler);
        if (format) {
            freeIO(format->pb);
            avformat_free_context(format);
        }
        if (io.descriptor >= 0)
            ::close(io.descriptor);
    }

    // Moves every packet the encoder has ready into the muxer. EAGAIN means it wants more input
    // first, EOF that it has been flushed and is empty; both end the loop normally. `rejected` is
    // the fallback text for either kind of failure.
    void drain(AVCodecContext* codec, AVStream* stream, const char* rejected)
    {
        while (true) {
            const int received = avcodec_receive_packet(codec, packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            if (received < 0)
                fail(received, rejected);
            // Encoders stamp in their own time base, and the muxer may have chosen another for the
            // stream when the header was written. With a cadence of 1001/30000 and a stream base
            // of 1/30000, frame 3 goes from 3 to 3003.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet.get());
            if (written < 0)
                fail(written, rejected);
        }
    }

    // Stamps the frame with the next index and hands it to the encoder.
    void send(AVFrame* frame)
    {
        frame->pts = frames;
        const int sent = avcodec_send_frame(video.get(), frame);
        if (sent < 0)
            fail(sent, "The video encoder rejected a frame");
        ++frames;
        // Draining after each frame makes room in the encoder, so that the next avcodec_send_frame
        // is not turned away with EAGAIN.
        drain(video.get(), videoStream, "The video encoder rejected a frame");
    }

    // Cuts the queue into encoder frames. Without `flush` only whole frames go out; with it the
    // shorter rest follows. From 3000 queued values (1500 per channel) and a frame size of 1024,
    // one frame is sent and 952 values wait; a flush then sends them as a frame of 476.
    void encodeAudioFrames(bool flush)
    {
        // PCM encoders report a frame size of 0 because they take any length; 1024 is then used,
        // matching the buffer allocated in start().
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        while (pendingAudio.size() >= std::size_t(frameSize) * 2 || (flush && !pendingAudio.empty())) {
            const int count = std::min<int>(frameSize, static_cast<int>(pendingAudio.size() / 2));
            // The encoder may still hold a reference to the last frame's buffer. This gives the
            // frame a new buffer in that case, so that samples waiting to be coded are not
            // overwritten.
            if (av_frame_make_writable(audioFrame.get()) < 0)
                throw RenderError("The audio encoder rejected a sample");
            audioFrame->nb_samples = count;
            const std::uint8_t* in[] = {reinterpret_cast<const std::uint8_t*>(pendingAudio.data())};
            // Input and output rates are equal, so this only changes the sample format and layout:
            // `count` samples in give `count` out, and none stay behind in the resampler.
            if (swr_convert(resampler, audioFrame->data, count, in, count) < 0)
                throw RenderError("The audio encoder rejected a sample");
            audioFrame->pts = audioSamples;
            audioSamples += count;
            pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + std::ptrdiff_t(count) * 2);
            const int sent = avcodec_send_frame(audio.get(), audioFrame.get());
            if (sent < 0)
                fail(sent, "The audio encoder rejected a sample");
            drain(audio.get(), audioStream, "The audio encoder rejected a sample");
        }
    }
};

MovieWriter::MovieWriter(const std::filesystem::path& file, const Settings& settings)
    : state_(std::make_unique<State>())
{
    // A throwing constructor does not run ~MovieWriter, but state_ is still destroyed and closes
    // the descriptor. The descriptor is set only once the exclusive open has succeeded, so a file
    // that already existed under this name is not unlinked.
    try {
        start(file, settings);
    } catch (...) {
        // Only a file this writer made itself is removed.
        if (state_->io.descriptor >= 0)
            ::unlink(file.c_str());
        throw;
    }
}

void MovieWriter::start(const std::filesystem::path& file, const Settings& settings)
{
    auto& s = *state_;
    s.settings = settings;
    s.file = file;
    const bool prores = settings.codec == VideoExportCodec::proResHQ;

    // The size first, then the encoders: nothing is created when the
    // encoder cannot take the picture or is missing.
    if (const auto problem = sizeProblem(settings.codec, settings.width, settings.height); !problem.empty())
        throw RenderError(problem);
    const AVCodec* videoCodec = avcodec_find_encoder_by_name(prores ? "prores_ks" : "libx264");
    if (!videoCodec)
        throw RenderError("The selected video encoder is unavailable");
    s.video.reset(avcodec_alloc_context3(videoCodec));
    if (!s.video)
        throw RenderError("The selected video encoder is unavailable");
    auto& v = *s.video;
    v.width = static_cast<int>(settings.width);
    v.height = static_cast<int>(settings.height);
    // One tick of the encoder's clock is one frame: for 1001/30000 the frame rate is the inverse,
    // 30000/1001, and send() can stamp frames 0, 1, 2 and so on.
    v.time_base = AVRational{static_cast<int>(settings.cadence.value), settings.cadence.timescale};
    v.framerate = AVRational{settings.cadence.timescale, static_cast<int>(settings.cadence.value)};
    v.color_primaries = AVCOL_PRI_BT709;
    v.color_trc = AVCOL_TRC_BT709;
    v.colorspace = AVCOL_SPC_BT709;
    v.color_range = AVCOL_RANGE_MPEG;
    // 0 lets the encoder choose its thread count; negative settings are treated the same way.
    v.thread_count = std::max(0, settings.encoderThreads);
    AVDictionary* videoOptions = nullptr;
    if (prores) {
        v.pix_fmt = encoderPixelFormat(settings.codec);
        v.codec_tag = MKTAG('a', 'p', 'c', 'h');
        av_dict_set(&videoOptions, "profile", "3", 0);
        av_dict_set(&videoOptions, "vendor", "apl0", 0);
    } else {
        v.pix_fmt = encoderPixelFormat(settings.codec);
        v.bit_rate = settings.bitRate;
        v.gop_size = std::max(1, settings.gopSize);
        av_dict_set(&videoOptions, "profile", "high", 0);
        const int lookahead = settings.lookahead > 0 ? settings.lookahead : defaultLookahead;
        av_dict_set(&videoOptions, "rc-lookahead", std::to_string(lookahead).c_str(), 0);
    }

    if (avformat_alloc_output_context2(&s.format, nullptr, prores ? "mov" : "mp4", file.c_str()) < 0 || !s.format)
        throw RenderError("Cannot start video export");
    // The container is allocated before the encoder is opened because this flag has to be set by
    // then. It makes the encoder put its stream headers into the codec parameters, where such a
    // container expects them, and not into the packets.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int openedVideo = avcodec_open2(s.video.get(), videoCodec, &videoOptions);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before the
    // result is tested, on success and failure alike.
    av_dict_free(&videoOptions);
    if (openedVideo < 0)
        throw RenderError("The selected video encoder is unavailable");

    if (settings.audio) {
        const AVCodec* audioCodec = avcodec_find_encoder_by_name(prores ? "pcm_s24le" : "aac");
        if (!audioCodec)
            throw RenderError("Cannot prepare the audio track");
        s.audio.reset(avcodec_alloc_context3(audioCodec));
        if (!s.audio)
            throw RenderError("Cannot prepare the audio track");
        auto& a = *s.audio;
        a.sample_rate = audioSampleRate;
        av_channel_layout_default(&a.ch_layout, 2);
        a.time_base = AVRational{1, audioSampleRate};
        if (prores) {
            // The 24-bit PCM encoder takes its samples in 32-bit integers.
            a.sample_fmt = AV_SAMPLE_FMT_S32;
            a.bits_per_raw_sample = 24;
        } else {
            a.sample_fmt = AV_SAMPLE_FMT_FLTP;
            a.bit_rate = 320000;
        }
        if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
            a.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(s.audio.get(), audioCodec, nullptr) < 0)
            throw RenderError("Cannot prepare the audio track");
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        if (swr_alloc_set_opts2(&s.resampler, &a.ch_layout, a.sample_fmt, audioSampleRate, &stereo,
                                AV_SAMPLE_FMT_S16, audioSampleRate, 0, nullptr) < 0
            || swr_init(s.resampler) < 0)
            throw RenderError("Cannot prepare the audio track");
        s.audioFrame.reset(av_frame_alloc());
        s.audioFrame->format = a.sample_fmt;
        av_channel_layout_copy(&s.audioFrame->ch_layout, &a.ch_layout);
        s.audioFrame->sample_rate = audioSampleRate;
        s.audioFrame->nb_samples = a.frame_size > 0 ? a.frame_size : 1024;
        if (av_frame_get_buffer(s.audioFrame.get(), 0) < 0)
            throw RenderError("Cannot prepare the audio track");
    }

    s.videoStream = avformat_new_stream(s.format, nullptr);
    // The parameters are copied only after avcodec_open2, since opening is what fills in the
    // encoder's headers.
    if (!s.videoStream || avcodec_parameters_from_context(s.videoStream->codecpar, s.video.get()) < 0)
        throw RenderError("The selected video encoder is unavailable");
    s.videoStream->time_base = s.video->time_base;
    if (s.audio) {
        s.audioStream = avformat_new_stream(s.format, nullptr);
        if (!s.audioStream || avcodec_parameters_from_context(s.audioStream->codecpar, s.audio.get()) < 0)
            throw RenderError("Cannot prepare the audio track");
        s.audioStream->time_base = s.audio->time_base;
    }

    // Creating the file this late means that a missing encoder or a failed audio setup leaves
    // nothing on disk. O_EXCL makes an existing name fail.
    s.io.descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (s.io.descriptor < 0)
        throw RenderError(std::strerror(errno));
    s.format->pb = makeIO(&s.io, true);
    if (!s.format->pb)
        throw RenderError("Cannot start video export");
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The one file the muxer may open again: this one, for reading.
    s.format->opaque = state_.get();
    // A lambda without captures, since FFmpeg takes a plain function pointer; State comes back
    // through format->opaque. Any other name, and any request to write, is refused with EPERM. The
    // separate descriptor has its own file position, so rereading does not disturb the writer's.
    s.format->io_open = [](AVFormatContext* format, AVIOContext** pb, const char* url, int flags,
                           AVDictionary**) -> int {
        auto* self = static_cast<State*>(format->opaque);
        if (!url || self->file != url || (flags & AVIO_FLAG_WRITE))
            return AVERROR(EPERM);
        auto reader = std::make_unique<DescriptorIO>();
        reader->descriptor = ::open(url, O_RDONLY | O_CLOEXEC);
        if (reader->descriptor < 0)
            return AVERROR(errno);
        *pb = makeIO(reader.get(), false);
        if (!*pb) {
            ::close(reader->descriptor);
            return AVERROR(ENOMEM);
        }
        // The AVIOContext already points at this DescriptorIO. The vector holds unique_ptrs, so
        // the object keeps its address when the vector grows.
        self->readers.push_back(std::move(reader));
        return 0;
    };
    s.format->io_close2 = [](AVFormatContext* format, AVIOContext* pb) -> int {
        auto* self = static_cast<State*>(format->opaque);
        auto* io = static_cast<DescriptorIO*>(pb->opaque);
        freeIO(pb);
        // Finds the reader by address and closes its descriptor. The entry stays in the list with
        // -1, so it cannot be closed a second time.
        for (auto& reader : self->readers)
            if (reader.get() == io && reader->descriptor >= 0) {
                ::close(reader->descriptor);
                reader->descriptor = -1;
            }
        return 0;
    };

    AVDictionary* muxerOptions = nullptr;
    if (!prores)
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    // With the cadence's own timescale every frame lasts a whole number of ticks, 1001 of 1/30000
    // s for a cadence of 1001/30000, so no rounding builds up over a long movie.
    av_dict_set(&muxerOptions, "video_track_timescale", std::to_string(settings.cadence.timescale).c_str(), 0);
    const int header = avformat_write_header(s.format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (header < 0)
        fail(header, "Cannot start video export");
    s.headerWritten = true;

    s.videoFrame.reset(av_frame_alloc());
    s.videoFrame->format = s.video->pix_fmt;
    s.videoFrame->width = v.width;
    s.videoFrame->height = v.height;
    s.videoFrame->color_primaries = AVCOL_PRI_BT709;
    s.videoFrame->color_trc = AVCOL_TRC_BT709;
    s.videoFrame->colorspace = AVCOL_SPC_BT709;
    s.videoFrame->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(s.videoFrame.get(), 0) < 0)
        throw RenderError("The selected video encoder is unavailable");
    const AVPixelFormat input = prores ? AV_PIX_FMT_RGB48LE : AV_PIX_FMT_BGRA;
    // One scaler on the machine's cores (slice threads of sws_scale_frame).
    s.scaler.reset(sws_alloc_context());
    SwsContext* scaler = s.scaler.get();
    // These options must be set before sws_init_context reads them. Source and destination have
    // the same size, so the scaler converts the pixel format and thins out the chroma without
    // resizing the picture.
    const bool set = scaler && av_opt_set_int(scaler, "srcw", v.width, 0) >= 0
        && av_opt_set_int(scaler, "srch", v.height, 0) >= 0 && av_opt_set_int(scaler, "src_format", input, 0) >= 0
        && av_opt_set_int(scaler, "dstw", v.width, 0) >= 0 && av_opt_set_int(scaler, "dsth", v.height, 0) >= 0
        && av_opt_set_int(scaler, "dst_format", v.pix_fmt, 0) >= 0
        && av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0) >= 0
        && av_opt_set_int(scaler, "threads", 0, 0) >= 0;
    if (!set || sws_init_context(scaler, nullptr, nullptr) < 0)
        throw RenderError("The selected video encoder is unavailable");
    // R'G'B' full range in, BT.709 Y'CbCr limited range out.
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 and the 0 after the tables select full range in and limited range out. The last three
    // values leave brightness, contrast and saturation unchanged; 1 << 16 is 1.0 in fixed point.
    sws_setColorspaceDetails(scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    s.sourceFrame.reset(av_frame_alloc());
    if (!s.sourceFrame)
        throw RenderError("The selected video encoder is unavailable");
    // This frame gets no buffer of its own; writeVideo points it at the pixels of each call.
    s.sourceFrame->format = input;
    s.sourceFrame->width = v.width;
    s.sourceFrame->height = v.height;
    s.packet.reset(av_packet_alloc());
}

MovieWriter::~MovieWriter() = default;

// Counts frames the encoder accepted. Some of them may still be inside it, and not in the file,
// until finish().
std::int64_t MovieWriter::framesWritten() const
{
    return state_->frames;
}

void MovieWriter::writeVideo(const ComposedVideoFrame& frame)
{
    auto& s = *state_;
    const bool prores = s.settings.codec == VideoExportCodec::proResHQ;
    const auto width = static_cast<std::size_t>(s.settings.width), height = static_cast<std::size_t>(s.settings.height);
    // Bytes per pixel: four half floats for ProRes, four 8-bit channels for H.264. A 1920 × 1080
    // frame thus needs at least 16,588,800 or 8,294,400 bytes, with rows packed without padding,
    // as the strides below assume.
    const std::size_t texel = prores ? 8 : 4;
    if (frame.width != width || frame.height != height || frame.pixels.size() < width * height * texel)
        throw RenderError("The video encoder rejected a frame");
    // The encoder may still refer to the picture written before, for its lookahead or its threads;
    // drawing into a shared buffer would change a frame not yet coded.
    if (av_frame_make_writable(s.videoFrame.get()) < 0)
        throw RenderError("The video encoder rejected a frame");
    std::uint8_t* source;
    int stride;
    if (prores) {
        const auto& table = halfToUnorm16();
        // Alpha is not coded: swscale reads three samples a pixel, the same
        // codes as of four and a quarter fewer.
        s.rgb48.resize(width * height * 3);
        const auto* halves = reinterpret_cast<const std::uint16_t*>(frame.pixels.data());
        std::uint16_t* out = s.rgb48.data();
        // Each band writes only its own rows of `out` and the table is complete by now, so the
        // bands need no locking.
        parallelRows(static_cast<std::int64_t>(height), [&](std::int64_t first, std::int64_t last) {
            for (std::size_t pixel = std::size_t(first) * width; pixel < std::size_t(last) * width; ++pixel)
                for (std::size_t channel = 0; channel < 3; ++channel)
                    out[pixel * 3 + channel] = table[halves[pixel * 4 + channel]];
        });
        source = reinterpret_cast<std::uint8_t*>(s.rgb48.data());
        stride = static_cast<int>(width * 6);
    } else {
        // The const is cast away only because AVFrame's data pointers are not const; the scaler
        // just reads the source.
        source = const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(frame.pixels.data()));
        stride = static_cast<int>(width * 4);
    }
    s.sourceFrame->data[0] = source;
    s.sourceFrame->linesize[0] = stride;
    if (sws_scale_frame(s.scaler.get(), s.videoFrame.get(), s.sourceFrame.get()) < 0)
        throw RenderError("The video encoder rejected a frame");
    s.send(s.videoFrame.get());
}

void MovieWriter::writeVideo(const AVFrame& frame)
{
    auto& s = *state_;
    if (frame.width != s.video->width || frame.height != s.video->height || frame.format != s.video->pix_fmt)
        throw RenderError("The video encoder rejected a frame");
    // A reference of our own: the caller's frame keeps its stamps.
    if (!s.passedFrame)
        s.passedFrame.reset(av_frame_alloc());
    // av_frame_ref expects an empty destination, which is why passedFrame is unreferenced below
    // both after success and after an exception. The pixels are shared with the caller's frame,
    // and send() stamps only this reference.
    if (!s.passedFrame || av_frame_ref(s.passedFrame.get(), &frame) < 0)
        throw RenderError("The video encoder rejected a frame");
    AVFrame* passed = s.passedFrame.get();
    passed->color_primaries = AVCOL_PRI_BT709;
    passed->color_trc = AVCOL_TRC_BT709;
    passed->colorspace = AVCOL_SPC_BT709;
    passed->color_range = AVCOL_RANGE_MPEG;
    // Nothing of the source's coding goes along: no forced picture types,
    // no captions or other side data.
    passed->pict_type = AV_PICTURE_TYPE_NONE;
    passed->sample_aspect_ratio = AVRational{1, 1};
    // Removing a type deletes all its entries and shifts the rest, so the loop takes the first one
    // until none is left.
    while (passed->nb_side_data > 0)
        av_frame_remove_side_data(passed, passed->side_data[0]->type);
    try {
        s.send(passed);
    } catch (...) {
        av_frame_unref(passed);
        throw;
    }
    av_frame_unref(passed);
}

// Does nothing when the writer was opened without audio. Samples that do not fill an encoder frame
// wait in pendingAudio for the next call or for finish().
void MovieWriter::writeAudio(std::span<const std::int16_t> interleaved)
{
    auto& s = *state_;
    if (!s.audio)
        return;
    s.pendingAudio.insert(s.pendingAudio.end(), interleaved.begin(), interleaved.end());
    s.encodeAudioFrames(false);
}

void MovieWriter::finish()
{
    auto& s = *state_;
    if (s.finished)
        return;
    // A null frame tells the encoder that no more input comes; the drain after it then runs until
    // EOF and collects the frames held back for lookahead.
    int sent = avcodec_send_frame(s.video.get(), nullptr);
    if (sent < 0)
        fail(sent, "The encoder did not finish the movie");
    s.drain(s.video.get(), s.videoStream, "The encoder did not finish the movie");
    if (s.audio) {
        // The queued rest has to be sent before the null frame, because the encoder accepts
        // nothing after it.
        s.encodeAudioFrames(true);
        sent = avcodec_send_frame(s.audio.get(), nullptr);
        if (sent < 0)
            fail(sent, "The encoder did not finish the movie");
        s.drain(s.audio.get(), s.audioStream, "The encoder did not finish the movie");
    }
    // Both encoders must be empty by now, since the trailer's index covers only packets already
    // written.
    const int trailer = av_write_trailer(s.format);
    if (trailer < 0)
        fail(trailer, "The encoder did not finish the movie");
    // Buffered writes report their failures only in pb->error, so a full disk may show up only
    // after this flush.
    avio_flush(s.format->pb);
    if (s.format->pb->error < 0)
        fail(s.format->pb->error, "The encoder did not finish the movie");
    if (::fsync(s.io.descriptor) != 0)
        throw RenderError(std::strerror(errno));
    // Set only after everything, fsync included, has succeeded. A later finish() then returns at
    // once.
    s.finished = true;
}

} // namespace orvel
