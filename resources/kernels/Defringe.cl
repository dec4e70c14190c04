// Defringe: the defringe stage (edge detection, fringe mask, averaging and combine).
//
// Follows the conventions written at the top of CoreKernels.cl.
//
// Lenses leave purple and green fringes along high-contrast edges. The stage
// marks pixels near a strong edge that are fringe-coloured themselves or in
// a lightly smoothed copy (which also marks the pixels just beside a
// fringe), and gives the marked pixels of the full image the colour of their
// neighbourhood, without its fringe colours, at their own brightness.

typedef struct {
    float amount; // 0 ... 1
    float spread; // how far from an edge pixels still count (0 ... 1.5)
} ExtraDefringeMaskUniforms;

// How fringe-coloured a colour is, 0 ... 1: purple (red and blue both above
// green) or green (green above both), relative to its brightest channel so
// that dark and bright fringes count alike.
CORE_INLINE float defringeColour(float3 c)
{
    const float top = fmax(c.x, fmax(c.y, c.z));
    if (!(top > 0.0f))
        return 0.0f;
    const float purple = fmin(c.x, c.z) - c.y;
    const float green = c.y - fmax(c.x, c.z);
    return clamp(3.0f * fmax(purple, green) / top, 0.0f, 1.0f);
}

// amount x (edge strength, widened by `spread`, at most 1) x fringe colour.
// The smoothed copy may be scaled by any factor: only its hue is used.
__kernel void extraDefringeMask(TEXTURE2D_IN(image), TEXTURE2D_OUT(mask), TEXTURE2D_IN(edges),
                                TEXTURE2D_IN(smoothed), __constant const ExtraDefringeMaskUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(mask), x, y))
        return;
    const float4 pixel = READ_TEXEL2D(image, (int2)(x, y));
    const float4 soft = coreSampleMapped(TEXTURE(smoothed), TEXTURE(mask), x, y);
    const float strength = coreBrightest(coreSampleMapped(TEXTURE(edges), TEXTURE(mask), x, y));
    const float edge = clamp(strength * (1.0f + 2.0f * u->spread), 0.0f, 1.0f);
    const float fringe = fmax(defringeColour(pixel.xyz), defringeColour(soft.xyz));
    const float m = clamp(u->amount, 0.0f, 1.0f) * edge * fringe;
    WRITE_TEXEL2D(mask, (int2)(x, y), (float4)(m, m, m, 1.0f));
}

CORE_INLINE float4 extraDefringeSum(TEXTURE2D_IN(input), int2 centre, int2 step, int halfWidth)
{
    float4 sum = (float4)(0.0f);
    for (int k = -halfWidth; k <= halfWidth; ++k)
        sum += READ_TEXEL2D(input, centre + step * k);
    return sum;
}

// Box average of the 2n + 1 pixels centred on each pixel along the step,
// edge pixels repeated (the record of the line filter in CoreKernels.cl).
__kernel void extraDefringeAverage(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                   __constant const CoreLineFilterUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const int2 centre = (int2)(x, y);
    const int h = u->halfWidth;
    // Each axis its own loop, so that the compiler sees which coordinate
    // stays (reads along a known axis vectorise on a CPU).
    float4 sum;
    if (u->stepY == 0)
        sum = extraDefringeSum(TEXTURE(input), centre, (int2)(u->stepX, 0), h);
    else if (u->stepX == 0)
        sum = extraDefringeSum(TEXTURE(input), centre, (int2)(0, u->stepY), h);
    else
        sum = extraDefringeSum(TEXTURE(input), centre, (int2)(u->stepX, u->stepY), h);
    WRITE_TEXEL2D(output, centre, sum / (float)(2 * h + 1));
}

// Marked pixels take the neighbourhood's colour on top of their own luma,
// in proportion to the mask. The neighbourhood holds fringes too (purple and
// green ones often lie side by side), so its colour first loses its part
// along the purple-green axis (1, -2, 1), where fringes lie, keeping the
// red-blue part; what is left carries no luma of its own.
__kernel void extraDefringeCombine(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE2D_IN(mask),
                                   TEXTURE2D_IN(average), __constant const uint* reserved)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    (void)reserved;
    const float4 pixel = READ_TEXEL2D(input, (int2)(x, y));
    const float m = clamp(coreSampleMapped(TEXTURE(mask), TEXTURE(output), x, y).x, 0.0f, 1.0f);
    const float3 around = coreSampleMapped(TEXTURE(average), TEXTURE(output), x, y).xyz;
    float3 colour = around - coreLuma(around);
    colour -= (colour.x - 2.0f * colour.y + colour.z) / 6.0f * (float3)(1.0f, -2.0f, 1.0f);
    colour -= coreLuma(colour);
    const float3 corrected = coreLuma(pixel.xyz) + colour;
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(pixel.xyz + (corrected - pixel.xyz) * m, pixel.w));
}
