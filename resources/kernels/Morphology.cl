// Morphology: dilation and erosion, one direction per pass.

typedef struct {
    int size;      // reach in pixels on each side of the centre
    uint reserved; // 0
    int stepX;     // (1, 0) horizontal, (0, 1) vertical
    int stepY;
} CoreMorphologyUniforms;

// Per-channel maximum (dilate) or minimum (erode) over the 2 * size + 1
// pixels centred on each output pixel along the step; the image's edge
// pixels repeat beyond it.
CORE_INLINE float4 morphologyAlong(TEXTURE2D_IN(input), int2 centre, int2 step, int size, bool dilate)
{
    float4 result = READ_TEXEL2D(input, centre);
    for (int k = 1; k <= size; ++k) {
        const float4 before = READ_TEXEL2D(input, centre - step * k);
        const float4 after = READ_TEXEL2D(input, centre + step * k);
        result = dilate ? fmax(result, fmax(before, after)) : fmin(result, fmin(before, after));
    }
    return result;
}

CORE_INLINE float4 morphologyReduce(TEXTURE2D_IN(input), int x, int y, __constant const CoreMorphologyUniforms* u,
                        bool dilate)
{
    const int2 centre = (int2)(x, y);
    // Each axis its own loop, so that the compiler sees which coordinate
    // stays (reads along a known axis vectorise on a CPU).
    if (u->stepY == 0)
        return morphologyAlong(TEXTURE(input), centre, (int2)(u->stepX, 0), u->size, dilate);
    if (u->stepX == 0)
        return morphologyAlong(TEXTURE(input), centre, (int2)(0, u->stepY), u->size, dilate);
    return morphologyAlong(TEXTURE(input), centre, (int2)(u->stepX, u->stepY), u->size, dilate);
}

__kernel void coreMorphDilate(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                              __constant const CoreMorphologyUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    WRITE_TEXEL2D(output, (int2)(x, y), morphologyReduce(TEXTURE(input), x, y, u, true));
}

__kernel void coreMorphErode(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                             __constant const CoreMorphologyUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    WRITE_TEXEL2D(output, (int2)(x, y), morphologyReduce(TEXTURE(input), x, y, u, false));
}
