/*
 * Ties FFmpeg objects to std::unique_ptr through stateless deleters, which unique_ptr runs only
 * for a non-null pointer.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace orvel::ffmpeg {

// Owning handles of FFmpeg's objects, freed with the library's own calls.
struct CodecContextFree {
    // The library call takes the address of the pointer and nulls it; that touches only this
    // by-value parameter, not the handle.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scaler = std::unique_ptr<SwsContext, ScalerFree>;

} // namespace orvel::ffmpeg
