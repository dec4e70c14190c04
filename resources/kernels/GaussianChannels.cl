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

// ---------------------------------------------------------------- the fast path's channel pairs
//
// Red and green blurred together: both channels extracted with their slopes
// at their shared working size, blurred there by the recursive Gaussian
// (each channel with its own coefficients) and merged back, in two passes.
// extraChannelPairColumns samples a run of working columns straight from
// the image and runs the column recursion over it while the run is still in
// the cache; extraChannelPairRows takes a band of working rows through the
// row recursion and merges the output rows that sample them right away, so
// that the blurred working buffer never goes out to memory and back.

typedef struct {
    uint width;    // working size
    uint height;
    float slopeRed;
    float slopeGreen;
    uint replaceRed;   // 1: the merge puts the blurred red in place
    uint replaceGreen; // 1: and green
    uint band;         // working rows a work-item of extraChannelPairRows merges
    uint reserved;     // 0
} ExtraChannelPairUniforms;

typedef struct {
    CoreRecursiveGaussian red;
    CoreRecursiveGaussian green;
    ExtraChannelPairUniforms pair;
} ExtraChannelPairBlurUniforms;

// The slopes times red and green of the input, sampled bilinearly at the
// centres of the working pixels x0 ... x0 + CORE_PIXEL_RUN - 1 of row y,
// into `row` (working row y) for those inside the working width.
CORE_INLINE void extraChannelPairExtractRun(TEXTURE2D_IN(input), const int F, __global float2* row,
                                            __constant const ExtraChannelPairUniforms* u, int x0, int y)
{
    const int width = (int)u->width;
    const float2 scale = (float2)((float)TEXTURE_WIDTH(input) / (float)u->width,
                                  (float)TEXTURE_HEIGHT(input) / (float)u->height);
    const CoreSampleRow s = coreSampleRowOf(TEXTURE_WIDTH(input), TEXTURE_HEIGHT(input),
                                            coreRunCentres(x0) * scale.x, (y + 0.5f) * scale.y);
    const float2 slopes = (float2)(u->slopeRed, u->slopeGreen);
    const bool consecutive = coreSampleRowConsecutive(s);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float4 sample = consecutive ? coreSampleRowAt(TEXTURE(input), F, s, k, true)
                                          : coreSampleRowAt(TEXTURE(input), F, s, k, false);
        if (x0 + k < width)
            row[x0 + k] = slopes * sample.xy;
    }
}

// The run of working columns from x0 of every working row, extracted.
CORE_INLINE void extraChannelPairExtractColumns(TEXTURE2D_IN(input), const int F, __global float2* working,
                                                __constant const ExtraChannelPairUniforms* u, int x0)
{
    for (int y = 0; y < (int)u->height; ++y)
        extraChannelPairExtractRun(TEXTURE(input), F, working + y * (int)u->width, u, x0, y);
}

// The two channels' coefficients as vectors of type T whose lanes take red
// and green in turn (float2 for a row, float16 for eight columns), under
// the names CORE_RECURSIVE_CAUSAL and CORE_RECURSIVE_ANTICAUSAL use.
#define EXTRA_PAIR_TERM(T, name, section, field, index)                                                    \
    const float2 name##Pair_ = (float2)(u->red.sections[section].field[index],                              \
                                        u->green.sections[section].field[index]);                           \
    const T name = EXTRA_PAIR_WIDEN(T, name##Pair_)
#define EXTRA_PAIR_EDGE(T, name, section, field)                                                           \
    const float2 name##Pair_ = (float2)(u->red.sections[section].field, u->green.sections[section].field);   \
    const T name = EXTRA_PAIR_WIDEN(T, name##Pair_)
#define EXTRA_PAIR_TERMS(T)                                                                                \
    EXTRA_PAIR_TERM(T, c00, 0, causal, 0);                                                                 \
    EXTRA_PAIR_TERM(T, c01, 0, causal, 1);                                                                 \
    EXTRA_PAIR_TERM(T, a01, 0, anticausal, 0);                                                             \
    EXTRA_PAIR_TERM(T, a02, 0, anticausal, 1);                                                             \
    EXTRA_PAIR_TERM(T, d01, 0, feedback, 0);                                                               \
    EXTRA_PAIR_TERM(T, d02, 0, feedback, 1);                                                               \
    EXTRA_PAIR_EDGE(T, e0, 0, causalEdge);                                                                 \
    EXTRA_PAIR_EDGE(T, f0, 0, anticausalEdge);                                                             \
    EXTRA_PAIR_TERM(T, c10, 1, causal, 0);                                                                 \
    EXTRA_PAIR_TERM(T, c11, 1, causal, 1);                                                                 \
    EXTRA_PAIR_TERM(T, a11, 1, anticausal, 0);                                                             \
    EXTRA_PAIR_TERM(T, a12, 1, anticausal, 1);                                                             \
    EXTRA_PAIR_TERM(T, d11, 1, feedback, 0);                                                               \
    EXTRA_PAIR_TERM(T, d12, 1, feedback, 1);                                                               \
    EXTRA_PAIR_EDGE(T, e1, 1, causalEdge);                                                                 \
    EXTRA_PAIR_EDGE(T, f1, 1, anticausalEdge)

CORE_INLINE float2 extraPairWiden2(float2 v)
{
    return v;
}

CORE_INLINE float16 extraPairWiden16(float2 v)
{
    return (float16)(v, v, v, v, v, v, v, v);
}

#define EXTRA_PAIR_WIDEN(T, v) extraPairWiden_##T(v)
#define extraPairWiden_float2 extraPairWiden2
#define extraPairWiden_float16 extraPairWiden16

// The pairs of row j from column x0 on (columns past `width` read the last).
CORE_INLINE float16 extraPairLoad8(__global const float2* buffer, int width, int x0, int j)
{
    __global const float2* row = buffer + j * width;
    if (x0 + CORE_RECURSIVE_COLUMNS <= width)
        return vload16(0, (__global const float*)(row + x0));
    const int last = width - 1;
    return (float16)(row[min(x0, last)], row[min(x0 + 1, last)], row[min(x0 + 2, last)], row[min(x0 + 3, last)],
                     row[min(x0 + 4, last)], row[min(x0 + 5, last)], row[min(x0 + 6, last)], row[min(x0 + 7, last)]);
}

CORE_INLINE void extraPairStore8(__global float2* buffer, int width, int x0, int j, float16 v)
{
    __global float2* row = buffer + j * width;
    if (x0 + CORE_RECURSIVE_COLUMNS <= width) {
        vstore16(v, 0, (__global float*)(row + x0));
        return;
    }
    const float2 pairs[8] = {v.s01, v.s23, v.s45, v.s67, v.s89, v.sab, v.scd, v.sef};
    #pragma unroll
    for (int k = 0; k < 8; ++k)
        if (x0 + k < width)
            row[x0 + k] = pairs[k];
}

// Working columns x0 ... x0 + CORE_RECURSIVE_COLUMNS - 1 of the image,
// extracted into `working`, then their column recursion into `columns`
// (which holds the causal sums meanwhile). Buffers [working, columns] of
// width x height pairs, the record at buffer 2; one work-item a run of
// columns.
__kernel void extraChannelPairColumns(TEXTURE2D_IN(input), __global float2* working, __global float2* columns,
                                      __constant const ExtraChannelPairBlurUniforms* u)
{
    const int width = (int)u->pair.width, height = (int)u->pair.height;
    const int x0 = get_global_id(0) * CORE_RECURSIVE_COLUMNS;
    if (x0 >= width)
        return;
    CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F,
                         extraChannelPairExtractColumns(TEXTURE(input), F, working, &u->pair, x0));
    EXTRA_PAIR_TERMS(float16);
    float16 x1 = extraPairLoad8(working, width, x0, 0), x2, p1 = x1 * e0, p2 = p1, q1 = x1 * e1, q2 = q1, v;
    for (int j = 0; j < height; ++j) {
        const float16 x = extraPairLoad8(working, width, x0, j);
        CORE_RECURSIVE_CAUSAL(float16, x, x1, p1, p2, q1, q2, v);
        extraPairStore8(columns, width, x0, j, v);
    }
    x1 = extraPairLoad8(working, width, x0, height - 1);
    x2 = x1;
    p1 = x1 * f0, p2 = p1, q1 = x1 * f1, q2 = q1;
    for (int j = height - 1; j >= 0; --j) {
        const float16 x = extraPairLoad8(working, width, x0, j);
        CORE_RECURSIVE_ANTICAUSAL(float16, x, x1, x2, p1, p2, q1, q2, v);
        extraPairStore8(columns, width, x0, j, extraPairLoad8(columns, width, x0, j) + v);
    }
}

// The row recursion of `in` into `out` (which holds the causal sums
// meanwhile), `width` pairs.
CORE_INLINE void extraChannelPairRow(__global const float2* in, __global float2* out, int width,
                                     __constant const ExtraChannelPairBlurUniforms* u)
{
    EXTRA_PAIR_TERMS(float2);
    float2 x1 = in[0], x2, p1 = x1 * e0, p2 = p1, q1 = x1 * e1, q2 = q1, v;
    for (int i = 0; i < width; ++i) {
        const float2 x = in[i];
        CORE_RECURSIVE_CAUSAL(float2, x, x1, p1, p2, q1, q2, v);
        out[i] = v;
    }
    x1 = in[width - 1];
    x2 = x1;
    p1 = x1 * f0, p2 = p1, q1 = x1 * f1, q2 = q1;
    for (int i = width - 1; i >= 0; --i) {
        const float2 x = in[i];
        CORE_RECURSIVE_ANTICAUSAL(float2, x, x1, x2, p1, p2, q1, q2, v);
        out[i] += v;
    }
}

// The current image with red and green (those the record names) replaced by
// the blurred working rows `row0` and `row1` (those output row y samples),
// sampled bilinearly at the output pixels' centres mapped onto them; the
// run of CORE_PIXEL_RUN pixels from (x0, y).
CORE_INLINE void extraChannelPairMergeRun(TEXTURE2D_IN(current), const int inF, TEXTURE2D_OUT(output),
                                          const int outF, __global const float2* row0, __global const float2* row1,
                                          __constant const ExtraChannelPairUniforms* u, int x0, int y)
{
    const int width = (int)u->width;
    const float2 scale = (float2)((float)u->width / (float)TEXTURE_WIDTH(output),
                                  (float)u->height / (float)TEXTURE_HEIGHT(output));
    const CoreSampleRow s = coreSampleRowOf(width, (int)u->height, coreRunCentres(x0) * scale.x, (y + 0.5f) * scale.y);
    float tx[CORE_PIXEL_RUN];
    vstore8(s.tx, 0, tx);
    const int4 replaced = (int4)(u->replaceRed != 0u ? -1 : 0, u->replaceGreen != 0u ? -1 : 0, 0, 0);
    const int last = TEXTURE_WIDTH(current) - 1;
    const int currentY = min(y, TEXTURE_HEIGHT(current) - 1);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const int c0 = s.x0[k], c1 = s.x1[k];
        const float2 top = row0[c0] + (row0[c1] - row0[c0]) * tx[k];
        const float2 bottom = row1[c0] + (row1[c1] - row1[c0]) * tx[k];
        const float2 value = top + (bottom - top) * s.ty;
        const float4 pixel = READ_TEXEL2D_AS(current, inF, min(x0 + k, last), currentY);
        if (x0 + k < TEXTURE_WIDTH(output))
            WRITE_TEXEL2D_AS(output, outF, x0 + k, y, select(pixel, (float4)(value, value), replaced));
    }
}

CORE_INLINE void extraChannelPairMergeRow(TEXTURE2D_IN(current), const int inF, TEXTURE2D_OUT(output),
                                          const int outF, __global const float2* row0, __global const float2* row1,
                                          __constant const ExtraChannelPairUniforms* u, int y)
{
    for (int x0 = 0; x0 < TEXTURE_WIDTH(output); x0 += CORE_PIXEL_RUN)
        extraChannelPairMergeRun(TEXTURE(current), inF, TEXTURE(output), outF, row0, row1, u, x0, y);
}

// Output row y's first sample row, as coreSampleRowOf finds it.
CORE_INLINE int extraPairSampleRow(int y, float scale, int height)
{
    return clamp((int)floor((y + 0.5f) * scale - 0.5f), 0, height - 1);
}

// The first output row whose first sample row is at least working row j
// (`count` when none is).
CORE_INLINE int extraPairFirstOutputRow(int j, float scale, int height, int count)
{
    int y = clamp((int)ceil(((float)j + 0.5f) / scale - 0.5f), 0, count);
    while (y > 0 && extraPairSampleRow(y - 1, scale, height) >= j)
        --y;
    while (y < count && extraPairSampleRow(y, scale, height) < j)
        ++y;
    return y;
}

// A band of u->pair.band working rows from the work-item's index times that
// on: the row recursion of `columns` into `rows`, and of the row below the
// band (the next band's first, which its last output rows sample too) into
// the work-item's row of `below`; then the output rows whose first sample
// row is in the band, the current image with red and green (those the
// record names) replaced by the bilinear sample of the blurred rows.
// Textures [current, output] of one size, buffers [columns, rows, below],
// the record at buffer 3.
__kernel void extraChannelPairRows(TEXTURE2D_IN(current), TEXTURE2D_OUT(output), __global const float2* columns,
                                   __global float2* rows, __global float2* below,
                                   __constant const ExtraChannelPairBlurUniforms* u)
{
    const int width = (int)u->pair.width, height = (int)u->pair.height, band = (int)u->pair.band;
    const int j0 = get_global_id(0) * band;
    if (j0 >= height)
        return;
    const int j1 = min(j0 + band, height);
    for (int j = j0; j < j1; ++j)
        extraChannelPairRow(columns + j * width, rows + j * width, width, u);
    __global float2* next = below + get_global_id(0) * width;
    if (j1 < height)
        extraChannelPairRow(columns + j1 * width, next, width, u);
    const float scale = (float)u->pair.height / (float)TEXTURE_HEIGHT(output);
    const int ya = extraPairFirstOutputRow(j0, scale, height, TEXTURE_HEIGHT(output));
    const int yb = j1 < height ? extraPairFirstOutputRow(j1, scale, height, TEXTURE_HEIGHT(output))
                               : TEXTURE_HEIGHT(output);
    for (int y = ya; y < yb; ++y) {
        const float q = (y + 0.5f) * scale - 0.5f;
        const int j = (int)floor(q);
        const int r0 = clamp(j, 0, height - 1), r1 = clamp(j + 1, 0, height - 1);
        __global const float2* row0 = rows + r0 * width;
        __global const float2* row1 = r1 < j1 ? rows + r1 * width : next;
        if (TEXTURE_FORMAT(current) == TEXTURE_FORMAT(output))
            CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(output), F,
                                 extraChannelPairMergeRow(TEXTURE(current), F, TEXTURE(output), F, row0, row1,
                                                          &u->pair, y));
        else
            extraChannelPairMergeRow(TEXTURE(current), TEXTURE_FORMAT(current), TEXTURE(output),
                                     TEXTURE_FORMAT(output), row0, row1, &u->pair, y);
    }
}
