#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace orvel::ffmpeg {

// A frame's colour tags as numbers. Decoders copy some straight from the
// file, so they may lie outside the enumerations, and reading such a value
// as the enumeration is undefined.
inline int colorSpaceOf(const AVFrame* frame)
{
    static_assert(sizeof(frame->colorspace) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &frame->colorspace, sizeof value);
    return value;
}

inline bool isFullRange(const AVFrame* frame)
{
    static_assert(sizeof(frame->color_range) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &frame->color_range, sizeof value);
    return value == AVCOL_RANGE_JPEG;
}

// swscale's Y'CbCr coefficients for a matrix tag (colorSpaceOf). An
// untagged (or unknown) stream is BT.709 when it is high definition, BT.601
// below.
inline const int* yuvCoefficients(int space, int height)
{
    switch (space) {
    case AVCOL_SPC_BT709:
        return sws_getCoefficients(SWS_CS_ITU709);
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return sws_getCoefficients(SWS_CS_ITU601);
    case AVCOL_SPC_SMPTE240M:
        return sws_getCoefficients(SWS_CS_SMPTE240M);
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return sws_getCoefficients(SWS_CS_BT2020);
    default:
        return sws_getCoefficients(height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    }
}

} // namespace orvel::ffmpeg
