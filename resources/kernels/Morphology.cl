// Morphology: dilation and erosion, one direction per pass.

typedef struct {
    int size;      // reach in pixels on each side of the centre
    uint reserved; // 0
    int stepX;     // (1, 0) horizontal, (0, 1) vertical
    int stepY;
} CoreMorphologyUniforms;

CORE_INLINE float4 morphologyJoin(float4 result, float4 before, float4 after, bool dilate)
{
    return dilate ? fmax(result, fmax(before, after)) : fmin(result, fmin(before, after));
}

// Eight neighbouring float texels of a row as two float16, (x0 ... x0 + 3)
// and (x0 + 4 ... x0 + 7).
typedef struct {
    float16 lo, hi;
} MorphologyBlock;

CORE_INLINE MorphologyBlock morphologyBlockAt(TEXTURE2D_IN(input), int x0, int y)
{
    MorphologyBlock b;
#ifdef ORVEL_BUFFER_TEXTURES
    const int index = (y * TEXTURE_WIDTH(input) + x0) * 4;
    b.lo = vload16(0, (__global const float*)input + index);
    b.hi = vload16(0, (__global const float*)input + index + 16);
#endif
    return b;
}

CORE_INLINE MorphologyBlock morphologyBlockJoin(MorphologyBlock result, MorphologyBlock before,
                                                MorphologyBlock after, bool dilate)
{
    MorphologyBlock r;
    r.lo = dilate ? fmax(result.lo, fmax(before.lo, after.lo)) : fmin(result.lo, fmin(before.lo, after.lo));
    r.hi = dilate ? fmax(result.hi, fmax(before.hi, after.hi)) : fmin(result.hi, fmin(before.hi, after.hi));
    return r;
}

// The run from (x0, y) when every texel it reads lies inside the row (a
// horizontal pass) or its columns do (a vertical one): each tap reads the
// run's eight texels as one block, joined lane by lane as the texels alone
// are.
CORE_INLINE void morphologyBlockRun(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), const int outF,
                                    __constant const CoreMorphologyUniforms* u, bool dilate, int x0, int y,
                                    bool horizontal)
{
    const int lastY = TEXTURE_HEIGHT(input) - 1;
    const int size = u->size, stepX = u->stepX, stepY = u->stepY;
    MorphologyBlock result = morphologyBlockAt(TEXTURE(input), x0, clamp(y, 0, lastY));
    if (horizontal) {
        for (int k = 1; k <= size; ++k) {
            const MorphologyBlock before = morphologyBlockAt(TEXTURE(input), x0 - stepX * k, y);
            const MorphologyBlock after = morphologyBlockAt(TEXTURE(input), x0 + stepX * k, y);
            result = morphologyBlockJoin(result, before, after, dilate);
        }
    } else {
        for (int k = 1; k <= size; ++k) {
            const MorphologyBlock before =
                morphologyBlockAt(TEXTURE(input), x0, clamp(y - stepY * k, 0, lastY));
            const MorphologyBlock after = morphologyBlockAt(TEXTURE(input), x0, clamp(y + stepY * k, 0, lastY));
            result = morphologyBlockJoin(result, before, after, dilate);
        }
    }
    WRITE_TEXEL2D_AS(output, outF, x0, y, result.lo.s0123);
    WRITE_TEXEL2D_AS(output, outF, x0 + 1, y, result.lo.s4567);
    WRITE_TEXEL2D_AS(output, outF, x0 + 2, y, result.lo.s89ab);
    WRITE_TEXEL2D_AS(output, outF, x0 + 3, y, result.lo.scdef);
    WRITE_TEXEL2D_AS(output, outF, x0 + 4, y, result.hi.s0123);
    WRITE_TEXEL2D_AS(output, outF, x0 + 5, y, result.hi.s4567);
    WRITE_TEXEL2D_AS(output, outF, x0 + 6, y, result.hi.s89ab);
    WRITE_TEXEL2D_AS(output, outF, x0 + 7, y, result.hi.scdef);
}

// Per-channel maximum (dilate) or minimum (erode) over the 2 * size + 1
// pixels centred on each output pixel along the step; the image's edge
// pixels repeat beyond it. Each work-item takes the run of CORE_PIXEL_RUN
// pixels from (x0, y), each pixel joining its taps in the same order as
// alone: the centre, then k = 1, 2, ... size. A horizontal or a vertical
// step (morphologyRunAlongAnyStep takes the others).
CORE_INLINE void morphologyRun(TEXTURE2D_IN(input), const int inF, TEXTURE2D_OUT(output), const int outF,
                               __constant const CoreMorphologyUniforms* u, bool dilate, int x0, int y)
{
    const int width = TEXTURE_WIDTH(input), height = TEXTURE_HEIGHT(input);
    const int lastX = width - 1, lastY = height - 1;
    const int size = u->size, stepX = u->stepX, stepY = u->stepY;
    const int cy = clamp(y, 0, lastY);
    float4 result[CORE_PIXEL_RUN];
    #pragma unroll
    for (int j = 0; j < CORE_PIXEL_RUN; ++j)
        result[j] = READ_TEXEL2D_AS(input, inF, min(x0 + j, lastX), cy);
    // Each axis its own loop, so that the rows a tap reads are known per run.
    if (stepY == 0) {
        for (int k = 1; k <= size; ++k)
            #pragma unroll
            for (int j = 0; j < CORE_PIXEL_RUN; ++j) {
                const float4 before = READ_TEXEL2D_AS(input, inF, clamp(x0 + j - stepX * k, 0, lastX), cy);
                const float4 after = READ_TEXEL2D_AS(input, inF, clamp(x0 + j + stepX * k, 0, lastX), cy);
                result[j] = morphologyJoin(result[j], before, after, dilate);
            }
    } else {
        for (int k = 1; k <= size; ++k) {
            const int rowBefore = clamp(y - stepY * k, 0, lastY), rowAfter = clamp(y + stepY * k, 0, lastY);
            #pragma unroll
            for (int j = 0; j < CORE_PIXEL_RUN; ++j) {
                const int x = min(x0 + j, lastX);
                const float4 before = READ_TEXEL2D_AS(input, inF, x, rowBefore);
                const float4 after = READ_TEXEL2D_AS(input, inF, x, rowAfter);
                result[j] = morphologyJoin(result[j], before, after, dilate);
            }
        }
    }
    #pragma unroll
    for (int j = 0; j < CORE_PIXEL_RUN && x0 + j < TEXTURE_WIDTH(output); ++j)
        WRITE_TEXEL2D_AS(output, outF, x0 + j, y, result[j]);
}

// The same for a step along both axes (no pass of the engine's takes one),
// pixel by pixel and each texture in its own format.
CORE_INLINE void morphologyRunAlongAnyStep(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                           __constant const CoreMorphologyUniforms* u, bool dilate, int x0, int y)
{
    const int lastX = TEXTURE_WIDTH(input) - 1, lastY = TEXTURE_HEIGHT(input) - 1;
    const int size = u->size, stepX = u->stepX, stepY = u->stepY;
    const int cy = clamp(y, 0, lastY);
    for (int j = 0; j < CORE_PIXEL_RUN && x0 + j < TEXTURE_WIDTH(output); ++j) {
        float4 result = READ_TEXEL2D(input, (int2)(min(x0 + j, lastX), cy));
        for (int k = 1; k <= size; ++k) {
            const int rowBefore = clamp(y - stepY * k, 0, lastY), rowAfter = clamp(y + stepY * k, 0, lastY);
            const float4 before = READ_TEXEL2D(input, (int2)(clamp(x0 + j - stepX * k, 0, lastX), rowBefore));
            const float4 after = READ_TEXEL2D(input, (int2)(clamp(x0 + j + stepX * k, 0, lastX), rowAfter));
            result = morphologyJoin(result, before, after, dilate);
        }
        WRITE_TEXEL2D(output, (int2)(x0 + j, y), result);
    }
}

// Float input is read in a loop of its own format: the engine's first pass
// of a float picture (into half floats), in blocks where its reads lie
// inside the input. Other texels are read telling the formats apart at each
// read: with half floats known, the compiler narrows the joins to half-float
// ones, which a CPU without half arithmetic works out a lane at a time.
CORE_INLINE void morphologyPass(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                __constant const CoreMorphologyUniforms* u, bool dilate)
{
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    const int inF = TEXTURE_FORMAT(input), outF = TEXTURE_FORMAT(output);
    if (u->stepX != 0 && u->stepY != 0) {
        morphologyRunAlongAnyStep(TEXTURE(input), TEXTURE(output), u, dilate, x0, y);
        return;
    }
#ifdef ORVEL_BUFFER_TEXTURES
    // Runs of float texels whose reads all lie inside the input read blocks
    // of eight texels (half-float blocks would have their joins narrowed).
    const int lastX = TEXTURE_WIDTH(input) - 1;
    const int reach = abs(u->stepX) * u->size;
    const bool horizontal = u->stepY == 0, vertical = u->stepX == 0;
    const bool inside = x0 + CORE_PIXEL_RUN - 1 <= min(lastX, TEXTURE_WIDTH(output) - 1) &&
                        y < TEXTURE_HEIGHT(input) &&
                        (vertical || (horizontal && x0 - reach >= 0 && x0 + CORE_PIXEL_RUN - 1 + reach <= lastX));
    if (inside && inF == CORE_TEXELS_RGBA32F)
        morphologyBlockRun(TEXTURE(input), TEXTURE(output), outF, u, dilate, x0, y, horizontal);
    else if (inF == CORE_TEXELS_RGBA32F)
        morphologyRun(TEXTURE(input), CORE_TEXELS_RGBA32F, TEXTURE(output), outF, u, dilate, x0, y);
    else
#endif
        morphologyRun(TEXTURE(input), inF, TEXTURE(output), outF, u, dilate, x0, y);
}

// A run of CORE_PIXEL_RUN pixels per work-item.
__kernel void coreMorphDilate(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                              __constant const CoreMorphologyUniforms* u)
{
    morphologyPass(TEXTURE(input), TEXTURE(output), u, true);
}

__kernel void coreMorphErode(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                             __constant const CoreMorphologyUniforms* u)
{
    morphologyPass(TEXTURE(input), TEXTURE(output), u, false);
}

// ---------------------------------------------------------------- erode and blend
//
// first + (erosion - first) x weight in one pass, the erosion the minimum
// per channel of the 3 x 3 pixels of `source` around each output pixel
// (edge pixels repeated), the output of `source`'s size and `first` read
// at its pixel centres (resampled when its size differs, as coreNormalBlend
// reads it): the smoothing of the halation stage without the erosion's two
// passes and the pictures between them. Each work-item takes a run of
// CORE_PIXEL_RUN pixels: the minima of the ten columns the run's pixels see
// over their three rows, then each pixel's of its three columns.
CORE_INLINE void extraErodeBlendRun(TEXTURE2D_IN(first), const int firstF, TEXTURE2D_OUT(output), const int outF,
                                    TEXTURE2D_IN(source), const int sourceF, float weight, int x0, int y)
{
    const int lastX = TEXTURE_WIDTH(source) - 1, lastY = TEXTURE_HEIGHT(source) - 1;
    const int above = max(y - 1, 0), row = min(y, lastY), below = min(y + 1, lastY);
    float4 column[CORE_PIXEL_RUN + 2];
    #pragma unroll
    for (int j = 0; j < CORE_PIXEL_RUN + 2; ++j) {
        const int x = clamp(x0 - 1 + j, 0, lastX);
        column[j] = fmin(READ_TEXEL2D_AS(source, sourceF, x, row),
                         fmin(READ_TEXEL2D_AS(source, sourceF, x, above), READ_TEXEL2D_AS(source, sourceF, x, below)));
    }
    float4 a[CORE_PIXEL_RUN];
    coreNormalBlendRowSamples(TEXTURE(first), firstF, coreSampleRowMapped(TEXTURE(first), TEXTURE(output), x0, y), a);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        if (x0 + k < TEXTURE_WIDTH(output)) {
            const float4 eroded = fmin(column[k + 1], fmin(column[k], column[k + 2]));
            WRITE_TEXEL2D_AS(output, outF, x0 + k, y, a[k] + (eroded - a[k]) * weight);
        }
}

// Textures [first, output, source]; the weight. The halation stage blends
// into float textures from float ones, `first` float or half float (a video
// frame): in buffer storage those two are compiled for their formats, and
// the others read telling the formats apart. One call of the run each, so
// that each is inlined once.
__kernel void extraErodeBlend(TEXTURE2D_IN(first), TEXTURE2D_OUT(output), TEXTURE2D_IN(source),
                              __constant const float* weight)
{
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
#ifdef ORVEL_BUFFER_TEXTURES
    const bool floats =
        TEXTURE_FORMAT(source) == CORE_TEXELS_RGBA32F && TEXTURE_FORMAT(output) == CORE_TEXELS_RGBA32F;
    if (floats && TEXTURE_FORMAT(first) == CORE_TEXELS_RGBA32F) {
        extraErodeBlendRun(TEXTURE(first), CORE_TEXELS_RGBA32F, TEXTURE(output), CORE_TEXELS_RGBA32F, TEXTURE(source),
                           CORE_TEXELS_RGBA32F, weight[0], x0, y);
        return;
    }
    if (floats && TEXTURE_FORMAT(first) == CORE_TEXELS_RGBA16F) {
        extraErodeBlendRun(TEXTURE(first), CORE_TEXELS_RGBA16F, TEXTURE(output), CORE_TEXELS_RGBA32F, TEXTURE(source),
                           CORE_TEXELS_RGBA32F, weight[0], x0, y);
        return;
    }
#endif
    extraErodeBlendRun(TEXTURE(first), TEXTURE_FORMAT(first), TEXTURE(output), TEXTURE_FORMAT(output), TEXTURE(source),
                       TEXTURE_FORMAT(source), weight[0], x0, y);
}
