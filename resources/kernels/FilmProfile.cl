// FilmProfile: film and print lookup-table passes.
//
// Follows the conventions written at the top of CoreKernels.cl.

// ---------------------------------------------------------------- film profiles
//
// A profile is three tables for the exposures under (-2 EV), normal and over
// (+2 EV). The exposure slider v blends the normal table with the table on
// its side: the normal table weighs exp(-2 v^2) (1 at 0 EV, almost nothing
// at +-2 EV), the under or over table the rest.

typedef struct {
    float opacity;       // blend of the result over the input
    float isoIndex;      // v, EV
    float mixingOpacity; // weight of the normal table, exp(-2 v^2)
    uint compressionEnabled;
    float compressionImpact; // 0 ... 1
    uint compensatePaper;
} FilmRecoveredUniforms;

typedef struct {
    float minR, minG, minB, pad0;
    float maxR, maxG, maxB, pad1;
} FilmDomain;

typedef struct {
    FilmDomain domains[3]; // tables 0, 1, 2
    float exposure;        // v, EV
} FilmPortableUniforms;

CORE_INLINE float3 filmMix(float3 normal, float3 side, float mixing)
{
    return normal * mixing + side * (1.0f - mixing);
}

CORE_INLINE float3 filmLookup(TEXTURE3D_IN(table), float3 rgb, FilmDomain d)
{
    const float3 lo = (float3)(d.minR, d.minG, d.minB);
    const float3 hi = (float3)(d.maxR, d.maxG, d.maxB);
    return coreSampleLattice3D(TEXTURE(table), (rgb - lo) / (hi - lo)).xyz;
}

// One pixel of orvelPortableFilm.
CORE_INLINE float4 filmPortablePixel(float4 pixel, TEXTURE3D_IN(under), TEXTURE3D_IN(normal), TEXTURE3D_IN(over),
                                     __constant const FilmPortableUniforms* u, float mixing)
{
    // Only the table on the exposure's side is read (the same for every pixel).
    const float3 side = u->exposure < 0.0f ? filmLookup(TEXTURE(under), pixel.xyz, u->domains[0])
                                           : filmLookup(TEXTURE(over), pixel.xyz, u->domains[2]);
    const float3 rgb = filmMix(filmLookup(TEXTURE(normal), pixel.xyz, u->domains[1]), side, mixing);
    return (float4)(rgb, pixel.w);
}

#ifdef ORVEL_BUFFER_TEXTURES
// filmLookup at the run's pixels (red, green and blue as lanes).
CORE_INLINE void filmLookupRun(TEXTURE3D_IN(table), CorePixelRun r, CorePixelRun g, CorePixelRun b, FilmDomain d,
                               float4* sample)
{
    coreSampleLattice3DRun(TEXTURE(table), (r - d.minR) / (d.maxR - d.minR), (g - d.minG) / (d.maxG - d.minG),
                           (b - d.minB) / (d.maxB - d.minB), sample);
}
#endif

// orvelPortableFilm on a run of pixels, in place.
CORE_INLINE void filmPortableRun(float4* pixel, TEXTURE3D_IN(under), TEXTURE3D_IN(normal), TEXTURE3D_IN(over),
                                 __constant const FilmPortableUniforms* u)
{
    const float v = u->exposure;
    const float mixing = exp((2.0f * v) * ((2.0f * v) * -0.5f));
#ifdef ORVEL_BUFFER_TEXTURES
    CorePixelRun r, g, b;
    corePixelRunSplit(pixel, &r, &g, &b);
    // The side table chosen once, not around every read.
    const bool below = v < 0.0f;
    const CoreTexture side = below ? TEXTURE_VALUE(under) : TEXTURE_VALUE(over);
    const FilmDomain sideDomain = below ? u->domains[0] : u->domains[2];
    float4 sideRgb[CORE_PIXEL_RUN], normalRgb[CORE_PIXEL_RUN];
    filmLookupRun(TEXTURE_OF(side), r, g, b, sideDomain, sideRgb);
    filmLookupRun(TEXTURE(normal), r, g, b, u->domains[1], normalRgb);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = (float4)(filmMix(normalRgb[k].xyz, sideRgb[k].xyz, mixing), pixel[k].w);
#else
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = filmPortablePixel(pixel[k], TEXTURE(under), TEXTURE(normal), TEXTURE(over), u, mixing);
#endif
}

// Tables of any origin, each with its own input domain. A run of pixels per
// work-item.
__kernel void orvelPortableFilm(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                TEXTURE3D_IN(under), TEXTURE3D_IN(normal), TEXTURE3D_IN(over),
                                __constant const FilmPortableUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 pixel[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    filmPortableRun(pixel, TEXTURE(under), TEXTURE(normal), TEXTURE(over), u);
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}

// The three tables of a native catalog profile (domain 0 to 1), blended at
// mixingOpacity. Optional highlight compression of the input before the
// lookup: (1 + c) x / (1 + c x), which keeps black and white and flattens the
// top of the scale more the larger c. Optional paper compensation: the result
// divided by what the blended tables make of white, so that a print profile
// that follows receives the film's white as white.
__kernel void orvelApplyRecoveredFilmProfile(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                             TEXTURE3D_IN(under), TEXTURE3D_IN(normal),
                                             TEXTURE3D_IN(over), __constant const FilmRecoveredUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float4 pixel = READ_TEXEL2D(input, (int2)(x, y));
    float3 t = pixel.xyz;
    if (u->compressionEnabled != 0u) {
        const float c = u->compressionImpact;
        const float3 positive = max(t, 0.0f);
        t = (1.0f + c) * positive / (1.0f + c * positive);
    }
    // Only the table on the exposure's side is read (the same for every pixel).
    const bool belowNormal = u->isoIndex < 0.0f;
    const float3 side = belowNormal ? coreSampleLattice3D(TEXTURE(under), t).xyz : coreSampleLattice3D(TEXTURE(over), t).xyz;
    float3 rgb = filmMix(coreSampleLattice3D(TEXTURE(normal), t).xyz, side, u->mixingOpacity);
    if (u->compensatePaper != 0u) {
        const float3 white = (float3)(1.0f);
        const float3 paperSide = belowNormal ? coreSampleLattice3D(TEXTURE(under), white).xyz
                                       : coreSampleLattice3D(TEXTURE(over), white).xyz;
        const float3 paper = filmMix(coreSampleLattice3D(TEXTURE(normal), white).xyz, paperSide, u->mixingOpacity);
        rgb = rgb / max(paper, 1.0e-3f);
    }
    const float3 result = pixel.xyz + (rgb - pixel.xyz) * u->opacity;
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(result, pixel.w));
}

// ---------------------------------------------------------------- print transform
//
// Printing the film image onto paper, as a 65^3 cube made from the print
// settings and applied with an opacity. Per channel, on encoded values:
// exposure (in stops of linear light, taken as a 2.2 power), contrast as the
// curve x^k / (x^k + (1 - x)^k) with k = 1 + contrast (fixed at 0, 1/2 and 1,
// steeper in the middle for k > 1), colour density as a gain of the colour
// around the luma, and with the analogue limiter a paper toe and shoulder,
// y - s y (1 - y)(1 - 2y) with s = density / 25, which flattens both ends of
// the scale. Neutral settings without the limiter give the identity.

typedef struct {
    float exposure;
    float contrast;
    float density;
    float colorDensity;
    uint analogueLimiter;
    uint model; // 200: the one paper model
} ExtraPrintUniforms;

#define EXTRA_PRINT_CUBE_SIZE 65

CORE_INLINE float4 extraPrintEntry(int3 index, __constant const ExtraPrintUniforms* u)
{
    const float3 c = convert_float3(index) / (float)(EXTRA_PRINT_CUBE_SIZE - 1);
    const float3 exposed = clamp(c * exp2(u->exposure / 2.2f), 0.0f, 1.0f);
    const float k = 1.0f + u->contrast;
    // At the neutral contrast (k = 1) the two powers are their bases, bit for
    // bit for every base in [0, 1] on the devices at hand, and the cube is
    // made without them.
    float3 lifted, rest;
    if (k == 1.0f) {
        lifted = exposed;
        rest = 1.0f - exposed;
    } else {
        lifted = pow(exposed, k);
        rest = pow(1.0f - exposed, k);
    }
    const float3 curved = lifted / (lifted + rest);
    const float luma = 0.2126f * curved.x + 0.7152f * curved.y + 0.0722f * curved.z;
    float3 y = clamp(luma + (curved - luma) * (1.0f + u->colorDensity), 0.0f, 1.0f);
    if (u->analogueLimiter != 0u) {
        const float s = u->density / 25.0f;
        y = y - s * y * (1.0f - y) * (1.0f - 2.0f * y);
    }
    return (float4)(y, 1.0f);
}

#ifdef CORE_TEXTURE3D_WRITES
__kernel void extraGeneratePrintLUT(TEXTURE3D_OUT(cube), __constant const ExtraPrintUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    if (x >= EXTRA_PRINT_CUBE_SIZE || y >= EXTRA_PRINT_CUBE_SIZE || z >= EXTRA_PRINT_CUBE_SIZE)
        return;
    WRITE_TEXEL3D(cube, (int3)(x, y, z), extraPrintEntry((int3)(x, y, z), u));
}
#else
// Devices that cannot write 3D textures fill a buffer of packed RGBA floats,
// which the host copies into the cube.
__kernel void extraGeneratePrintLUT(__global float4* cube, __constant const ExtraPrintUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    if (x >= EXTRA_PRINT_CUBE_SIZE || y >= EXTRA_PRINT_CUBE_SIZE || z >= EXTRA_PRINT_CUBE_SIZE)
        return;
    cube[(z * EXTRA_PRINT_CUBE_SIZE + y) * EXTRA_PRINT_CUBE_SIZE + x] = extraPrintEntry((int3)(x, y, z), u);
}
#endif

// extraPrintApply on a run of pixels, in place.
CORE_INLINE void extraPrintRun(float4* pixel, TEXTURE3D_IN(cube), float opacity)
{
    float4 printed[CORE_PIXEL_RUN];
#ifdef ORVEL_BUFFER_TEXTURES
    CorePixelRun r, g, b;
    corePixelRunSplit(pixel, &r, &g, &b);
    coreSampleLattice3DRun(TEXTURE(cube), r, g, b, printed);
#else
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        printed[k] = coreSampleLattice3D(TEXTURE(cube), pixel[k].xyz);
#endif
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = (float4)(pixel[k].xyz + (printed[k].xyz - pixel[k].xyz) * opacity, pixel[k].w);
}

__kernel void extraPrintApply(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE3D_IN(cube),
                              __constant const float* opacity)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 pixel[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    extraPrintRun(pixel, TEXTURE(cube), opacity[0]);
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}

// ---------------------------------------------------------------- the fast path's finish
//
// Print, film table and saturation in one point pass, each as its own pass
// computes it (extraPrintApply, orvelPortableFilm, extraSaturation), without
// writing the picture between them; a step that is off leaves its textures
// unread.

typedef struct {
    FilmPortableUniforms film;
    ExtraSaturationUniforms saturation;
    float printOpacity;
    uint printEnabled;
    uint filmEnabled;
    uint saturationEnabled;
} ExtraFinishUniforms;


// The same steps baked into a 97^3 table over [-1/4, 5/4]^3, 1/64 apart, so
// that 0 and 1 (where the print cube clamps) and the print cube's own
// lattice points are lattice points of the table; each entry is the steps
// applied to its point. For extraFinishBaked.
#define EXTRA_FINISH_TABLE_SIZE 97
#define EXTRA_FINISH_TABLE_LOW (-0.25f)
#define EXTRA_FINISH_TABLE_HIGH 1.25f
// The steps on one pixel, as their passes compute them (alpha kept).
CORE_INLINE float4 extraFinishPixel(float4 p, TEXTURE3D_IN(cube), TEXTURE3D_IN(under), TEXTURE3D_IN(normal),
                                    TEXTURE3D_IN(over), __constant const ExtraFinishUniforms* u)
{
    if (u->printEnabled != 0u) {
        const float4 printed = coreSampleLattice3D(TEXTURE(cube), p.xyz);
        p = (float4)(p.xyz + (printed.xyz - p.xyz) * u->printOpacity, p.w);
    }
    if (u->filmEnabled != 0u) {
        const float v = u->film.exposure;
        const float mixing = exp((2.0f * v) * ((2.0f * v) * -0.5f));
        p = filmPortablePixel(p, TEXTURE(under), TEXTURE(normal), TEXTURE(over), &u->film, mixing);
    }
    if (u->saturationEnabled != 0u) {
        const float luma = 0.2126f * p.x + 0.7152f * p.y + 0.0722f * p.z;
        const float keep = u->saturation.level <= 0.0f || luma >= u->saturation.level ? u->saturation.saturation : 1.0f;
        p = (float4)((p.xyz - luma) * keep + luma, p.w);
    }
    return p;
}

// The table's entry at `index` (the print cube's own lattice points: the
// cube clamps to 0 ... 1).
CORE_INLINE float4 extraFinishEntry(int3 index, TEXTURE3D_IN(cube), TEXTURE3D_IN(under), TEXTURE3D_IN(normal),
                                    TEXTURE3D_IN(over), __constant const ExtraFinishUniforms* u)
{
    const float4 p = (float4)(convert_float3(index - 16) / 64.0f, 1.0f);
    return (float4)(extraFinishPixel(p, TEXTURE(cube), TEXTURE(under), TEXTURE(normal), TEXTURE(over), u).xyz, 1.0f);
}

#ifdef CORE_TEXTURE3D_WRITES
__kernel void extraBakeFinish(TEXTURE3D_OUT(baked), TEXTURE3D_IN(cube), TEXTURE3D_IN(under), TEXTURE3D_IN(normal),
                              TEXTURE3D_IN(over), __constant const ExtraFinishUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    if (x >= EXTRA_FINISH_TABLE_SIZE || y >= EXTRA_FINISH_TABLE_SIZE || z >= EXTRA_FINISH_TABLE_SIZE)
        return;
    WRITE_TEXEL3D(baked, (int3)(x, y, z),
                  extraFinishEntry((int3)(x, y, z), TEXTURE(cube), TEXTURE(under), TEXTURE(normal), TEXTURE(over), u));
}
#else
__kernel void extraBakeFinish(__global float4* baked, TEXTURE3D_IN(cube), TEXTURE3D_IN(under), TEXTURE3D_IN(normal),
                              TEXTURE3D_IN(over), __constant const ExtraFinishUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    if (x >= EXTRA_FINISH_TABLE_SIZE || y >= EXTRA_FINISH_TABLE_SIZE || z >= EXTRA_FINISH_TABLE_SIZE)
        return;
    baked[(z * EXTRA_FINISH_TABLE_SIZE + y) * EXTRA_FINISH_TABLE_SIZE + x] =
        extraFinishEntry((int3)(x, y, z), TEXTURE(cube), TEXTURE(under), TEXTURE(normal), TEXTURE(over), u);
}
#endif

#ifdef ORVEL_BUFFER_TEXTURES
// Trilinear samples (coreSampleLattice3D) of an n x n x n table of float
// texels, n >= 2, at the run's points given in the table's domain. Each
// lane's cell is one texel index: its four pairs of corners along red lie at
// fixed offsets from it (a row, a slice), each one eight-float load. The
// corners are interpolated along green and blue first, both red corners at
// once, then along red. A point on an axis's last entry interpolates
// towards it from the one before, with the same result.
CORE_INLINE void extraSampleBakedRun(__global const float* restrict texels, int n, CorePixelRun tx, CorePixelRun ty,
                                     CorePixelRun tz, float4* sample)
{
    const float last = (float)(n - 1), lastCell = (float)(n - 2);
    const CorePixelRun px = clamp(tx, 0.0f, 1.0f) * last;
    const CorePixelRun py = clamp(ty, 0.0f, 1.0f) * last;
    const CorePixelRun pz = clamp(tz, 0.0f, 1.0f) * last;
    const CorePixelRun bx = min(floor(px), lastCell), by = min(floor(py), lastCell), bz = min(floor(pz), lastCell);
    const CorePixelRun fx = px - bx, fy = py - by, fz = pz - bz;
    const int8 cell = 4 * ((convert_int8(bz) * n + convert_int8(by)) * n + convert_int8(bx));
    const int row = 4 * n, slice = 4 * n * n;
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        __global const float* restrict corner = texels + cell[k];
        const float8 a = vload8(0, corner), b = vload8(0, corner + row);
        const float8 c = vload8(0, corner + slice), d = vload8(0, corner + slice + row);
        const float8 near = a + (b - a) * fy[k];
        const float8 far = c + (d - c) * fy[k];
        const float8 v = near + (far - near) * fz[k];
        sample[k] = v.lo + (v.hi - v.lo) * fx[k];
    }
}
#endif

// The finish through its baked table: one table sample for a run whose
// pixels all lie inside the table, the steps themselves for any other run. Textures [input,
// output, baked, cube, under, normal, over].
__kernel void extraFinishBaked(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE3D_IN(baked),
                               TEXTURE3D_IN(cube), TEXTURE3D_IN(under), TEXTURE3D_IN(normal), TEXTURE3D_IN(over),
                               __constant const ExtraFinishUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 pixel[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    // The run's channels as lanes, tested against the table's domain at
    // once (a NaN lies outside it).
    CorePixelRun r, g, b;
    corePixelRunSplit(pixel, &r, &g, &b);
    const int8 within = isgreaterequal(r, (CorePixelRun)(EXTRA_FINISH_TABLE_LOW)) &
                        isgreaterequal(g, (CorePixelRun)(EXTRA_FINISH_TABLE_LOW)) &
                        isgreaterequal(b, (CorePixelRun)(EXTRA_FINISH_TABLE_LOW)) &
                        islessequal(r, (CorePixelRun)(EXTRA_FINISH_TABLE_HIGH)) &
                        islessequal(g, (CorePixelRun)(EXTRA_FINISH_TABLE_HIGH)) &
                        islessequal(b, (CorePixelRun)(EXTRA_FINISH_TABLE_HIGH));
#ifdef ORVEL_BUFFER_TEXTURES
    if (all(within) && bakedInfo.w == CORE_TEXELS_RGBA32F && bakedInfo.x >= 2 && bakedInfo.y == bakedInfo.x &&
        bakedInfo.z == bakedInfo.x) {
        const float span = EXTRA_FINISH_TABLE_HIGH - EXTRA_FINISH_TABLE_LOW;
        float4 sample[CORE_PIXEL_RUN];
        extraSampleBakedRun((__global const float*)baked, bakedInfo.x, (r - EXTRA_FINISH_TABLE_LOW) / span,
                            (g - EXTRA_FINISH_TABLE_LOW) / span, (b - EXTRA_FINISH_TABLE_LOW) / span, sample);
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k)
            pixel[k] = (float4)(sample[k].xyz, pixel[k].w);
        corePixelRunWrite(TEXTURE(output), x0, y, pixel);
        return;
    }
#endif
    // Pixel by pixel: rare runs, kept small.
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        if (all(within))
            pixel[k] = (float4)(coreSampleLattice3D(TEXTURE(baked), (pixel[k].xyz - EXTRA_FINISH_TABLE_LOW) /
                                                                        (EXTRA_FINISH_TABLE_HIGH - EXTRA_FINISH_TABLE_LOW))
                                    .xyz,
                                pixel[k].w);
        else
            pixel[k] = extraFinishPixel(pixel[k], TEXTURE(cube), TEXTURE(under), TEXTURE(normal), TEXTURE(over), u);
    }
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}
