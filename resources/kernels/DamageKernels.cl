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
CORE_INLINE int orvelResizeFirst(int o, float s)
{
    return s <= 1.0f ? (int)floor(((float)o + 0.5f) * s - 0.5f) : (int)floor((float)o * s);
}

CORE_INLINE int orvelResizeLast(int o, float s)
{
    return s <= 1.0f ? orvelResizeFirst(o, s) + 1 : (int)ceil((float)(o + 1) * s) - 1;
}

CORE_INLINE float orvelResizeWeight(int i, int o, float s)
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

// ---------------------------------------------------------------- damage

// One patch of a batch; the host record PatchUniforms, 80 bytes.
typedef struct {
    float position[2];   // patch centre, 0...1 over the frame
    float scale[2];      // on-frame size = patch image size x scale, in pixels
    float viewportScale; // carried for viewport renders; the full frame needs only scale
    float angle;         // radians
    float warp[9];       // 3 x 3 perspective matrix, column by column
    float opacity;
    float chromaticity; // how much of the picture's colour the dirt keeps
    uchar flipVertical;
    uchar flipHorizontal;
    uchar inverse;  // 1: a negative (light dirt)
    uchar overlay;  // always 0
    uchar maskMode; // always 0
    uchar pad[7];
} OrvelPatchUniforms;

// The colour after one patch. The output pixel centre `p` is taken into the
// patch: relative to its centre, turned back by its angle, divided by its
// on-frame size into the warped unit square, and carried back through the
// inverse of the perspective warp (which maps patch coordinates to warped
// ones) into patch coordinates 0...1, then mirrored by the flips. Outside
// the patch, or where the warp folds over (negative homogeneous weight),
// nothing changes. Inside, the patch's grey v (its dirt) and alpha (its
// coverage) darken the picture towards v (the picture times v, keeping its
// colour, at chromaticity 1; neutral v at 0) or, for a negative, lighten it
// towards 1 - v (a screen with v). Coverage is alpha x opacity x mask.
CORE_INLINE float4 orvelDamagePatch(float4 colour, TEXTURE2D_IN(patch), __constant const OrvelPatchUniforms* u,
                        float2 p, float2 frame, float mask)
{
    const float2 texels = (float2)((float)TEXTURE_WIDTH(patch), (float)TEXTURE_HEIGHT(patch));
    const float2 size = texels * (float2)(u->scale[0], u->scale[1]);
    const float2 d = p - (float2)(u->position[0], u->position[1]) * frame;
    const float c = cos(u->angle), s = sin(u->angle);
    const float2 w = (float2)(c * d.x + s * d.y, c * d.y - s * d.x) / size + 0.5f;

    const float3 c0 = (float3)(u->warp[0], u->warp[1], u->warp[2]);
    const float3 c1 = (float3)(u->warp[3], u->warp[4], u->warp[5]);
    const float3 c2 = (float3)(u->warp[6], u->warp[7], u->warp[8]);
    const float3 v = (float3)(w, 1.0f);
    const float3 r0 = cross(c1, c2), r1 = cross(c2, c0), r2 = cross(c0, c1);
    const float det = dot(c0, r0);
    const float z = dot(r2, v);
    if (!(z * det > 0.0f))
        return colour;
    float2 t = (float2)(dot(r0, v), dot(r1, v)) / z;
    if (u->flipHorizontal != 0)
        t.x = 1.0f - t.x;
    if (u->flipVertical != 0)
        t.y = 1.0f - t.y;
    if (t.x < 0.0f || t.x > 1.0f || t.y < 0.0f || t.y > 1.0f)
        return colour;

    const float4 texel = coreSampleBilinear(TEXTURE(patch), t * texels);
    const float coverage = texel.w * u->opacity * mask;
    const float dirt = texel.x;
    float3 neutral, tinted;
    if (u->inverse != 0) {
        neutral = (float3)(1.0f - dirt);
        tinted = 1.0f - (1.0f - colour.xyz) * dirt;
    } else {
        neutral = (float3)(dirt);
        tinted = colour.xyz * dirt;
    }
    const float3 target = neutral + (tinted - neutral) * u->chromaticity;
    return (float4)(colour.xyz + (target - colour.xyz) * coverage, colour.w);
}

// Up to six patches over the input, in order; slots past `count` repeat the
// last patch and are not read. `mask` (any size; red channel) limits where
// damage shows.
__kernel void orvelDamageBatch(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE2D_IN(patch0),
                               TEXTURE2D_IN(patch1), TEXTURE2D_IN(patch2), TEXTURE2D_IN(patch3),
                               TEXTURE2D_IN(patch4), TEXTURE2D_IN(patch5), TEXTURE2D_IN(mask),
                               __constant const OrvelPatchUniforms* patches, __constant const uint* count)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const int width = TEXTURE_WIDTH(output), height = TEXTURE_HEIGHT(output);
    const float2 frame = (float2)((float)width, (float)height);
    const float2 p = (float2)((float)x + 0.5f, (float)y + 0.5f);
    const float limit = coreGrainMask(TEXTURE(mask), x, y, width, height);
    const uint n = min(*count, 6u);
    float4 colour = READ_TEXEL2D(input, (int2)(x, y));
    if (limit > 0.0f) {
        if (n > 0)
            colour = orvelDamagePatch(colour, TEXTURE(patch0), patches + 0, p, frame, limit);
        if (n > 1)
            colour = orvelDamagePatch(colour, TEXTURE(patch1), patches + 1, p, frame, limit);
        if (n > 2)
            colour = orvelDamagePatch(colour, TEXTURE(patch2), patches + 2, p, frame, limit);
        if (n > 3)
            colour = orvelDamagePatch(colour, TEXTURE(patch3), patches + 3, p, frame, limit);
        if (n > 4)
            colour = orvelDamagePatch(colour, TEXTURE(patch4), patches + 4, p, frame, limit);
        if (n > 5)
            colour = orvelDamagePatch(colour, TEXTURE(patch5), patches + 5, p, frame, limit);
    }
    WRITE_TEXEL2D(output, (int2)(x, y), colour);
}

// ---------------------------------------------------------------- overscan

// The assembler's 18 floats; only these are read.
typedef struct {
    float reserved0[10];
    float perfRightOffsetX; // where the right strip starts, as a fraction of the frame's width
    float reserved11;
    float perfLeftOpacity;
    float perfRightOpacity;
    float exposure; // stops
    float reserved15;
    float frameOpacity; // 1
    float reserved17;
} OrvelOverscanAssembleUniforms;

// Straight-alpha `top` over `bottom`.
CORE_INLINE float4 orvelOver(float4 top, float4 bottom)
{
    const float alpha = top.w + bottom.w * (1.0f - top.w);
    if (alpha <= 0.0f)
        return (float4)(0.0f);
    return (float4)((top.xyz * top.w + bottom.xyz * bottom.w * (1.0f - top.w)) / alpha, alpha);
}

// The frame of one render, at the resampled gate's size: the gate laid out
// again from its four pieces (left and right at the outer edges over the full
// height, top and bottom centred between them; the middle, inside the gate's
// opening, transparent), the perforation strips over it at the left edge and
// from perfRightOffsetX, each at its opacity, and everything brightened by
// 2^exposure. The mask is (0, 0, 0, frame alpha): the frame hides the picture
// and has no picture of its own for later passes to treat.
__kernel void orvelOverscanAssemble(TEXTURE2D_OUT(frameImage), TEXTURE2D_IN(left),
                                    TEXTURE2D_IN(right), TEXTURE2D_IN(top), TEXTURE2D_IN(bottom),
                                    TEXTURE2D_IN(leftStrip), TEXTURE2D_IN(rightStrip),
                                    TEXTURE2D_OUT(frameMask), __constant const OrvelOverscanAssembleUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(frameImage), x, y))
        return;
    const int w = TEXTURE_WIDTH(frameImage), h = TEXTURE_HEIGHT(frameImage);
    const int leftWidth = TEXTURE_WIDTH(left), rightWidth = TEXTURE_WIDTH(right);
    const int topWidth = TEXTURE_WIDTH(top), topHeight = TEXTURE_HEIGHT(top);
    const int bottomWidth = TEXTURE_WIDTH(bottom), bottomHeight = TEXTURE_HEIGHT(bottom);
    float4 gate = (float4)(0.0f);
    if (x < leftWidth)
        gate = READ_TEXEL2D(left, (int2)(x, y));
    else if (x >= w - rightWidth)
        gate = READ_TEXEL2D(right, (int2)(x - (w - rightWidth), y));
    else if (y < topHeight)
        gate = READ_TEXEL2D(top, (int2)(x - (w - topWidth) / 2, y));
    else if (y >= h - bottomHeight)
        gate = READ_TEXEL2D(bottom, (int2)(x - (w - bottomWidth) / 2, y - (h - bottomHeight)));

    float4 frame = gate;
    if (x < TEXTURE_WIDTH(leftStrip) && u->perfLeftOpacity > 0.0f) {
        float4 hole = READ_TEXEL2D(leftStrip, (int2)(x, y));
        hole.w *= u->perfLeftOpacity;
        frame = orvelOver(hole, frame);
    }
    const int rightStart = (int)floor(u->perfRightOffsetX * (float)w + 0.5f);
    if (x >= rightStart && x - rightStart < TEXTURE_WIDTH(rightStrip) && u->perfRightOpacity > 0.0f) {
        float4 hole = READ_TEXEL2D(rightStrip, (int2)(x - rightStart, y));
        hole.w *= u->perfRightOpacity;
        frame = orvelOver(hole, frame);
    }
    const float alpha = frame.w * u->frameOpacity;
    WRITE_TEXEL2D(frameImage, (int2)(x, y), (float4)(frame.xyz * exp2(u->exposure), alpha));
    WRITE_TEXEL2D(frameMask, (int2)(x, y), (float4)(0.0f, 0.0f, 0.0f, alpha));
}

typedef struct {
    float lensZoom;     // below 1 shrinks the picture about the centre
    float reserved;     // 0
    float translationX; // read offset, as a fraction of the picture's size
    float translationY;
} OrvelNativePhotoTransformUniforms;

// The picture scaled by lensZoom about its centre after moving it by minus
// the translation: output pixel p reads c + (p - c + t * size) / zoom
// (bilinear); outside the picture, opaque black.
__kernel void orvelNativePhotoTransform(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                        __constant const OrvelNativePhotoTransformUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float2 size = (float2)((float)TEXTURE_WIDTH(input), (float)TEXTURE_HEIGHT(input));
    const float2 centre = size * 0.5f;
    const float2 p = (float2)((float)x + 0.5f, (float)y + 0.5f);
    const float2 q = centre + (p - centre + (float2)(u->translationX, u->translationY) * size) / u->lensZoom;
    float4 colour = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (q.x >= 0.0f && q.y >= 0.0f && q.x <= size.x && q.y <= size.y)
        colour = coreSampleBilinear(TEXTURE(input), q);
    WRITE_TEXEL2D(output, (int2)(x, y), colour);
}

typedef struct {
    float opacity; // of the frame
    float surroundRed;
    float surroundGreen;
    float surroundBlue;
    float offsetX; // where the frame's top-left corner sits on the picture
    float offsetY;
} OrvelOverscanOverlayUniforms;

// The frame over the picture (read at the output pixel, edges repeating, so
// a 1 x 1 picture stands for a plain one), its top-left corner at the offset
// truncated to whole pixels. Where the frame does not reach, the surround
// colour (opaque) at the frame's opacity.
__kernel void orvelOverscanOverlay(TEXTURE2D_IN(picture), TEXTURE2D_OUT(output), TEXTURE2D_IN(frame),
                                   __constant const OrvelOverscanOverlayUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float4 under = READ_TEXEL2D(picture, (int2)(x, y));
    const int fx = x - (int)u->offsetX, fy = y - (int)u->offsetY;
    float4 over = (float4)(u->surroundRed, u->surroundGreen, u->surroundBlue, 1.0f);
    if (fx >= 0 && fy >= 0 && fx < TEXTURE_WIDTH(frame) && fy < TEXTURE_HEIGHT(frame))
        over = READ_TEXEL2D(frame, (int2)(fx, fy));
    const float k = over.w * u->opacity;
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(under.xyz + (over.xyz - under.xyz) * k, under.w + (1.0f - under.w) * k));
}
