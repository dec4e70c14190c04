// ExtraKernels: colour, tone and expansion passes of the pipeline driver
// (expand, colour head, saturation, vignette and the like).
//
// Follows the conventions written at the top of CoreKernels.cl.
//
// Pixels hold non-linear sRGB-encoded values, extended range. Passes that act
// on light (exposure, white balance, filtration, vignette) decode to linear
// light first; passes that act on the look of the tones (contrast, levels,
// saturation) work on the encoded values. The transfer helpers mirror the
// sRGB curve through zero so that out-of-gamut (negative) values keep their
// meaning, exactly like the host's srgbEncode/srgbDecode.

// ---------------------------------------------------------------- shared helpers

// Powers of non-negative values are taken as exp2 of a scaled log2. The
// precise program's pow on PoCL is a scalar routine in extended precision,
// some 40 times slower than the rest of a colour pass; exp2 and log2 stay
// within a millionth of the power and run as vector code. (A zero base gives
// exp2(-inf), zero, as the power does for the positive exponents used here.)
CORE_INLINE float extraPower(float base, float exponent)
{
    return exp2(exponent * log2(base));
}

CORE_INLINE float3 extraPower3(float3 base, float exponent)
{
    return exp2(exponent * log2(base));
}

CORE_INLINE float extraSrgbDecode1(float encoded)
{
    const float m = fabs(encoded);
    const float linear = m <= 0.04045f ? m / 12.92f : extraPower((m + 0.055f) / 1.055f, 2.4f);
    return copysign(linear, encoded);
}

CORE_INLINE float extraSrgbEncode1(float linear)
{
    const float m = fabs(linear);
    const float encoded = m <= 0.0031308f ? m * 12.92f : 1.055f * extraPower(m, 1.0f / 2.4f) - 0.055f;
    return copysign(encoded, linear);
}

// The same curves on three channels at once, as vector code.
CORE_INLINE float3 extraSrgbDecode(float3 c)
{
    const float3 m = fabs(c);
    const float3 linear = select(extraPower3((m + 0.055f) / 1.055f, 2.4f), m / 12.92f, islessequal(m, 0.04045f));
    return copysign(linear, c);
}

CORE_INLINE float3 extraSrgbEncode(float3 c)
{
    const float3 m = fabs(c);
    const float3 encoded =
        select(1.055f * extraPower3(m, 1.0f / 2.4f) - 0.055f, m * 12.92f, islessequal(m, 0.0031308f));
    return copysign(encoded, c);
}

// Rec. 709 luma weights (the engine's primaries).
CORE_INLINE float extraLuma(float3 c)
{
    return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
}

CORE_INLINE float4 extraRead(TEXTURE2D_IN(image), int x, int y)
{
    return READ_TEXEL2D(image, (int2)(x, y));
}

// `image` sampled where output pixel (x, y) of an output of `size` lies, in
// proportion: the very texel when the sizes agree (a 1 x 1 image gives its
// one texel everywhere).
CORE_INLINE float4 extraReadProportional(TEXTURE2D_IN(image), int x, int y, int2 size)
{
    const int2 own = (int2)(TEXTURE_WIDTH(image), TEXTURE_HEIGHT(image));
    if (own.x == size.x && own.y == size.y)
        return extraRead(TEXTURE(image), x, y);
    const float2 scale = convert_float2(own) / convert_float2(size);
    return coreSampleBilinear(TEXTURE(image), ((float2)(x, y) + 0.5f) * scale);
}

// ---------------------------------------------------------------- source and developer

typedef struct {
    float exposure;  // EV, applied to linear light
    float gain;      // contrast boost, -1 ... 1, around mid-grey 0.5
    float baseline;  // gamma correction, -0.5 ... 0.5: the exponent is 2^-baseline
    float gainColor; // colour separation, 0 ... 1: chroma kept (1 leaves it)
    float colorBoost; // -1 ... 1: chroma gain that favours weak colours
    uint developerEnabled;
} ExtraSourceUniforms;

// The developer's contrast and colour separation on the run's pixels, one
// channel per vector (the expressions of one pixel, lane by lane).
CORE_INLINE void extraDevelopRun(CorePixelRun* r, CorePixelRun* g, CorePixelRun* b,
                                 __constant const ExtraSourceUniforms* u)
{
    const CorePixelRun cr = (*r - 0.5f) * (1.0f + u->gain) + 0.5f;
    const CorePixelRun cg = (*g - 0.5f) * (1.0f + u->gain) + 0.5f;
    const CorePixelRun cb = (*b - 0.5f) * (1.0f + u->gain) + 0.5f;
    const CorePixelRun luma = 0.2126f * cr + 0.7152f * cg + 0.0722f * cb;
    const CorePixelRun chroma = clamp(fmax(cr, fmax(cg, cb)) - fmin(cr, fmin(cg, cb)), 0.0f, 1.0f);
    const CorePixelRun keep = u->gainColor * (1.0f + u->colorBoost * (1.0f - chroma));
    *r = (cr - luma) * keep + luma;
    *g = (cg - luma) * keep + luma;
    *b = (cb - luma) * keep + luma;
}

// A run of pixels per work-item.
__kernel void extraSourceDeveloper(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                   __constant const ExtraSourceUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 p[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, p);
    if (u->exposure != 0.0f) {
        for (int k = 0; k < CORE_PIXEL_RUN; ++k)
            p[k].xyz = extraSrgbEncode(extraSrgbDecode(p[k].xyz) * exp2(u->exposure));
    }
    if (u->developerEnabled != 0u) {
        if (u->baseline != 0.0f) {
            const float exponent = exp2(-u->baseline);
            for (int k = 0; k < CORE_PIXEL_RUN; ++k)
                p[k].xyz = copysign(extraPower3(fabs(p[k].xyz), exponent), p[k].xyz);
        }
        CorePixelRun r, g, b;
        corePixelRunSplit(p, &r, &g, &b);
        extraDevelopRun(&r, &g, &b, u);
        corePixelRunJoin(r, g, b, p);
    }
    corePixelRunWrite(TEXTURE(output), x0, y, p);
}

// ---------------------------------------------------------------- white balance

typedef struct {
    float temperature; // -0.8 ... 0.8: warmer (more red, less blue) when positive
    float tint;        // -0.8 ... 0.8: magenta (less green) when positive
} ExtraWBUniforms;

// Channel gains in linear light, normalised so that luminance stays.
__kernel void extraWhiteBalance(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                __constant const ExtraWBUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 p[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, p);
    const float t = u->temperature, m = u->tint;
    float3 gains = (float3)(exp2(0.5f * t + 0.25f * m), exp2(-0.5f * m), exp2(-0.5f * t + 0.25f * m));
    gains = gains / extraLuma(gains);
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        p[k] = (float4)(extraSrgbEncode(extraSrgbDecode(p[k].xyz) * gains), p[k].w);
    corePixelRunWrite(TEXTURE(output), x0, y, p);
}

// ---------------------------------------------------------------- film compression

typedef struct {
    float impact;       // 0 ... 100
    float whitePoint;   // 50 ... 120: where the shoulder levels off, in percent
    float tonalRange;   // 0 ... 100: how far below white the shoulder starts
    float colorDensity; // 0 ... 100: 0 compresses each channel, 100 the luma only
} CoreFilmCompressionUniforms;

// An exponential shoulder: values up to `knee` pass, values above approach
// `white` without reaching it.
CORE_INLINE float extraShoulder(float v, float knee, float white)
{
    const float room = white - knee;
    if (v <= knee)
        return v;
    if (room <= 0.0f)
        return knee;
    return knee + room * (1.0f - exp(-(v - knee) / room));
}

// Film's highlight compression: a shoulder towards the white point, taken
// per channel (which also bleaches highlight colour) or on the luma (which
// keeps it), mixed by the colour density, then by the impact.
CORE_INLINE float4 extraCompressed(float4 p, __constant const CoreFilmCompressionUniforms* u)
{
    const float3 c = p.xyz;
    const float white = u->whitePoint * 0.01f;
    const float knee = white * (1.0f - 0.5f * (u->tonalRange * 0.01f));
    const float3 perChannel =
        (float3)(extraShoulder(c.x, knee, white), extraShoulder(c.y, knee, white), extraShoulder(c.z, knee, white));
    const float luma = extraLuma(c);
    const float3 lumaBased = luma > 1e-6f ? c * (extraShoulder(luma, knee, white) / luma) : c;
    const float density = u->colorDensity * 0.01f;
    const float3 compressed = perChannel + (lumaBased - perChannel) * density;
    const float3 result = c + (compressed - c) * (u->impact * 0.01f);
    return (float4)(result, p.w);
}

// A run of pixels per work-item.
__kernel void coreFilmCompression(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                  __constant const CoreFilmCompressionUniforms* u)
{
    CORE_MAP_PIXEL_RUN(input, output, extraCompressed, u);
}

// ---------------------------------------------------------------- halation and bloom mix

typedef struct {
    uint bloomEnabled;
    uint halationEnabled;
    uint bloomMaskMode;
    uint halationMaskMode;
} CoreAdditiveMixerUniforms;

// Textures [base, output, glow, halo]: glow is the base with bloom, halo the
// base with halation. Each enabled effect adds what it changed; in mask mode
// the effect's own picture (its mask view) is shown instead, halation first.
CORE_INLINE float4 extraMixed(float4 b, float4 g, float4 h, __constant const CoreAdditiveMixerUniforms* u)
{
    float3 c;
    if (u->halationEnabled != 0u && u->halationMaskMode != 0u)
        c = h.xyz;
    else if (u->bloomEnabled != 0u && u->bloomMaskMode != 0u)
        c = g.xyz;
    else {
        c = b.xyz;
        if (u->bloomEnabled != 0u)
            c += g.xyz - b.xyz;
        if (u->halationEnabled != 0u)
            c += h.xyz - b.xyz;
    }
    return (float4)(c, b.w);
}

// A run of pixels per work-item.
__kernel void coreAdditiveMixer(TEXTURE2D_IN(base), TEXTURE2D_OUT(output), TEXTURE2D_IN(glow),
                                TEXTURE2D_IN(halo), __constant const CoreAdditiveMixerUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 b[CORE_PIXEL_RUN], g[CORE_PIXEL_RUN], h[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(base), x0, y, b);
    corePixelRunRead(TEXTURE(glow), x0, y, g);
    corePixelRunRead(TEXTURE(halo), x0, y, h);
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        b[k] = extraMixed(b[k], g[k], h[k], u);
    corePixelRunWrite(TEXTURE(output), x0, y, b);
}

// The fast path's mix: the halation and bloom combines and the mixer above in
// one pass, so that neither effect's full-size picture is written and read
// again. What the combines take from their reduced layers up to the first
// step that is not linear (the halo's sum of its two blurs, the glow's
// saturation) is made at the layers' own size first (extraHalationLayers,
// extraBloomLayers): the mix then samples three reduced textures instead of
// five, all at the same positions, and does less for each pixel. A bilinear
// sample interpolates what it reads in a line, so the mix's samples are the
// combines' own.
typedef struct {
    CoreHalationCombineUniforms halation;
    CoreBloomCombineUniforms bloom;
    CoreAdditiveMixerUniforms mixer;
} ExtraLightMixUniforms;

// The halation layers for the mix, at their size: `first` holds the
// smoothed image (rgb) and the halo's red before its limit (alpha),
// `second` the halo's green before its limit (red). Textures [smoothed,
// first, scattered, nearby, second], one size; a run of pixels per
// work-item.
__kernel void extraHalationLayers(TEXTURE2D_IN(smoothed), TEXTURE2D_OUT(first), TEXTURE2D_IN(scattered),
                                  TEXTURE2D_IN(nearby), TEXTURE2D_OUT(second),
                                  __constant const ExtraLightMixUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(first), x0, y))
        return;
    float4 base[CORE_PIXEL_RUN], wide[CORE_PIXEL_RUN], close[CORE_PIXEL_RUN], green[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(smoothed), x0, y, base);
    corePixelRunRead(TEXTURE(scattered), x0, y, wide);
    corePixelRunRead(TEXTURE(nearby), x0, y, close);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float2 glow = 0.25f * u->halation.scatteringAmp * (close[k].xy + u->halation.scattering * wide[k].xy);
        base[k] = (float4)(base[k].xyz, glow.x);
        green[k] = (float4)(glow.y, 0.0f, 0.0f, 0.0f);
    }
    corePixelRunWrite(TEXTURE(first), x0, y, base);
    corePixelRunWrite(TEXTURE(second), x0, y, green);
}

// The bloom layer for the mix, at its size: the glow's colour at its
// saturation before its limit (rgb) and the light sources' mask (alpha).
// Textures [glow, layer, lights], one size; a run of pixels per work-item.
__kernel void extraBloomLayers(TEXTURE2D_IN(glow), TEXTURE2D_OUT(layer), TEXTURE2D_IN(lights),
                               __constant const ExtraLightMixUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(layer), x0, y))
        return;
    float4 g[CORE_PIXEL_RUN], l[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(glow), x0, y, g);
    corePixelRunRead(TEXTURE(lights), x0, y, l);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float grey = coreLuma(g[k].xyz);
        g[k] = (float4)(grey + (g[k].xyz - grey) * u->bloom.saturation, l[k].w);
    }
    corePixelRunWrite(TEXTURE(layer), x0, y, g);
}

// The most columns a run's samples of a reduced layer span: eight pixels at
// most one column apart, and the column after the last.
#define EXTRA_MIX_WINDOW (CORE_PIXEL_RUN + 2)

#ifdef ORVEL_BUFFER_TEXTURES
// Columns first ... first + span - 1 of rows row0 and row1 (texel indices
// of the first column), in format F, interpolated between the rows by ty.
CORE_INLINE void extraMixColumns(__global const uchar* restrict texels, const int F, int row0, int row1, int span,
                                 float ty, float4* column)
{
    #pragma unroll
    for (int j = 0; j < EXTRA_MIX_WINDOW; ++j)
        if (j < span) {
            const float4 top = coreTexelLoad(texels, F, row0 + j);
            column[j] = top + (coreTexelLoad(texels, F, row1 + j) - top) * ty;
        }
}
#endif

// Bilinear samples of `layer` at the centres of the run's pixels (as
// coreSampleMappedRun places them, rows `s`), a channel's lanes a vector:
// the two rows of the columns the run spans read once and interpolated
// between the rows, then each pixel between its two columns. False, with
// nothing sampled, when the run spans more columns than the window holds (a
// layer larger than the output).
CORE_INLINE bool extraMixSampleRun(TEXTURE2D_IN(layer), CoreSampleRow s, CorePixelPlanes* sample)
{
    const int first = s.x0.s0, span = s.x1.s7 - first + 1;
    if (span > EXTRA_MIX_WINDOW)
        return false;
    float4 column[EXTRA_MIX_WINDOW];
#ifdef ORVEL_BUFFER_TEXTURES
    const int row0 = s.y0 * layerInfo.x + first, row1 = s.y1 * layerInfo.x + first;
    CORE_FOR_EACH_FORMAT(layerInfo.w, F, extraMixColumns(layer, F, row0, row1, span, s.ty, column));
#else
    #pragma unroll
    for (int j = 0; j < EXTRA_MIX_WINDOW; ++j)
        if (j < span) {
            const float4 top = READ_TEXEL2D(layer, (int2)(first + j, s.y0));
            column[j] = top + (READ_TEXEL2D(layer, (int2)(first + j, s.y1)) - top) * s.ty;
        }
#endif
    int left[CORE_PIXEL_RUN], right[CORE_PIXEL_RUN];
    float tx[CORE_PIXEL_RUN];
    vstore8(s.x0 - first, 0, left);
    vstore8(s.x1 - first, 0, right);
    vstore8(s.tx, 0, tx);
    float4 texel[CORE_PIXEL_RUN];
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        texel[k] = column[left[k]] + (column[right[k]] - column[left[k]]) * tx[k];
    *sample = corePixelPlanesOf(texel);
    return true;
}

// A layer of the output's size is read at the run's own pixels: its samples
// lie on texel centres, where a bilinear sample is the texel.
CORE_INLINE void extraMixSample(TEXTURE2D_IN(layer), TEXTURE2D_OUT(output), CoreSampleRow s, int x0, int y,
                                CorePixelPlanes* sample)
{
    if (TEXTURE_WIDTH(layer) == TEXTURE_WIDTH(output) && TEXTURE_HEIGHT(layer) == TEXTURE_HEIGHT(output)) {
        float4 texel[CORE_PIXEL_RUN];
        corePixelRunRead(TEXTURE(layer), x0, y, texel);
        *sample = corePixelPlanesOf(texel);
    } else if (!extraMixSampleRun(TEXTURE(layer), s, sample)) {
        float4 texel[CORE_PIXEL_RUN];
        coreSampleMappedRun(TEXTURE(layer), TEXTURE(output), x0, y, texel);
        *sample = corePixelPlanesOf(texel);
    }
}

// Textures [input, output, first, second (halation, extraHalationLayers),
// layer (bloom, extraBloomLayers)]; a disabled effect's textures are not
// read. A run of pixels per work-item, its arithmetic a channel's eight
// lanes at a time; the two halation layers share one size, so their
// sample positions and weights are worked out once.
__kernel void extraLightMix(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE2D_IN(first),
                            TEXTURE2D_IN(second), TEXTURE2D_IN(layer), __constant const ExtraLightMixUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 texel[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, texel);
    const CorePixelPlanes pixel = corePixelPlanesOf(texel);
    CorePixelPlanes halo = pixel, bloomed = pixel;
    if (u->mixer.halationEnabled != 0u) {
        CorePixelPlanes a, b;
        const CoreSampleRow s = coreSampleRowMapped(TEXTURE(first), TEXTURE(output), x0, y);
        extraMixSample(TEXTURE(first), TEXTURE(output), s, x0, y, &a);
        extraMixSample(TEXTURE(second), TEXTURE(output), s, x0, y, &b);
        // coreHalationGlow from its sums.
        const CorePixelRun glowR = fmax(a.w, 0.0f), glowG = fmax(b.x, 0.0f);
        const CorePixelRun pressedR = glowR / (1.0f + glowR), pressedG = glowG / (1.0f + glowG);
        const CorePixelRun green = 0.6f * pressedG;
        const float impact = u->halation.impact;
        halo.x = pixel.x + impact * pressedR * (1.0f - clamp(a.x, 0.0f, 1.0f));
        halo.y = pixel.y + impact * green * (1.0f - clamp(a.y, 0.0f, 1.0f));
        halo.z = pixel.z + impact * (u->halation.defringe * green) * (1.0f - clamp(a.z, 0.0f, 1.0f));
    }
    if (u->mixer.bloomEnabled != 0u) {
        CorePixelPlanes g;
        const CoreSampleRow s = coreSampleRowMapped(TEXTURE(layer), TEXTURE(output), x0, y);
        extraMixSample(TEXTURE(layer), TEXTURE(output), s, x0, y, &g);
        // coreBloomGlow from its saturated glow.
        const CorePixelRun keep = 1.0f - u->bloom.lightsMaskLevel * clamp(g.w, 0.0f, 1.0f);
        const float impact = u->bloom.impact;
        if (u->bloom.screen != 0u) {
            bloomed.x = pixel.x + impact * (fmax(g.x, 0.0f) * keep) * (1.0f - clamp(pixel.x, 0.0f, 1.0f));
            bloomed.y = pixel.y + impact * (fmax(g.y, 0.0f) * keep) * (1.0f - clamp(pixel.y, 0.0f, 1.0f));
            bloomed.z = pixel.z + impact * (fmax(g.z, 0.0f) * keep) * (1.0f - clamp(pixel.z, 0.0f, 1.0f));
        } else {
            bloomed.x = pixel.x + impact * (fmax(g.x, 0.0f) * keep);
            bloomed.y = pixel.y + impact * (fmax(g.y, 0.0f) * keep);
            bloomed.z = pixel.z + impact * (fmax(g.z, 0.0f) * keep);
        }
    }
    // extraMixed, lane by lane.
    CorePixelPlanes mixed = pixel;
    __constant const CoreAdditiveMixerUniforms* m = &u->mixer;
    if (m->halationEnabled != 0u && m->halationMaskMode != 0u) {
        mixed.x = halo.x;
        mixed.y = halo.y;
        mixed.z = halo.z;
    } else if (m->bloomEnabled != 0u && m->bloomMaskMode != 0u) {
        mixed.x = bloomed.x;
        mixed.y = bloomed.y;
        mixed.z = bloomed.z;
    } else {
        if (m->bloomEnabled != 0u) {
            mixed.x += bloomed.x - pixel.x;
            mixed.y += bloomed.y - pixel.y;
            mixed.z += bloomed.z - pixel.z;
        }
        if (m->halationEnabled != 0u) {
            mixed.x += halo.x - pixel.x;
            mixed.y += halo.y - pixel.y;
            mixed.z += halo.z - pixel.z;
        }
    }
    corePixelPlanesJoin(mixed, texel);
    corePixelRunWrite(TEXTURE(output), x0, y, texel);
}

// ---------------------------------------------------------------- vignette

typedef struct {
    float centerX; // 0 ... 1 across the region of interest
    float centerY;
    float start;   // inner edge of the band, in radii (1 reaches the corners)
    float end;     // outer edge
    float exposure; // EV at and beyond the outer edge
    float ratio;   // -1 ... 1: > 0 widens the shape, < 0 makes it taller
    float opacity;
    int gateHeight; // carried for gate-relative geometry; 0 leaves the
    int gateOffsetY; // region of interest in charge
    int gateBorderY;
    float roiMinX; // region of interest, normalised
    float roiMinY;
    float roiMaxX;
    float roiMaxY;
} ExtraVignetteUniforms;

// The vignette's strength (0 ... 1) at normalised position p.
CORE_INLINE float extraVignetteAmount(float2 p, __constant const ExtraVignetteUniforms* u)
{
    const float2 roiMin = (float2)(u->roiMinX, u->roiMinY);
    const float2 extent = fmax((float2)(u->roiMaxX, u->roiMaxY) - roiMin, (float2)(1e-6f));
    const float2 d = (p - roiMin) / extent - (float2)(u->centerX, u->centerY);
    const float2 squeeze = (float2)(1.0f / (1.0f + fmax(u->ratio, 0.0f)), 1.0f / (1.0f + fmax(-u->ratio, 0.0f)));
    const float r = length(d * squeeze) * 1.41421356f;
    return smoothstep(u->start, u->end, r);
}

__kernel void extraVignette(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                            __constant const ExtraVignetteUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 p[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, p);
    const float2 size = (float2)(TEXTURE_WIDTH(output), TEXTURE_HEIGHT(output));
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float amount = extraVignetteAmount(((float2)(x0 + k, y) + 0.5f) / size, u);
        const float gain = exp2(u->exposure * amount * u->opacity);
        p[k] = (float4)(extraSrgbEncode(extraSrgbDecode(p[k].xyz) * gain), p[k].w);
    }
    corePixelRunWrite(TEXTURE(output), x0, y, p);
}

// ---------------------------------------------------------------- expand

typedef struct {
    float blackPoint; // -0.2 ... 0.3: the value that becomes 0
    float whitePoint; // 0.3 ... 1.2: the value that becomes 1
    float impact;     // 0 ... 1
    uint mode;        // 0 each channel, 1 the luma only (colour differences kept)
} ExtraExpandUniforms;

CORE_INLINE float4 extraExpanded(float4 p, __constant const ExtraExpandUniforms* u)
{
    const float3 c = p.xyz;
    const float range = fmax(u->whitePoint - u->blackPoint, 1e-4f);
    float3 expanded;
    if (u->mode == 1u) {
        const float luma = extraLuma(c);
        expanded = c + ((luma - u->blackPoint) / range - luma);
    } else {
        expanded = (c - u->blackPoint) / range;
    }
    return (float4)(c + (expanded - c) * u->impact, p.w);
}

// A run of pixels per work-item.
__kernel void extraExpand(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                          __constant const ExtraExpandUniforms* u)
{
    CORE_MAP_PIXEL_RUN(input, output, extraExpanded, u);
}

// ---------------------------------------------------------------- colour head

typedef struct {
    float yellow;  // -1 ... 1: yellow (less blue) when positive, in stops
    float magenta; // magenta (less green)
    float cyan;    // cyan (less red)
    float compensation; // scales the three filters (1)
    float preserveExposure; // 0 ... 1: how much of the filters' luminance change is undone
    float shadowsTone;   // warm (> 0) or cool toning of the shadows, in stops
    float midtonesTone;
    float highlightsTone;
    float opacity;
    uint blending; // 2: colour only (the luma stays), else normal
} ExtraColorHeadUniforms;

// One pixel of extraColorHead, given the filters and what they keep.
CORE_INLINE float4 extraColorHeadPixel(float4 p, float3 filters, float kept, float weightOf,
                                       __constant const ExtraColorHeadUniforms* u)
{
    const float3 c = p.xyz;
    const float3 linear = extraSrgbDecode(c);

    const float l = clamp(extraLuma(c), 0.0f, 1.0f);
    const float warmth = u->shadowsTone * (1.0f - l) * (1.0f - l) + u->midtonesTone * 4.0f * l * (1.0f - l) +
                         u->highlightsTone * l * l;
    const float3 toning = (float3)(exp2(warmth), 1.0f, exp2(-warmth));

    float3 result = extraSrgbEncode(linear * filters / kept * toning);
    if (u->blending == 2u) {
        const float before = extraLuma(c), after = extraLuma(result);
        result = result + (before - after);
    }
    const float weight = u->opacity * weightOf;
    return (float4)(c + (result - c) * weight, p.w);
}

// An enlarger's colour head: three subtractive filters and a split toning
// in linear light, blended by the opacity inside the mask (textures [input,
// output, mask]; the mask's red channel, stretched over the picture). A run
// of pixels per work-item.
__kernel void extraColorHead(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE2D_IN(mask),
                             __constant const ExtraColorHeadUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 p[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, p);

    const float3 filters = (float3)(exp2(-u->cyan * u->compensation), exp2(-u->magenta * u->compensation),
                                    exp2(-u->yellow * u->compensation));
    const float kept = extraPower(extraLuma(filters), u->preserveExposure); // the base is positive

    const int2 size = (int2)(TEXTURE_WIDTH(output), TEXTURE_HEIGHT(output));
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        p[k] = extraColorHeadPixel(p[k], filters, kept, extraReadProportional(TEXTURE(mask), x0 + k, y, size).x, u);
    corePixelRunWrite(TEXTURE(output), x0, y, p);
}

// ---------------------------------------------------------------- saturation

typedef struct {
    float level;      // luma below which colours are left alone; 0 reaches every tone
    float saturation; // 0 ... 1: chroma kept
} ExtraSaturationUniforms;

// extraSaturation on a run of pixels, in place.
CORE_INLINE void extraSaturateRun(float4* p, __constant const ExtraSaturationUniforms* u)
{
    // One channel per vector: the expressions of one pixel, lane by lane.
    CorePixelRun r, g, b;
    corePixelRunSplit(p, &r, &g, &b);
    const CorePixelRun luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const int8 reached = u->level <= 0.0f ? (int8)(-1) : isgreaterequal(luma, (CorePixelRun)(u->level));
    const CorePixelRun keep = select((CorePixelRun)(1.0f), (CorePixelRun)(u->saturation), reached);
    corePixelRunJoin((r - luma) * keep + luma, (g - luma) * keep + luma, (b - luma) * keep + luma, p);
}

__kernel void extraSaturation(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                              __constant const ExtraSaturationUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 p[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, p);
    extraSaturateRun(p, u);
    corePixelRunWrite(TEXTURE(output), x0, y, p);
}
