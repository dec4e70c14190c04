#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace orvel::ffmpeg {

// swscale's Y'CbCr coefficients for a stream's matrix tag. An untagged (or
// unknown) stream is BT.709 when it is high definition, BT.601 below.
inline const int* yuvCoefficients(AVColorSpace space, int height)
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
