// Workspace: passes of the photo workspace and the pipeline's output (source
// tones, the natively sampled table's input, the output blend, video frames).
//
// Follows the conventions written at the top of CoreKernels.cl; uses the
// colour helpers of ExtraKernels.cl.

// ---------------------------------------------------------------- source tones

typedef struct {
    float shadows;    // -1 ... 1
    float highlights; // -1 ... 1
} OrvelSourceToneUniforms;

// Lifts or lowers the luma in the shadows (a band peaking at a third of the
// range) and in the highlights (peaking at two thirds), by at most a quarter;
// black and white stay where they are. Colour follows the luma: the pixel is
// scaled by the new luma's ratio to the old, taken at the luma clamped to
// 0 ... 1. A colour whose negative channels bring its luma to 0 or below (out
// of gamut) is scaled as the darkest colours are and one above white is left
// as it is, so the pass is continuous everywhere.
__kernel void orvelSourceTone(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                              __constant const OrvelSourceToneUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float4 p = extraRead(TEXTURE(input), x, y);
    const float l = clamp(extraLuma(p.xyz), 0.0f, 1.0f);
    // The two bands, 6.75 l (1 - l)^2 and 6.75 l^2 (1 - l), over l.
    const float shadowRatio = 6.75f * (1.0f - l) * (1.0f - l);
    const float highlightRatio = 6.75f * l * (1.0f - l);
    const float gain = 1.0f + 0.25f * (u->shadows * shadowRatio + u->highlights * highlightRatio);
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(p.xyz * gain, p.w));
}

// ---------------------------------------------------------------- natively sampled tables

// Brings the picture into the 0 ... 1 cube that natively sampled tables were
// recovered on, so the table is never read beyond its samples: each colour
// channel is clamped, a value that is not a number becomes 0; alpha stays.
__kernel void orvelNormalizeRecoveredCLUT(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                          __constant const uint* reserved)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    (void)reserved;
    const float4 p = extraRead(TEXTURE(input), x, y);
    const float3 c = select(p.xyz, (float3)(0.0f), isnan(p.xyz));
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(clamp(c, 0.0f, 1.0f), p.w));
}

// ---------------------------------------------------------------- output blend

// Textures [current, output, initial]: the finished picture mixed back
// towards the picture as it was after the crop, by `amount` (1 the finished
// one). The initial picture is stretched over the output when the overscan
// frame changed the size.
__kernel void orvelOutputBlend(TEXTURE2D_IN(current), TEXTURE2D_OUT(output),
                               TEXTURE2D_IN(initial), __constant const float* amount)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float4 finished = extraRead(TEXTURE(current), x, y);
    const int2 size = (int2)(TEXTURE_WIDTH(output), TEXTURE_HEIGHT(output));
    const float4 before = extraReadProportional(TEXTURE(initial), x, y, size);
    WRITE_TEXEL2D(output, (int2)(x, y), before + (finished - before) * amount[0]);
}

// ---------------------------------------------------------------- video frames

typedef struct {
    float scale;   // target pixels per picture pixel
    float offsetX; // where the picture's top-left corner lies in the target
    float offsetY;
    uint transfer; // 0 as they are (sRGB), 1 the BT.709 curve, 2 the 1.961 gamma
} OrvelVideoOutputUniforms;

// The BT.709 camera curve, mirrored through zero like the sRGB helpers.
CORE_INLINE float3 orvelBt709Encode(float3 linear)
{
    const float3 m = fabs(linear);
    const float3 encoded = select(1.099f * extraPower3(m, 0.45f) - 0.099f, 4.5f * m, isless(m, 0.018f));
    return copysign(encoded, linear);
}

CORE_INLINE float3 orvelVideoTransfer(float3 c, uint transfer)
{
    if (transfer == 0u)
        return c;
    const float3 linear = extraSrgbDecode(c);
    if (transfer == 1u)
        return orvelBt709Encode(linear);
    return copysign(extraPower3(fabs(linear), 1.0f / 1.961f), linear);
}

// Textures [picture, target]: every target pixel whose centre falls on the
// scaled and placed picture takes its bilinear sample, every other one is
// opaque black; then the colour is encoded for the target.
__kernel void orvelVideoOutput(TEXTURE2D_IN(picture), TEXTURE2D_OUT(target),
                               __constant const OrvelVideoOutputUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(target), x, y))
        return;
    const float2 position =
        ((float2)(x + 0.5f, y + 0.5f) - (float2)(u->offsetX, u->offsetY)) / u->scale;
    const float2 size = (float2)(TEXTURE_WIDTH(picture), TEXTURE_HEIGHT(picture));
    float4 value = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (position.x >= 0.0f && position.y >= 0.0f && position.x < size.x && position.y < size.y) {
        const float4 sample = coreSampleBilinear(TEXTURE(picture), position);
        value = (float4)(orvelVideoTransfer(sample.xyz, u->transfer), 1.0f);
    }
    WRITE_TEXEL2D(target, (int2)(x, y), value);
}

// The fast path's video output: orvelVideoOutput for a run of
// CORE_PIXEL_RUN target pixels per work-item. Where the picture lands on
// whole target pixels unscaled (a frame the target's own size), a sample is
// the pixel itself and the run is read as one; the colour is encoded eight
// pixels at a time, one channel a vector, with one power for the two
// curves' (sRGB decoding and the BT.709 or 1.961 encoding compose to one
// power of the same base).
CORE_INLINE float8 extraVideoTransfer8(float8 c, uint transfer)
{
    if (transfer == 0u)
        return c;
    const float8 m = fabs(c);
    const float8 base = (m + 0.055f) / 1.055f;
    // Decoded values below 0.018 (BT.709's straight segment): bases below
    // 0.018^(1 / 2.4).
    const int8 straight = isless(base, 0.1875125f);
    float8 exponent;
    if (transfer == 1u)
        exponent = select((float8)(2.4f * 0.45f), (float8)(2.4f), straight);
    else
        exponent = (float8)(2.4f / 1.961f);
    const float8 power = exp2(exponent * log2(base));
    const float8 linearSegment = m / 12.92f;
    const int8 dark = islessequal(m, 0.04045f);
    float8 encoded;
    if (transfer == 1u)
        encoded = select(select(1.099f * power - 0.099f, 4.5f * power, straight), 4.5f * linearSegment, dark);
    else
        encoded = select(power, exp2((1.0f / 1.961f) * log2(linearSegment)), dark);
    return copysign(encoded, c);
}

__kernel void extraVideoOutput(TEXTURE2D_IN(picture), TEXTURE2D_OUT(target),
                               __constant const OrvelVideoOutputUniforms* u)
{
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (coreOutside(TEXTURE(target), x0, y))
        return;
    const int width = TEXTURE_WIDTH(picture), height = TEXTURE_HEIGHT(picture);
    const float2 size = (float2)(width, height);
    float4 value[CORE_PIXEL_RUN];
    int inside[CORE_PIXEL_RUN];
    const int ox = (int)u->offsetX, oy = (int)u->offsetY;
    if (u->scale == 1.0f && (float)ox == u->offsetX && (float)oy == u->offsetY) {
        const int px = x0 - ox, py = y - oy;
        corePixelRunRead(TEXTURE(picture), px, py, value);
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k)
            inside[k] = px + k >= 0 && px + k < width && py >= 0 && py < height;
    } else {
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
            const float2 position =
                ((float2)(x0 + k + 0.5f, y + 0.5f) - (float2)(u->offsetX, u->offsetY)) / u->scale;
            inside[k] = position.x >= 0.0f && position.y >= 0.0f && position.x < size.x && position.y < size.y;
            value[k] = inside[k] ? coreSampleBilinear(TEXTURE(picture), position) : (float4)(0.0f);
        }
    }
    CorePixelRun r, g, b;
    corePixelRunSplit(value, &r, &g, &b);
    r = extraVideoTransfer8(r, u->transfer);
    g = extraVideoTransfer8(g, u->transfer);
    b = extraVideoTransfer8(b, u->transfer);
    corePixelRunJoin(r, g, b, value);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        value[k] = inside[k] ? (float4)(value[k].xyz, 1.0f) : (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    corePixelRunWrite(TEXTURE(target), x0, y, value);
}

// ---------------------------------------------------------------- 8-bit read-backs

// The fast path's read-back of a finished photograph for display: each
// channel clamped to 0 ... 1 (NaN as 0), times 255 and rounded half up, as
// the host's conversion of the float picture makes them, into an 8-bit
// texture, so that a quarter of the bytes cross back. A run of pixels per
// work-item.
__kernel void extraPictureBytes(TEXTURE2D_IN(picture), TEXTURE2D_OUT(bytes), __constant const uint* reserved)
{
#pragma OPENCL FP_CONTRACT OFF
    (void)reserved;
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (coreOutside(TEXTURE(bytes), x0, y))
        return;
    float4 pixel[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(picture), x0, y, pixel);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float4 clamped = fmin(fmax(pixel[k], 0.0f), 1.0f);
        const float4 scaled = clamped * 255.0f;
        pixel[k] = floor(scaled + 0.5f) / 255.0f;
    }
    corePixelRunWrite(TEXTURE(bytes), x0, y, pixel);
}
