/*
 * Inspects a movie file and turns what it finds into a VideoClip with small upright thumbnails.
 * Inspection stamps the file, opens it, reads timing, geometry and the camera log tag from the
 * container, then takes thumbnails from the cache or decodes them with one ThumbnailMaker. The
 * display matrix serves twice: its bounding box gives the upright size, and its quarter turns
 * orient the decoded pictures. The stamp is compared again before anything is stored or returned,
 * so frames are never filed under a stamp the file no longer has. A stop request is polled between
 * the steps and on each pass of the decode loop, and leaves as CancellationError.
 */
#include "OrvelVideo/media/VideoClip.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/FFmpegColor.h"
#include "OrvelVideo/media/FFmpegHandles.h"
#include "OrvelVideo/media/MovieAtoms.h"
#include "OrvelVideo/media/MovieFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unistd.h>

namespace orvel {
namespace {

constexpr double frameTolerance = 0.2; // seconds either side of the asked time
constexpr double decodeHorizon = 10.0; // stream seconds past it before giving up
constexpr int thumbnailWidth = 640;
constexpr int thumbnailHeight = 400;

void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

// Returns the first real video track, or null when there is none. Cover art is also listed as a
// video stream, so streams flagged as attached pictures are passed over.
AVStream* firstVideoStream(AVFormatContext* format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

// The end of the longest stream (a stream that starts late, after an empty
// edit, ends that much later), exact in its own time base.
std::optional<MediaTime> movieDuration(AVFormatContext* format)
{
    std::optional<MediaTime> longest;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVRational base = stream->time_base;
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0 || base.num <= 0 || base.den <= 0)
            continue;
        // Only a late start adds to the length; a negative or unknown start counts as zero.
        const std::int64_t start =
            stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0 ? stream->start_time : 0;
        // The product is formed in 128 bits because a 64-bit one could overflow before the range
        // check. A duration of 300 in a time base of 1001/30000 becomes 300300 at timescale 30000,
        // or 10.01 s.
        const __int128 value = (static_cast<__int128>(stream->duration) + start) * base.num;
        if (value > std::numeric_limits<std::int64_t>::max())
            continue;
        const MediaTime time{static_cast<std::int64_t>(value), base.den};
        if (!longest || compare(time, *longest) == std::strong_ordering::greater)
            longest = time;
    }
    // The container's own duration, in microseconds, is used only when no stream gave a usable
    // one.
    if (!longest && format->duration != AV_NOPTS_VALUE && format->duration > 0)
        longest = MediaTime{format->duration, AV_TIME_BASE};
    return longest;
}

// Returns the identity when the stream has no matrix or a truncated one.
AffineTransform displayTransform(const AVStream* stream)
{
    std::size_t size = 0;
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (!matrix || size < 9 * sizeof(std::int32_t))
        return {};
    // These six entries are 16.16 fixed point, so 65536 reads as 1.0. Elements 2, 5 and 8 form the
    // projective column, which a plane affine transform has no place for.
    const auto fixed = [](std::int32_t value) { return static_cast<double>(value) / 65536.0; };
    return {fixed(matrix[0]), fixed(matrix[1]), fixed(matrix[3]),
            fixed(matrix[4]), fixed(matrix[6]), fixed(matrix[7])};
}

// The display matrix as a quarter turn (0 ... 3, clockwise on screen) and a
// mirror, the only orientations a thumbnail is turned by.
struct Orientation {
    int quarterTurns = 0;
    bool mirrored = false;
};

Orientation orientationOf(const AffineTransform& t)
{
    const double determinant = t.a * t.d - t.b * t.c;
    Orientation orientation;
    // A negative determinant means the transform reverses handedness, which no pure rotation does.
    orientation.mirrored = determinant < 0;
    // With y growing downwards, (a, b) is where the x axis points.
    const double angle = std::atan2(t.b, orientation.mirrored ? -t.a : t.a);
    // Rounds to the nearest quarter turn, and the mask wraps negative counts. Without a mirror, a
    // = 0 and b = 1 gives 90 degrees and one turn, while b = -1 gives -90 degrees, or -1, which
    // becomes 3.
    orientation.quarterTurns = static_cast<int>(std::lround(angle / (M_PI / 2))) & 3;
    return orientation;
}

// Makes thumbnails of one video stream: seeks to the keyframe at or before
// the asked time and decodes forward to the first frame no more than the
// tolerance before it.
class ThumbnailMaker {
public:
    // The format context and the stream are borrowed and must outlive the maker. The display size
    // is the upright one, and both sides must be above zero because the scale divides by them.
    ThumbnailMaker(AVFormatContext* format, AVStream* stream, SizeD displaySize, Orientation orientation,
                   std::string name, bool manyFrames)
        : format_(format), stream_(stream), orientation_(orientation), name_(std::move(name))
    {
        // Fits the picture inside 640 x 400 without ever enlarging it: 3840 x 2160 scales by 1/6
        // to 640 x 360, and an upright 1080 x 1920 becomes 225 x 400. The lower bound of 1 keeps a
        // very thin picture from rounding to an empty side.
        const double scale =
            std::min({1.0, thumbnailWidth / displaySize.width, thumbnailHeight / displaySize.height});
        width_ = std::max(1, static_cast<int>(std::lround(displaySize.width * scale)));
        height_ = std::max(1, static_cast<int>(std::lround(displaySize.height * scale)));
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            throw RenderError("There is no decoder for the video of " + name_);
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0)
            throw RenderError("Cannot read " + name_);
        // Frame threads hold back a frame per thread before the first comes
        // out: worth it only when several frames are decoded between
        // keyframes (a contact set of a long-GOP stream), never for a poster
        // or an intra-only codec such as ProRes, whose slices run in parallel.
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
        const bool intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
        // Zero lets the codec library choose the number of threads. These fields have to be set
        // before avcodec_open2, which reads them.
        codec_->thread_count = 0;
        codec_->thread_type = manyFrames && !intraOnly ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
        // Tells the decoder the unit of the packet timestamps it is given.
        codec_->pkt_timebase = stream->time_base;
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0)
            throw RenderError("There is no decoder for the video of " + name_);
    }

    // Can be called repeatedly with any time, since each call flushes the decoder and seeks
    // afresh. It returns the first decoded frame that is late enough, or the stream's last frame
    // when the pictures end earlier, and throws when there is neither.
    Thumbnail frameAt(double seconds, const std::stop_token& stop)
    {
        const AVRational base = stream_->time_base;
        const auto toStream = [&](double s) {
            return static_cast<std::int64_t>(std::floor(s * base.den / base.num));
        };
        const double earliest = seconds - frameTolerance;
        const std::int64_t horizon = toStream(seconds + decodeHorizon);
        // Drops pictures left from the previous call and also takes the decoder out of the drained
        // state, in which it would accept no more packets.
        avcodec_flush_buffers(codec_.get());
        // When no keyframe can be found at or before the time, the search falls back to the
        // earliest point the stream can seek to.
        if (av_seek_frame(format_, stream_->index, toStream(seconds), AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(format_, stream_->index, std::numeric_limits<std::int64_t>::min(),
                          AVSEEK_FLAG_BACKWARD);

        ffmpeg::Packet packet(av_packet_alloc());
        ffmpeg::Frame frame(av_frame_alloc());
        ffmpeg::Frame last(av_frame_alloc());
        bool haveLast = false;
        bool draining = false;
        for (;;) {
            checkStop(stop);
            if (!draining) {
                const int read = av_read_frame(format_, packet.get());
                if (read < 0) {
                    // A read error is handled like the end of the file: the null packet makes the
                    // decoder give up the frames it still holds, and nothing more is read.
                    draining = true;
                    avcodec_send_packet(codec_.get(), nullptr);
                } else {
                    const bool ours = packet->stream_index == stream_->index;
                    // Packets arrive in decode order, so the decode time climbs steadily where
                    // presentation times jump about with reordered frames. The presentation time
                    // only stands in when there is no decode time.
                    const std::int64_t time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                    if (ours) {
                        // A damaged stream cannot keep the decoder busy for
                        // ever: the search ends a little past the target.
                        if (time != AV_NOPTS_VALUE && time > horizon) {
                            av_packet_unref(packet.get());
                            break;
                        }
                        // The result is not checked, so a packet the decoder refuses is simply
                        // passed over. The decoder keeps its own reference to the data, which lets
                        // the packet be released right after.
                        avcodec_send_packet(codec_.get(), packet.get());
                    }
                    av_packet_unref(packet.get());
                    // Packets of other streams gave the decoder nothing, so there is no output to
                    // collect.
                    if (!ours)
                        continue;
                }
            }
            // Takes every ready frame before the next packet is sent, because a decoder with a
            // full output queue refuses input.
            for (;;) {
                const int received = avcodec_receive_frame(codec_.get(), frame.get());
                if (received == AVERROR(EAGAIN))
                    break;
                // While draining, this is where the end of the stream shows up. In a 16 s movie
                // whose pictures stop at 10 s, a request for 14 s ends here and gets the last
                // picture.
                if (received < 0)
                    return finish(haveLast ? last.get() : nullptr);
                const std::int64_t pts = frame->best_effort_timestamp;
                // A frame without a timestamp counts as being at the asked time, so it is accepted
                // at once.
                const double time = pts == AV_NOPTS_VALUE ? seconds : pts * av_q2d(base);
                // For a request at 2 s, a frame at 1.8 s or later is taken. There is no upper
                // bound here, so a stream whose first picture comes a little after the asked time
                // still yields that one.
                if (time >= earliest)
                    return finish(frame.get());
                // The older frame is released first because a move overwrites its destination
                // without freeing it. The move leaves `frame` blank for the next receive.
                av_frame_unref(last.get());
                av_frame_move_ref(last.get(), frame.get());
                haveLast = true;
            }
        }
        // Reached only by passing the horizon.
        return finish(nullptr);
    }

private:
    // Scales, converts to RGBA and orients one decoded frame. A null frame stands for a failed
    // search and throws, so callers can hand over whatever they have.
    Thumbnail finish(AVFrame* frame)
    {
        if (!frame || frame->width <= 0 || frame->height <= 0)
            throw RenderError("Cannot read a frame of " + name_);
        // The decoded frame still lies as it was coded, so for an odd number of quarter turns the
        // target sides are swapped. A 225 x 400 thumbnail is scaled to 400 x 225 first and turned
        // afterwards.
        const bool sideways = orientation_.quarterTurns % 2 == 1;
        const int scaledWidth = sideways ? height_ : width_;
        const int scaledHeight = sideways ? width_ : height_;
        ffmpeg::Scaler scaler(sws_getContext(
            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), scaledWidth, scaledHeight,
            AV_PIX_FMT_RGBA, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!scaler)
            throw RenderError("Cannot read a frame of " + name_);
        // The matrix and range come from the frame itself and must be set before scaling, or the
        // scaler would use its defaults. The output is full range, with brightness 0 and contrast
        // and saturation at 1.0 in 16.16 fixed point.
        const int* coefficients = ffmpeg::yuvCoefficients(ffmpeg::colorSpaceOf(frame), frame->height);
        const int fullRange = ffmpeg::isFullRange(frame) ? 1 : 0;
        sws_setColorspaceDetails(scaler.get(), coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT),
                                 1, 0, 1 << 16, 1 << 16);
        // Rows are packed without padding, which orient() relies on when it computes pixel
        // offsets.
        std::vector<std::uint8_t> upright(std::size_t{4} * scaledWidth * scaledHeight);
        std::uint8_t* planes[4] = {upright.data(), nullptr, nullptr, nullptr};
        int strides[4] = {4 * scaledWidth, 0, 0, 0};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        auto image = std::make_shared<Rgba8Image>();
        image->width = static_cast<std::uint32_t>(width_);
        image->height = static_cast<std::uint32_t>(height_);
        image->pixels = orient(upright, scaledWidth, scaledHeight);
        return image;
    }

    // Turns the scaled picture by the display matrix: mirrored first, then
    // a quarter turn clockwise per step.
    std::vector<std::uint8_t> orient(const std::vector<std::uint8_t>& source, int width, int height) const
    {
        if (orientation_.quarterTurns == 0 && !orientation_.mirrored)
            return source;
        std::vector<std::uint8_t> out(source.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int sx = orientation_.mirrored ? width - 1 - x : x;
                int X = 0;
                int Y = 0;
                // X and Y are the target position of source pixel (x, y). For one turn of a 4 x 2
                // picture, the top left pixel (0, 0) goes to (1, 0), the top right of the 2 x 4
                // result.
                switch (orientation_.quarterTurns) {
                case 0:
                    X = sx;
                    Y = y;
                    break;
                case 1:
                    X = height - 1 - y;
                    Y = sx;
                    break;
                case 2:
                    X = width - 1 - sx;
                    Y = height - 1 - y;
                    break;
                default:
                    X = y;
                    Y = width - 1 - sx;
                    break;
                }
                // Source rows are `width` pixels long but target rows are `width_`, and the two
                // differ after an odd number of turns.
                std::copy_n(&source[(std::size_t{4} * (static_cast<std::size_t>(y) * width + x))], 4,
                            &out[std::size_t{4} * (static_cast<std::size_t>(Y) * width_ + X)]);
            }
        }
        return out;
    }

    AVFormatContext* format_;
    AVStream* stream_;
    Orientation orientation_;
    std::string name_;
    int width_ = 1;
    int height_ = 1;
    ffmpeg::CodecContext codec_;
};

} // namespace

// Returns the axis-aligned box around the four transformed corners, so width and height come out
// positive even when the transform turns or mirrors. With a = 0, b = 1, c = -1, d = 0 and tx =
// 1080, a 1920 x 1080 picture at the origin gives 1080 x 1920 at the origin.
RectD AffineTransform::apply(const RectD& rect) const
{
    const double xs[2] = {rect.x, rect.x + rect.width};
    const double ys[2] = {rect.y, rect.y + rect.height};
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const double x : xs) {
        for (const double y : ys) {
            const double px = a * x + c * y + tx;
            const double py = b * x + d * y + ty;
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

MediaTime clipFrameDuration(const MediaTime& minFrameDuration, double nominalFrameRate)
{
    if (minFrameDuration.isNumeric() && minFrameDuration.value > 0)
        return minFrameDuration;
    // NaN is tested separately because std::max would return it unchanged. An unknown rate given
    // as 0 is raised to 1, which makes a frame last one second; 24 frames a second gives 1/24 s,
    // or 2500/60000.
    const double rate = std::isnan(nominalFrameRate) ? 1.0 : std::max(nominalFrameRate, 1.0);
    return MediaTime::fromSeconds(1.0 / rate, 60000);
}

std::string codecText(std::uint32_t codecTag)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The first byte in the file sits in the lowest eight bits, so 0x31637661 reads as "avc1".
        const auto byte = static_cast<unsigned char>((codecTag >> (8 * i)) & 0xFF);
        if (byte >= 0x80)
            return "Video";
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

VideoClip VideoClip::inspect(const std::filesystem::path& url, int thumbnailCount, std::stop_token stop,
                             const InspectOptions& options)
{
    // A count of 1 asks for a poster; any other count produces the contact set of up to eight
    // frames.
    VideoThumbnailCache& cache = options.cache ? *options.cache : VideoThumbnailCache::shared();
    const std::string name = url.filename().string();
    const bool poster = thumbnailCount == 1;
    checkStop(stop);
    // The stamp is taken before the file is opened, so a change at any point during the reading
    // shows up in the comparison near the end.
    const std::string stamp = VideoThumbnailCache::stamp(url);
    // Read before any decoding and handed to the store call, so the cache learns in which epoch
    // this work began.
    const std::int64_t epoch = cache.epoch();

    // Owns the demuxer and the descriptor. The streams, the byte reader and the thumbnail maker
    // all borrow from it, so it has to stay alive until the frames are made.
    MovieFile movie = MovieFile::open(url, stop);
    AVFormatContext* format = movie.format();
    AVStream* video = firstVideoStream(format);
    if (!video)
        throw RenderError("No readable video track in " + name);
    const std::optional<MediaTime> duration = movieDuration(format);
    if (!duration || !duration->isNumeric() || duration->value <= 0 || !std::isfinite(duration->seconds()))
        throw RenderError("The clip has no finite duration");

    const AVCodecParameters* parameters = video->codecpar;
    const AffineTransform transform = displayTransform(video);
    const RectD display = transform.apply(
        {0, 0, static_cast<double>(parameters->width), static_cast<double>(parameters->height)});
    const SizeD size{std::fabs(display.width), std::fabs(display.height)};
    // A picture track without a picture size (a damaged sample entry) is no
    // track this application can show or render.
    if (!(size.width >= 1) || !(size.height >= 1) || !std::isfinite(size.width) || !std::isfinite(size.height))
        throw RenderError("No readable video track in " + name);
    // A frame lasts the inverse of the rate, so numerator and denominator change places:
    // 30000/1001 frames a second gives 1001/30000 s.
    MediaTime minFrameDuration;
    if (video->r_frame_rate.num > 0 && video->r_frame_rate.den > 0)
        minFrameDuration = {video->r_frame_rate.den, video->r_frame_rate.num};
    const double nominalRate =
        video->avg_frame_rate.num > 0 && video->avg_frame_rate.den > 0 ? av_q2d(video->avg_frame_rate) : 0;
    const MediaTime frameDuration = clipFrameDuration(minFrameDuration, nominalRate);
    const std::string codec = codecText(parameters->codec_tag);
    bool hasAudio = false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        hasAudio = hasAudio || format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    const int fd = movie.descriptor();
    // Reads at an explicit offset and leaves the descriptor's file position alone. pread may
    // return less than asked, hence the loop; the end of the file or an error ends it with a short
    // count.
    const MovieByteReader read = [fd](std::uint64_t offset, char* out, std::size_t count) -> std::size_t {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    };
    const VideoInput cameraInput = cameraInputFromLogText(sampleEntryLogText(movie.size(), read));

    std::vector<Thumbnail> frames;
    bool fromCache = false;
    // A poster is looked for in the contact set's entry first, since that set also begins at time
    // zero, and only then under its own key. A contact set never looks under the poster key, which
    // holds a single frame.
    if (auto cached = cache.load(stamp, poster ? 1 : 8)) {
        frames = std::move(*cached);
    } else if (poster) {
        if (auto posterFrames = cache.load(stamp + "-poster", 1))
            frames = std::move(*posterFrames);
    }
    // An empty cached list counts as a miss, so the frames are decoded instead.
    fromCache = !frames.empty();

    if (!fromCache) {
        ThumbnailMaker maker(format, video, size, orientationOf(transform), name, !poster);
        const int count = poster ? 1 : 8;
        for (int i = 0; i < count; ++i) {
            if (options.beforeFrame)
                options.beforeFrame(i);
            checkStop(stop);
            try {
                // A 16 s movie is sampled at 0, 2, 4 ... 14 s. The poster is index 0 and so always
                // asks for time zero.
                frames.push_back(maker.frameAt(duration->seconds() * i / 8.0, stop));
            } catch (const CancellationError&) {
                // Cancellation must end the inspection, not pass for a frame that could not be
                // decoded.
                throw;
            } catch (const std::exception&) {
                // A failure that coincides with a stop request is reported as cancellation.
                checkStop(stop);
                // Without a first frame the movie counts as unreadable. A later failure keeps the
                // frames made so far, and stopping there instead of skipping one keeps frame i at
                // i/8 of the duration.
                if (i == 0)
                    throw;
                break;
            }
        }
    }

    checkStop(stop);
    // This has to come before the store, or pictures of a changed file could be kept under the old
    // stamp. It also covers frames that came from the cache.
    if (VideoThumbnailCache::stamp(url) != stamp)
        throw RenderError("The video changed while it was being opened. Try again.");
    if (!fromCache)
        cache.store(frames, poster ? stamp + "-poster" : stamp, epoch);

    checkStop(stop);
    VideoClip clip;
    // Each inspection gets a new id, so opening the same file twice gives two distinct clips.
    clip.id = Uuid::random();
    clip.url = url;
    clip.duration = *duration;
    clip.frameDuration = frameDuration;
    clip.size = size;
    clip.transform = transform;
    clip.codec = codec;
    clip.hasAudio = hasAudio;
    clip.sourceStamp = stamp;
    clip.thumbnails = std::move(frames);
    // Filled in the order of the thumbnails, so the two lists share their indices.
    for (const Thumbnail& frame : clip.thumbnails)
        clip.thumbnailCosts.push_back(thumbnailCost(frame));
    clip.recipe = EditRecipe::initial();
    clip.input.profile = cameraInput;
    return clip;
}

} // namespace orvel
