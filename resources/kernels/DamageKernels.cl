// DamageKernels: the film damage and overscan passes. Compiled in both
// programs; in the fast-math one only CoreKernels comes before it, so it may
// use nothing from the other files.
//
// Follows the conventions written at the top of CoreKernels.cl.

// ---------------------------------------------------------------- asset helpers

typedef struct {
    uint width; // of the output
    uint height;
} OrvelDamageResizeUniforms;

// The input pixels that make output pixel `o` of one axis scaled by
// s = input size / output size, and the weight of input pixel `i` among them.
// Enlarging (s <= 1): linear interpolation between the two input pixels
// around the output pixel's centre (pixel centres at i + 0.5). Reducing:
// the average of the input pixels under the output pixel, each weighted by
// the part of it that lies under. Indices outside the input repeat its edge.
int orvelResizeFirst(int o, float s)
{
    return s <= 1.0f ? (int)floor(((float)o + 0.5f) * s - 0.5f) : (int)floor((float)o * s);
}

int orvelResizeLast(int o, float s)
{
    return s <= 1.0f ? orvelResizeFirst(o, s) + 1 : (int)ceil((float)(o + 1) * s) - 1;
}

float orvelResizeWeight(int i, int o, float s)
{
    if (s <= 1.0f) {
        const float p = ((float)o + 0.5f) * s - 0.5f;
        const float t = p - floor(p);
        return i == (int)floor(p) ? 1.0f - t : t;
    }
    const float start = (float)o * s, end = (float)(o + 1) * s;
    return max(min(end, (float)(i + 1)) - max(start, (float)i), 0.0f) / s;
}

// `input` resampled to the output's size (the record repeats it).
__kernel void orvelDamageResize(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                __constant const OrvelDamageResizeUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (x >= (int)u->width || y >= (int)u->height || x >= TEXTURE_WIDTH(output) || y >= TEXTURE_HEIGHT(output))
        return;
    const float sx = (float)TEXTURE_WIDTH(input) / (float)u->width;
    const float sy = (float)TEXTURE_HEIGHT(input) / (float)u->height;
    const int lastX = orvelResizeLast(x, sx), lastY = orvelResizeLast(y, sy);
    float4 sum = (float4)(0.0f);
    for (int j = orvelResizeFirst(y, sy); j <= lastY; ++j) {
        const float wy = orvelResizeWeight(j, y, sy);
        float4 row = (float4)(0.0f);
        for (int i = orvelResizeFirst(x, sx); i <= lastX; ++i)
            row += orvelResizeWeight(i, x, sx) * READ_TEXEL2D(input, (int2)(i, j));
        sum += wy * row;
    }
    WRITE_TEXEL2D(output, (int2)(x, y), sum);
}

typedef struct {
    int cropX; // top-left corner of the copied rectangle in the input
    int cropY;
    uint rotation; // 0 none; 1 and 2 quarter turns in opposite senses
    uint flip;     // 1 mirrors the copy left to right
} OrvelAssetGeometryUniforms;

// A copy of a rectangle of `input`, turned and mirrored. For an output of
// size (w, h), pixel (x, y) reads, after mirroring x to w - 1 - x: (h - 1 - y, x)
// for rotation 1, (y, w - 1 - x) for rotation 2, (x, y) otherwise, offset by
// the crop's corner; reads outside the input repeat its edge.
__kernel void orvelAssetGeometry(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                 __constant const OrvelAssetGeometryUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = TEXTURE_WIDTH(output), h = TEXTURE_HEIGHT(output);
    if (x >= w || y >= h)
        return;
    const int px = u->flip != 0 ? w - 1 - x : x;
    int2 from = (int2)(px, y);
    if (u->rotation == 1)
        from = (int2)(h - 1 - y, px);
    else if (u->rotation == 2)
        from = (int2)(y, w - 1 - px);
    from += (int2)(u->cropX, u->cropY);
    WRITE_TEXEL2D(output, (int2)(x, y), READ_TEXEL2D(input, from));
}
