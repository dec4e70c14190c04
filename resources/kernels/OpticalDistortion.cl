// OpticalDistortion: the optical distortion pass (linear pyramid and lens warp).
//
// Follows the conventions written at the top of CoreKernels.cl.
//
// Lens faults in one pass: radial distortion with a frame scale, a blur that
// grows from a clear centre towards the corners (round, or drawn out along
// or across the radius), and colour fringing that moves two colours apart
// radially. The blur reads a pyramid of the image in linear light: level 0
// at most 4096 pixels on its long side, each further level half the size of
// the one before down to 1 x 1, as separate images (no device mipmaps), and
// sampled between two levels by hand.

// The record, lane by lane as the optical tool packs it.
typedef struct {
    float distortion;   // -1 ... 1: barrel above 0, pincushion below
    float frameScale;   // 1 ... 1.8: magnification that hides the bent edges
    float centreU;      // lens centre in frame units
    float centreV;
    float blurAmount;   // 0 ... 12
    float clearRadius;  // 0 ... 0.8 of the half diagonal stays sharp
    float anisotropy;   // -1 radial ... 1 tangential
    float fringeModel;  // 1: fringe grows with the radius; 3: with its cube
    float fringeAmount; // -12 ... 12
    float weightRed;    // how far each colour moves: the chosen colour pair
    float weightGreen;
    float weightBlue;
    uint geometryModel; // 0 none, 1 classic, 2 wide-angle
    uint blurModel;     // 0 none, 1 soft field, 2 astigmatism
    uint edgeMode;      // outside the frame: 0 mirrored, 1 edge repeated, 2 black
    uint maxTaps;       // most samples the blur takes along its direction (128)
} OpticalUniforms;

#define OPTICAL_LEVELS 13

#define OPTICAL_LEVEL_PARAMETERS                                                                             \
    TEXTURE2D_IN(g0), TEXTURE2D_IN(g1), TEXTURE2D_IN(g2), TEXTURE2D_IN(g3), TEXTURE2D_IN(g4),                \
        TEXTURE2D_IN(g5), TEXTURE2D_IN(g6), TEXTURE2D_IN(g7), TEXTURE2D_IN(g8), TEXTURE2D_IN(g9),            \
        TEXTURE2D_IN(g10), TEXTURE2D_IN(g11), TEXTURE2D_IN(g12)
#define OPTICAL_LEVEL_ARGUMENTS                                                                              \
    TEXTURE(g0), TEXTURE(g1), TEXTURE(g2), TEXTURE(g3), TEXTURE(g4), TEXTURE(g5), TEXTURE(g6), TEXTURE(g7),  \
        TEXTURE(g8), TEXTURE(g9), TEXTURE(g10), TEXTURE(g11), TEXTURE(g12)

// Level 0: the input in linear light, each texel the mean of the input
// pixels it covers.
__kernel void opticalLinearPyramid(TEXTURE2D_IN(input), TEXTURE2D_OUT(base),
                                   __constant const uint* reserved)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(base), x, y))
        return;
    (void)reserved;
    const CoreFootprint f = coreFootprintOf(TEXTURE(input), TEXTURE(base));
    float4 sum = (float4)(0.0f);
    for (int j = 0; j < f.tapsY; ++j)
        for (int i = 0; i < f.tapsX; ++i) {
            const float4 p = READ_TEXEL2D(input, coreFootprintTexel(f, x, y, i, j));
            sum += (float4)(extraSrgbDecode1(p.x), extraSrgbDecode1(p.y), extraSrgbDecode1(p.z), p.w);
        }
    WRITE_TEXEL2D(base, (int2)(x, y), sum / (float)(f.tapsX * f.tapsY));
}

// The next level: each texel the mean of the 2 x 2 texels below it (edge
// texels repeated where the finer level has an odd side).
__kernel void opticalPyramidReduce(TEXTURE2D_IN(finer), TEXTURE2D_OUT(coarser),
                                   __constant const uint* reserved)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(coarser), x, y))
        return;
    (void)reserved;
    const int2 s = (int2)(2 * x, 2 * y);
    const float4 sum = READ_TEXEL2D(finer, s) +
                       READ_TEXEL2D(finer, s + (int2)(1, 0)) +
                       READ_TEXEL2D(finer, s + (int2)(0, 1)) +
                       READ_TEXEL2D(finer, s + (int2)(1, 1));
    WRITE_TEXEL2D(coarser, (int2)(x, y), sum * 0.25f);
}

// Levels in a chain whose level 0 is `base`: one more than the times its
// long side halves before reaching 1.
CORE_INLINE int opticalLevelCount(TEXTURE2D_IN(base))
{
    int side = max(TEXTURE_WIDTH(base), TEXTURE_HEIGHT(base));
    int count = 1;
    while (side > 1 && count < OPTICAL_LEVELS) {
        side >>= 1;
        ++count;
    }
    return count;
}

CORE_INLINE float4 opticalSampleAt(TEXTURE2D_IN(image), float2 uv)
{
    const float2 size = (float2)((float)TEXTURE_WIDTH(image), (float)TEXTURE_HEIGHT(image));
    return coreSampleBilinear(TEXTURE(image), uv * size);
}

#ifdef ORVEL_BUFFER_TEXTURES
// Buffer storage lets the blur choose its two levels once, before its taps,
// rather than at every sample.
CORE_INLINE CoreTexture opticalLevel(OPTICAL_LEVEL_PARAMETERS, int level)
{
    switch (level) {
    case 0: return TEXTURE_VALUE(g0);
    case 1: return TEXTURE_VALUE(g1);
    case 2: return TEXTURE_VALUE(g2);
    case 3: return TEXTURE_VALUE(g3);
    case 4: return TEXTURE_VALUE(g4);
    case 5: return TEXTURE_VALUE(g5);
    case 6: return TEXTURE_VALUE(g6);
    case 7: return TEXTURE_VALUE(g7);
    case 8: return TEXTURE_VALUE(g8);
    case 9: return TEXTURE_VALUE(g9);
    case 10: return TEXTURE_VALUE(g10);
    case 11: return TEXTURE_VALUE(g11);
    default: return TEXTURE_VALUE(g12);
    }
}
#else
CORE_INLINE float4 opticalSampleLevel(OPTICAL_LEVEL_PARAMETERS, int level, float2 uv)
{
    switch (level) {
    case 0: return opticalSampleAt(TEXTURE(g0), uv);
    case 1: return opticalSampleAt(TEXTURE(g1), uv);
    case 2: return opticalSampleAt(TEXTURE(g2), uv);
    case 3: return opticalSampleAt(TEXTURE(g3), uv);
    case 4: return opticalSampleAt(TEXTURE(g4), uv);
    case 5: return opticalSampleAt(TEXTURE(g5), uv);
    case 6: return opticalSampleAt(TEXTURE(g6), uv);
    case 7: return opticalSampleAt(TEXTURE(g7), uv);
    case 8: return opticalSampleAt(TEXTURE(g8), uv);
    case 9: return opticalSampleAt(TEXTURE(g9), uv);
    case 10: return opticalSampleAt(TEXTURE(g10), uv);
    case 11: return opticalSampleAt(TEXTURE(g11), uv);
    default: return opticalSampleAt(TEXTURE(g12), uv);
    }
}
#endif

CORE_INLINE float opticalMirror(float v)
{
    const float t = v - 2.0f * floor(v * 0.5f);
    return t <= 1.0f ? t : 2.0f - t;
}

// A frame position as the edge mode sees it: mirrored back into the frame,
// or left for the samplers to repeat the edge pixels. *black is set for a
// position outside the frame in black mode.
CORE_INLINE float2 opticalEdge(float2 uv, uint mode, bool* black)
{
    *black = mode == 2u && !(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f);
    return mode == 0u ? (float2)(opticalMirror(uv.x), opticalMirror(uv.y)) : uv;
}

// The blur's plan for one footprint, shared by every position read through
// it: the two pyramid levels whose texels match sigmaMinor and the mix
// between them, and the samples along the axis (2 x reach + 1, `step`
// output pixels apart).
typedef struct {
#ifdef ORVEL_BUFFER_TEXTURES
    CoreTexture level0, level1;
#endif
    int l0, l1;
    float f;
    int reach;
    float step;
} OpticalBlurPlan;

CORE_INLINE OpticalBlurPlan opticalBlurPlan(OPTICAL_LEVEL_PARAMETERS, float2 size, float sigmaMajor, float sigmaMinor,
                                            __constant const OpticalUniforms* u)
{
    OpticalBlurPlan p;
    const int count = opticalLevelCount(TEXTURE(g0));
    const float toBase = (float)TEXTURE_WIDTH(g0) / size.x;
    const float lod = clamp(log2(fmax(2.0f * sigmaMinor * toBase, 1.0f)), 0.0f, (float)(count - 1));
    p.l0 = (int)floor(lod);
    p.l1 = min(p.l0 + 1, count - 1);
    p.f = lod - (float)p.l0;
    p.reach = (int)ceil(2.0f * sigmaMajor / fmax(sigmaMinor, 0.5f));
    p.reach = min(p.reach, ((int)max(u->maxTaps, 1u) - 1) / 2);
    p.step = p.reach > 0 ? 2.0f * sigmaMajor / (float)p.reach : 0.0f;
#ifdef ORVEL_BUFFER_TEXTURES
    p.level0 = opticalLevel(OPTICAL_LEVEL_ARGUMENTS, p.l0);
    p.level1 = opticalLevel(OPTICAL_LEVEL_ARGUMENTS, p.l1);
#endif
    return p;
}

// One sample of the blur `t` output pixels along `axis` from `position`,
// read between the plan's two levels (black outside the frame in black
// mode).
CORE_INLINE float4 opticalBlurSample(OPTICAL_LEVEL_PARAMETERS, OpticalBlurPlan p, float2 position, float2 size,
                                     float2 axis, float t, __constant const OpticalUniforms* u)
{
    bool black;
    const float2 uv = opticalEdge((position + axis * t) / size, u->edgeMode, &black);
    float4 s = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (!black) {
#ifdef ORVEL_BUFFER_TEXTURES
        const float4 a = opticalSampleAt(TEXTURE_OF(p.level0), uv);
        const float4 b = opticalSampleAt(TEXTURE_OF(p.level1), uv);
#else
        const float4 a = opticalSampleLevel(OPTICAL_LEVEL_ARGUMENTS, p.l0, uv);
        const float4 b = opticalSampleLevel(OPTICAL_LEVEL_ARGUMENTS, p.l1, uv);
#endif
        s = a + (b - a) * p.f;
    }
    return s;
}

// The weight of sample k of the plan: a Gaussian of sigmaMajor.
CORE_INLINE float opticalBlurWeight(OpticalBlurPlan p, int k, float sigmaMajor, float* t)
{
    *t = (float)k * p.step;
    const float q = *t / sigmaMajor;
    return exp(-0.5f * q * q);
}

// The input at `position` (input pixels), black outside the frame in black
// mode.
CORE_INLINE float4 opticalSharp(TEXTURE2D_IN(input), float2 position, float2 size,
                                __constant const OpticalUniforms* u)
{
    bool black;
    const float2 uv = opticalEdge(position / size, u->edgeMode, &black);
    return black ? (float4)(0.0f, 0.0f, 0.0f, 1.0f) : opticalSampleAt(TEXTURE(input), uv);
}

// The sharp input below half a pixel of blur, the blur `l` (linear light,
// back in the sRGB encoding) from two pixels on, mixed in between.
CORE_INLINE float4 opticalMix(float4 sharp, float4 l, float sigma)
{
    const float4 blurred = (float4)(extraSrgbEncode1(l.x), extraSrgbEncode1(l.y), extraSrgbEncode1(l.z), l.w);
    const float w = clamp((sigma - 0.5f) / 1.5f, 0.0f, 1.0f);
    return sharp + (blurred - sharp) * w;
}

// The image seen at `position` (input pixels) through an elliptical
// Gaussian blur of sigma along `axis` and sigmaMinor across it (output
// pixels), the blur taken in linear light from the pyramid.
CORE_INLINE float4 opticalLook(TEXTURE2D_IN(input), OPTICAL_LEVEL_PARAMETERS, float2 position, float2 size,
                               float2 axis, float sigma, float sigmaMinor, __constant const OpticalUniforms* u)
{
    const float4 sharp = opticalSharp(TEXTURE(input), position, size, u);
    if (!(sigma >= 0.5f))
        return sharp;
    const OpticalBlurPlan p = opticalBlurPlan(OPTICAL_LEVEL_ARGUMENTS, size, sigma, sigmaMinor, u);
    float4 sum = (float4)(0.0f);
    float total = 0.0f;
    for (int k = -p.reach; k <= p.reach; ++k) {
        float t;
        const float w = opticalBlurWeight(p, k, sigma, &t);
        sum += w * opticalBlurSample(OPTICAL_LEVEL_ARGUMENTS, p, position, size, axis, t, u);
        total += w;
    }
    return opticalMix(sharp, sum / total, sigma);
}

// Three colours seen from three positions through the same blur (as three
// opticalLook calls), their samples taken in one pass that weighs them
// once: red from the first, green and alpha from the second, blue from the
// third.
CORE_INLINE float4 opticalLookApart(TEXTURE2D_IN(input), OPTICAL_LEVEL_PARAMETERS, float2 redAt, float2 greenAt,
                                    float2 blueAt, float2 size, float2 axis, float sigma, float sigmaMinor,
                                    __constant const OpticalUniforms* u)
{
    const float4 sharpRed = opticalSharp(TEXTURE(input), redAt, size, u);
    const float4 sharpGreen = opticalSharp(TEXTURE(input), greenAt, size, u);
    const float4 sharpBlue = opticalSharp(TEXTURE(input), blueAt, size, u);
    if (!(sigma >= 0.5f))
        return (float4)(sharpRed.x, sharpGreen.y, sharpBlue.z, sharpGreen.w);
    const OpticalBlurPlan p = opticalBlurPlan(OPTICAL_LEVEL_ARGUMENTS, size, sigma, sigmaMinor, u);
    float4 red = (float4)(0.0f), green = (float4)(0.0f), blue = (float4)(0.0f);
    float total = 0.0f;
    for (int k = -p.reach; k <= p.reach; ++k) {
        float t;
        const float w = opticalBlurWeight(p, k, sigma, &t);
        red += w * opticalBlurSample(OPTICAL_LEVEL_ARGUMENTS, p, redAt, size, axis, t, u);
        green += w * opticalBlurSample(OPTICAL_LEVEL_ARGUMENTS, p, greenAt, size, axis, t, u);
        blue += w * opticalBlurSample(OPTICAL_LEVEL_ARGUMENTS, p, blueAt, size, axis, t, u);
        total += w;
    }
    const float4 r = opticalMix(sharpRed, red / total, sigma);
    const float4 g = opticalMix(sharpGreen, green / total, sigma);
    const float4 b = opticalMix(sharpBlue, blue / total, sigma);
    return (float4)(r.x, g.y, b.z, g.w);
}

__kernel void opticalDistortion(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), OPTICAL_LEVEL_PARAMETERS,
                                __constant const OpticalUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float2 size = (float2)((float)TEXTURE_WIDTH(input), (float)TEXTURE_HEIGHT(input));
    const float halfDiagonal = 0.5f * sqrt(size.x * size.x + size.y * size.y);
    const float2 centre = (float2)(u->centreU, u->centreV) * size;

    // Field position in half diagonals from the lens centre, and where the
    // lens takes it from.
    const float2 d = ((float2)(x + 0.5f, y + 0.5f) - centre) / halfDiagonal;
    const float r2 = d.x * d.x + d.y * d.y;
    float bend = 1.0f;
    if (u->geometryModel == 1u)
        bend = 1.0f + 0.5f * u->distortion * r2;
    else if (u->geometryModel == 2u)
        bend = 1.0f / fmax(1.0f - 0.5f * u->distortion * r2, 0.1f);
    const float2 source = d * (bend / fmax(u->frameScale, 1.0e-3f));

    // Blur: none inside the clear radius, growing with the square of the
    // distance beyond it (1/200 of the half diagonal per unit of amount at
    // the corners), round or drawn out along or across the radius.
    const float r = sqrt(r2);
    float sigma = 0.0f, sigmaMinor = 0.0f;
    float2 axis = (float2)(1.0f, 0.0f);
    if (u->blurModel != 0u) {
        const float t = fmax(r - u->clearRadius, 0.0f) / fmax(1.0f - u->clearRadius, 0.05f);
        sigma = u->blurAmount * t * t * halfDiagonal / 200.0f;
        const float a = fabs(u->anisotropy);
        sigmaMinor = u->blurModel == 2u ? sigma * (0.3f - 0.25f * a) : sigma * (1.0f - 0.6f * a);
        const float2 radial = r > 0.0f ? d / r : (float2)(1.0f, 0.0f);
        axis = u->anisotropy >= 0.0f ? (float2)(-radial.y, radial.x) : radial;
    }

    float4 result;
    if (u->fringeAmount == 0.0f) {
        result = opticalLook(TEXTURE(input), OPTICAL_LEVEL_ARGUMENTS, centre + source * halfDiagonal, size, axis,
                             sigma, sigmaMinor, u);
    } else {
        // Each colour from its own radius: moved by fringeAmount / 1000 of the
        // half diagonal times its weight at the corners, in proportion to the
        // radius (model 1) or to its cube.
        const float rs2 = source.x * source.x + source.y * source.y;
        const float spread = u->fringeModel == 1.0f ? 1.0f : rs2;
        const float k = 0.001f * u->fringeAmount * spread;
        result = opticalLookApart(TEXTURE(input), OPTICAL_LEVEL_ARGUMENTS,
                                  centre + source * ((1.0f + k * u->weightRed) * halfDiagonal),
                                  centre + source * ((1.0f + k * u->weightGreen) * halfDiagonal),
                                  centre + source * ((1.0f + k * u->weightBlue) * halfDiagonal), size, axis, sigma,
                                  sigmaMinor, u);
    }
    WRITE_TEXEL2D(output, (int2)(x, y), result);
}
