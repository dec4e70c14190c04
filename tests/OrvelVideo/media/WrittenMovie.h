/*
 * Reads a movie file back through FFmpeg so that a test can compare plain numbers and strings.
 * probeMovie copies stream parameters and packet times, while rowCodes decodes one video stream
 * and picks samples out of its pictures. centreCodes finds the middle column and leaves the
 * decoding to rowCodes. bt709Codes works out the codes a colour should have, in the same Y', Cb,
 * Cr order, so the two can be compared directly. The readers open the file themselves and share no
 * state.
 */
#pragma once

#include "OrvelVideo/media/MovieFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvel::test {

// What a written movie says about itself when opened again: its container,
// the first video and audio streams' parameters and every video packet's
// presentation time, sorted.
struct WrittenMovie {
    std::string container;
    std::string videoCodec;
    std::uint32_t videoTag = 0;
    int pixelFormat = -1;
    int profile = -1;
    // FFmpeg numbers these settings from 0, so -1 means that no video stream was found.
    int primaries = -1, transfer = -1, matrix = -1, range = -1;
    // Seconds per tick of pts: with 1/600 a pts of 300 stands for 0.5 s.
    AVRational videoBase{0, 1};
    std::vector<std::int64_t> pts;
    std::string audioCodec;
    int sampleRate = 0, channels = 0;
    double audioSeconds = 0;
};

inline WrittenMovie probeMovie(const std::filesystem::path& path)
{
    WrittenMovie out;
    auto movie = MovieFile::open(path);
    AVFormatContext* format = movie.format();
    // Reads ahead to fill in parameters the header may lack. FFmpeg keeps the packets it read, so
    // the loop below still begins with the first one.
    avformat_find_stream_info(format, nullptr);
    out.container = format->iformat->name;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const auto* stream = format->streams[i];
        const auto* p = stream->codecpar;
        // An empty codec name doubles as "none found yet", so later streams of the same kind do
        // not overwrite the first.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && out.videoCodec.empty()) {
            out.videoCodec = avcodec_get_name(p->codec_id);
            out.videoTag = p->codec_tag;
            out.pixelFormat = p->format;
            out.profile = p->profile;
            out.primaries = p->color_primaries;
            out.transfer = p->color_trc;
            out.matrix = p->color_space;
            out.range = p->color_range;
            out.videoBase = stream->time_base;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && out.audioCodec.empty()) {
            out.audioCodec = avcodec_get_name(p->codec_id);
            out.sampleRate = p->sample_rate;
            out.channels = p->ch_layout.nb_channels;
            // The duration counts ticks: 96000 at 1/48000 is 2 s.
            out.audioSeconds = double(stream->duration) * av_q2d(stream->time_base);
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            out.pts.push_back(packet->pts);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Packets come in decoding order, which differs from presentation order when pictures are
    // reordered: 0, 3, 1, 2 becomes 0, 1, 2, 3.
    std::sort(out.pts.begin(), out.pts.end());
    return out;
}

// The Y', Cb and Cr code values at points across the middle row of every
// picture of a written movie (x positions in pixels), in presentation order,
// as its decoder gives them (8 or 10 bits).
using CentreCodes = std::array<int, 3>;
inline std::vector<std::vector<CentreCodes>> rowCodes(const std::filesystem::path& path, const std::vector<double>& xs)
{
    auto movie = MovieFile::open(path);
    AVFormatContext* format = movie.format();
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::vector<std::vector<CentreCodes>> codes;
    // Nothing is allocated yet, so this early return has nothing to free.
    if (index < 0)
        return codes;
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
    // Must come before opening, as the decoder may need the stream's size and extra data to start.
    avcodec_parameters_to_context(decoder, parameters);
    avcodec_open2(decoder, decoder->codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Empties the decoder of finished pictures. One packet may yield none or several, hence a loop
    // that ends when the decoder wants more input or is at its end.
    const auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const bool wide = frame->format == AV_PIX_FMT_YUV422P10LE || frame->format == AV_PIX_FMT_YUV420P10LE;
            // At 1080 lines y is 540: 4:2:0 chroma is read from row 270, 4:2:2 chroma from row
            // 540. Chroma x is halved in both.
            const bool halfHeight = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUV420P10LE;
            const auto sample = [&](int plane, int x, int y) {
                // linesize is in bytes, so the row is found on the byte pointer before the cast; x
                // then counts samples of either width.
                const std::uint8_t* row = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
                return wide ? reinterpret_cast<const std::uint16_t*>(row)[x] : row[x];
            };
            const int y = frame->height / 2;
            std::vector<CentreCodes> picture;
            for (const double at : xs) {
                // The fraction is dropped. Callers must keep x within the picture, as it is not
                // checked here.
                const int x = static_cast<int>(at);
                picture.push_back({sample(0, x, y), sample(1, x / 2, halfHeight ? y / 2 : y),
                                   sample(2, x / 2, halfHeight ? y / 2 : y)});
            }
            codes.push_back(std::move(picture));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        // Taking pictures after each packet leaves the decoder room for the next; a full one would
        // refuse it.
        take();
    }
    // A null packet marks the end of input and releases the pictures the decoder still holds back;
    // without it the last ones could be absent.
    avcodec_send_packet(decoder, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return codes;
}

// The same at the centre of every picture.
inline std::vector<CentreCodes> centreCodes(const std::filesystem::path& path)
{
    auto movie = MovieFile::open(path);
    AVFormatContext* format = movie.format();
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Without a video stream the width is 0 and rowCodes returns no pictures, so front() below is
    // not reached.
    const double width = index >= 0 ? format->streams[index]->codecpar->width : 0;
    std::vector<CentreCodes> codes;
    for (const auto& picture : rowCodes(path, {width / 2}))
        codes.push_back(picture.front());
    return codes;
}

// The BT.709 limited-range codes of R'G'B' in 0...1 at 8 or 10 bits.
inline CentreCodes bt709Codes(double r, double g, double b, int bits)
{
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double scale = bits == 10 ? 4.0 : 1.0;
    // Scaled before rounding: pure red gives 63, 102, 240 at 8 bits but 250, 409, 960 at 10, not
    // four times the 8-bit codes. The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which
    // keep the colour differences within half a unit of zero.
    return {static_cast<int>(std::lround(scale * (16 + 219 * luma))),
            static_cast<int>(std::lround(scale * (128 + 224 * (b - luma) / 1.8556))),
            static_cast<int>(std::lround(scale * (128 + 224 * (r - luma) / 1.5748)))};
}

} // namespace orvel::test
