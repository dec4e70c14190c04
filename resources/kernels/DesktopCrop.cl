// DesktopCrop: crop, rotation and perspective warps of the source.
//
// Follows the conventions written at the top of CoreKernels.cl.

typedef struct {
    float row0[4]; // a 3 x 3 matrix by rows, each row three numbers and a 0
    float row1[4];
    float row2[4];
} DesktopWarpUniforms;

// What lies outside the source after a warp: opaque black.
CORE_INLINE float4 desktopReadOrBlack(TEXTURE2D_IN(image), int2 position)
{
    if (position.x < 0 || position.y < 0 || position.x >= TEXTURE_WIDTH(image) ||
        position.y >= TEXTURE_HEIGHT(image))
        return (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    return READ_TEXEL2D(image, position);
}

// Bilinear sample at `position` in pixel units (centres at +0.5) with opaque
// black beyond the edges, so a turned picture ends in a clean edge.
CORE_INLINE float4 desktopSampleOrBlack(TEXTURE2D_IN(image), float2 position)
{
    const float2 p = position - 0.5f;
    const float2 base = floor(p);
    const float2 t = p - base;
    const int2 i = convert_int2(base);
    const float4 a = desktopReadOrBlack(TEXTURE(image), i);
    const float4 b = desktopReadOrBlack(TEXTURE(image), i + (int2)(1, 0));
    const float4 c = desktopReadOrBlack(TEXTURE(image), i + (int2)(0, 1));
    const float4 d = desktopReadOrBlack(TEXTURE(image), i + (int2)(1, 1));
    const float4 top = a + (b - a) * t.x;
    const float4 bottom = c + (d - c) * t.x;
    return top + (bottom - top) * t.y;
}

// The matrix maps the output pixel's centre (x + 0.5, y + 0.5, 1) to a
// homogeneous input position, which is sampled bilinearly.
__kernel void desktopWarpPerspective(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                     __constant const DesktopWarpUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float px = x + 0.5f, py = y + 0.5f;
    const float hx = u->row0[0] * px + u->row0[1] * py + u->row0[2];
    const float hy = u->row1[0] * px + u->row1[1] * py + u->row1[2];
    const float hw = u->row2[0] * px + u->row2[1] * py + u->row2[2];
    float4 value = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (hw > 0.0f)
        value = desktopSampleOrBlack(TEXTURE(input), (float2)(hx / hw, hy / hw));
    WRITE_TEXEL2D(output, (int2)(x, y), value);
}

typedef struct {
    uint x; // top-left pixel of the crop rectangle in the input
    uint y;
} DesktopCropUniforms;

__kernel void desktopCropROI(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                             __constant const DesktopCropUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    WRITE_TEXEL2D(output, (int2)(x, y), READ_TEXEL2D(input, (int2)(x + u->x, y + u->y)));
}
