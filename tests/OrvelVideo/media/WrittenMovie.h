#pragma once

#include "OrvelVideo/media/MovieFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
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
    int primaries = -1, transfer = -1, matrix = -1, range = -1;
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
    avformat_find_stream_info(format, nullptr);
    out.container = format->iformat->name;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const auto* stream = format->streams[i];
        const auto* p = stream->codecpar;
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
    std::sort(out.pts.begin(), out.pts.end());
    return out;
}

} // namespace orvel::test
