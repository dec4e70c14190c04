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
// (each channel with its own coefficients) and merged back, in two passes:
// extraChannelPairRows samples each working row straight from the image
// and runs the row recursion over it while the row is still in the cache;
// extraChannelPairColumns runs the column recursion and merges each output
// row as soon as the working rows it samples are known, so the blurred
// working buffer is never written out and read back.

typedef struct {
    uint width;    // working size
    uint height;
    float slopeRed;
    float slopeGreen;
    uint replaceRed;   // 1: the merge puts the blurred red in place
    uint replaceGreen; // 1: and green
    uint reserved0;    // 0
    uint reserved1;    // 0
} ExtraChannelPairUniforms;

typedef struct {
    CoreRecursiveGaussian red;
    CoreRecursiveGaussian green;
    ExtraChannelPairUniforms pair;
} ExtraChannelPairBlurUniforms;

// The slopes times red and green of the input, sampled bilinearly at the
// centres of the working pixels (x0 ... x0 + CORE_PIXEL_RUN - 1, y), into
// `row` (the working row y).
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

CORE_INLINE void extraChannelPairExtractRow(TEXTURE2D_IN(input), const int F, __global float2* row,
                                            __constant const ExtraChannelPairUniforms* u, int y)
{
    for (int x0 = 0; x0 < (int)u->width; x0 += CORE_PIXEL_RUN)
        extraChannelPairExtractRun(TEXTURE(input), F, row, u, x0, y);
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

// Working row y of the image (one work-item a row of the working size):
// extracted into `working`, then the row recursion of `working` into `rows`
// (which holds the causal sums meanwhile). Buffers [working, rows] of
// width x height pairs, the record at buffer 2.
__kernel void extraChannelPairRows(TEXTURE2D_IN(input), __global float2* working, __global float2* rows,
                                   __constant const ExtraChannelPairBlurUniforms* u)
{
    const int width = (int)u->pair.width, height = (int)u->pair.height;
    const int line = get_global_id(0);
    if (line >= height)
        return;
    __global float2* in = working + line * width;
    __global float2* out = rows + line * width;
    CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F, extraChannelPairExtractRow(TEXTURE(input), F, in, &u->pair, line));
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

// A column work-item takes CORE_RECURSIVE_COLUMNS working columns from
// EXTRA_PAIR_STRIDE * its index on, and merges the output pixels whose left
// sample column is among the first EXTRA_PAIR_STRIDE of them (or any of them,
// for the last work-item): the right sample column is then among its own, so
// neighbouring work-items share one column of recursion and no results.
#define EXTRA_PAIR_STRIDE (CORE_RECURSIVE_COLUMNS - 1)

// Where a bilinear sample at the centre of output pixel i reads along an
// axis of `size` working pixels, `scale` working pixels an output pixel
// (as coreSampleRowOf finds it).
CORE_INLINE int extraPairSampleFirst(int i, float scale, int size)
{
    return clamp((int)floor(((float)i + 0.5f) * scale - 0.5f), 0, size - 1);
}

CORE_INLINE int extraPairSampleSecond(int i, float scale, int size)
{
    return clamp((int)floor(((float)i + 0.5f) * scale - 0.5f) + 1, 0, size - 1);
}

CORE_INLINE float extraPairSampleWeight(int i, float scale)
{
    const float p = ((float)i + 0.5f) * scale - 0.5f;
    return p - floor(p);
}

// The first output pixel along an axis of `count` whose first sample is at
// least `first` (`count` if none is).
CORE_INLINE int extraPairFirstPixelFrom(int first, float scale, int size, int count)
{
    int i = clamp((int)ceil(((float)first + 0.5f) / scale - 0.5f), 0, count);
    while (i > 0 && extraPairSampleFirst(i - 1, scale, size) >= first)
        --i;
    while (i < count && extraPairSampleFirst(i, scale, size) < first)
        ++i;
    return i;
}

// Output row y, columns xa ... xb - 1: the current image with red and green
// (those the record names) replaced by the bilinear sample of the blurred
// working rows `top` (the first sample row) and `bottom` (the second), whose
// lanes hold the working columns from x0 on.
CORE_INLINE void extraChannelPairMergeRow(TEXTURE2D_IN(current), const int inF, TEXTURE2D_OUT(output),
                                          const int outF, __constant const ExtraChannelPairUniforms* u,
                                          const float* top, const float* bottom, float ty, int x0, int xa, int xb,
                                          int y)
{
    const int width = (int)u->width;
    const float scale = (float)u->width / (float)TEXTURE_WIDTH(output);
    const int4 replaced = (int4)(u->replaceRed != 0u ? -1 : 0, u->replaceGreen != 0u ? -1 : 0, 0, 0);
    const int last = TEXTURE_WIDTH(current) - 1;
    const int currentY = min(y, TEXTURE_HEIGHT(current) - 1);
    for (int x = xa; x < xb; ++x) {
        const int k0 = 2 * (extraPairSampleFirst(x, scale, width) - x0);
        const int k1 = 2 * (extraPairSampleSecond(x, scale, width) - x0);
        const float tx = extraPairSampleWeight(x, scale);
        const float2 t0 = (float2)(top[k0], top[k0 + 1]), t1 = (float2)(top[k1], top[k1 + 1]);
        const float2 b0 = (float2)(bottom[k0], bottom[k0 + 1]), b1 = (float2)(bottom[k1], bottom[k1 + 1]);
        const float2 upper = t0 + (t1 - t0) * tx;
        const float2 lower = b0 + (b1 - b0) * tx;
        const float2 value = upper + (lower - upper) * ty;
        const float4 pixel = READ_TEXEL2D_AS(current, inF, min(x, last), currentY);
        WRITE_TEXEL2D_AS(output, outF, x, y, select(pixel, (float4)(value, value), replaced));
    }
}

// The column recursion of `rows` (its causal sums kept in `causal`, one
// float16 a working row for each work-item) and the merge of the output
// rows, from the bottom up, each as soon as its two sample rows are done.
// Textures [current, output] of one size, buffers [rows, causal], the
// record at buffer 2. Grid: ceil(width / EXTRA_PAIR_STRIDE) work-items.
__kernel void extraChannelPairColumns(TEXTURE2D_IN(current), TEXTURE2D_OUT(output), __global const float2* rows,
                                      __global float16* causal, __constant const ExtraChannelPairBlurUniforms* u)
{
    const int width = (int)u->pair.width, height = (int)u->pair.height;
    const int line = get_global_id(0);
    const int x0 = line * EXTRA_PAIR_STRIDE;
    if (x0 >= width)
        return;
    const int outWidth = TEXTURE_WIDTH(output), outHeight = TEXTURE_HEIGHT(output);
    const float scaleX = (float)u->pair.width / (float)outWidth;
    const float scaleY = (float)u->pair.height / (float)outHeight;
    const int xa = extraPairFirstPixelFrom(x0, scaleX, width, outWidth);
    const int xb = x0 + EXTRA_PAIR_STRIDE >= width
                       ? outWidth
                       : extraPairFirstPixelFrom(x0 + EXTRA_PAIR_STRIDE, scaleX, width, outWidth);
    __global float16* sums = causal + line * height;
    EXTRA_PAIR_TERMS(float16);
    float16 x1 = extraPairLoad8(rows, width, x0, 0), x2, p1 = x1 * e0, p2 = p1, q1 = x1 * e1, q2 = q1, v;
    for (int j = 0; j < height; ++j) {
        const float16 x = extraPairLoad8(rows, width, x0, j);
        CORE_RECURSIVE_CAUSAL(float16, x, x1, p1, p2, q1, q2, v);
        sums[j] = v;
    }
    x1 = extraPairLoad8(rows, width, x0, height - 1);
    x2 = x1;
    p1 = x1 * f0, p2 = p1, q1 = x1 * f1, q2 = q1;
    // The blurred rows j and j + 1.
    float done[16], below[16];
    int y = outHeight - 1;
    for (int j = height - 1; j >= 0; --j) {
        const float16 x = extraPairLoad8(rows, width, x0, j);
        CORE_RECURSIVE_ANTICAUSAL(float16, x, x1, x2, p1, p2, q1, q2, v);
        if (j + 1 < height)
            vstore16(vload16(0, done), 0, below);
        vstore16(sums[j] + v, 0, done);
        for (; y >= 0 && extraPairSampleFirst(y, scaleY, height) >= j; --y) {
            const float* bottom = extraPairSampleSecond(y, scaleY, height) == j ? done : below;
            const float ty = extraPairSampleWeight(y, scaleY);
            if (TEXTURE_FORMAT(current) == TEXTURE_FORMAT(output))
                CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(output), F,
                                     extraChannelPairMergeRow(TEXTURE(current), F, TEXTURE(output), F, &u->pair, done,
                                                              bottom, ty, x0, xa, xb, y));
            else
                extraChannelPairMergeRow(TEXTURE(current), TEXTURE_FORMAT(current), TEXTURE(output),
                                         TEXTURE_FORMAT(output), &u->pair, done, bottom, ty, x0, xa, xb, y);
        }
    }
}
