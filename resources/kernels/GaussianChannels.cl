// GaussianChannels: a Gaussian blur of one colour channel at a time, through
// single-float buffers at a reduced working size.

typedef struct {
    uint width;     // working size
    uint height;
    uint channel;   // 0 red, 1 green, 2 blue
    uint reserved;  // 1
    float slope;    // gain applied when the channel is extracted
    float gain;     // gain applied when it is merged back (1.0)
} CoreGaussianChannelUniforms;

typedef struct {
    uint width;     // working size
    uint height;
    uint tapCount;  // length of `weights` (odd; the centre tap is in the middle)
    uint direction; // 0 horizontal, 1 vertical
} CoreGaussianConvolveUniforms;

// The channel number as the kernels read it: 3 (alpha) for any above.
CORE_INLINE int gaussianChannelIndex(uint channel)
{
    return (int)min(channel, 3u);
}

// The run of values from x0 of a row `width` values long, those past its
// end left out.
CORE_INLINE void gaussianStoreRun(__global float* row, int x0, int width, float8 values)
{
    if (x0 + CORE_PIXEL_RUN <= width) {
        vstore8(values, 0, row + x0);
    } else {
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k)
            if (x0 + k < width)
                row[x0 + k] = values[k];
    }
}

// working[x, y] = slope * (the channel of the input, sampled bilinearly at
// the working pixel's centre mapped onto the input), for the run of
// CORE_PIXEL_RUN working pixels from (x0, y).
CORE_INLINE void gaussianExtractLanes(TEXTURE2D_IN(input), const int F, __global float* working,
                                      __constant const CoreGaussianChannelUniforms* u, int x0, int y,
                                      CoreSampleRow s, const bool consecutive)
{
    const int width = (int)u->width;
    const int c = gaussianChannelIndex(u->channel);
    float8 a, b, cc, d;
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const int column0 = coreSampleColumn0(s, k, consecutive), column1 = coreSampleColumn1(s, k, consecutive);
        a[k] = READ_TEXEL2D_CHANNEL_AS(input, F, column0, s.y0, c);
        b[k] = READ_TEXEL2D_CHANNEL_AS(input, F, column1, s.y0, c);
        cc[k] = READ_TEXEL2D_CHANNEL_AS(input, F, column0, s.y1, c);
        d[k] = READ_TEXEL2D_CHANNEL_AS(input, F, column1, s.y1, c);
    }
    const float8 top = a + (b - a) * s.tx;
    const float8 bottom = cc + (d - cc) * s.tx;
    const float8 value = top + (bottom - top) * s.ty;
    const float8 result = u->slope * value;
    gaussianStoreRun(working + y * width, x0, width, result);
}

CORE_INLINE void gaussianExtractRun(TEXTURE2D_IN(input), const int F, __global float* working,
                                    __constant const CoreGaussianChannelUniforms* u, int x0, int y)
{
    const float2 scale = (float2)((float)TEXTURE_WIDTH(input) / (float)u->width,
                                  (float)TEXTURE_HEIGHT(input) / (float)u->height);
    const CoreSampleRow s = coreSampleRowOf(TEXTURE_WIDTH(input), TEXTURE_HEIGHT(input),
                                            coreRunCentres(x0) * scale.x, (y + 0.5f) * scale.y);
    if (coreSampleRowConsecutive(s))
        gaussianExtractLanes(TEXTURE(input), F, working, u, x0, y, s, true);
    else
        gaussianExtractLanes(TEXTURE(input), F, working, u, x0, y, s, false);
}

// A run of CORE_PIXEL_RUN working pixels per work-item.
__kernel void coreGaussianExtract(TEXTURE2D_IN(input), __global float* working,
                                  __constant const CoreGaussianChannelUniforms* u)
{
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (x0 >= (int)u->width || y >= (int)u->height)
        return;
    CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F, gaussianExtractRun(TEXTURE(input), F, working, u, x0, y));
}

// The values of `row` at x0 + j for the lanes j of a run, each index
// clamped to 0 ... last.
CORE_INLINE float8 gaussianRowClamped(__global const float* row, int x0, int last)
{
    return (float8)(row[clamp(x0, 0, last)], row[clamp(x0 + 1, 0, last)], row[clamp(x0 + 2, 0, last)],
                    row[clamp(x0 + 3, 0, last)], row[clamp(x0 + 4, 0, last)], row[clamp(x0 + 5, 0, last)],
                    row[clamp(x0 + 6, 0, last)], row[clamp(x0 + 7, 0, last)]);
}

// One direction of the convolution with the full kernel `weights`, centred,
// edges repeated. Both directions take a run of CORE_PIXEL_RUN values of a
// row per work-item, the lanes of a float8: a vertical tap reads a row
// segment, and a horizontal run inside the row reads its taps as one
// sliding segment. Each value sums its taps in the same order as alone.
__kernel void coreGaussianConvolve(__global const float* input, __global float* output,
                                   __constant const CoreGaussianConvolveUniforms* u, __global const float* weights)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int width = (int)u->width, height = (int)u->height;
    const int taps = (int)u->tapCount;
    const int middle = taps / 2;
    const int x0 = x * CORE_PIXEL_RUN;
    if (x0 >= width || y >= height)
        return;
    const int last = width - 1;
    float8 sums = (float8)(0.0f);
    if (u->direction != 0) {
        const bool whole = x0 + CORE_PIXEL_RUN <= width;
        for (int k = 0; k < taps; ++k) {
            __global const float* row = input + clamp(y + k - middle, 0, height - 1) * width;
            const float weight = weights[k];
            if (whole)
                sums += weight * vload8(0, row + x0);
            else
                sums += weight * gaussianRowClamped(row, x0, last);
        }
    } else {
        __global const float* row = input + y * width;
        if (x0 - middle >= 0 && x0 + CORE_PIXEL_RUN - 1 - middle + taps - 1 <= last) {
            // Every tap of the run inside the row.
            for (int k = 0; k < taps; ++k) {
                const float weight = weights[k];
                sums += weight * vload8(0, row + x0 + k - middle);
            }
        } else {
            for (int k = 0; k < taps; ++k) {
                const float weight = weights[k];
                sums += weight * gaussianRowClamped(row, x0 + k - middle, last);
            }
        }
    }
    gaussianStoreRun(output + y * width, x0, width, sums);
}

// The current image with its channel replaced by gain * the blurred working
// buffer, sampled bilinearly at the output pixel's centre mapped onto it
// (edges repeated), for the run of CORE_PIXEL_RUN pixels from (x0, y).
CORE_INLINE void gaussianMergeRun(TEXTURE2D_IN(current), const int inF, TEXTURE2D_OUT(output), const int outF,
                                  __global const float* working, __constant const CoreGaussianChannelUniforms* u,
                                  int x0, int y)
{
    const int width = (int)u->width;
    const float2 scale = (float2)((float)u->width / (float)TEXTURE_WIDTH(output),
                                  (float)u->height / (float)TEXTURE_HEIGHT(output));
    const CoreSampleRow s = coreSampleRowOf(width, (int)u->height, coreRunCentres(x0) * scale.x,
                                            (y + 0.5f) * scale.y);
    __global const float* row0 = working + s.y0 * width;
    __global const float* row1 = working + s.y1 * width;
    float8 a, b, c, d;
    if (coreSampleRowConsecutive(s)) {
        a = vload8(0, row0 + s.x0.s0);
        b = vload8(0, row0 + s.x0.s0 + 1);
        c = vload8(0, row1 + s.x0.s0);
        d = vload8(0, row1 + s.x0.s0 + 1);
    } else {
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
            a[k] = row0[s.x0[k]];
            b[k] = row0[s.x1[k]];
            c[k] = row1[s.x0[k]];
            d[k] = row1[s.x1[k]];
        }
    }
    const float8 top = a + (b - a) * s.tx;
    const float8 bottom = c + (d - c) * s.tx;
    const float8 sample = top + (bottom - top) * s.ty;
    const float8 value = u->gain * sample;
    const int channel = gaussianChannelIndex(u->channel);
    const int4 replaced = (int4)(0, 1, 2, 3) == (int4)(channel);
    const int last = TEXTURE_WIDTH(current) - 1;
    const int currentY = min(y, TEXTURE_HEIGHT(current) - 1);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float4 pixel = READ_TEXEL2D_AS(current, inF, min(x0 + k, last), currentY);
        if (x0 + k < TEXTURE_WIDTH(output))
            WRITE_TEXEL2D_AS(output, outF, x0 + k, y, select(pixel, (float4)(value[k]), replaced));
    }
}

// A run of CORE_PIXEL_RUN pixels per work-item.
__kernel void coreGaussianMergeChannel(TEXTURE2D_IN(current), TEXTURE2D_OUT(output),
                                       __global const float* working,
                                       __constant const CoreGaussianChannelUniforms* u)
{
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    if (TEXTURE_FORMAT(current) == TEXTURE_FORMAT(output))
        CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(output), F,
                             gaussianMergeRun(TEXTURE(current), F, TEXTURE(output), F, working, u, x0, y));
    else
        gaussianMergeRun(TEXTURE(current), TEXTURE_FORMAT(current), TEXTURE(output), TEXTURE_FORMAT(output),
                         working, u, x0, y);
}
