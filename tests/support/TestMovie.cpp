/*
 * Encodes synthetic movies with FFmpeg and can then patch an extra atom into the finished file.
 * Encoders and streams are set up first, then the header, the video frames, the audio and the
 * trailer are written in that order, with drain() carrying packets from an encoder to the muxer.
 * Each generated picture has a grey level derived from its index, so a test can tell from a
 * decoded picture which frame it sees. Failures of the checked FFmpeg calls become exceptions, and
 * handles with destructors release what they hold as these unwind.
 */
#include "tests/support/TestMovie.h"

#include "OrvelVideo/media/FFmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orvel::test {
namespace {

// A negative code is an FFmpeg error, whose text is appended; with the default 0 the message
// stands alone.
[[noreturn]] void fail(const std::string& what, int code = 0)
{
    std::string message = "test movie: " + what;
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        message += std::string(": ") + text;
    }
    throw std::runtime_error(message);
}

void check(int code, const std::string& what)
{
    if (code < 0)
        fail(what, code);
}

using ffmpeg::CodecContext;
using ffmpeg::Frame;
using ffmpeg::Packet;

// Owns the muxer context and its open file. avio_closep also sets pb to null, so after the normal
// close in writeTestMovie() the destructor does not close the file again.
struct Output {
    AVFormatContext* context = nullptr;
    ~Output()
    {
        if (context) {
            if (context->pb)
                avio_closep(&context->pb);
            avformat_free_context(context);
        }
    }
};

// Owns the encoder; the stream belongs to the output context and is freed with it.
struct Track {
    CodecContext codec;
    AVStream* stream = nullptr;
};

// Sends one frame and writes every packet the encoder has ready. That may be none, since encoders
// hold frames back for reordering, or several. A null frame starts the flush: the held packets
// come out, and the encoder takes no more frames afterwards.
void drain(AVFormatContext* output, Track& track, AVFrame* frame)
{
    check(avcodec_send_frame(track.codec.get(), frame), "send frame");
    Packet packet(av_packet_alloc());
    for (;;) {
        const int result = avcodec_receive_packet(track.codec.get(), packet.get());
        // EAGAIN means that the encoder wants another frame first, EOF that the flush is complete.
        // Both are normal ends, so they are tested before check() would throw on them.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        check(result, "receive packet");
        // Video encoders leave the duration out; without it the last frame
        // would count as no time at all.
        if (packet->duration == 0 && track.codec->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = 1;
        // The stream's time base is read here and not assumed, because the muxer may replace the
        // requested one when it writes the header. With frames of 1001/30000 s and a stream in
        // 1/30000 s, timestamp 3 becomes 3003. The duration set above is in encoder units, so it
        // has to be filled in before this call.
        av_packet_rescale_ts(packet.get(), track.codec->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        // The muxer takes over the packet's reference and leaves the packet blank, which is why
        // one packet serves the whole loop.
        check(av_interleaved_write_frame(output, packet.get()), "write packet");
    }
}

Track openVideo(AVFormatContext* output, const TestMovieSpec& spec)
{
    const char* name = spec.codec == TestMovieSpec::Codec::h264    ? "libx264"
                       : spec.codec == TestMovieSpec::Codec::hevc  ? "libx265"
                       : spec.codec == TestMovieSpec::Codec::mpeg4 ? "mpeg4"
                                                                   : "prores_ks";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        fail(std::string("no encoder ") + name);
    Track track;
    track.codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = track.codec.get();
    c->width = spec.width;
    c->height = spec.height;
    // One tick is one frame duration, so the timestamps in writeVideoFrames() simply count frames.
    // The frame rate is the reciprocal.
    c->time_base = AVRational{static_cast<int>(spec.frameDurationValue), spec.frameDurationTimescale};
    c->framerate = AVRational{spec.frameDurationTimescale, static_cast<int>(spec.frameDurationValue)};
    c->gop_size = spec.keyframeInterval;
    c->color_primaries = static_cast<AVColorPrimaries>(spec.colorPrimaries);
    c->color_trc = static_cast<AVColorTransferCharacteristic>(spec.colorTransfer);
    c->colorspace = static_cast<AVColorSpace>(spec.colorSpace);
    c->color_range = static_cast<AVColorRange>(spec.colorRange);
    c->thread_count = 4;
    // Such containers keep the codec's parameter sets in the file header, not in the packets. The
    // encoder has to know this before it is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    switch (spec.codec) {
    case TestMovieSpec::Codec::h264:
        // For H.264, ten bits are used only when there are bars to paint and they have more than 8
        // bits.
        c->pix_fmt = !spec.bars.empty() && spec.barBits > 8 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
        c->max_b_frames = spec.bFrames ? 2 : 0;
        av_dict_set(&options, "preset", "superfast", 0);
        av_dict_set(&options, "bf", spec.bFrames ? "2" : "0", 0);
        // The lowest quantiser keeps the decoded bars close to the code values that were painted.
        if (!spec.bars.empty())
            av_dict_set(&options, "qp", "0", 0);
        break;
    case TestMovieSpec::Codec::hevc:
        c->pix_fmt = spec.tenBit ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "x265-params", "log-level=none", 0);
        // Selects the hvc1 sample entry, in which the parameter sets are stored in the entry
        // itself; Apple's players expect this form.
        c->codec_tag = MKTAG('h', 'v', 'c', '1');
        break;
    case TestMovieSpec::Codec::prores422hq:
        c->pix_fmt = AV_PIX_FMT_YUV422P10LE;
        // Profile 3 of this encoder is 422 HQ.
        av_dict_set(&options, "profile", "3", 0);
        break;
    case TestMovieSpec::Codec::mpeg4:
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->max_b_frames = 0;
        break;
    }
    const int opened = avcodec_open2(c, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary. It is freed before the
    // result is checked, as check() may throw.
    av_dict_free(&options);
    check(opened, std::string("open ") + name);
    track.stream = avformat_new_stream(output, nullptr);
    // Copied after the encoder is opened, because opening fills in the extradata that the muxer
    // needs.
    check(avcodec_parameters_from_context(track.stream->codecpar, c), "video parameters");
    track.stream->time_base = AVRational{1, spec.frameDurationTimescale};
    if (spec.rotation % 360 != 0 || spec.displayScale != 1) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(track.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        if (!matrix)
            fail("display matrix");
        // Clockwise, as a phone held upright records: (0 1 / -1 0).
        av_display_rotation_set(matrix, spec.rotation);
        // These four entries are the 2 × 2 part of the matrix in 16.16 fixed point; the rest are
        // translation and perspective terms and stay as they are. With no rotation, a scale of 2
        // turns 65536 into 131072.
        for (const int entry : {0, 1, 3, 4})
            matrix[entry] = static_cast<std::int32_t>(std::lround(matrix[entry] * spec.displayScale));
    }
    return track;
}

Track openAudio(AVFormatContext* output, bool quickTime)
{
    // A .mov gets uncompressed 16-bit PCM, another container AAC. The sample format below follows
    // the choice, as FFmpeg's AAC encoder takes planar floats.
    const AVCodec* codec = avcodec_find_encoder(quickTime ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_AAC);
    if (!codec)
        fail("no audio encoder");
    Track track;
    track.codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = track.codec.get();
    c->sample_rate = 48000;
    c->sample_fmt = quickTime ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&c->ch_layout, 1);
    // One tick is one sample, so audio timestamps count samples.
    c->time_base = AVRational{1, 48000};
    c->bit_rate = 64000;
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(c, codec, nullptr), "open audio encoder");
    track.stream = avformat_new_stream(output, nullptr);
    check(avcodec_parameters_from_context(track.stream->codecpar, c), "audio parameters");
    track.stream->time_base = AVRational{1, 48000};
    return track;
}

// Bars of Y'CbCr code values straight into the 4:2:0 planes (8 or 10 bits).
void paintBars(AVFrame* frame, const std::vector<std::array<int, 3>>& bars)
{
    const auto count = static_cast<int>(bars.size());
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes have half the size in both directions, rounded up for odd dimensions.
        const int width = plane == 0 ? frame->width : (frame->width + 1) / 2;
        const int height = plane == 0 ? frame->height : (frame->height + 1) / 2;
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
            for (int x = 0; x < width; ++x) {
                // Integer division spreads the bars evenly. With 3 bars and 64 luma columns,
                // column 21 gives 63 / 64 = 0 and column 22 gives 66 / 64 = 1. In the 32 chroma
                // columns the change falls at column 11, which covers luma 22 and 23, so the edges
                // coincide.
                const int value = bars[std::min(count - 1, x * count / width)][plane];
                if (frame->format == AV_PIX_FMT_YUV420P10LE)
                    reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(value);
                else
                    row[x] = static_cast<std::uint8_t>(value);
            }
        }
    }
}

void writeVideoFrames(AVFormatContext* output, Track& track, const TestMovieSpec& spec)
{
    AVCodecContext* c = track.codec.get();
    Frame rgba(av_frame_alloc());
    rgba->format = AV_PIX_FMT_RGBA;
    rgba->width = spec.width;
    rgba->height = spec.height;
    check(av_frame_get_buffer(rgba.get(), 0), "picture buffer");
    Frame frame(av_frame_alloc());
    frame->format = c->pix_fmt;
    frame->width = spec.width;
    frame->height = spec.height;
    check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
    SwsContext* scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGBA, spec.width, spec.height,
                                        c->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler)
        fail("colour conversion");
    // A colour space other than BT.2020 non-constant luminance is converted with the BT.709
    // coefficients, whatever the file's tag says.
    const int* coefficients =
        sws_getCoefficients(spec.colorSpace == AVCOL_SPC_BT2020_NCL ? SWS_CS_BT2020 : SWS_CS_ITU709);
    // The RGB source is full range; the output is full range only if the spec says so. The last
    // three values are neutral: no brightness change, and contrast and saturation of 1.0 in 16.16
    // fixed point.
    sws_setColorspaceDetails(scaler, coefficients, 1, coefficients,
                             spec.colorRange == AVCOL_RANGE_JPEG ? 1 : 0, 0, 1 << 16, 1 << 16);
    for (int index = 0; index < spec.frameCount; ++index) {
        const auto grey = static_cast<std::uint8_t>(testMovieGrey(index));
        for (int y = 0; y < spec.height; ++y) {
            std::uint8_t* row = rgba->data[0] + static_cast<std::ptrdiff_t>(y) * rgba->linesize[0];
            for (int x = 0; x < spec.width; ++x) {
                // A red block fills the top left corner, a quarter of the width by a quarter of
                // the height, so a turned or mirrored picture can be recognised.
                const bool marker = x < spec.width / 4 && y < spec.height / 4;
                row[4 * x + 0] = marker ? 255 : grey;
                row[4 * x + 1] = marker ? 0 : grey;
                row[4 * x + 2] = marker ? 0 : grey;
                row[4 * x + 3] = 255;
            }
        }
        // The encoder may still hold a reference to the previous picture's buffer. This call then
        // gives the frame a buffer of its own, so painting does not alter a picture waiting to be
        // encoded.
        check(av_frame_make_writable(frame.get()), "writable frame");
        if (spec.bars.empty())
            sws_scale(scaler, rgba->data, rgba->linesize, 0, spec.height, frame->data, frame->linesize);
        else
            paintBars(frame.get(), spec.bars);
        // With a variable rate the timestamps run 0, 1, 3, 4, 6, 7, so frames last one and two
        // ticks in turn. The start offset is counted in frames too.
        frame->pts = (spec.variableRate ? index + index / 2 : index) + spec.videoStartFrames;
        drain(output, track, frame.get());
    }
    sws_freeContext(scaler);
    // Without this flush the frames still held by the encoder would be missing from the file.
    drain(output, track, nullptr);
}

void writeAudio(AVFormatContext* output, Track& track, const TestMovieSpec& spec)
{
    AVCodecContext* c = track.codec.get();
    // AAC asks for a fixed frame size; PCM reports 0, meaning that any size will do.
    const int perFrame = c->frame_size > 0 ? c->frame_size : 1024;
    const auto total = static_cast<std::int64_t>(std::llround(*spec.audioDuration * c->sample_rate));
    std::int64_t pts = std::llround(spec.audioStart * c->sample_rate);
    Frame frame(av_frame_alloc());
    for (std::int64_t written = 0; written < total;) {
        // The last frame may be shorter. Half a second is 24000 samples: 23 frames of 1024 and one
        // of 448.
        const int count = static_cast<int>(std::min<std::int64_t>(perFrame, total - written));
        // The unref at the end of each pass clears these fields along with the buffer, so they are
        // set again every time. av_frame_get_buffer needs the count, format and layout to size the
        // allocation.
        frame->nb_samples = count;
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        check(av_channel_layout_copy(&frame->ch_layout, &c->ch_layout), "channel layout");
        check(av_frame_get_buffer(frame.get(), 0), "audio buffer");
        for (int i = 0; i < count; ++i) {
            // The phase comes from the sample's position in the whole track, which keeps the 440
            // Hz tone continuous across frame boundaries. Its peak is a quarter of full scale.
            const double value =
                0.25 * std::sin(2 * M_PI * 440 * static_cast<double>(written + i) / c->sample_rate);
            if (c->sample_fmt == AV_SAMPLE_FMT_S16)
                reinterpret_cast<std::int16_t*>(frame->data[0])[i] = static_cast<std::int16_t>(value * 32767);
            else
                reinterpret_cast<float*>(frame->data[0])[i] = static_cast<float>(value);
        }
        frame->pts = pts;
        drain(output, track, frame.get());
        av_frame_unref(frame.get());
        pts += count;
        written += count;
    }
    drain(output, track, nullptr);
}

// Atom sizes are big-endian. Going through unsigned char keeps bytes of 0x80 and above from being
// sign-extended. The caller makes sure that four bytes are there.
std::uint32_t readU32(const std::string& bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

void writeU32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// The child atom `type` among the atoms in [begin, end), as its offset.
std::optional<std::size_t> child(const std::string& bytes, std::size_t begin, std::size_t end,
                                 const char* type)
{
    for (std::size_t at = begin; at + 8 <= end;) {
        const std::uint32_t size = readU32(bytes, at);
        // An atom too small for its own header, or one that runs past its parent, ends the search.
        // So do the special sizes 0 (to the end of the file) and 1 (a 64-bit size follows).
        if (size < 8 || at + size > end)
            return std::nullopt;
        if (bytes.compare(at + 4, 4, type) == 0)
            return at;
        at += size;
    }
    return std::nullopt;
}

} // namespace

int testMovieGrey(int index)
{
    // Gives 8, 12, 16 and so on up to 244, then starts again: frame 61 has the same grey as frame
    // 1.
    return 8 + 4 * (index % 60);
}

int testMovieFrameIndex(int measuredGrey)
{
    // Inverts testMovieGrey() with room for coding error: a measured 21 gives 13 / 4 = 3.25 and so
    // frame 3, whose exact grey is 20. The result is the index modulo 60, so longer movies need
    // another way to tell the rounds apart.
    return std::clamp(static_cast<int>(std::lround((measuredGrey - 8) / 4.0)), 0, 59);
}

void writeTestMovie(const std::filesystem::path& path, const TestMovieSpec& spec)
{
    // The encoders' chatter is no test output.
    av_log_set_level(AV_LOG_ERROR);
    Output output;
    check(avformat_alloc_output_context2(&output.context, nullptr, nullptr, path.c_str()), "output format");
    // FFmpeg picks the format from the file extension, and its QuickTime muxer is called "mov".
    const bool quickTime = std::strcmp(output.context->oformat->name, "mov") == 0;
    std::optional<Track> video;
    std::optional<Track> audio;
    if (spec.video)
        video = openVideo(output.context, spec);
    if (spec.audioDuration)
        audio = openAudio(output.context, quickTime);
    check(avio_open(&output.context->pb, path.c_str(), AVIO_FLAG_WRITE), "create " + path.string());
    // The header describes the streams, so both tracks must have been added by now.
    check(avformat_write_header(output.context, nullptr), "header");
    if (video)
        writeVideoFrames(output.context, *video, spec);
    if (audio)
        writeAudio(output.context, *audio, spec);
    check(av_write_trailer(output.context), "trailer");
    // Closing writes out what is still buffered; insertSampleEntryAtom() reads the file back by
    // its path and needs it complete.
    avio_closep(&output.context->pb);
    if (spec.logTransfer)
        insertSampleEntryAtom(path, spec.logAtomType, std::string(4, '\0') + *spec.logTransfer);
}

// Appends an atom to the first sample entry of the first video track. The file is edited in
// memory: the enclosing atoms are found, their sizes raised, the bytes inserted and the whole file
// written back.
void insertSampleEntryAtom(const std::filesystem::path& path, const std::string& type,
                           const std::string& payload)
{
    if (type.size() != 4)
        fail("atom types have four characters");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto moov = child(bytes, 0, bytes.size(), "moov");
    if (!moov)
        fail("no movie atom in " + path.string());
    const auto mdat = child(bytes, 0, bytes.size(), "mdat");
    // The sample tables hold absolute file offsets of the media data. Growing a movie atom that
    // came first would shift that data and make the offsets wrong.
    if (mdat && *mdat > *moov)
        fail("the movie atom must follow the media data");
    // Offsets of the atoms that enclose the insertion point, outermost first.
    std::vector<std::size_t> chain{*moov};
    std::size_t moovEnd = *moov + readU32(bytes, *moov);
    for (std::size_t at = *moov + 8; at + 8 <= moovEnd;) {
        const auto trak = child(bytes, at, moovEnd, "trak");
        if (!trak)
            break;
        const std::size_t trakEnd = *trak + readU32(bytes, *trak);
        // Moved on before the checks below, so that their continue statements go to the next
        // track.
        at = trakEnd;
        std::vector<std::size_t> nest{*trak};
        const char* route[] = {"mdia", "minf", "stbl", "stsd"};
        std::size_t begin = *trak + 8;
        std::size_t end = trakEnd;
        bool found = true;
        // Each step narrows the range to the contents of the atom just found, past its 8-byte
        // header.
        for (const char* step : route) {
            const auto next = child(bytes, begin, end, step);
            if (!next) {
                found = false;
                break;
            }
            nest.push_back(*next);
            begin = *next + 8;
            end = *next + readU32(bytes, *next);
        }
        if (!found)
            continue;
        // stsd: version and flags, entry count, then the first entry.
        const std::size_t entry = begin + 8;
        // Index 0 is the track itself, so index 1 is its mdia atom, which also holds the handler
        // that tells video from other tracks.
        const auto mdia = nest[1];
        const auto hdlr = child(bytes, mdia + 8, mdia + readU32(bytes, mdia), "hdlr");
        // The handler type comes after the 8-byte header, 4 bytes of version and flags and 4 more
        // bytes.
        if (!hdlr || bytes.compare(*hdlr + 16, 4, "vide") != 0)
            continue;
        nest.push_back(entry);
        // The end of the entry, behind any atoms it already contains.
        const std::size_t insertAt = entry + readU32(bytes, entry);
        std::string atom(8, '\0');
        writeU32(atom, 0, static_cast<std::uint32_t>(8 + payload.size()));
        atom.replace(4, 4, type);
        atom += payload;
        chain.insert(chain.end(), nest.begin(), nest.end());
        // Every enclosing atom grows by the full size of the new one: a 16-byte payload makes an
        // atom of 24 bytes, added to moov, trak, mdia, minf, stbl, stsd and the entry. Their size
        // fields all lie before the insertion point, so the recorded offsets hold.
        for (const std::size_t parent : chain)
            writeU32(bytes, parent, readU32(bytes, parent) + static_cast<std::uint32_t>(atom.size()));
        bytes.insert(insertAt, atom);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            fail("cannot rewrite the movie");
        // Later video tracks stay unchanged.
        return;
    }
    fail("no video sample entry in " + path.string());
}

} // namespace orvel::test
