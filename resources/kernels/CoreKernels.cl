// CoreKernels: the first file of both kernel programs, so everything here is
// visible to every other file; in the fast-math program only DamageKernels
// follows it. Holds the shared sampling helpers and the core passes that the
// damage pipeline also takes from the fast-math program.
//
// Conventions of every kernel file:
// - OpenCL C 1.2. Textures are read and written as float4 whatever their
//   format (float, half float, 8-bit), only through the texture macros below;
//   no `half` arithmetic.
// - Parameters: textures in their dispatch index order, then buffers in
//   theirs; uniform records arrive as `__constant const <Record>*`, laid out
//   exactly like the host record (4-byte fields, no float3).
// - Grids are rounded up to whole work-groups: every kernel returns at once
//   for a work-item outside its output.
// - Global names carry their file's prefix, so the files concatenate into one
//   program without clashes.

// Helper functions are always inlined: PoCL runs the work-items of a
// kernel as vector lanes only where its body makes no calls. They are
// static, so the compiler generates no code for a helper no kernel of the
// program uses (most of them, in a program that builds a few kernels).
#define CORE_INLINE static __attribute__((always_inline))

// ---------------------------------------------------------------- textures
//
// A texture is an OpenCL image, or with ORVEL_BUFFER_TEXTURES (the host's
// choice for CPU devices, whose image reads defeat vectorisation) a buffer of
// texels in the texture's own format, rows tightly packed. Kernels and their
// helpers name textures only through these macros, so one source serves both:
//
//   TEXTURE2D_IN(name), TEXTURE2D_OUT(name)    a parameter read or written
//   TEXTURE3D_IN(name), TEXTURE3D_OUT(name)
//   TEXTURE(name)                              the argument that passes it on
//   READ_TEXEL2D(name, int2), READ_TEXEL3D(name, int3)
//                                              the nearest texel as float4;
//                                              outside, the edge repeats
//   WRITE_TEXEL2D(name, int2, float4), WRITE_TEXEL3D(name, int3, float4)
//   TEXTURE_WIDTH(name), TEXTURE_HEIGHT(name), TEXTURE_DEPTH(name)
//
// Passes that make a run of pixels per work-item read and write through
// macros that take the texel format as a constant (buffer storage compiles
// one loop per format instead of telling formats apart at every texel; with
// images the format is ignored):
//
//   CORE_FOR_EACH_FORMAT(format, F, statement)  statement once per format,
//                                              with the constant F; the one
//                                              matching `format` runs
//   CORE_FOR_EACH_FLOAT_FORMAT(format, F, statement, otherwise)
//                                              the same for the two float
//                                              formats; `otherwise` runs for
//                                              8-bit texels
//   TEXTURE_FORMAT(name)                       the texture's format code
//   READ_TEXEL2D_AS(name, F, x, y)             the texel at (x, y), which
//                                              must lie inside
//   READ_TEXEL2D_CHANNEL_AS(name, F, x, y, c)  one channel of it (c < 4)
//   WRITE_TEXEL2D_AS(name, F, x, y, float4)    (x, y) must lie inside
//
// CORE_TEXTURE3D_WRITES is defined where kernels may write 3D textures.
// ORVEL_BUFFER_TEXTURES alone also gives textures as values (an image cannot
// be one), for a kernel that picks one of several at run time:
//
//   CoreTexture t = TEXTURE_VALUE(name);       helper(TEXTURE_OF(t), ...)

// In buffer storage a texture parameter is two, `name` and `nameInfo` (int4:
// width, height, depth, format code), which the host binds side by side.

#ifdef ORVEL_BUFFER_TEXTURES

#define CORE_TEXTURE3D_WRITES 1

// Format codes: the order of gpu::PixelFormat. Both 8-bit formats hold
// their texels in RGBA order here (the host swaps BGRA on transfers), so a
// read tells three cases apart: any more, and PoCL no longer vectorises the
// work-items of kernels that read in a loop.
#define CORE_TEXELS_RGBA32F 0
#define CORE_TEXELS_RGBA16F 1

#define TEXTURE2D_IN(name) __global const uchar* restrict name, const int4 name##Info
#define TEXTURE2D_OUT(name) __global uchar* restrict name, const int4 name##Info
#define TEXTURE3D_IN(name) TEXTURE2D_IN(name)
#define TEXTURE3D_OUT(name) TEXTURE2D_OUT(name)
#define TEXTURE(name) name, name##Info
#define TEXTURE_WIDTH(name) (name##Info.x)
#define TEXTURE_HEIGHT(name) (name##Info.y)
#define TEXTURE_DEPTH(name) (name##Info.z)
#define READ_TEXEL2D(name, position) coreTexelRead2D(name, name##Info, position)
#define READ_TEXEL3D(name, position) coreTexelRead3D(name, name##Info, position)
#define WRITE_TEXEL2D(name, position, value) coreTexelWrite2D(name, name##Info, position, value)
#define WRITE_TEXEL3D(name, position, value) coreTexelWrite3D(name, name##Info, position, value)

typedef struct {
    __global const uchar* texels;
    int4 info;
} CoreTexture;

CORE_INLINE CoreTexture coreTexture(__global const uchar* texels, int4 info)
{
    CoreTexture t;
    t.texels = texels;
    t.info = info;
    return t;
}

#define TEXTURE_VALUE(name) coreTexture(name, name##Info)
#define TEXTURE_OF(value) (value).texels, (value).info

// The same values as the image reads and writes of PoCL: 8-bit texels read
// as n * (1 / 255) and written rounded to nearest even, saturated; half
// floats rounded to nearest even.
CORE_INLINE float4 coreTexelLoad(__global const uchar* restrict texels, int format, int index)
{
    if (format == CORE_TEXELS_RGBA32F)
        return ((__global const float4*)texels)[index];
    if (format == CORE_TEXELS_RGBA16F)
        return vload_half4(index, (__global const half*)texels);
    return convert_float4(((__global const uchar4*)texels)[index]) * (1.0f / 255.0f);
}

CORE_INLINE void coreTexelStore(__global uchar* restrict texels, int format, int index, float4 value)
{
    if (format == CORE_TEXELS_RGBA32F)
        ((__global float4*)texels)[index] = value;
    else if (format == CORE_TEXELS_RGBA16F)
        vstore_half4(value, index, (__global half*)texels);
    else
        ((__global uchar4*)texels)[index] = convert_uchar4_sat_rte(value * 255.0f);
}

// Coordinates are clamped one by one: clamping them as a vector keeps PoCL
// from vectorising across work-items.
CORE_INLINE float4 coreTexelRead2D(__global const uchar* restrict texels, int4 info, int2 position)
{
    const int x = clamp(position.x, 0, info.x - 1);
    const int y = clamp(position.y, 0, info.y - 1);
    return coreTexelLoad(texels, info.w, y * info.x + x);
}

CORE_INLINE float4 coreTexelRead3D(__global const uchar* restrict texels, int4 info, int3 position)
{
    const int x = clamp(position.x, 0, info.x - 1);
    const int y = clamp(position.y, 0, info.y - 1);
    const int z = clamp(position.z, 0, info.z - 1);
    return coreTexelLoad(texels, info.w, (z * info.y + y) * info.x + x);
}

// A write outside the texture is dropped (it would land in other memory).
CORE_INLINE void coreTexelWrite2D(__global uchar* restrict texels, int4 info, int2 position, float4 value)
{
    if ((uint)position.x < (uint)info.x && (uint)position.y < (uint)info.y)
        coreTexelStore(texels, info.w, position.y * info.x + position.x, value);
}

CORE_INLINE void coreTexelWrite3D(__global uchar* restrict texels, int4 info, int3 position, float4 value)
{
    if ((uint)position.x < (uint)info.x && (uint)position.y < (uint)info.y && (uint)position.z < (uint)info.z)
        coreTexelStore(texels, info.w, (position.z * info.y + position.y) * info.x + position.x, value);
}

// Channel c of the texel at `index`: the same value as that channel of
// coreTexelLoad.
CORE_INLINE float coreTexelLoadChannel(__global const uchar* restrict texels, int format, int index, int c)
{
    if (format == CORE_TEXELS_RGBA32F)
        return ((__global const float*)texels)[index * 4 + c];
    if (format == CORE_TEXELS_RGBA16F)
        return vload_half(index * 4 + c, (__global const half*)texels);
    return convert_float(texels[index * 4 + c]) * (1.0f / 255.0f);
}

#define CORE_TEXELS_RGBA8 2

#define CORE_FOR_EACH_FORMAT(format, F, statement)                                                          \
    do {                                                                                                     \
        if ((format) == CORE_TEXELS_RGBA32F) {                                                               \
            const int F = CORE_TEXELS_RGBA32F;                                                               \
            statement;                                                                                       \
        } else if ((format) == CORE_TEXELS_RGBA16F) {                                                        \
            const int F = CORE_TEXELS_RGBA16F;                                                               \
            statement;                                                                                       \
        } else {                                                                                             \
            const int F = CORE_TEXELS_RGBA8;                                                                 \
            statement;                                                                                       \
        }                                                                                                    \
    } while (0)
#define CORE_FOR_EACH_FLOAT_FORMAT(format, F, statement, otherwise)                                        \
    do {                                                                                                     \
        if ((format) == CORE_TEXELS_RGBA32F) {                                                               \
            const int F = CORE_TEXELS_RGBA32F;                                                               \
            statement;                                                                                       \
        } else if ((format) == CORE_TEXELS_RGBA16F) {                                                        \
            const int F = CORE_TEXELS_RGBA16F;                                                               \
            statement;                                                                                       \
        } else {                                                                                             \
            otherwise;                                                                                       \
        }                                                                                                    \
    } while (0)
#define TEXTURE_FORMAT(name) (name##Info.w)
#define READ_TEXEL2D_AS(name, F, column, row) coreTexelLoad(name, F, (row) * name##Info.x + (column))
#define READ_TEXEL2D_CHANNEL_AS(name, F, column, row, c)                                                    \
    coreTexelLoadChannel(name, F, (row) * name##Info.x + (column), c)
#define WRITE_TEXEL2D_AS(name, F, column, row, value) coreTexelStore(name, F, (row) * name##Info.x + (column), value)

#else

#ifdef cl_khr_3d_image_writes
#pragma OPENCL EXTENSION cl_khr_3d_image_writes : enable
#define CORE_TEXTURE3D_WRITES 1
#endif

__constant sampler_t coreNearestClamp = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

#define TEXTURE2D_IN(name) read_only image2d_t name
#define TEXTURE2D_OUT(name) write_only image2d_t name
#define TEXTURE3D_IN(name) read_only image3d_t name
#ifdef CORE_TEXTURE3D_WRITES
#define TEXTURE3D_OUT(name) write_only image3d_t name
#endif
#define TEXTURE(name) name
#define TEXTURE_WIDTH(name) get_image_width(name)
#define TEXTURE_HEIGHT(name) get_image_height(name)
#define TEXTURE_DEPTH(name) get_image_depth(name)
#define READ_TEXEL2D(name, position) read_imagef(name, coreNearestClamp, position)
#define READ_TEXEL3D(name, position) read_imagef(name, coreNearestClamp, (int4)((position), 0))
#define WRITE_TEXEL2D(name, position, value) write_imagef(name, position, value)
#define WRITE_TEXEL3D(name, position, value) write_imagef(name, (int4)((position), 0), value)

CORE_INLINE float coreChannelOf(float4 pixel, int c)
{
    return c == 0 ? pixel.x : c == 1 ? pixel.y : c == 2 ? pixel.z : pixel.w;
}

#define CORE_FOR_EACH_FORMAT(format, F, statement)                                                          \
    do {                                                                                                     \
        const int F = 0;                                                                                     \
        statement;                                                                                           \
    } while (0)
#define CORE_FOR_EACH_FLOAT_FORMAT(format, F, statement, otherwise) CORE_FOR_EACH_FORMAT(format, F, statement)
#define TEXTURE_FORMAT(name) 0
#define READ_TEXEL2D_AS(name, F, column, row) read_imagef(name, coreNearestClamp, (int2)(column, row))
#define READ_TEXEL2D_CHANNEL_AS(name, F, column, row, c) coreChannelOf(READ_TEXEL2D_AS(name, F, column, row), c)
#define WRITE_TEXEL2D_AS(name, F, column, row, value) write_imagef(name, (int2)(column, row), value)

#endif

// Bilinear sample at `position` in pixel units (pixel (i, j) has its centre
// at (i + 0.5, j + 0.5)); outside the image the edge pixels repeat. Done by
// hand rather than by the sampler's linear filter, whose weights some GPUs
// keep to 8 bits.
CORE_INLINE float4 coreSampleBilinear(TEXTURE2D_IN(image), float2 position)
{
    const float2 p = position - 0.5f;
    const float2 base = floor(p);
    const float2 t = p - base;
    const int2 i = convert_int2(base);
#ifdef ORVEL_BUFFER_TEXTURES
    // The four reads share their clamps (a quarter of the work on a CPU).
    const int x0 = clamp(i.x, 0, imageInfo.x - 1), x1 = clamp(i.x + 1, 0, imageInfo.x - 1);
    const int row0 = clamp(i.y, 0, imageInfo.y - 1) * imageInfo.x;
    const int row1 = clamp(i.y + 1, 0, imageInfo.y - 1) * imageInfo.x;
    const float4 a = coreTexelLoad(image, imageInfo.w, row0 + x0);
    const float4 b = coreTexelLoad(image, imageInfo.w, row0 + x1);
    const float4 c = coreTexelLoad(image, imageInfo.w, row1 + x0);
    const float4 d = coreTexelLoad(image, imageInfo.w, row1 + x1);
#else
    const float4 a = READ_TEXEL2D(image, i);
    const float4 b = READ_TEXEL2D(image, i + (int2)(1, 0));
    const float4 c = READ_TEXEL2D(image, i + (int2)(0, 1));
    const float4 d = READ_TEXEL2D(image, i + (int2)(1, 1));
#endif
    const float4 top = a + (b - a) * t.x;
    const float4 bottom = c + (d - c) * t.x;
    return top + (bottom - top) * t.y;
}

// True when (x, y) lies outside `image` (the rounded-up part of a grid).
CORE_INLINE bool coreOutside(TEXTURE2D_OUT(image), int x, int y)
{
    return x >= TEXTURE_WIDTH(image) || y >= TEXTURE_HEIGHT(image);
}

// ---------------------------------------------------------------- pixel runs
//
// Point passes over a row take a run of CORE_PIXEL_RUN neighbouring pixels
// per work-item, the lanes of a float8: their sample positions along the
// row are worked out as vectors, the row's once, and their texels are read
// and written in one loop per format (CORE_FOR_EACH_FORMAT). Each pixel
// still gets the very expressions of its one-pixel form, lane by lane. The
// host gives such passes grids of width / CORE_PIXEL_RUN, rounded up
// (render::pixelRunGrid).
#define CORE_PIXEL_RUN 8

// The run's first pixel (x0, y): get_global_id(0) counts runs.
#define CORE_RUN_START() ((int)get_global_id(0) * CORE_PIXEL_RUN)

CORE_INLINE float8 coreRunCentres(int x0)
{
    return convert_float8(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7)) + 0.5f;
}

// Where a bilinear sample of a width x height image at (px[k], py) reads,
// for the CORE_PIXEL_RUN positions px of a run: the steps of
// coreSampleBilinear, lane by lane.
typedef struct {
    int8 x0, x1;
    float8 tx;
    int y0, y1;
    float ty;
} CoreSampleRow;

CORE_INLINE CoreSampleRow coreSampleRowOf(int width, int height, float8 px, float py)
{
    CoreSampleRow s;
    const float8 p = px - 0.5f;
    const float8 base = floor(p);
    s.tx = p - base;
    const int8 i = convert_int8(base);
    s.x0 = clamp(i, 0, width - 1);
    s.x1 = clamp(i + 1, 0, width - 1);
    const float q = py - 0.5f;
    const float baseY = floor(q);
    s.ty = q - baseY;
    const int j = (int)baseY;
    s.y0 = clamp(j, 0, height - 1);
    s.y1 = clamp(j + 1, 0, height - 1);
    return s;
}

// True when lane k of the run reads columns x0 + k and x0 + k + 1 of lane
// 0's x0 (an image of the output's size, however shifted, away from its
// edges): those columns are then known without looking into the lanes.
CORE_INLINE bool coreSampleRowConsecutive(CoreSampleRow s)
{
    return all(s.x0 == s.x0.s0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7)) && all(s.x1 == s.x0 + 1);
}

// The two columns of lane k (the same values either way).
CORE_INLINE int coreSampleColumn0(CoreSampleRow s, int k, const bool consecutive)
{
    return consecutive ? s.x0.s0 + k : s.x0[k];
}

CORE_INLINE int coreSampleColumn1(CoreSampleRow s, int k, const bool consecutive)
{
    return consecutive ? s.x0.s0 + k + 1 : s.x1[k];
}

// coreSampleBilinear for lane k of the run, the texels in format F;
// `consecutive` as coreSampleRowConsecutive has found it.
CORE_INLINE float4 coreSampleRowAt(TEXTURE2D_IN(image), const int F, CoreSampleRow s, int k,
                                   const bool consecutive)
{
    const int x0 = coreSampleColumn0(s, k, consecutive), x1 = coreSampleColumn1(s, k, consecutive);
    const float4 a = READ_TEXEL2D_AS(image, F, x0, s.y0);
    const float4 b = READ_TEXEL2D_AS(image, F, x1, s.y0);
    const float4 c = READ_TEXEL2D_AS(image, F, x0, s.y1);
    const float4 d = READ_TEXEL2D_AS(image, F, x1, s.y1);
    const float4 top = a + (b - a) * s.tx[k];
    const float4 bottom = c + (d - c) * s.tx[k];
    return top + (bottom - top) * s.ty;
}

// The sample rows of coreSampleMapped for the run from (x0, y) of `target`.
CORE_INLINE CoreSampleRow coreSampleRowMapped(TEXTURE2D_IN(image), TEXTURE2D_OUT(target), int x0, int y)
{
    const float2 scale = (float2)((float)TEXTURE_WIDTH(image) / (float)TEXTURE_WIDTH(target),
                                  (float)TEXTURE_HEIGHT(image) / (float)TEXTURE_HEIGHT(target));
    return coreSampleRowOf(TEXTURE_WIDTH(image), TEXTURE_HEIGHT(image), coreRunCentres(x0) * scale.x,
                           (y + 0.5f) * scale.y);
}

// ---------------------------------------------------------------- light helpers

// The brightest channel: how much light a pixel sends into the glow passes (a
// saturated red lamp glows as much as a white one).
CORE_INLINE float coreBrightest(float4 pixel)
{
    return fmax(pixel.x, fmax(pixel.y, pixel.z));
}

CORE_INLINE float coreLuma(float3 rgb)
{
    return 0.2126f * rgb.x + 0.7152f * rgb.y + 0.0722f * rgb.z;
}

// Hermite step from 0 at `from` to 1 at `to`; a hard step at `to` when the
// two meet.
CORE_INLINE float coreSmoothStep(float from, float to, float value)
{
    if (!(to > from))
        return value >= to ? 1.0f : 0.0f;
    const float t = clamp((value - from) / (to - from), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Bilinear sample of `image` at the centre of pixel (x, y) of `target`, the
// two images covering the same frame whatever their sizes.
CORE_INLINE float4 coreSampleMapped(TEXTURE2D_IN(image), TEXTURE2D_OUT(target), int x, int y)
{
    const float2 scale = (float2)((float)TEXTURE_WIDTH(image) / (float)TEXTURE_WIDTH(target),
                                  (float)TEXTURE_HEIGHT(image) / (float)TEXTURE_HEIGHT(target));
    return coreSampleBilinear(TEXTURE(image), (float2)(x + 0.5f, y + 0.5f) * scale);
}

// Footprint of a reduced pixel on an image `ratio` times larger along each
// axis: per axis `taps` evenly spaced points, one per source pixel the
// footprint covers and at most CORE_FOOTPRINT_TAPS (one, at the pixel's
// mapped centre, when not reducing).
#define CORE_FOOTPRINT_TAPS 8

CORE_INLINE int coreFootprintTaps(float ratio)
{
    return clamp((int)ceil(ratio), 1, CORE_FOOTPRINT_TAPS);
}

CORE_INLINE float coreFootprintPosition(int pixel, int tap, int taps, float ratio)
{
    return ((float)pixel + ((float)tap + 0.5f) / (float)taps) * ratio;
}

typedef struct {
    float ratioX, ratioY;
    int tapsX, tapsY;
} CoreFootprint;

CORE_INLINE CoreFootprint coreFootprintOf(TEXTURE2D_IN(input), TEXTURE2D_OUT(output))
{
    CoreFootprint f;
    f.ratioX = (float)TEXTURE_WIDTH(input) / (float)TEXTURE_WIDTH(output);
    f.ratioY = (float)TEXTURE_HEIGHT(input) / (float)TEXTURE_HEIGHT(output);
    f.tapsX = coreFootprintTaps(f.ratioX);
    f.tapsY = coreFootprintTaps(f.ratioY);
    return f;
}

// Point (i, j) of output pixel (x, y)'s footprint, in source pixel units.
CORE_INLINE float2 coreFootprintPoint(CoreFootprint f, int x, int y, int i, int j)
{
    return (float2)(coreFootprintPosition(x, i, f.tapsX, f.ratioX), coreFootprintPosition(y, j, f.tapsY, f.ratioY));
}

// The source texel under that point.
CORE_INLINE int2 coreFootprintTexel(CoreFootprint f, int x, int y, int i, int j)
{
    return convert_int2(floor(coreFootprintPoint(f, x, y, i, j)));
}

// ---------------------------------------------------------------- whole-run reads and writes
//
// Point passes whose textures are read at the run's own pixels (or sampled at
// them) read and write a run with one test of the format for all its texels
// (a run that lies wholly inside a buffer-stored texture; else pixel by pixel
// through the clamped reads and the dropping writes), and the colour passes
// among them keep the corner arithmetic of their table samples in vector
// lanes (CorePixelRun).

// One channel of the run's eight pixels, or eight coordinates along it.
typedef float8 CorePixelRun;

// The red, green and blue of the run's pixels as lanes, and back (alpha
// kept).
CORE_INLINE void corePixelRunSplit(const float4* pixel, CorePixelRun* red, CorePixelRun* green, CorePixelRun* blue)
{
    *red = (CorePixelRun)(pixel[0].x, pixel[1].x, pixel[2].x, pixel[3].x, pixel[4].x, pixel[5].x, pixel[6].x,
                          pixel[7].x);
    *green = (CorePixelRun)(pixel[0].y, pixel[1].y, pixel[2].y, pixel[3].y, pixel[4].y, pixel[5].y, pixel[6].y,
                            pixel[7].y);
    *blue = (CorePixelRun)(pixel[0].z, pixel[1].z, pixel[2].z, pixel[3].z, pixel[4].z, pixel[5].z, pixel[6].z,
                           pixel[7].z);
}

CORE_INLINE void corePixelRunJoin(CorePixelRun red, CorePixelRun green, CorePixelRun blue, float4* pixel)
{
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = (float4)(red[k], green[k], blue[k], pixel[k].w);
}

// All four channels of a run, one vector of lanes each: passes whose every
// step works channel by channel do their arithmetic eight pixels at a time.
typedef struct {
    CorePixelRun x, y, z, w;
} CorePixelPlanes;

CORE_INLINE CorePixelPlanes corePixelPlanesOf(const float4* pixel)
{
    CorePixelPlanes p;
    corePixelRunSplit(pixel, &p.x, &p.y, &p.z);
    p.w = (CorePixelRun)(pixel[0].w, pixel[1].w, pixel[2].w, pixel[3].w, pixel[4].w, pixel[5].w, pixel[6].w,
                         pixel[7].w);
    return p;
}

CORE_INLINE void corePixelPlanesJoin(CorePixelPlanes p, float4* pixel)
{
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = (float4)(p.x[k], p.y[k], p.z[k], p.w[k]);
}

// True when the run from (x0, y) lies wholly inside `image` in buffer
// storage, so that its texels are read or written in a row without clamps.
CORE_INLINE bool corePixelRunInside(int4 info, int x0, int y)
{
#ifdef ORVEL_BUFFER_TEXTURES
    return x0 >= 0 && y >= 0 && x0 + CORE_PIXEL_RUN <= info.x && y < info.y;
#else
    (void)info;
    (void)x0;
    (void)y;
    return false;
#endif
}

#ifdef ORVEL_BUFFER_TEXTURES
// The texels at `index[k]` (any of the three formats), the format tested
// once for the run.
CORE_INLINE void coreTexelGather(__global const uchar* restrict texels, int format, const int* index, float4* texel)
{
    if (format == CORE_TEXELS_RGBA32F) {
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k)
            texel[k] = ((__global const float4*)texels)[index[k]];
    } else if (format == CORE_TEXELS_RGBA16F) {
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k)
            texel[k] = vload_half4(index[k], (__global const half*)texels);
    } else {
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k)
            texel[k] = convert_float4(((__global const uchar4*)texels)[index[k]]) * (1.0f / 255.0f);
    }
}
#endif

// The run's pixels from (x0, y) of `image`, each as READ_TEXEL2D reads it.
CORE_INLINE void corePixelRunRead(TEXTURE2D_IN(image), int x0, int y, float4* pixel)
{
#ifdef ORVEL_BUFFER_TEXTURES
    if (corePixelRunInside(imageInfo, x0, y)) {
        int index[CORE_PIXEL_RUN];
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k)
            index[k] = y * imageInfo.x + x0 + k;
        coreTexelGather(image, imageInfo.w, index, pixel);
        return;
    }
#endif
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = READ_TEXEL2D(image, (int2)(x0 + k, y));
}

// The run's pixels from (x0, y) into `image`, those outside dropped as
// WRITE_TEXEL2D drops them.
CORE_INLINE void corePixelRunWrite(TEXTURE2D_OUT(image), int x0, int y, const float4* pixel)
{
#ifdef ORVEL_BUFFER_TEXTURES
    if (corePixelRunInside(imageInfo, x0, y)) {
        const int index = y * imageInfo.x + x0;
        if (imageInfo.w == CORE_TEXELS_RGBA32F) {
            #pragma unroll
            for (int k = 0; k < CORE_PIXEL_RUN; ++k)
                ((__global float4*)image)[index + k] = pixel[k];
        } else if (imageInfo.w == CORE_TEXELS_RGBA16F) {
            #pragma unroll
            for (int k = 0; k < CORE_PIXEL_RUN; ++k)
                vstore_half4(pixel[k], index + k, (__global half*)image);
        } else {
            #pragma unroll
            for (int k = 0; k < CORE_PIXEL_RUN; ++k)
                ((__global uchar4*)image)[index + k] = convert_uchar4_sat_rte(pixel[k] * 255.0f);
        }
        return;
    }
#endif
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        WRITE_TEXEL2D(image, (int2)(x0 + k, y), pixel[k]);
}

// The body of a point pass whose pixel p becomes f(p, u): the work-item's
// run read from `input`, mapped and written to `output`.
#define CORE_MAP_PIXEL_RUN(input, output, f, u)                                                           \
    do {                                                                                                   \
        const int runX = CORE_RUN_START(), runY = get_global_id(1);                                        \
        if (coreOutside(TEXTURE(output), runX, runY))                                                      \
            return;                                                                                        \
        float4 runPixels[CORE_PIXEL_RUN];                                                                  \
        corePixelRunRead(TEXTURE(input), runX, runY, runPixels);                                           \
        for (int k = 0; k < CORE_PIXEL_RUN; ++k)                                                           \
            runPixels[k] = f(runPixels[k], u);                                                             \
        corePixelRunWrite(TEXTURE(output), runX, runY, runPixels);                                         \
    } while (0)

// Bilinear samples of `image` at the centres of the run's pixels from
// (x0, y) of `target`: coreSampleMapped for each of them, placed by
// coreSampleRowMapped and read with one test of the format.
CORE_INLINE void coreSampleMappedRun(TEXTURE2D_IN(image), TEXTURE2D_OUT(target), int x0, int y, float4* sample)
{
#ifdef ORVEL_BUFFER_TEXTURES
    const CoreSampleRow s = coreSampleRowMapped(TEXTURE(image), TEXTURE(target), x0, y);
    const int row0 = s.y0 * imageInfo.x, row1 = s.y1 * imageInfo.x;
    int ia[CORE_PIXEL_RUN], ib[CORE_PIXEL_RUN], ic[CORE_PIXEL_RUN], id[CORE_PIXEL_RUN];
    vstore8(row0 + s.x0, 0, ia);
    vstore8(row0 + s.x1, 0, ib);
    vstore8(row1 + s.x0, 0, ic);
    vstore8(row1 + s.x1, 0, id);
    float tx[CORE_PIXEL_RUN];
    vstore8(s.tx, 0, tx);
    float4 a[CORE_PIXEL_RUN], b[CORE_PIXEL_RUN], c[CORE_PIXEL_RUN], d[CORE_PIXEL_RUN];
    coreTexelGather(image, imageInfo.w, ia, a);
    coreTexelGather(image, imageInfo.w, ib, b);
    coreTexelGather(image, imageInfo.w, ic, c);
    coreTexelGather(image, imageInfo.w, id, d);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float4 top = a[k] + (b[k] - a[k]) * tx[k];
        const float4 bottom = c[k] + (d[k] - c[k]) * tx[k];
        sample[k] = top + (bottom - top) * s.ty;
    }
#else
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        sample[k] = coreSampleMapped(TEXTURE(image), TEXTURE(target), x0 + k, y);
#endif
}

// ---------------------------------------------------------------- edges and blends

typedef struct {
    float radius;   // distance of the central differences, in pixels
    float strength; // gain of the gradient magnitude
} CoreDerivativeEdgesUniforms;

// Per channel, the gradient magnitude by central differences `radius`
// pixels either side, times strength / 2 (a unit step reads `strength` / 2
// across a band 2 x radius wide). Alpha is 1.
CORE_INLINE void coreDerivativeEdgesLanes(TEXTURE2D_IN(input), const int inF, TEXTURE2D_OUT(output),
                                          const int outF, __constant const CoreDerivativeEdgesUniforms* u,
                                          int x0, int y, CoreSampleRow right, CoreSampleRow left,
                                          CoreSampleRow below, CoreSampleRow above, const bool consecutive)
{
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float4 gx = coreSampleRowAt(TEXTURE(input), inF, right, k, consecutive) -
                          coreSampleRowAt(TEXTURE(input), inF, left, k, consecutive);
        const float4 gy = coreSampleRowAt(TEXTURE(input), inF, below, k, consecutive) -
                          coreSampleRowAt(TEXTURE(input), inF, above, k, consecutive);
        const float3 magnitude = sqrt(gx.xyz * gx.xyz + gy.xyz * gy.xyz);
        if (x0 + k < TEXTURE_WIDTH(output))
            WRITE_TEXEL2D_AS(output, outF, x0 + k, y, (float4)(magnitude * (u->strength * 0.5f), 1.0f));
    }
}

// The run pixel by pixel, each texture read and written in its own format:
// the values of coreDerivativeEdgesLanes, for the rare runs not worth a copy
// of the lanes each (8-bit textures or two formats, and runs whose samples
// are clamped at the image's sides).
CORE_INLINE void coreDerivativeEdgesPixels(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                           __constant const CoreDerivativeEdgesUniforms* u, int x0, int y)
{
    const float cy = y + 0.5f;
    for (int k = 0; k < CORE_PIXEL_RUN && x0 + k < TEXTURE_WIDTH(output); ++k) {
        const float cx = (float)(x0 + k) + 0.5f;
        const float4 gx = coreSampleBilinear(TEXTURE(input), (float2)(cx + u->radius, cy + 0.0f)) -
                          coreSampleBilinear(TEXTURE(input), (float2)(cx - u->radius, cy - 0.0f));
        const float4 gy = coreSampleBilinear(TEXTURE(input), (float2)(cx + 0.0f, cy + u->radius)) -
                          coreSampleBilinear(TEXTURE(input), (float2)(cx - 0.0f, cy - u->radius));
        const float3 magnitude = sqrt(gx.xyz * gx.xyz + gy.xyz * gy.xyz);
        WRITE_TEXEL2D(output, (int2)(x0 + k, y), (float4)(magnitude * (u->strength * 0.5f), 1.0f));
    }
}

CORE_INLINE void coreDerivativeEdgesRun(TEXTURE2D_IN(input), const int inF, TEXTURE2D_OUT(output), const int outF,
                                        __constant const CoreDerivativeEdgesUniforms* u, int x0, int y)
{
    const int width = TEXTURE_WIDTH(input), height = TEXTURE_HEIGHT(input);
    // The centres (x + 0.5, y + 0.5) moved by (radius, 0) and (0, radius).
    const float8 cx = coreRunCentres(x0);
    const float cy = y + 0.5f;
    const CoreSampleRow right = coreSampleRowOf(width, height, cx + u->radius, cy + 0.0f);
    const CoreSampleRow left = coreSampleRowOf(width, height, cx - u->radius, cy - 0.0f);
    const CoreSampleRow below = coreSampleRowOf(width, height, cx + 0.0f, cy + u->radius);
    const CoreSampleRow above = coreSampleRowOf(width, height, cx - 0.0f, cy - u->radius);
    if (coreSampleRowConsecutive(right) && coreSampleRowConsecutive(left) && coreSampleRowConsecutive(below) &&
        coreSampleRowConsecutive(above))
        coreDerivativeEdgesLanes(TEXTURE(input), inF, TEXTURE(output), outF, u, x0, y, right, left, below, above,
                                 true);
    else
        coreDerivativeEdgesPixels(TEXTURE(input), TEXTURE(output), u, x0, y);
}

// A run of CORE_PIXEL_RUN pixels per work-item.
__kernel void coreDerivativeEdges(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                  __constant const CoreDerivativeEdgesUniforms* u)
{
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    if (TEXTURE_FORMAT(input) == TEXTURE_FORMAT(output))
        CORE_FOR_EACH_FLOAT_FORMAT(TEXTURE_FORMAT(input), F,
                                   coreDerivativeEdgesRun(TEXTURE(input), F, TEXTURE(output), F, u, x0, y),
                                   coreDerivativeEdgesPixels(TEXTURE(input), TEXTURE(output), u, x0, y));
    else
        coreDerivativeEdgesPixels(TEXTURE(input), TEXTURE(output), u, x0, y);
}

// The bilinear samples of `image` for the run's pixels at `s`
// (coreSampleRowAt), the columns known to be consecutive or not.
CORE_INLINE void coreNormalBlendSamples(TEXTURE2D_IN(image), const int F, CoreSampleRow s, const bool consecutive,
                                        float4* sample)
{
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        sample[k] = coreSampleRowAt(TEXTURE(image), F, s, k, consecutive);
}

CORE_INLINE void coreNormalBlendRowSamples(TEXTURE2D_IN(image), const int F, CoreSampleRow s, float4* sample)
{
    if (coreSampleRowConsecutive(s))
        coreNormalBlendSamples(TEXTURE(image), F, s, true, sample);
    else
        coreNormalBlendSamples(TEXTURE(image), F, s, false, sample);
}

// first + (second - first) x weight, both read at the output's pixel centres
// (resampled when their size differs from the output's): each texture's
// samples of the run in a loop of their own, whose columns are consecutive
// or not.
CORE_INLINE void coreNormalBlendRun(TEXTURE2D_IN(first), const int firstF, TEXTURE2D_OUT(output), const int outF,
                                    TEXTURE2D_IN(second), const int secondF, float weight, int x0, int y)
{
    float4 a[CORE_PIXEL_RUN], b[CORE_PIXEL_RUN];
    coreNormalBlendRowSamples(TEXTURE(first), firstF, coreSampleRowMapped(TEXTURE(first), TEXTURE(output), x0, y), a);
    coreNormalBlendRowSamples(TEXTURE(second), secondF, coreSampleRowMapped(TEXTURE(second), TEXTURE(output), x0, y),
                              b);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        if (x0 + k < TEXTURE_WIDTH(output))
            WRITE_TEXEL2D_AS(output, outF, x0 + k, y, a[k] + (b[k] - a[k]) * weight);
}

// The run pixel by pixel, each texture read and written in its own format:
// the values of coreNormalBlendRun, for the rare textures (8-bit, or of
// different formats) that are not worth copies of its loops each.
CORE_INLINE void coreNormalBlendPixels(TEXTURE2D_IN(first), TEXTURE2D_OUT(output), TEXTURE2D_IN(second),
                                       float weight, int x0, int y)
{
    for (int k = 0; k < CORE_PIXEL_RUN && x0 + k < TEXTURE_WIDTH(output); ++k) {
        const float4 a = coreSampleMapped(TEXTURE(first), TEXTURE(output), x0 + k, y);
        const float4 b = coreSampleMapped(TEXTURE(second), TEXTURE(output), x0 + k, y);
        WRITE_TEXEL2D(output, (int2)(x0 + k, y), a + (b - a) * weight);
    }
}

// A run of CORE_PIXEL_RUN pixels per work-item.
__kernel void coreNormalBlend(TEXTURE2D_IN(first), TEXTURE2D_OUT(output), TEXTURE2D_IN(second),
                              __constant const float* weight)
{
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    if (TEXTURE_FORMAT(first) == TEXTURE_FORMAT(output) && TEXTURE_FORMAT(second) == TEXTURE_FORMAT(output))
        CORE_FOR_EACH_FLOAT_FORMAT(TEXTURE_FORMAT(output), F,
                                   coreNormalBlendRun(TEXTURE(first), F, TEXTURE(output), F, TEXTURE(second), F,
                                                      weight[0], x0, y),
                                   coreNormalBlendPixels(TEXTURE(first), TEXTURE(output), TEXTURE(second),
                                                         weight[0], x0, y));
    else
        coreNormalBlendPixels(TEXTURE(first), TEXTURE(output), TEXTURE(second), weight[0], x0, y);
}

// ---------------------------------------------------------------- halation
//
// Film halation: light of bright sources crosses the emulsion, reflects off
// the film base and exposes the red layer (and less of it the green one)
// around the source. The stage finds the light sources per channel, dilates
// them and blurs red widest and strongest, green narrower and blue not at
// all, adds a wider scattering of the image's brightest light, and lays the
// glow over the darker surroundings, so the sources themselves stay as they
// are: a white light gets a red-orange halo, a red one a red halo, a blue
// one none. Where no light passes the two levels nothing at all is added.

typedef struct {
    float low;  // source limiter: softly caps the light of very bright sources
    float high; // highlight level: light below it is no source
} CoreHalationMaskUniforms;

typedef struct {
    float low;   // source limiter
    float white; // white level (1.0)
} CoreHalationContrastUniforms;

typedef struct {
    float scattering;    // weight of the wide scattering in the glow
    float scatteringAmp; // gain of the whole glow
    float defringe;      // blue added to the glow, as a part of its green
    float impact;        // strength of the glow on the image
    uint reserved;       // 0
} CoreHalationCombineUniforms;

// How much one channel of a pixel acts as a light source: its value above
// `high`, relative to the headroom 1.05 - high, at most 256, softly limited
// by `low`.
CORE_INLINE float coreHalationLight(float value, float low, float high)
{
    const float over = fmin(fmax(value - high, 0.0f) / (1.05f - high), 256.0f);
    return over / (1.0f + low * over);
}

#ifdef ORVEL_BUFFER_TEXTURES
// coreHalationLight of eight values at once.
CORE_INLINE CorePixelRun coreHalationLightRun(CorePixelRun value, float low, float high)
{
    const CorePixelRun over = fmin(fmax(value - high, 0.0f) / (1.05f - high), 256.0f);
    return over / (1.0f + low * over);
}
#endif

// The light-source mask of the full-resolution input at the working size,
// per channel: each working pixel averages the light of the input pixels it
// covers, so a small bright point keeps its weight however far the image is
// reduced. A run of pixels per work-item, in buffer storage its footprints'
// columns and lights worked out in lanes.
__kernel void coreHalationMask(TEXTURE2D_IN(input), TEXTURE2D_OUT(mask),
                               __constant const CoreHalationMaskUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(mask), x0, y))
        return;
    const CoreFootprint f = coreFootprintOf(TEXTURE(input), TEXTURE(mask));
    float4 average[CORE_PIXEL_RUN];
#ifdef ORVEL_BUFFER_TEXTURES
    const CorePixelRun column = convert_float8(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
    CorePixelRun sumR = 0.0f, sumG = 0.0f, sumB = 0.0f;
    for (int j = 0; j < f.tapsY; ++j) {
        // coreFootprintTexel, clamped as READ_TEXEL2D clamps.
        const int row = clamp(convert_int(floor(coreFootprintPosition(y, j, f.tapsY, f.ratioY))), 0, inputInfo.y - 1);
        for (int i = 0; i < f.tapsX; ++i) {
            const CorePixelRun px = (column + ((float)i + 0.5f) / (float)f.tapsX) * f.ratioX;
            int index[CORE_PIXEL_RUN];
            vstore8(row * inputInfo.x + clamp(convert_int8(floor(px)), 0, inputInfo.x - 1), 0, index);
            float4 p[CORE_PIXEL_RUN];
            coreTexelGather(input, inputInfo.w, index, p);
            CorePixelRun r, g, b;
            corePixelRunSplit(p, &r, &g, &b);
            sumR += coreHalationLightRun(r, u->low, u->high);
            sumG += coreHalationLightRun(g, u->low, u->high);
            sumB += coreHalationLightRun(b, u->low, u->high);
        }
    }
    const float taps = (float)(f.tapsX * f.tapsY);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        average[k] = (float4)(sumR[k] / taps, sumG[k] / taps, sumB[k] / taps, 1.0f);
#else
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const int x = x0 + k;
        float3 sum = (float3)(0.0f);
        for (int j = 0; j < f.tapsY; ++j)
            for (int i = 0; i < f.tapsX; ++i) {
                const float4 p = READ_TEXEL2D(input, coreFootprintTexel(f, x, y, i, j));
                sum += (float3)(coreHalationLight(p.x, u->low, u->high), coreHalationLight(p.y, u->low, u->high),
                                coreHalationLight(p.z, u->low, u->high));
            }
        average[k] = (float4)(sum / (float)(f.tapsX * f.tapsY), 1.0f);
    }
#endif
    corePixelRunWrite(TEXTURE(mask), x0, y, average);
}

// The brightest part of the smoothed image for the wide scattering, per
// channel: zero up to the knee three quarters of the way from `low` to
// white, then rising linearly (1 at white, more for brighter light, at most
// 256).
__kernel void coreHalationContrast(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                   __constant const CoreHalationContrastUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    const float knee = u->low + (u->white - u->low) * 0.75f;
    float4 pixel[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float3 v = fmin(fmax(pixel[k].xyz - knee, 0.0f) / fmax(u->white - knee, 1.0e-3f), 256.0f);
        pixel[k] = (float4)(v, 1.0f);
    }
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}

// The image with its glow: red and green of the local halo plus the wide
// scattering, pressed into 0 ... 1 (green weighted 0.6: the green layer
// takes in less of the reflected light), blue from the green by `defringe`,
// laid over the image in proportion to how far the smoothed image is below
// white.
CORE_INLINE float4 coreHalationGlow(float4 pixel, float4 base, float4 wide, float4 close,
                                    __constant const CoreHalationCombineUniforms* u)
{
    const float2 glow = fmax(0.25f * u->scatteringAmp * (close.xy + u->scattering * wide.xy), 0.0f);
    const float2 pressed = glow / (1.0f + glow);
    const float green = 0.6f * pressed.y;
    const float3 halo = (float3)(pressed.x, green, u->defringe * green);
    const float3 room = 1.0f - clamp(base.xyz, 0.0f, 1.0f);
    return (float4)(pixel.xyz + u->impact * halo * room, pixel.w);
}

// A run of pixels per work-item.
__kernel void coreHalationCombine(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                  TEXTURE2D_IN(smoothed), TEXTURE2D_IN(scattered),
                                  TEXTURE2D_IN(nearby), __constant const CoreHalationCombineUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 pixel[CORE_PIXEL_RUN], base[CORE_PIXEL_RUN], wide[CORE_PIXEL_RUN], close[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    coreSampleMappedRun(TEXTURE(smoothed), TEXTURE(output), x0, y, base);
    coreSampleMappedRun(TEXTURE(scattered), TEXTURE(output), x0, y, wide);
    coreSampleMappedRun(TEXTURE(nearby), TEXTURE(output), x0, y, close);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = coreHalationGlow(pixel[k], base[k], wide[k], close[k], u);
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}

// ---------------------------------------------------------------- bloom
//
// Bloom: a soft glow of the image's own colours around its highlights. The
// highlights are blurred, brightened, weakened where the highlight mask is
// busy with edges and over fine detail, blurred again and laid over the
// image, sparing the light sources themselves as the user asks.

typedef struct {
    float upper;   // highlight level
    float falloff; // part of the range below `upper` over which highlights fade in
} CoreBloomThresholdUniforms;

typedef struct {
    float lightsMaskLevel; // how much the light sources are spared
    float impact;          // strength of the glow
    float saturation;      // colour of the glow: 0 grey ... 1 the image's own
    uint screen;           // 1: laid over as a screen (never past white); 0: added
} CoreBloomCombineUniforms;

// The highlights in their own colour, and in alpha how much the pixel is a
// highlight (0 below upper x (1 - falloff), 1 from upper on).
__kernel void coreBloomThreshold(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                 __constant const CoreBloomThresholdUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 pixel[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float w = coreSmoothStep(u->upper * (1.0f - u->falloff), u->upper, coreBrightest(pixel[k]));
        pixel[k] = (float4)(pixel[k].xyz * w, w);
    }
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}

// The edges of the highlight mask (alpha): gradient magnitude by central
// differences of the neighbouring pixels, at most 1; reversed (1 - edge)
// when the record is 1. Written to red, green and blue; alpha 1.
__kernel void coreBloomReversedEdges(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                     __constant const uint* reversed)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 right[CORE_PIXEL_RUN], left[CORE_PIXEL_RUN], below[CORE_PIXEL_RUN], above[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0 + 1, y, right);
    corePixelRunRead(TEXTURE(input), x0 - 1, y, left);
    corePixelRunRead(TEXTURE(input), x0, y + 1, below);
    corePixelRunRead(TEXTURE(input), x0, y - 1, above);
    float4 edges[CORE_PIXEL_RUN];
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float gx = right[k].w - left[k].w;
        const float gy = below[k].w - above[k].w;
        const float edge = clamp(0.5f * sqrt(gx * gx + gy * gy), 0.0f, 1.0f);
        const float v = reversed[0] != 0u ? 1.0f - edge : edge;
        edges[k] = (float4)(v, v, v, 1.0f);
    }
    corePixelRunWrite(TEXTURE(output), x0, y, edges);
}

__kernel void coreBloomBrightness(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                  __constant const float* level)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 pixel[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = (float4)(pixel[k].xyz * level[0], pixel[k].w);
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}

// The glow where the highlight mask is calm: colour times the blurred
// reversed edges (red).
__kernel void coreBloomInverseMask(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                   TEXTURE2D_IN(calm), __constant const uint* reserved)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    (void)reserved;
    float4 pixel[CORE_PIXEL_RUN], c[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    coreSampleMappedRun(TEXTURE(calm), TEXTURE(output), x0, y, c);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = (float4)(pixel[k].xyz * c[k].x, pixel[k].w);
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}

// The glow away from fine detail: colour times 1 - the blurred detail edges
// (brightest channel, 0 ... 1).
__kernel void coreBloomEdgeMask(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                TEXTURE2D_IN(detail), __constant const uint* reserved)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    (void)reserved;
    float4 pixel[CORE_PIXEL_RUN], edges[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    coreSampleMappedRun(TEXTURE(detail), TEXTURE(output), x0, y, edges);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float e = clamp(coreBrightest(edges[k]), 0.0f, 1.0f);
        pixel[k] = (float4)(pixel[k].xyz * (1.0f - e), pixel[k].w);
    }
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}

// The image with its glow: the glow's colour set by `saturation`, spared on
// the light sources (the unblurred glow's highlight alpha) by
// lightsMaskLevel, then screened or added.
CORE_INLINE float4 coreBloomGlow(float4 pixel, float4 glow, float4 lights, __constant const CoreBloomCombineUniforms* u)
{
    const float3 g = glow.xyz;
    const float source = clamp(lights.w, 0.0f, 1.0f);
    const float grey = coreLuma(g);
    float3 added = fmax(grey + (g - grey) * u->saturation, 0.0f);
    added = added * (1.0f - u->lightsMaskLevel * source);
    const float3 room = u->screen != 0u ? 1.0f - clamp(pixel.xyz, 0.0f, 1.0f) : (float3)(1.0f);
    return (float4)(pixel.xyz + u->impact * added * room, pixel.w);
}

// A run of pixels per work-item.
__kernel void coreBloomCombine(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE2D_IN(glow),
                               TEXTURE2D_IN(lights), __constant const CoreBloomCombineUniforms* u)
{
    const int x0 = get_global_id(0) * CORE_PIXEL_RUN, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 pixel[CORE_PIXEL_RUN], g[CORE_PIXEL_RUN], l[CORE_PIXEL_RUN];
    corePixelRunRead(TEXTURE(input), x0, y, pixel);
    coreSampleMappedRun(TEXTURE(glow), TEXTURE(output), x0, y, g);
    coreSampleMappedRun(TEXTURE(lights), TEXTURE(output), x0, y, l);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k] = coreBloomGlow(pixel[k], g[k], l[k], u);
    corePixelRunWrite(TEXTURE(output), x0, y, pixel);
}

// ---------------------------------------------------------------- line convolution

typedef struct {
    int tapCount;     // pairs in `weights` and `offsets`
    uint reserved;    // 0
    float directionX; // (1, 0) horizontal, (0, 1) vertical
    float directionY;
} CoreConvolveLineUniforms;

// Linear sample along one axis through the pixel centre (x + 0.5, y + 0.5)
// moved by `offset` pixels: two reads instead of the four of a general
// bilinear sample, the same value.
CORE_INLINE float4 coreSampleAlongAxis(TEXTURE2D_IN(image), int x, int y, float offset, bool horizontal)
{
    const float p = (horizontal ? (float)x : (float)y) + offset;
    const float base = floor(p);
    const float t = p - base;
    const int i = (int)base;
    const int2 a = horizontal ? (int2)(i, y) : (int2)(x, i);
    const int2 b = horizontal ? (int2)(i + 1, y) : (int2)(x, i + 1);
    const float4 first = READ_TEXEL2D(image, a);
    const float4 second = READ_TEXEL2D(image, b);
    return first + (second - first) * t;
}

// Pixels per work-item of the line passes along an axis: a run along the
// row, so that a vertical tap reads a row segment rather than lone texels
// down a column (a CPU device runs a work-item's loops in order), and the
// address arithmetic of a horizontal one vectorises across the run. The host
// gives those passes grids of width / CORE_LINE_RUN, rounded up
// (render::lineRunGrid); a wider grid only adds work-items that return at
// once.
#define CORE_LINE_RUN 8

// Runs per work-item of the vertical line passes (coreConvolveLine,
// orvelOpticalLine), one below the other: the taps of neighbouring rows read
// mostly the same input rows, which a CPU then finds in its nearest cache
// (a work-item's own taps read rows a whole texture row apart, which share
// few cache sets). The host gives those passes grids of width /
// CORE_LINE_RUN by height / CORE_LINE_ROWS, rounded up (render::columnRunGrid).
#ifndef CORE_LINE_ROWS
#define CORE_LINE_ROWS 8
#endif

CORE_INLINE void coreClearRun(float4* sum)
{
    for (int k = 0; k < CORE_LINE_RUN; ++k)
        sum[k] = (float4)(0.0f);
}

// The run's pixels from (x0, y) that lie inside `output`.
CORE_INLINE void coreWriteRun(TEXTURE2D_OUT(output), int x0, int y, const float4* sum)
{
    for (int k = 0; k < CORE_LINE_RUN && x0 + k < TEXTURE_WIDTH(output); ++k)
        WRITE_TEXEL2D(output, (int2)(x0 + k, y), sum[k]);
}

#ifdef ORVEL_BUFFER_TEXTURES

// A whole run of texels at once, its channels in texel order: texels 0-3 of
// the run in `lo`, 4-7 in `hi`. A work-item that reads and sums whole runs
// as such vectors does in a few wide operations what the texel reads do one
// texel and one format test at a time; every lane still computes what the
// texel reads and the per-pixel sums give. Each pass tests the format once
// and runs one loop per format (CORE_FOR_EACH_FORMAT: coreRunLoad and
// coreRunStore are meant for a constant `format`). Sixteen-wide vectors took
// two thirds of the time of eight-wide ones here; on CPUs without 512-bit
// vectors clang warns that they pass builtins their arguments differently,
// which means nothing to kernels compiled together.
#if CORE_LINE_RUN != 8
#error "CoreRun holds runs of eight texels"
#endif
#pragma clang diagnostic ignored "-Wpsabi"

typedef struct {
    float16 lo, hi;
} CoreRun;

CORE_INLINE CoreRun coreRunLoad(__global const uchar* restrict texels, int format, int index)
{
    CoreRun r;
    if (format == CORE_TEXELS_RGBA32F) {
        __global const float* f = (__global const float*)texels + 4 * index;
        r.lo = vload16(0, f);
        r.hi = vload16(1, f);
    } else if (format == CORE_TEXELS_RGBA16F) {
        __global const half* h = (__global const half*)texels + 4 * index;
        r.lo = vload_half16(0, h);
        r.hi = vload_half16(1, h);
    } else {
        __global const uchar* b = texels + 4 * index;
        r.lo = convert_float16(vload16(0, b)) * (1.0f / 255.0f);
        r.hi = convert_float16(vload16(1, b)) * (1.0f / 255.0f);
    }
    return r;
}

CORE_INLINE void coreRunStore(__global uchar* restrict texels, int format, int index, CoreRun r)
{
    if (format == CORE_TEXELS_RGBA32F) {
        __global float* f = (__global float*)texels + 4 * index;
        vstore16(r.lo, 0, f);
        vstore16(r.hi, 1, f);
    } else if (format == CORE_TEXELS_RGBA16F) {
        __global half* h = (__global half*)texels + 4 * index;
        vstore_half16(r.lo, 0, h);
        vstore_half16(r.hi, 1, h);
    } else {
        __global uchar* b = texels + 4 * index;
        vstore16(convert_uchar16_sat_rte(r.lo * 255.0f), 0, b);
        vstore16(convert_uchar16_sat_rte(r.hi * 255.0f), 1, b);
    }
}

CORE_INLINE CoreRun coreClearedRun(void)
{
    CoreRun r;
    r.lo = (float16)(0.0f);
    r.hi = (float16)(0.0f);
    return r;
}

// A value per pixel of the run, repeated for the four channels of its texel.
CORE_INLINE float16 coreRunLowHalf(float8 v)
{
    return shuffle(v, (uint16)(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3));
}

CORE_INLINE float16 coreRunHighHalf(float8 v)
{
    return shuffle(v, (uint16)(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7));
}

// Floats from here on are whole numbers, exactly.
#define CORE_EXACT_INTEGERS 16777216.0f

// For each row of the columns pass, tap at `offset`: the sample positions'
// fractions and the first texels of the run in the four rows read, as the
// one-row pass works them out. `truncates`: every position lies in
// [1, CORE_EXACT_INTEGERS), where truncation gives the floor.
CORE_INLINE void coreColumnSamples(int y0, float offset, int lastRow, int width, int x0, const bool truncates,
                                   float* afterT, float* beforeT, int* after0, int* after1, int* before0,
                                   int* before1)
{
    for (int m = 0; m < CORE_LINE_ROWS; ++m) {
        const float after = (float)(y0 + m) + offset, before = (float)(y0 + m) + -offset;
        const float afterBase = truncates ? (float)(int)after : floor(after);
        const float beforeBase = truncates ? (float)(int)before : floor(before);
        afterT[m] = after - afterBase;
        beforeT[m] = before - beforeBase;
        const int afterRow = (int)afterBase, beforeRow = (int)beforeBase;
        after0[m] = clamp(afterRow, 0, lastRow) * width + x0;
        after1[m] = clamp(afterRow + 1, 0, lastRow) * width + x0;
        before0[m] = clamp(beforeRow, 0, lastRow) * width + x0;
        before1[m] = clamp(beforeRow + 1, 0, lastRow) * width + x0;
    }
}

// The columns pass on whole runs of the input for the CORE_LINE_ROWS runs
// from (x0, y0), each wholly inside both textures' widths: per tap and row
// the four rows of the original pass, each read as one run. The rows of
// neighbouring pixels' taps, read one after another, overlap, and so mostly
// come from the nearest cache. Rows past the output are not written.
CORE_INLINE void coreConvolveColumnRuns(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), int format,
                                        __constant const CoreConvolveLineUniforms* u,
                                        __global const float* weights, __global const float* offsets, int x0,
                                        int y0)
{
    const int width = inputInfo.x, lastRow = inputInfo.y - 1;
    CoreRun sum[CORE_LINE_ROWS];
    for (int m = 0; m < CORE_LINE_ROWS; ++m)
        sum[m] = coreClearedRun();
    for (int i = 0; i < u->tapCount; ++i) {
        const float offset = u->directionY * offsets[i];
        const float weight = weights[i];
        // Where all the rows' samples lie first, then their reads, which
        // then start sooner: the run's first texel in each of the four rows
        // a row's tap reads (after, after + 1, before, before + 1).
        float afterT[CORE_LINE_ROWS], beforeT[CORE_LINE_ROWS];
        int after0[CORE_LINE_ROWS], after1[CORE_LINE_ROWS], before0[CORE_LINE_ROWS], before1[CORE_LINE_ROWS];
        // Positions of at least 1 (those of the first row are the least):
        // their floor is their truncation, which costs far less than the
        // library's floor.
        const float top = (float)y0, bottom = (float)(y0 + CORE_LINE_ROWS - 1);
        if (top + offset >= 1.0f && top + -offset >= 1.0f && bottom + offset < CORE_EXACT_INTEGERS &&
            bottom + -offset < CORE_EXACT_INTEGERS)
            coreColumnSamples(y0, offset, lastRow, width, x0, true, afterT, beforeT, after0, after1, before0,
                              before1);
        else
            coreColumnSamples(y0, offset, lastRow, width, x0, false, afterT, beforeT, after0, after1, before0,
                              before1);
        for (int m = 0; m < CORE_LINE_ROWS; ++m) {
            const CoreRun a = coreRunLoad(input, format, after0[m]);
            const CoreRun b = coreRunLoad(input, format, after1[m]);
            const CoreRun c = coreRunLoad(input, format, before0[m]);
            const CoreRun d = coreRunLoad(input, format, before1[m]);
            sum[m].lo += weight * ((a.lo + (b.lo - a.lo) * afterT[m]) + (c.lo + (d.lo - c.lo) * beforeT[m]));
            sum[m].hi += weight * ((a.hi + (b.hi - a.hi) * afterT[m]) + (c.hi + (d.hi - c.hi) * beforeT[m]));
        }
    }
    for (int m = 0; m < CORE_LINE_ROWS && y0 + m < outputInfo.y; ++m)
        coreRunStore(output, outputInfo.w, (y0 + m) * outputInfo.x + x0, sum[m]);
}

// The rows pass on whole runs of the input: per tap and pixel the two linear
// samples of coreSampleAlongAxis, where pixel k of the run reads texels
// first + k and first + k + 1 of its row at both offsets, all inside the
// row. False, with nothing written, as soon as a tap reads otherwise.
CORE_INLINE bool coreConvolveRowRuns(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), int format,
                                     __constant const CoreConvolveLineUniforms* u, __global const float* weights,
                                     __global const float* offsets, int x0, int y)
{
    const int width = inputInfo.x, row = y * inputInfo.x;
    const int8 along = (int8)(0, 1, 2, 3, 4, 5, 6, 7);
    const float8 x = convert_float8((int8)(x0) + along);
    CoreRun sum = coreClearedRun();
    for (int i = 0; i < u->tapCount; ++i) {
        const float offset = u->directionX * offsets[i];
        const float weight = weights[i];
        const float8 after = x + offset, before = x + -offset;
        // Positions from 1 to the row's end (those of a run grow along it):
        // their floor is their truncation, which costs far less than the
        // library's floor.
        if (!(after.s0 >= 1.0f && before.s0 >= 1.0f && after.s7 < (float)width && before.s7 < (float)width))
            return false;
        const int8 afterFloor = convert_int8(after), beforeFloor = convert_int8(before);
        const int8 afterTexel = afterFloor - along, beforeTexel = beforeFloor - along;
        const int afterFirst = afterTexel.s0, beforeFirst = beforeTexel.s0;
        if (!all((afterTexel == (int8)(afterFirst)) & (beforeTexel == (int8)(beforeFirst))) ||
            max(afterFirst, beforeFirst) + CORE_LINE_RUN >= width)
            return false;
        const float8 afterT = after - convert_float8(afterFloor), beforeT = before - convert_float8(beforeFloor);
        const CoreRun a = coreRunLoad(input, format, row + afterFirst);
        const CoreRun b = coreRunLoad(input, format, row + afterFirst + 1);
        const CoreRun c = coreRunLoad(input, format, row + beforeFirst);
        const CoreRun d = coreRunLoad(input, format, row + beforeFirst + 1);
        const float16 afterLo = coreRunLowHalf(afterT), afterHi = coreRunHighHalf(afterT);
        const float16 beforeLo = coreRunLowHalf(beforeT), beforeHi = coreRunHighHalf(beforeT);
        sum.lo += weight * ((a.lo + (b.lo - a.lo) * afterLo) + (c.lo + (d.lo - c.lo) * beforeLo));
        sum.hi += weight * ((a.hi + (b.hi - a.hi) * afterHi) + (c.hi + (d.hi - c.hi) * beforeHi));
    }
    coreRunStore(output, outputInfo.w, y * outputInfo.x + x0, sum);
    return true;
}

#endif

// The vertical pass of coreConvolveLine for the run of pixels from (x0, y):
// coreSampleAlongAxis at +offset and -offset, whose rows and weights are the
// same for the whole run.
CORE_INLINE void coreConvolveColumn(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                    __constant const CoreConvolveLineUniforms* u, __global const float* weights,
                                    __global const float* offsets, int x0, int y)
{
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 sum[CORE_LINE_RUN];
    coreClearRun(sum);
    for (int i = 0; i < u->tapCount; ++i) {
        const float offset = u->directionY * offsets[i];
        const float after = (float)y + offset, before = (float)y + -offset;
        const float afterBase = floor(after), beforeBase = floor(before);
        const float afterT = after - afterBase, beforeT = before - beforeBase;
        const int afterRow = (int)afterBase, beforeRow = (int)beforeBase;
        const float weight = weights[i];
        for (int k = 0; k < CORE_LINE_RUN; ++k) {
            const int x = x0 + k; // past the edge: read clamped, never written
            const float4 a = READ_TEXEL2D(input, (int2)(x, afterRow));
            const float4 b = READ_TEXEL2D(input, (int2)(x, afterRow + 1));
            const float4 c = READ_TEXEL2D(input, (int2)(x, beforeRow));
            const float4 d = READ_TEXEL2D(input, (int2)(x, beforeRow + 1));
            sum[k] += weight * ((a + (b - a) * afterT) + (c + (d - c) * beforeT));
        }
    }
    coreWriteRun(TEXTURE(output), x0, y, sum);
}

// The vertical pass for the CORE_LINE_ROWS runs from (x0, y0).
CORE_INLINE void coreConvolveColumns(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                     __constant const CoreConvolveLineUniforms* u, __global const float* weights,
                                     __global const float* offsets, int x0, int y0)
{
    if (coreOutside(TEXTURE(output), x0, y0))
        return;
#ifdef ORVEL_BUFFER_TEXTURES
    if (x0 + CORE_LINE_RUN <= TEXTURE_WIDTH(input) && x0 + CORE_LINE_RUN <= TEXTURE_WIDTH(output)) {
        CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F,
                             coreConvolveColumnRuns(TEXTURE(input), TEXTURE(output), F, u, weights, offsets, x0, y0));
        return;
    }
#endif
    for (int m = 0; m < CORE_LINE_ROWS; ++m)
        coreConvolveColumn(TEXTURE(input), TEXTURE(output), u, weights, offsets, x0, y0 + m);
}

// The horizontal pass of coreConvolveLine for the run of pixels from
// (x0, y): coreSampleAlongAxis at +offset and -offset for each of them.
CORE_INLINE void coreConvolveRows(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                  __constant const CoreConvolveLineUniforms* u, __global const float* weights,
                                  __global const float* offsets, int x0, int y)
{
    if (coreOutside(TEXTURE(output), x0, y))
        return;
#ifdef ORVEL_BUFFER_TEXTURES
    if (x0 + CORE_LINE_RUN <= TEXTURE_WIDTH(output) && TEXTURE_HEIGHT(input) == TEXTURE_HEIGHT(output)) {
        bool written = false;
        CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F,
                             written = coreConvolveRowRuns(TEXTURE(input), TEXTURE(output), F, u, weights, offsets,
                                                           x0, y));
        if (written)
            return;
    }
#endif
    float4 sum[CORE_LINE_RUN];
    coreClearRun(sum);
    for (int i = 0; i < u->tapCount; ++i) {
        const float offset = u->directionX * offsets[i];
        const float weight = weights[i];
        for (int k = 0; k < CORE_LINE_RUN; ++k)
            sum[k] += weight * (coreSampleAlongAxis(TEXTURE(input), x0 + k, y, offset, true) +
                                coreSampleAlongAxis(TEXTURE(input), x0 + k, y, -offset, true));
    }
    coreWriteRun(TEXTURE(output), x0, y, sum);
}

// One pass of a separable blur whose taps come in pairs: for each pair the
// input is sampled bilinearly at +offset and -offset along the direction and
// both samples are weighted by the pair's weight.
// Passes along an axis take a run of CORE_LINE_RUN pixels per work-item,
// the others one pixel.
__kernel void coreConvolveLine(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                               __constant const CoreConvolveLineUniforms* u, __global const float* weights,
                               __global const float* offsets)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (u->directionX == 0.0f && u->directionY != 0.0f) {
        coreConvolveColumns(TEXTURE(input), TEXTURE(output), u, weights, offsets, x * CORE_LINE_RUN,
                            y * CORE_LINE_ROWS);
        return;
    }
    if (u->directionY == 0.0f) {
        coreConvolveRows(TEXTURE(input), TEXTURE(output), u, weights, offsets, x * CORE_LINE_RUN, y);
        return;
    }
    if (coreOutside(TEXTURE(output), x, y))
        return;
    float4 sum = (float4)(0.0f);
    // One loop for each axis, whose direction the compiler then knows: a
    // direction chosen inside the loop costs PoCL its vectorised reads.
    if (u->directionY == 0.0f) {
        for (int i = 0; i < u->tapCount; ++i) {
            const float offset = u->directionX * offsets[i];
            sum += weights[i] * (coreSampleAlongAxis(TEXTURE(input), x, y, offset, true) +
                                 coreSampleAlongAxis(TEXTURE(input), x, y, -offset, true));
        }
    } else {
        const float2 centre = (float2)(x + 0.5f, y + 0.5f);
        const float2 direction = (float2)(u->directionX, u->directionY);
        for (int i = 0; i < u->tapCount; ++i) {
            const float2 step = direction * offsets[i];
            sum += weights[i] * (coreSampleBilinear(TEXTURE(input), centre + step) +
                                 coreSampleBilinear(TEXTURE(input), centre - step));
        }
    }
    WRITE_TEXEL2D(output, (int2)(x, y), sum);
}

// ---------------------------------------------------------------- recursive Gaussian
//
// The fast path's wide blurs: Deriche's fourth-order recursive Gaussian as
// two second-order sections (OrvelCore/hostmaths/RecursiveGaussian.h has the
// passes and where their coefficients come from), whose cost per pixel does
// not depend on the width of the blur. A work-item takes a whole line: a
// row, or a run of CORE_RECURSIVE_COLUMNS neighbouring columns (whose texels
// share their cache lines, their four channels in the lanes of float16s),
// forwards through the causal passes and back through the anticausal ones,
// so that the line is still in the cache when it is read the second time.
// The causal sums wait in the output (buffer storage) or in `scratch`
// (images, which a kernel cannot read back), one float4 a texel. The
// coefficients are kept in scalars and the state in plain vectors: arrays
// of state cost PoCL twice the time.

typedef struct {
    float causal[2];     // c0, c1
    float anticausal[2]; // a1, a2
    float feedback[2];   // d1, d2
    float causalEdge;
    float anticausalEdge;
} CoreRecursiveSection;

typedef struct {
    CoreRecursiveSection sections[2];
} CoreRecursiveGaussian;

typedef struct {
    CoreRecursiveGaussian gauss;
    int direction; // 0 along rows, 1 along columns
    int reserved;  // 0
} ExtraRecursiveGaussianUniforms;

#define CORE_RECURSIVE_COLUMNS 8

// The two sections' coefficients, one name each.
#define CORE_RECURSIVE_TERMS(g)                                                                            \
    const float c00 = (g)->sections[0].causal[0], c01 = (g)->sections[0].causal[1];                        \
    const float a01 = (g)->sections[0].anticausal[0], a02 = (g)->sections[0].anticausal[1];                \
    const float d01 = (g)->sections[0].feedback[0], d02 = (g)->sections[0].feedback[1];                    \
    const float e0 = (g)->sections[0].causalEdge, f0 = (g)->sections[0].anticausalEdge;                    \
    const float c10 = (g)->sections[1].causal[0], c11 = (g)->sections[1].causal[1];                        \
    const float a11 = (g)->sections[1].anticausal[0], a12 = (g)->sections[1].anticausal[1];                \
    const float d11 = (g)->sections[1].feedback[0], d12 = (g)->sections[1].feedback[1];                    \
    const float e1 = (g)->sections[1].causalEdge, f1 = (g)->sections[1].anticausalEdge

// One causal step of both sections at sample x (x1 the sample before, p and
// q the sections' last two results), summed into v; the state moves on.
#define CORE_RECURSIVE_CAUSAL(T, x, x1, p1, p2, q1, q2, v)                                                 \
    do {                                                                                                   \
        const T v0_ = c00 * (x) + c01 * (x1) - d02 * (p2) - d01 * (p1);                                    \
        const T v1_ = c10 * (x) + c11 * (x1) - d12 * (q2) - d11 * (q1);                                    \
        p2 = p1;                                                                                           \
        p1 = v0_;                                                                                          \
        q2 = q1;                                                                                           \
        q1 = v1_;                                                                                          \
        x1 = (x);                                                                                          \
        v = v0_ + v1_;                                                                                     \
    } while (0)

// One anticausal step before the samples x1, x2 (the two after), summed into
// v; the state moves on to take x.
#define CORE_RECURSIVE_ANTICAUSAL(T, x, x1, x2, p1, p2, q1, q2, v)                                         \
    do {                                                                                                   \
        const T v0_ = a01 * (x1) + a02 * (x2) - d02 * (p2) - d01 * (p1);                                   \
        const T v1_ = a11 * (x1) + a12 * (x2) - d12 * (q2) - d11 * (q1);                                   \
        p2 = p1;                                                                                           \
        p1 = v0_;                                                                                          \
        q2 = q1;                                                                                           \
        q1 = v1_;                                                                                          \
        x2 = x1;                                                                                           \
        x1 = (x);                                                                                          \
        v = v0_ + v1_;                                                                                     \
    } while (0)

#ifdef ORVEL_BUFFER_TEXTURES
#define CORE_CAUSAL_STORE(output, outF, scratch, x, y, value) WRITE_TEXEL2D_AS(output, outF, x, y, value)
#define CORE_CAUSAL_LOAD(output, outF, scratch, x, y) READ_TEXEL2D_AS(output, outF, x, y)
#else
#define CORE_CAUSAL_STORE(output, outF, scratch, x, y, value) \
    (scratch)[(y) * TEXTURE_WIDTH(output) + (x)] = (value)
#define CORE_CAUSAL_LOAD(output, outF, scratch, x, y) ((scratch)[(y) * TEXTURE_WIDTH(output) + (x)])
#endif

// Row y, read in format F and written in outF.
CORE_INLINE void coreRecursiveRow(TEXTURE2D_IN(input), const int F, TEXTURE2D_OUT(output), const int outF,
                                  __global float4* scratch, __constant const CoreRecursiveGaussian* g, int y)
{
    CORE_RECURSIVE_TERMS(g);
    const int width = TEXTURE_WIDTH(output);
    float4 x1 = READ_TEXEL2D_AS(input, F, 0, y), x2;
    float4 p1 = x1 * e0, p2 = p1, q1 = x1 * e1, q2 = q1, v;
    for (int i = 0; i < width; ++i) {
        const float4 x = READ_TEXEL2D_AS(input, F, i, y);
        CORE_RECURSIVE_CAUSAL(float4, x, x1, p1, p2, q1, q2, v);
        CORE_CAUSAL_STORE(output, outF, scratch, i, y, v);
    }
    x1 = READ_TEXEL2D_AS(input, F, width - 1, y);
    x2 = x1;
    p1 = x1 * f0, p2 = p1, q1 = x1 * f1, q2 = q1;
    for (int i = width - 1; i >= 0; --i) {
        const float4 x = READ_TEXEL2D_AS(input, F, i, y);
        CORE_RECURSIVE_ANTICAUSAL(float4, x, x1, x2, p1, p2, q1, q2, v);
        WRITE_TEXEL2D_AS(output, outF, i, y, CORE_CAUSAL_LOAD(output, outF, scratch, i, y) + v);
    }
}

// Four texels of row y from column x (columns past `last` read the last
// one), in format F, their channels one after another.
CORE_INLINE float16 coreRecursiveLoad4(TEXTURE2D_IN(image), const int F, int x, int y, int last)
{
    return (float16)(READ_TEXEL2D_AS(image, F, min(x, last), y), READ_TEXEL2D_AS(image, F, min(x + 1, last), y),
                     READ_TEXEL2D_AS(image, F, min(x + 2, last), y), READ_TEXEL2D_AS(image, F, min(x + 3, last), y));
}

// The causal sums of four texels from column x of row y (those inside
// `lanes` columns of x0).
CORE_INLINE float16 coreRecursiveCausalLoad4(TEXTURE2D_OUT(output), const int outF, __global float4* scratch, int x,
                                             int y, int last)
{
    return (float16)(CORE_CAUSAL_LOAD(output, outF, scratch, min(x, last), y),
                     CORE_CAUSAL_LOAD(output, outF, scratch, min(x + 1, last), y),
                     CORE_CAUSAL_LOAD(output, outF, scratch, min(x + 2, last), y),
                     CORE_CAUSAL_LOAD(output, outF, scratch, min(x + 3, last), y));
}

// Writes the texels of `v` from column x of row y that lie inside the
// image; `causal` selects the causal store.
CORE_INLINE void coreRecursiveStore4(TEXTURE2D_OUT(output), const int outF, __global float4* scratch, int x, int y,
                                     float16 v, bool causal)
{
    const int width = TEXTURE_WIDTH(output);
    const float4 t[4] = {v.s0123, v.s4567, v.s89ab, v.scdef};
    #pragma unroll
    for (int k = 0; k < 4; ++k)
        if (x + k < width) {
            if (causal)
                CORE_CAUSAL_STORE(output, outF, scratch, x + k, y, t[k]);
            else
                WRITE_TEXEL2D_AS(output, outF, x + k, y, t[k]);
        }
}

// Columns x0 ... x0 + CORE_RECURSIVE_COLUMNS - 1 (those inside the image),
// read in format F and written in outF, four columns to a float16.
CORE_INLINE void coreRecursiveColumns(TEXTURE2D_IN(input), const int F, TEXTURE2D_OUT(output), const int outF,
                                      __global float4* scratch, __constant const CoreRecursiveGaussian* g, int x0)
{
    CORE_RECURSIVE_TERMS(g);
    const int height = TEXTURE_HEIGHT(output), last = TEXTURE_WIDTH(output) - 1;
    const int xb = x0 + 4;
    float16 x1a = coreRecursiveLoad4(TEXTURE(input), F, x0, 0, last), x2a;
    float16 x1b = coreRecursiveLoad4(TEXTURE(input), F, xb, 0, last), x2b;
    float16 p1a = x1a * e0, p2a = p1a, q1a = x1a * e1, q2a = q1a, va;
    float16 p1b = x1b * e0, p2b = p1b, q1b = x1b * e1, q2b = q1b, vb;
    for (int j = 0; j < height; ++j) {
        const float16 xa = coreRecursiveLoad4(TEXTURE(input), F, x0, j, last);
        const float16 xbv = coreRecursiveLoad4(TEXTURE(input), F, xb, j, last);
        CORE_RECURSIVE_CAUSAL(float16, xa, x1a, p1a, p2a, q1a, q2a, va);
        CORE_RECURSIVE_CAUSAL(float16, xbv, x1b, p1b, p2b, q1b, q2b, vb);
        coreRecursiveStore4(TEXTURE(output), outF, scratch, x0, j, va, true);
        coreRecursiveStore4(TEXTURE(output), outF, scratch, xb, j, vb, true);
    }
    x1a = coreRecursiveLoad4(TEXTURE(input), F, x0, height - 1, last);
    x1b = coreRecursiveLoad4(TEXTURE(input), F, xb, height - 1, last);
    x2a = x1a, x2b = x1b;
    p1a = x1a * f0, p2a = p1a, q1a = x1a * f1, q2a = q1a;
    p1b = x1b * f0, p2b = p1b, q1b = x1b * f1, q2b = q1b;
    for (int j = height - 1; j >= 0; --j) {
        const float16 xa = coreRecursiveLoad4(TEXTURE(input), F, x0, j, last);
        const float16 xbv = coreRecursiveLoad4(TEXTURE(input), F, xb, j, last);
        CORE_RECURSIVE_ANTICAUSAL(float16, xa, x1a, x2a, p1a, p2a, q1a, q2a, va);
        CORE_RECURSIVE_ANTICAUSAL(float16, xbv, x1b, x2b, p1b, p2b, q1b, q2b, vb);
        coreRecursiveStore4(TEXTURE(output), outF, scratch, x0, j,
                            coreRecursiveCausalLoad4(TEXTURE(output), outF, scratch, x0, j, last) + va, false);
        coreRecursiveStore4(TEXTURE(output), outF, scratch, xb, j,
                            coreRecursiveCausalLoad4(TEXTURE(output), outF, scratch, xb, j, last) + vb, false);
    }
}

// Textures [input, output] of one size; the record at buffer 0, the causal
// scratch (texels of the output, used with images only) at buffer 1. Grid:
// one work-item a row (direction 0), or one a run of CORE_RECURSIVE_COLUMNS
// columns (direction 1).
__kernel void extraRecursiveGaussian(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                     __constant const ExtraRecursiveGaussianUniforms* u, __global float4* scratch)
{
    const int line = get_global_id(0);
    if (u->direction == 0) {
        if (line >= TEXTURE_HEIGHT(output))
            return;
        if (TEXTURE_FORMAT(input) == TEXTURE_FORMAT(output))
            CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F,
                                 coreRecursiveRow(TEXTURE(input), F, TEXTURE(output), F, scratch, &u->gauss, line));
        else
            coreRecursiveRow(TEXTURE(input), TEXTURE_FORMAT(input), TEXTURE(output), TEXTURE_FORMAT(output),
                             scratch, &u->gauss, line);
    } else {
        const int x0 = line * CORE_RECURSIVE_COLUMNS;
        if (x0 >= TEXTURE_WIDTH(output))
            return;
        if (TEXTURE_FORMAT(input) == TEXTURE_FORMAT(output))
            CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F,
                                 coreRecursiveColumns(TEXTURE(input), F, TEXTURE(output), F, scratch, &u->gauss, x0));
        else
            coreRecursiveColumns(TEXTURE(input), TEXTURE_FORMAT(input), TEXTURE(output), TEXTURE_FORMAT(output),
                                 scratch, &u->gauss, x0);
    }
}

// ---------------------------------------------------------------- 3D tables

// Trilinear lookup in an N x N x N table image, texel (x, y, z) holding the
// entry of red x, green y, blue z. `t` is the input normalised to the table's
// domain (0 is the first entry of an axis, 1 the last); it is clamped into
// [0, 1], so a NaN channel reads as the first entry. Interpolates along red,
// then green, then blue, by hand rather than with the sampler's linear filter
// (whose weights some GPUs keep to 8 bits).
CORE_INLINE float4 coreSampleLattice3D(TEXTURE3D_IN(table), float3 t)
{
    const int n = TEXTURE_WIDTH(table);
    const float3 p = clamp(t, 0.0f, 1.0f) * (float)(n - 1);
    const float3 base = floor(p);
    const float3 f = p - base;
    const int3 i0 = convert_int3(base);
#ifdef ORVEL_BUFFER_TEXTURES
    // The corners clamped once per axis rather than once per read.
    const int4 size = tableInfo;
    const int x0 = clamp(i0.x, 0, size.x - 1), x1 = min(x0 + 1, size.x - 1);
    const int y0 = clamp(i0.y, 0, size.y - 1), y1 = min(y0 + 1, size.y - 1);
    const int z0 = clamp(i0.z, 0, size.z - 1), z1 = min(z0 + 1, size.z - 1);
    const int r00 = (z0 * size.y + y0) * size.x, r10 = (z0 * size.y + y1) * size.x;
    const int r01 = (z1 * size.y + y0) * size.x, r11 = (z1 * size.y + y1) * size.x;
    const float4 c000 = coreTexelLoad(table, size.w, r00 + x0);
    const float4 c100 = coreTexelLoad(table, size.w, r00 + x1);
    const float4 c010 = coreTexelLoad(table, size.w, r10 + x0);
    const float4 c110 = coreTexelLoad(table, size.w, r10 + x1);
    const float4 c001 = coreTexelLoad(table, size.w, r01 + x0);
    const float4 c101 = coreTexelLoad(table, size.w, r01 + x1);
    const float4 c011 = coreTexelLoad(table, size.w, r11 + x0);
    const float4 c111 = coreTexelLoad(table, size.w, r11 + x1);
#else
    const int3 i1 = min(i0 + 1, n - 1);
    const float4 c000 = READ_TEXEL3D(table, (int3)(i0.x, i0.y, i0.z));
    const float4 c100 = READ_TEXEL3D(table, (int3)(i1.x, i0.y, i0.z));
    const float4 c010 = READ_TEXEL3D(table, (int3)(i0.x, i1.y, i0.z));
    const float4 c110 = READ_TEXEL3D(table, (int3)(i1.x, i1.y, i0.z));
    const float4 c001 = READ_TEXEL3D(table, (int3)(i0.x, i0.y, i1.z));
    const float4 c101 = READ_TEXEL3D(table, (int3)(i1.x, i0.y, i1.z));
    const float4 c011 = READ_TEXEL3D(table, (int3)(i0.x, i1.y, i1.z));
    const float4 c111 = READ_TEXEL3D(table, (int3)(i1.x, i1.y, i1.z));
#endif
    const float4 c00 = c000 + (c100 - c000) * f.x;
    const float4 c10 = c010 + (c110 - c010) * f.x;
    const float4 c01 = c001 + (c101 - c001) * f.x;
    const float4 c11 = c011 + (c111 - c011) * f.x;
    const float4 c0 = c00 + (c10 - c00) * f.y;
    const float4 c1 = c01 + (c11 - c01) * f.y;
    return c0 + (c1 - c0) * f.z;
}

#ifdef ORVEL_BUFFER_TEXTURES
// coreSampleLattice3D at the run's eight points (t given as three channels
// of lanes): the corners found in lanes, then read and interpolated point by
// point.
CORE_INLINE void coreSampleLattice3DRun(TEXTURE3D_IN(table), CorePixelRun tx, CorePixelRun ty, CorePixelRun tz,
                                        float4* sample)
{
    const int n = TEXTURE_WIDTH(table);
    const CorePixelRun px = clamp(tx, 0.0f, 1.0f) * (float)(n - 1);
    const CorePixelRun py = clamp(ty, 0.0f, 1.0f) * (float)(n - 1);
    const CorePixelRun pz = clamp(tz, 0.0f, 1.0f) * (float)(n - 1);
    const CorePixelRun bx = floor(px), by = floor(py), bz = floor(pz);
    float fx[CORE_PIXEL_RUN], fy[CORE_PIXEL_RUN], fz[CORE_PIXEL_RUN];
    vstore8(px - bx, 0, fx);
    vstore8(py - by, 0, fy);
    vstore8(pz - bz, 0, fz);
    const int4 size = tableInfo;
    const int8 x0 = clamp(convert_int8(bx), 0, size.x - 1), x1 = min(x0 + 1, size.x - 1);
    const int8 y0 = clamp(convert_int8(by), 0, size.y - 1), y1 = min(y0 + 1, size.y - 1);
    const int8 z0 = clamp(convert_int8(bz), 0, size.z - 1), z1 = min(z0 + 1, size.z - 1);
    const int8 r00 = (z0 * size.y + y0) * size.x, r10 = (z0 * size.y + y1) * size.x;
    const int8 r01 = (z1 * size.y + y0) * size.x, r11 = (z1 * size.y + y1) * size.x;
    int i000[CORE_PIXEL_RUN], i100[CORE_PIXEL_RUN], i010[CORE_PIXEL_RUN], i110[CORE_PIXEL_RUN];
    int i001[CORE_PIXEL_RUN], i101[CORE_PIXEL_RUN], i011[CORE_PIXEL_RUN], i111[CORE_PIXEL_RUN];
    vstore8(r00 + x0, 0, i000);
    vstore8(r00 + x1, 0, i100);
    vstore8(r10 + x0, 0, i010);
    vstore8(r10 + x1, 0, i110);
    vstore8(r01 + x0, 0, i001);
    vstore8(r01 + x1, 0, i101);
    vstore8(r11 + x0, 0, i011);
    vstore8(r11 + x1, 0, i111);
    float4 c000[CORE_PIXEL_RUN], c100[CORE_PIXEL_RUN], c010[CORE_PIXEL_RUN], c110[CORE_PIXEL_RUN];
    float4 c001[CORE_PIXEL_RUN], c101[CORE_PIXEL_RUN], c011[CORE_PIXEL_RUN], c111[CORE_PIXEL_RUN];
    // The format tested once for all eight corners.
    const int format = size.w == CORE_TEXELS_RGBA32F ? CORE_TEXELS_RGBA32F : size.w;
    if (format == CORE_TEXELS_RGBA32F) {
        coreTexelGather(table, CORE_TEXELS_RGBA32F, i000, c000);
        coreTexelGather(table, CORE_TEXELS_RGBA32F, i100, c100);
        coreTexelGather(table, CORE_TEXELS_RGBA32F, i010, c010);
        coreTexelGather(table, CORE_TEXELS_RGBA32F, i110, c110);
        coreTexelGather(table, CORE_TEXELS_RGBA32F, i001, c001);
        coreTexelGather(table, CORE_TEXELS_RGBA32F, i101, c101);
        coreTexelGather(table, CORE_TEXELS_RGBA32F, i011, c011);
        coreTexelGather(table, CORE_TEXELS_RGBA32F, i111, c111);
    } else {
        coreTexelGather(table, format, i000, c000);
        coreTexelGather(table, format, i100, c100);
        coreTexelGather(table, format, i010, c010);
        coreTexelGather(table, format, i110, c110);
        coreTexelGather(table, format, i001, c001);
        coreTexelGather(table, format, i101, c101);
        coreTexelGather(table, format, i011, c011);
        coreTexelGather(table, format, i111, c111);
    }
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float4 c00 = c000[k] + (c100[k] - c000[k]) * fx[k];
        const float4 c10 = c010[k] + (c110[k] - c010[k]) * fx[k];
        const float4 c01 = c001[k] + (c101[k] - c001[k]) * fx[k];
        const float4 c11 = c011[k] + (c111[k] - c011[k]) * fx[k];
        const float4 c0 = c00 + (c10 - c00) * fy[k];
        const float4 c1 = c01 + (c11 - c01) * fy[k];
        sample[k] = c0 + (c1 - c0) * fz[k];
    }
}

#endif

// ---------------------------------------------------------------- film grain
//
// Film grain is generated on a reference film canvas, one texel per canvas
// pixel, and resampled onto the image: its structure keeps its physical size
// whatever the output resolution, and a smaller output averages more texels
// into each pixel, as a scan of the same film would. Scan noise is made per
// output pixel instead. All noise comes from an integer hash of the position
// and of a seed drawn from the time value: the same time gives the same grain
// on every render (photographs always use one time), a new time new grain
// (each video frame carries its own).
//
// The grain kernels are built in both programs; the engine may take them from
// the fast-math one.

typedef struct {
    float limit; // soft limit of a grain value, in standard deviations (1.6)
    float scale; // clump size of the grain in canvas texels
    float color; // 0 the same grain in every channel ... 1 independent channels
    float gain;  // 1.0
    float time;  // grain clock
    int seed;    // 1
    int salt;    // 1
} CoreGrainGeneratorUniforms;

typedef struct {
    float amount;     // strength
    float shadows;    // tone response at black, mid-grey and white
    float midtones;
    float highlights;
} CoreGrainToneUniforms;

typedef struct {
    float scale; // noise cell size in output pixels
    float amount;
    float shadows;
    float midtones;
    float highlights;
    float limit; // 1.6
    float color;
    float time;
    int seed; // 1
} CoreScanGrainUniforms;

typedef struct {
    uint referenceWidth; // grain texture size on the reference canvas
    uint referenceHeight;
    uint outputWidth;
    uint outputHeight;
    float scale; // resampler scale: canvas texels per grain texel
    uint packed; // 1: the grain texture holds 3 x 3 texels per output pixel
} CoreCompactGrainUniforms;

typedef struct {
    int halfWidth; // K: 2K + 1 taps
    int reserved;  // 0
    int stepX;     // (1, 0) horizontal, (0, 1) vertical
    int stepY;
} CoreLineFilterUniforms;

// Strength of grain at amount 1 and tone 1, in encoded values per unit of
// grain deviation.
__constant float coreGrainStrength = 0.2f;
// Widest footprint, in texels per axis, that the resamplers read in full.
#define CORE_GRAIN_MAX_TAPS 24

// The hash's steps, for a uint or a vector of them.
#define CORE_GRAIN_HASH(v) \
    v ^= v >> 16;          \
    v *= 0x7feb352du;      \
    v ^= v >> 15;          \
    v *= 0x846ca68bu;      \
    v ^= v >> 16

CORE_INLINE uint coreGrainHash(uint v)
{
    CORE_GRAIN_HASH(v);
    return v;
}


CORE_INLINE uint coreGrainSeed(float time, int seed, int salt)
{
    return coreGrainHash(as_uint(time) ^ coreGrainHash((uint)seed * 0x9e3779b9u + (uint)salt));
}

// Texels per work-item of the grain generators: neighbouring texels share
// lattice points, so a block of runs along rows, one below the other,
// hashes each point once. The host's grids are a block wide and high per
// work-item (grain.cpp). The generators work on a run a colour channel at a
// time, in eight-wide vectors.
#define CORE_GRAIN_RUN 8
#define CORE_GRAIN_ROWS 4

// Independent zero-mean, unit-variance noise of the lattice points (x.sk, y)
// for red, green, blue and a shared monochrome value, each channel in a
// vector: each the centred sum of two 8-bit uniforms (a triangular
// distribution).
CORE_INLINE void coreGrainLattice8(int8 x, int y, uint seed, float8* channels)
{
    const uint h0 = coreGrainHash((uint)y * 0xd8163841u ^ seed);
    uint8 h1 = as_uint8(x) * 0x8da6b343u ^ h0;
    CORE_GRAIN_HASH(h1);
    uint8 h2 = h1 ^ 0x9e3779b9u;
    CORE_GRAIN_HASH(h2);
    _Pragma("unroll") for (int c = 0; c < 4; ++c)
    {
        const uint shift = 8u * (uint)c;
        const uint8 a = (h1 >> shift) & 255u;
        const uint8 b = (h2 >> shift) & 255u;
        channels[c] = (convert_float8(a + b) - 255.0f) * 0.0095684f; // 1 / sqrt(2 (256^2 - 1) / 12)
    }
}

// coreGrainLattice8 of the points (x0 - 1 + k, y), k < 16, sixteen lanes a
// channel; the run needs the first CORE_GRAIN_RUN + 2 of them.
CORE_INLINE void coreGrainLatticeRow(int x0, int y, uint seed, float16* channels)
{
    const uint h0 = coreGrainHash((uint)y * 0xd8163841u ^ seed);
    const uint16 x =
        (uint16)((uint)(x0 - 1)) + (uint16)(0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u);
    uint16 h1 = x * 0x8da6b343u ^ h0;
    CORE_GRAIN_HASH(h1);
    uint16 h2 = h1 ^ 0x9e3779b9u;
    CORE_GRAIN_HASH(h2);
    for (int c = 0; c < 4; ++c) {
        const uint shift = 8u * (uint)c;
        const uint16 a = (h1 >> shift) & 255u;
        const uint16 b = (h2 >> shift) & 255u;
        const uint16 sum = a + b;
        const float16 v = (float16)(convert_float8(sum.lo), convert_float8(sum.hi));
        channels[c] = (v - 255.0f) * 0.0095684f; // 1 / sqrt(2 (256^2 - 1) / 12)
    }
}

// The weights of the 3 x 3 Gaussian that smooths the lattice noise, whose
// width grows with the clump size `scale` (so larger grain has softer,
// larger clumps): edge and corner weights and the normalisation that keeps
// unit variance.
CORE_INLINE void coreGrainSmoothing(float scale, float* w1, float* w2, float* norm)
{
    const float sigma = 0.45f * scale;
    *w1 = exp(-0.5f / (sigma * sigma));
    *w2 = *w1 * *w1;
    *norm = rsqrt(1.0f + 4.0f * (*w1 * *w1) + 4.0f * (*w2 * *w2));
}

// Unit-variance grain of the canvas texels (x0 + k, y), k < CORE_GRAIN_RUN,
// one channel a vector, from the lattice rows y - 1, y and y + 1
// (coreGrainLatticeRow): the lattice noise smoothed with coreGrainSmoothing's
// weights.
CORE_INLINE void coreGrainTexelRun(const float16* above, const float16* row, const float16* below, float w1,
                                   float w2, float norm, float8* texels)
{
    for (int c = 0; c < 4; ++c) {
        const float8 edges = row[c].s01234567 + row[c].s23456789 + above[c].s12345678 + below[c].s12345678;
        const float8 corners =
            above[c].s01234567 + above[c].s23456789 + below[c].s01234567 + below[c].s23456789;
        texels[c] = (row[c].s12345678 + w1 * edges + w2 * corners) * norm;
    }
}

// Colour mix and soft limit of a run's texels, one channel a vector, in
// place: `color` blends the shared monochrome grain with independent
// per-channel grain (keeping unit variance), then values are pressed
// smoothly towards +-limit. Alpha carries the monochrome grain.
CORE_INLINE void coreGrainShapeRun(float8* n, float color, float limit, float gain)
{
    const float mono = 1.0f - color;
    const float norm = rsqrt(mono * mono + color * color);
    _Pragma("unroll") for (int c = 0; c < 3; ++c)
    {
        n[c] = (n[c] * color + n[3] * mono) * norm;
    }
    _Pragma("unroll") for (int c = 0; c < 4; ++c)
    {
        const float8 q = n[c] / limit;
        n[c] = n[c] * rsqrt(1.0f + q * q);
        n[c] = n[c] * gain;
    }
}

// The eight texels of a run held one channel a vector.
CORE_INLINE void coreGrainTexelsOf(const float8* n, float4* texels)
{
    float channels[4][8];
    for (int c = 0; c < 4; ++c)
        vstore8(n[c], 0, channels[c]);
    for (int k = 0; k < 8; ++k)
        texels[k] = (float4)(channels[0][k], channels[1][k], channels[2][k], channels[3][k]);
}

// The run's texels from x0 on (those inside the texture), one channel a
// vector.
CORE_INLINE void coreGrainWriteRun(TEXTURE2D_OUT(grain), int x0, int y, const float8* n)
{
    float4 texels[CORE_GRAIN_RUN];
    coreGrainTexelsOf(n, texels);
    for (int k = 0; k < CORE_GRAIN_RUN && x0 + k < TEXTURE_WIDTH(grain); ++k)
        WRITE_TEXEL2D(grain, (int2)(x0 + k, y), texels[k]);
}

// The block of texels from (x0, y0) on, CORE_GRAIN_RUN wide and
// CORE_GRAIN_ROWS high (those inside the texture): coreGrainTexelRun and
// coreGrainShapeRun of each run, times `amplitude`.
CORE_INLINE void coreGrainBlock(TEXTURE2D_OUT(grain), int x0, int y0, uint seed, float w1, float w2, float norm,
                                float color, float limit, float gain, float amplitude)
{
    float16 lattice[CORE_GRAIN_ROWS + 2][4];
    for (int r = 0; r < CORE_GRAIN_ROWS + 2; ++r)
        coreGrainLatticeRow(x0, y0 - 1 + r, seed, lattice[r]);
    for (int r = 0; r < CORE_GRAIN_ROWS && y0 + r < TEXTURE_HEIGHT(grain); ++r) {
        float8 n[4];
        coreGrainTexelRun(lattice[r], lattice[r + 1], lattice[r + 2], w1, w2, norm, n);
        coreGrainShapeRun(n, color, limit, gain);
        for (int c = 0; c < 4; ++c)
            n[c] = n[c] * amplitude;
        coreGrainWriteRun(TEXTURE(grain), x0, y0 + r, n);
    }
}

// One axis of a resampling footprint: a box `span` texels wide (at least one,
// so magnification interpolates linearly) centred on `centre`. Each texel is
// weighted by the part of it the box covers; a box wider than
// CORE_GRAIN_MAX_TAPS texels takes that many evenly spaced texels instead.
// `gain` rescales the weighted sum so that its variance is that of a true
// box average of independent texels (1 / span) wherever the box lies on the
// texel grid; without it the grain's strength would ripple with the box's
// sub-texel position.
typedef struct {
    float lo;
    float hi;
    float width;
    int first;
    int count;
    int strided;
    float gain;
} CoreGrainAxis;

CORE_INLINE int coreGrainTapIndex(const CoreGrainAxis* a, int k)
{
    if (a->strided)
        return (int)floor(a->lo + ((float)k + 0.5f) * (a->width / (float)CORE_GRAIN_MAX_TAPS));
    return a->first + k;
}

CORE_INLINE float coreGrainTapWeight(const CoreGrainAxis* a, int k)
{
    if (a->strided)
        return 1.0f / (float)CORE_GRAIN_MAX_TAPS;
    const float i = (float)(a->first + k);
    return (min(a->hi, i + 1.0f) - max(a->lo, i)) / a->width;
}

CORE_INLINE CoreGrainAxis coreGrainAxis(float centre, float span)
{
    CoreGrainAxis a;
    a.width = max(span, 1.0f);
    a.lo = centre - 0.5f * a.width;
    a.hi = a.lo + a.width;
    a.first = (int)floor(a.lo);
    a.count = (int)ceil(a.hi) - a.first;
    a.strided = a.count > CORE_GRAIN_MAX_TAPS;
    if (a.strided)
        a.count = CORE_GRAIN_MAX_TAPS;
    float squares = 0.0f;
    for (int k = 0; k < a.count; ++k) {
        const float w = coreGrainTapWeight(&a, k);
        squares += w * w;
    }
    a.gain = rsqrt(a.width * squares);
    return a;
}

CORE_INLINE float4 coreGrainFootprint(TEXTURE2D_IN(grain), float2 centre, float2 span)
{
    const CoreGrainAxis ax = coreGrainAxis(centre.x, span.x);
    const CoreGrainAxis ay = coreGrainAxis(centre.y, span.y);
    float4 sum = (float4)(0.0f);
    for (int j = 0; j < ay.count; ++j) {
        const int gy = coreGrainTapIndex(&ay, j);
        float4 row = (float4)(0.0f);
        for (int i = 0; i < ax.count; ++i)
            row += coreGrainTapWeight(&ax, i) * READ_TEXEL2D(grain, (int2)(coreGrainTapIndex(&ax, i), gy));
        sum += coreGrainTapWeight(&ay, j) * row;
    }
    return sum * (ax.gain * ay.gain);
}

// Output pixels per work-item of the grain resamplers: a run along a row,
// whose pixels share the vertical axis of their footprints and take their
// horizontal axes eight at a time: the engine's pixel run, so that the
// host's grids are its pixel-run grids (grain.cpp).
#define CORE_GRAIN_PIXELS CORE_PIXEL_RUN
// Widest footprint, in texels per axis, that the resamplers read through
// unrolled loops. The loops run to this bound and stop at their `taps`, a
// constant where they are inlined; the helpers taking `taps` are static
// (CORE_INLINE), so that no copy with an unknown count is kept to unroll.
#define CORE_GRAIN_RUN_TAPS 4

// One axis of a footprint of at most `taps` texels: coreGrainAxis's first
// texel, weights and gain, each weight computed once; a tap past the box's
// own count weighs zero and adds nothing to the sums.
CORE_INLINE void coreGrainAxisTaps(float centre, float width, const int taps, int* first, float* weights,
                                   float* gain)
{
    const float lo = centre - 0.5f * width;
    const float hi = lo + width;
    *first = (int)floor(lo);
    const int count = (int)ceil(hi) - *first;
    float squares = 0.0f;
    _Pragma("unroll") for (int k = 0; k < CORE_GRAIN_RUN_TAPS && k < taps; ++k)
    {
        const float i = (float)(*first + k);
        const float w = (min(hi, i + 1.0f) - max(lo, i)) / width;
        weights[k] = k < count ? w : 0.0f;
        squares += weights[k] * weights[k];
    }
    *gain = rsqrt(width * squares);
}

// coreGrainFootprint of a run's pixels, for boxes of at most `taps` texels
// per axis: the horizontal axes as coreGrainAxisTaps eight at a time
// (scalars widened before they meet a product, which keeps every sum and
// product of the single form), the taps of every pixel then in its order.
CORE_INLINE void coreGrainFootprintRun(TEXTURE2D_IN(grain), float8 cx, float cy, float2 width, const int taps,
                                       float4* g)
{
    int fy;
    float wy[CORE_GRAIN_RUN_TAPS], gy;
    coreGrainAxisTaps(cy, width.y, taps, &fy, wy, &gy);
    const float8 wide = (float8)(width.x);
    const float8 lo = cx - 0.5f * wide;
    const float8 hi = lo + wide;
    const int8 first = convert_int8(floor(lo));
    const int8 count = convert_int8(ceil(hi)) - first;
    float8 squares = (float8)(0.0f);
    float wx[CORE_GRAIN_RUN_TAPS][CORE_GRAIN_PIXELS];
    int columns[CORE_GRAIN_RUN_TAPS][CORE_GRAIN_PIXELS], rows[CORE_GRAIN_RUN_TAPS];
    _Pragma("unroll") for (int k = 0; k < CORE_GRAIN_RUN_TAPS && k < taps; ++k)
    {
        const float8 i = convert_float8(first + k);
        const float8 w = select((float8)(0.0f), (min(hi, i + 1.0f) - max(lo, i)) / wide, (int8)(k) < count);
        squares += w * w;
        vstore8(w, 0, wx[k]);
#ifdef ORVEL_BUFFER_TEXTURES
        // The taps share their clamps: a column's for every row, a row's
        // for every pixel.
        vstore8(clamp(first + k, 0, grainInfo.x - 1), 0, columns[k]);
        rows[k] = clamp(fy + k, 0, grainInfo.y - 1) * grainInfo.x;
#else
        vstore8(first + k, 0, columns[k]);
        rows[k] = fy + k;
#endif
    }
    float gains[CORE_GRAIN_PIXELS];
    vstore8(rsqrt(wide * squares) * gy, 0, gains);
    for (int p = 0; p < CORE_GRAIN_PIXELS; ++p) {
        float4 sum = (float4)(0.0f);
        _Pragma("unroll") for (int j = 0; j < CORE_GRAIN_RUN_TAPS && j < taps; ++j)
        {
            float4 row = (float4)(0.0f);
            _Pragma("unroll") for (int i = 0; i < CORE_GRAIN_RUN_TAPS && i < taps; ++i)
#ifdef ORVEL_BUFFER_TEXTURES
                row += wx[i][p] * coreTexelLoad(grain, grainInfo.w, rows[j] + columns[i][p]);
#else
                row += wx[i][p] * READ_TEXEL2D(grain, (int2)(columns[i][p], rows[j]));
#endif
            sum += wy[j] * row;
        }
        g[p] = sum * gains[p];
    }
}

// The grain of a run's pixels: boxes `span` texels wide centred on (cx, cy).
// Every pixel of a pass has the same box size, so all take the same way:
// boxes of up to four texels per axis (a box covers at most one texel more
// than its width rounded up) through the unrolled loops, wider ones through
// coreGrainFootprint.
CORE_INLINE void coreGrainFootprints(TEXTURE2D_IN(grain), float8 cx, float cy, float2 span, float4* g)
{
    const float2 width = (float2)(max(span.x, 1.0f), max(span.y, 1.0f));
    const int taps = max((int)ceil(width.x), (int)ceil(width.y)) + 1;
    if (taps <= 2) {
        coreGrainFootprintRun(TEXTURE(grain), cx, cy, width, 2, g);
    } else if (taps <= 3) {
        coreGrainFootprintRun(TEXTURE(grain), cx, cy, width, 3, g);
    } else if (taps <= CORE_GRAIN_RUN_TAPS) {
        coreGrainFootprintRun(TEXTURE(grain), cx, cy, width, CORE_GRAIN_RUN_TAPS, g);
    } else {
        float centres[CORE_GRAIN_PIXELS];
        vstore8(cx, 0, centres);
        for (int p = 0; p < CORE_GRAIN_PIXELS; ++p)
            g[p] = coreGrainFootprint(TEXTURE(grain), (float2)(centres[p], cy), span);
    }
}

// Tone response of eight lumas: the shadows value at black, midtones at
// mid-grey, highlights at white, joined by smooth steps (both are made, the
// one on the luma's side taken).
CORE_INLINE float8 coreGrainTone8(float8 luma, float shadows, float midtones, float highlights)
{
    const float8 l = clamp(luma, 0.0f, 1.0f);
    float8 t = l * 2.0f;
    t = t * t * (3.0f - 2.0f * t);
    float8 u = l * 2.0f - 1.0f;
    u = u * u * (3.0f - 2.0f * u);
    return select(midtones + (highlights - midtones) * u, shadows + (midtones - shadows) * t, l < 0.5f);
}

// The mask's red value at the output pixel's centre (nearest pixel), for a
// mask of any size (the 1 x 1 neutral mask included).
CORE_INLINE float coreGrainMask(TEXTURE2D_IN(mask), int x, int y, int width, int height)
{
    const int mw = TEXTURE_WIDTH(mask), mh = TEXTURE_HEIGHT(mask);
    const int mx = min((int)((x + 0.5f) * (float)mw / (float)width), mw - 1);
    const int my = min((int)((y + 0.5f) * (float)mh / (float)height), mh - 1);
    return READ_TEXEL2D(mask, (int2)(mx, my)).x;
}

// coreGrainMask at the centres of the run's pixels (columns x, row y).
CORE_INLINE float8 coreGrainMaskRun(TEXTURE2D_IN(mask), float8 x, int y, int width, int height)
{
    const int mw = TEXTURE_WIDTH(mask), mh = TEXTURE_HEIGHT(mask);
    int mx[CORE_GRAIN_PIXELS];
    vstore8(min(convert_int8((x + 0.5f) * (float)mw / (float)width), mw - 1), 0, mx);
    const int my = min((int)((y + 0.5f) * (float)mh / (float)height), mh - 1);
    float masks[CORE_GRAIN_PIXELS];
    for (int p = 0; p < CORE_GRAIN_PIXELS; ++p)
        masks[p] = READ_TEXEL2D(mask, (int2)(mx[p], my)).x;
    return vload8(0, masks);
}

// The run's pixels from x0 on (those inside the output): the softened pixel
// plus grain `g` scaled by strength, tone and mask, the tones eight at a
// time.
CORE_INLINE void coreGrainAddRun(TEXTURE2D_IN(softened), TEXTURE2D_OUT(output), float amount, float shadows,
                                 float midtones, float highlights, int x0, int y, float8 mask, const float4* g)
{
    const int width = TEXTURE_WIDTH(output);
    float4 pixels[CORE_GRAIN_PIXELS];
    float lumas[CORE_GRAIN_PIXELS];
    for (int p = 0; p < CORE_GRAIN_PIXELS; ++p) {
        // Pixels past the output's edge read its last one (and are not written).
        const float4 pixel = READ_TEXEL2D(softened, (int2)(min(x0 + p, width - 1), y));
        pixels[p] = pixel;
        lumas[p] = 0.2126f * pixel.x + 0.7152f * pixel.y + 0.0722f * pixel.z;
    }
    const float8 tone = coreGrainTone8(vload8(0, lumas), shadows, midtones, highlights);
    float k[CORE_GRAIN_PIXELS];
    vstore8(amount * coreGrainStrength * tone * mask, 0, k);
    for (int p = 0; p < CORE_GRAIN_PIXELS && x0 + p < width; ++p)
        WRITE_TEXEL2D(output, (int2)(x0 + p, y), (float4)(pixels[p].xyz + k[p] * g[p].xyz, pixels[p].w));
}

// The grain texture of the reference canvas.
__kernel void coreGrainGenerate(TEXTURE2D_IN(input), TEXTURE2D_OUT(grain),
                                __constant const CoreGrainGeneratorUniforms* u)
{
    // What comes of the uniforms alone is made before the bounds test, so
    // that the compiler makes it once per work-group.
    const uint seed = coreGrainSeed(u->time, u->seed, u->salt);
    float w1, w2, norm;
    coreGrainSmoothing(u->scale, &w1, &w2, &norm);
    const float color = u->color, limit = u->limit, gain = u->gain;
    const int x0 = get_global_id(0) * CORE_GRAIN_RUN, y0 = get_global_id(1) * CORE_GRAIN_ROWS;
    if (coreOutside(TEXTURE(grain), x0, y0))
        return;
    coreGrainBlock(TEXTURE(grain), x0, y0, seed, w1, w2, norm, color, limit, gain, 1.0f);
}

// Grain onto the softened image: the canvas region the image covers is the
// grain texture's centre, `scale` times smaller than the texture (larger
// grain is magnified); each output pixel averages the texels it covers.
__kernel void coreGrainResample(TEXTURE2D_IN(softened), TEXTURE2D_OUT(output),
                                TEXTURE2D_IN(grain), TEXTURE2D_IN(mask),
                                __constant const CoreGrainToneUniforms* tones, __constant const float* scale)
{
    const int x0 = get_global_id(0) * CORE_GRAIN_PIXELS, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    const float2 outputSize = (float2)((float)TEXTURE_WIDTH(output), (float)TEXTURE_HEIGHT(output));
    const float2 grainSize = (float2)((float)TEXTURE_WIDTH(grain), (float)TEXTURE_HEIGHT(grain));
    const float2 region = grainSize / scale[0];
    // The centres of the pixels' boxes, as (x + 0.5, y + 0.5) / outputSize
    // mapped into the region.
    const float8 x = convert_float8(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
    const float8 cx = 0.5f * (float8)(grainSize.x) + ((x + 0.5f) / outputSize.x - 0.5f) * region.x;
    const float cy = 0.5f * grainSize.y + ((y + 0.5f) / outputSize.y - 0.5f) * region.y;
    float4 g[CORE_GRAIN_PIXELS];
    coreGrainFootprints(TEXTURE(grain), cx, cy, region / outputSize, g);
    const float8 masks = coreGrainMaskRun(TEXTURE(mask), x, y, TEXTURE_WIDTH(output), TEXTURE_HEIGHT(output));
    coreGrainAddRun(TEXTURE(softened), TEXTURE(output), tones->amount, tones->shadows, tones->midtones,
                    tones->highlights, x0, y, masks, g);
}

// The grain texture of a video frame: only the canvas region the frame needs
// at the resampler's scale, or, when that is larger, three texels per output
// pixel each way, made weaker so that the nine texels of a pixel average to
// the deviation the full canvas would give.
__kernel void coreCompactGrainGenerate(TEXTURE2D_IN(input), TEXTURE2D_OUT(grain),
                                       __constant const CoreGrainGeneratorUniforms* u,
                                       __constant const CoreCompactGrainUniforms* layout)
{
    // As in coreGrainGenerate, the uniforms' part before the bounds test.
    float amplitude = 1.0f;
    if (layout->packed != 0u) {
        const float fx = (float)layout->referenceWidth / (layout->scale * (float)layout->outputWidth);
        const float fy = (float)layout->referenceHeight / (layout->scale * (float)layout->outputHeight);
        amplitude = min(1.0f, 3.0f * rsqrt(fx * fy));
    }
    const uint seed = coreGrainSeed(u->time, u->seed, u->salt);
    float w1, w2, norm;
    coreGrainSmoothing(u->scale, &w1, &w2, &norm);
    const float color = u->color, limit = u->limit, gain = u->gain;
    const int x0 = get_global_id(0) * CORE_GRAIN_RUN, y0 = get_global_id(1) * CORE_GRAIN_ROWS;
    if (coreOutside(TEXTURE(grain), x0, y0))
        return;
    coreGrainBlock(TEXTURE(grain), x0, y0, seed, w1, w2, norm, color, limit, gain, amplitude);
}

__kernel void coreCompactGrainResample(TEXTURE2D_IN(softened), TEXTURE2D_OUT(output),
                                       TEXTURE2D_IN(grain), TEXTURE2D_IN(mask),
                                       __constant const CoreGrainToneUniforms* tones,
                                       __constant const CoreCompactGrainUniforms* layout)
{
    const int x0 = get_global_id(0) * CORE_GRAIN_PIXELS, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    const float2 outputSize = (float2)((float)layout->outputWidth, (float)layout->outputHeight);
    const float8 x = convert_float8(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
    float8 cx;
    float cy;
    float2 span;
    if (layout->packed != 0u) {
        cx = (x + 0.5f) * 3.0f;
        cy = (y + 0.5f) * 3.0f;
        span = (float2)(3.0f);
    } else {
        const float2 grainSize = (float2)((float)TEXTURE_WIDTH(grain), (float)TEXTURE_HEIGHT(grain));
        const float2 region =
            (float2)((float)layout->referenceWidth, (float)layout->referenceHeight) / layout->scale;
        cx = 0.5f * (float8)(grainSize.x) + ((x + 0.5f) / outputSize.x - 0.5f) * region.x;
        cy = 0.5f * grainSize.y + ((y + 0.5f) / outputSize.y - 0.5f) * region.y;
        span = region / outputSize;
    }
    float4 g[CORE_GRAIN_PIXELS];
    coreGrainFootprints(TEXTURE(grain), cx, cy, span, g);
    const float8 masks = coreGrainMaskRun(TEXTURE(mask), x, y, TEXTURE_WIDTH(output), TEXTURE_HEIGHT(output));
    coreGrainAddRun(TEXTURE(softened), TEXTURE(output), tones->amount, tones->shadows, tones->midtones,
                    tones->highlights, x0, y, masks, g);
}

// ---------------------------------------------------------------- grain in tiles
//
// The fast path's film grain: the texels of the grain texture that a tile of
// the output covers are made where they are used, one row at a time, and
// resampled at once, so that no grain texture is written or read. A texel
// is the generator's (coreGrainBlock: the same lattice, smoothing, colour
// mix and limit, rounded to half floats as the texture stores it) and a
// pixel the resampler's footprint of them (coreGrainResample, or for a
// video frame coreCompactGrainResample), so the grain is the texture path's
// to rounding. A work-item takes `runs` runs of CORE_GRAIN_PIXELS pixels
// along a row (as many as keep the texel columns they reach within
// EXTRA_GRAIN_TILE_COLUMNS, at most EXTRA_GRAIN_TILE_RUNS) and
// EXTRA_GRAIN_TILE_ROWS rows below them: the columns of texels are made once
// for all its rows, each texel row once, kept while a footprint reaches it.
// Footprints of at most EXTRA_GRAIN_TILE_TAPS texels a side are made so
// (grain textures up to seven times the output's size); the host takes
// larger ones through the texture.

typedef struct {
    uint grainWidth;  // the grain texture's size: the reference canvas (or the compact layout's)
    uint grainHeight;
    float scale;      // resamplerScale (reference canvas)
    uint compact;     // 1: the compact layout of buffer 2 places the texels
    uint runs;        // pixel runs of a work-item, 1 ... EXTRA_GRAIN_TILE_RUNS
    uint reserved0;
    uint reserved1;
    uint reserved2;
} ExtraGrainTileUniforms;

#define EXTRA_GRAIN_TILE_ROWS 32
#define EXTRA_GRAIN_TILE_TAPS 8
#define EXTRA_GRAIN_TILE_RUNS 4
#define EXTRA_GRAIN_TILE_COLUMNS 128
// Lattice points of a texel row: one more each side, rounded up to runs.
#define EXTRA_GRAIN_LATTICE (EXTRA_GRAIN_TILE_COLUMNS + 16)
// Texels of a tile's row: its columns, rounded up to runs.
#define EXTRA_GRAIN_TILE_SPAN (EXTRA_GRAIN_TILE_COLUMNS + 8)

// Lattice row `y` from column first - 1 on, `count` points, one channel a
// row of `lattice`.
CORE_INLINE void extraGrainLatticeRow(int first, int y, int count, uint seed, float lattice[4][EXTRA_GRAIN_LATTICE])
{
    for (int m = 0; m < count; m += 8) {
        float8 n[4];
        coreGrainLattice8((int8)(first - 1 + m) + (int8)(0, 1, 2, 3, 4, 5, 6, 7), y, seed, n);
        // Unrolled, so that the channels stay in registers on their way.
        _Pragma("unroll") for (int c = 0; c < 4; ++c)
        {
            vstore8(n[c], 0, &lattice[c][m]);
        }
    }
}

// The tile's texel row from lattice rows above, row and below (`count`
// texels, texel k at lattice k + 1): smoothed, shaped, scaled by `amplitude`
// and rounded to half floats, one channel a row of `texels` from `lead` on.
// The smoothing's corner weight is the square of its edge weight, so it
// runs down the columns first and then along the row: the same sum as
// coreGrainTexelRun's.
CORE_INLINE void extraGrainTexelRow(const float above[4][EXTRA_GRAIN_LATTICE],
                                    const float row[4][EXTRA_GRAIN_LATTICE],
                                    const float below[4][EXTRA_GRAIN_LATTICE], int count, float w1, float norm,
                                    float color, float limit, float gain, float amplitude, int lead,
                                    float texels[4][EXTRA_GRAIN_TILE_SPAN])
{
    float down[4][EXTRA_GRAIN_LATTICE];
    for (int m = 0; m < count + 2; m += 8)
        for (int c = 0; c < 4; ++c)
            vstore8(vload8(0, &row[c][m]) + w1 * (vload8(0, &above[c][m]) + vload8(0, &below[c][m])), 0,
                    &down[c][m]);
    for (int m = 0; m < count; m += 8) {
        float8 n[4];
        _Pragma("unroll") for (int c = 0; c < 4; ++c)
        {
            n[c] = (vload8(0, &down[c][m + 1]) + w1 * (vload8(0, &down[c][m]) + vload8(0, &down[c][m + 2]))) * norm;
        }
        coreGrainShapeRun(n, color, limit, gain);
        // Rounded to half floats as the texture stores them.
        ushort stored[CORE_GRAIN_RUN];
        _Pragma("unroll") for (int c = 0; c < 4; ++c)
        {
            vstore_half8(n[c] * amplitude, 0, (__private half*)stored);
            vstore8(vload_half8(0, (__private const half*)stored), 0, &texels[c][lead + m]);
        }
    }
}

// The tile's grain for footprints of `taps` texels a side (all of a pass's
// pixels have the same). The tile's texel columns run from the first one a
// footprint reaches, those outside the texture repeating its edge as the
// resampler clamps them, so that each pixel's taps are consecutive columns.
// Per output row, the texel rows its vertical axis reaches (made as they
// are first needed) are summed down the columns with its weights, then each
// pixel sums its columns with its horizontal weights.
static CORE_INLINE void extraGrainTile(TEXTURE2D_IN(softened), TEXTURE2D_OUT(output), TEXTURE2D_IN(mask),
                                       __constant const CoreGrainGeneratorUniforms* u,
                                       __constant const CoreGrainToneUniforms* tones, int grainWidth,
                                       int grainHeight, const float8* cx, int runs, float2 width, float amplitude,
                                       float regionY, float centreY, const bool packed, const int taps, int x0,
                                       int y0)
{
    const uint seed = coreGrainSeed(u->time, u->seed, u->salt);
    float w1, w2, norm;
    coreGrainSmoothing(u->scale, &w1, &w2, &norm);
    (void)w2;
    const float color = u->color, limit = u->limit, gain = u->gain;
    const int outWidth = TEXTURE_WIDTH(output), outHeight = TEXTURE_HEIGHT(output);

    // The horizontal axes (coreGrainFootprintRun's): each pixel's weights
    // and its first column in the tile.
    const float8 wide = (float8)(width.x);
    int8 first[EXTRA_GRAIN_TILE_RUNS];
    for (int r = 0; r < runs; ++r)
        first[r] = convert_int8(floor(cx[r] - 0.5f * wide));
    const int tileFirst = first[0].s0;
    const int columns = min(first[runs - 1].s7 + taps - tileFirst, EXTRA_GRAIN_TILE_COLUMNS);
    float wx[EXTRA_GRAIN_TILE_RUNS][EXTRA_GRAIN_TILE_TAPS][CORE_GRAIN_PIXELS];
    int at[EXTRA_GRAIN_TILE_RUNS][CORE_GRAIN_PIXELS];
    float gains[EXTRA_GRAIN_TILE_RUNS][CORE_GRAIN_PIXELS];
    for (int r = 0; r < runs; ++r) {
        const float8 lo = cx[r] - 0.5f * wide;
        const float8 hi = lo + wide;
        const int8 count = convert_int8(ceil(hi)) - first[r];
        float8 squares = (float8)(0.0f);
        for (int k = 0; k < taps; ++k) {
            const float8 i = convert_float8(first[r] + k);
            const float8 w = select((float8)(0.0f), (min(hi, i + 1.0f) - max(lo, i)) / wide, (int8)(k) < count);
            squares += w * w;
            vstore8(w, 0, wx[r][k]);
        }
        vstore8(min(first[r] - tileFirst, columns - taps), 0, at[r]);
        vstore8(rsqrt(wide * squares), 0, gains[r]);
    }
    // The columns inside the texture, made from the lattice; `lead` columns
    // before them and `trail` after them repeat the edges.
    const int madeFirst = clamp(tileFirst, 0, grainWidth - 1);
    const int madeLast = clamp(tileFirst + columns - 1, 0, grainWidth - 1);
    const int made = madeLast - madeFirst + 1;
    const int lead = clamp(madeFirst - tileFirst, 0, columns - 1);
    const int trail = columns - lead - made;

    // Rings of the lattice rows (row l in slot l & 3) and of the texel rows
    // (row t in slot t & 7) the footprints still reach.
    float lattice[4][4][EXTRA_GRAIN_LATTICE];
    float texels[EXTRA_GRAIN_TILE_TAPS][4][EXTRA_GRAIN_TILE_SPAN];
    float4 down[EXTRA_GRAIN_TILE_SPAN];
    int latticeTop = INT_MIN; // the last lattice row made
    int madeTop = INT_MIN;    // the last texel row made

    for (int y = y0; y < min(y0 + EXTRA_GRAIN_TILE_ROWS, outHeight); ++y) {
        const float cy = packed ? (y + 0.5f) * 3.0f : centreY + ((y + 0.5f) / (float)outHeight - 0.5f) * regionY;
        // The vertical axis (coreGrainAxisTaps).
        const float ylo = cy - 0.5f * width.y;
        const float yhi = ylo + width.y;
        const int fy = (int)floor(ylo);
        const int ycount = min((int)ceil(yhi) - fy, taps);
        float wy[EXTRA_GRAIN_TILE_TAPS], ysquares = 0.0f;
        for (int k = 0; k < ycount; ++k) {
            const float i = (float)(fy + k);
            wy[k] = (min(yhi, i + 1.0f) - max(ylo, i)) / width.y;
            ysquares += wy[k] * wy[k];
        }
        const float gy = rsqrt(width.y * ysquares);
        // The texel rows fy ... fy + ycount - 1, each made once.
        for (int t = madeTop == INT_MIN ? fy : max(fy, madeTop + 1); t < fy + ycount; ++t) {
            const int gyc = clamp(t, 0, grainHeight - 1);
            for (int l = latticeTop == INT_MIN ? gyc - 1 : max(gyc - 1, latticeTop + 1); l <= gyc + 1; ++l)
                extraGrainLatticeRow(madeFirst, l, made + 2, seed, lattice[l & 3]);
            latticeTop = max(latticeTop, gyc + 1);
            float(*row)[EXTRA_GRAIN_TILE_SPAN] = texels[t & (EXTRA_GRAIN_TILE_TAPS - 1)];
            extraGrainTexelRow(lattice[(gyc - 1) & 3], lattice[gyc & 3], lattice[(gyc + 1) & 3], made, w1, norm,
                               color, limit, gain, amplitude, lead, row);
            for (int c = 0; c < 4; ++c) {
                for (int i = 0; i < lead; ++i)
                    row[c][i] = row[c][lead];
                for (int i = 0; i < trail; ++i)
                    row[c][lead + made + i] = row[c][lead + made - 1];
            }
            madeTop = t;
        }
        // The rows summed down each column with the vertical weights, as
        // texels.
        for (int m = 0; m < columns; m += 8) {
            float8 s[4];
            for (int c = 0; c < 4; ++c) {
                s[c] = wy[0] * vload8(0, &texels[fy & (EXTRA_GRAIN_TILE_TAPS - 1)][c][m]);
                for (int j = 1; j < ycount; ++j)
                    s[c] += wy[j] * vload8(0, &texels[(fy + j) & (EXTRA_GRAIN_TILE_TAPS - 1)][c][m]);
            }
            coreGrainTexelsOf(s, down + m);
        }
        // Each run's pixels: their consecutive columns with their weights.
        for (int r = 0; r < runs && x0 + r * CORE_GRAIN_PIXELS < outWidth; ++r) {
            float4 g[CORE_GRAIN_PIXELS];
            for (int p = 0; p < CORE_GRAIN_PIXELS; ++p) {
                const float4* column = down + at[r][p];
                float4 sum = wx[r][0][p] * column[0];
                for (int i = 1; i < taps; ++i)
                    sum += wx[r][i][p] * column[i];
                g[p] = sum * (gains[r][p] * gy);
            }
            const int xr = x0 + r * CORE_GRAIN_PIXELS;
            const float8 x = convert_float8(xr + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
            const float8 masks = coreGrainMaskRun(TEXTURE(mask), x, y, outWidth, outHeight);
            coreGrainAddRun(TEXTURE(softened), TEXTURE(output), tones->amount, tones->shadows, tones->midtones,
                            tones->highlights, xr, y, masks, g);
        }
    }
}
// Textures [softened, output, mask]; the generator record at buffer 0, the
// tones at buffer 1, the compact layout (read for video frames) at buffer 2
// and the tile record at buffer 3. Grid: the record's runs of
// CORE_GRAIN_PIXELS pixels by tiles of EXTRA_GRAIN_TILE_ROWS rows.
__kernel void extraGrainTiles(TEXTURE2D_IN(softened), TEXTURE2D_OUT(output), TEXTURE2D_IN(mask),
                              __constant const CoreGrainGeneratorUniforms* u,
                              __constant const CoreGrainToneUniforms* tones,
                              __constant const CoreCompactGrainUniforms* layout,
                              __constant const ExtraGrainTileUniforms* tile)
{
    const int runs = clamp((int)tile->runs, 1, EXTRA_GRAIN_TILE_RUNS);
    const int x0 = get_global_id(0) * CORE_GRAIN_PIXELS * runs, y0 = get_global_id(1) * EXTRA_GRAIN_TILE_ROWS;
    if (coreOutside(TEXTURE(output), x0, y0))
        return;
    const float2 outputSize = (float2)((float)TEXTURE_WIDTH(output), (float)TEXTURE_HEIGHT(output));
    const float2 grainSize = (float2)((float)tile->grainWidth, (float)tile->grainHeight);
    // Where the resamplers place the boxes (coreGrainResample,
    // coreCompactGrainResample) and the generator's strength
    // (coreCompactGrainGenerate).
    bool packed = false;
    float amplitude = 1.0f;
    float2 region = grainSize / tile->scale;
    if (tile->compact != 0u) {
        packed = layout->packed != 0u;
        if (packed) {
            const float fx = (float)layout->referenceWidth / (layout->scale * (float)layout->outputWidth);
            const float fy = (float)layout->referenceHeight / (layout->scale * (float)layout->outputHeight);
            amplitude = min(1.0f, 3.0f * rsqrt(fx * fy));
        }
        region = (float2)((float)layout->referenceWidth, (float)layout->referenceHeight) / layout->scale;
    }
    float8 cx[EXTRA_GRAIN_TILE_RUNS];
    for (int r = 0; r < runs; ++r) {
        const float8 x = convert_float8(x0 + r * CORE_GRAIN_PIXELS + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
        cx[r] = packed ? (x + 0.5f) * 3.0f : 0.5f * (float8)(grainSize.x) + ((x + 0.5f) / outputSize.x - 0.5f) * region.x;
    }
    const float2 span = packed ? (float2)(3.0f) : region / outputSize;
    const float2 width = (float2)(max(span.x, 1.0f), max(span.y, 1.0f));
    const int taps = max((int)ceil(width.x), (int)ceil(width.y)) + 1;
    const int gw = (int)tile->grainWidth, gh = (int)tile->grainHeight;
    const float centreY = 0.5f * grainSize.y;
    if (taps <= 2)
        extraGrainTile(TEXTURE(softened), TEXTURE(output), TEXTURE(mask), u, tones, gw, gh, cx, runs, width,
                       amplitude, region.y, centreY, packed, 2, x0, y0);
    else if (taps <= 3)
        extraGrainTile(TEXTURE(softened), TEXTURE(output), TEXTURE(mask), u, tones, gw, gh, cx, runs, width,
                       amplitude, region.y, centreY, packed, 3, x0, y0);
    else if (taps <= 4)
        extraGrainTile(TEXTURE(softened), TEXTURE(output), TEXTURE(mask), u, tones, gw, gh, cx, runs, width,
                       amplitude, region.y, centreY, packed, 4, x0, y0);
    else
        extraGrainTile(TEXTURE(softened), TEXTURE(output), TEXTURE(mask), u, tones, gw, gh, cx, runs, width,
                       amplitude, region.y, centreY, packed, min(taps, EXTRA_GRAIN_TILE_TAPS), x0, y0);
}

// ---------------------------------------------------------------- grain of a preview
//
// A preview frame's grain on the reference canvas (the texels its picture's
// grain takes) at the cost of the lattice alone: the limit of the texels
// taken at its slope (`slope`: the least-squares line through the soft
// limit of unit-variance grain), every step before it is linear, so a
// pixel's footprint of texels is a weighted sum of lattice points, the box
// widened by the smoothing's edge weight each way. A work-item takes
// CORE_GRAIN_PIXELS pixels along a row and EXTRA_GRAIN_TILE_ROWS rows below
// them: each lattice row once, summed along the row into each pixel's
// horizontal footprint and kept while an output row reaches it.

typedef struct {
    uint grainWidth; // the reference canvas's grain texture
    uint grainHeight;
    float slope;     // the soft limit's least-squares slope
    uint reserved0;
} ExtraGrainPreviewUniforms;

// Widest footprint, in texels per axis (grainPreviewTaps in grain.h).
#define EXTRA_GRAIN_PREVIEW_TAPS 16
// Lattice points of a work-item's row: eight footprints of up to
// EXTRA_GRAIN_PREVIEW_TAPS texels, one more either side, rounded up to runs.
#define EXTRA_GRAIN_PREVIEW_LATTICE (8 * EXTRA_GRAIN_PREVIEW_TAPS + 16)
// Lattice weights of a pixel along an axis: its taps and one either side.
#define EXTRA_GRAIN_PREVIEW_WEIGHTS (EXTRA_GRAIN_PREVIEW_TAPS + 2)
// Lattice rows kept: an output row reaches at most EXTRA_GRAIN_PREVIEW_TAPS + 2.
#define EXTRA_GRAIN_PREVIEW_RING 32

__kernel void extraGrainPreview(TEXTURE2D_IN(softened), TEXTURE2D_OUT(output), TEXTURE2D_IN(mask),
                                __constant const CoreGrainGeneratorUniforms* u,
                                __constant const CoreGrainToneUniforms* tones,
                                __constant const CoreCompactGrainUniforms* layout,
                                __constant const ExtraGrainPreviewUniforms* preview)
{
    const uint seed = coreGrainSeed(u->time, u->seed, u->salt);
    float w1, w2, norm;
    coreGrainSmoothing(u->scale, &w1, &w2, &norm);
    (void)w2;
    const float color = u->color, limit = u->limit, gain = u->gain;
    (void)limit;
    const int x0 = get_global_id(0) * CORE_GRAIN_PIXELS, y0 = get_global_id(1) * EXTRA_GRAIN_TILE_ROWS;
    if (coreOutside(TEXTURE(output), x0, y0))
        return;
    const int outWidth = TEXTURE_WIDTH(output), outHeight = TEXTURE_HEIGHT(output);
    const int gw = (int)preview->grainWidth, gh = (int)preview->grainHeight;
    const float2 grainSize = (float2)((float)gw, (float)gh);
    const float2 region = (float2)((float)layout->referenceWidth, (float)layout->referenceHeight) / layout->scale;
    const float2 span = region / (float2)((float)outWidth, (float)outHeight);
    const float2 width = (float2)(max(span.x, 1.0f), max(span.y, 1.0f));
    const int taps = min(max((int)ceil(width.x), (int)ceil(width.y)) + 1, EXTRA_GRAIN_PREVIEW_TAPS);

    // Each pixel's horizontal footprint (coreGrainAxisTaps', its texels
    // clamped into the texture) spread over the lattice columns its texels
    // smooth, from the column before its first texel on.
    float hx[CORE_GRAIN_PIXELS][EXTRA_GRAIN_PREVIEW_WEIGHTS];
    int base[CORE_GRAIN_PIXELS];
    float gx[CORE_GRAIN_PIXELS];
    for (int p = 0; p < CORE_GRAIN_PIXELS; ++p) {
        const float cx = 0.5f * grainSize.x + (((float)(x0 + p) + 0.5f) / (float)outWidth - 0.5f) * region.x;
        const float lo = cx - 0.5f * width.x;
        const float hi = lo + width.x;
        const int first = (int)floor(lo);
        const int count = (int)ceil(hi) - first;
        base[p] = clamp(first, 0, gw - 1) - 1;
        for (int j = 0; j < EXTRA_GRAIN_PREVIEW_WEIGHTS; ++j)
            hx[p][j] = 0.0f;
        float squares = 0.0f;
        for (int k = 0; k < taps; ++k) {
            const float i = (float)(first + k);
            const float w = k < count ? (min(hi, i + 1.0f) - max(lo, i)) / width.x : 0.0f;
            squares += w * w;
            const int t = clamp(first + k, 0, gw - 1) - base[p];
            hx[p][t - 1] += w1 * w;
            hx[p][t] += w;
            hx[p][t + 1] += w1 * w;
        }
        gx[p] = rsqrt(width.x * squares);
    }
    const int latticeFirst = base[0];
    const int latticeCount = base[CORE_GRAIN_PIXELS - 1] + EXTRA_GRAIN_PREVIEW_WEIGHTS - latticeFirst;

    // The lattice rows' horizontal sums per pixel and channel, row l in slot
    // l % EXTRA_GRAIN_PREVIEW_RING.
    float4 sums[EXTRA_GRAIN_PREVIEW_RING][CORE_GRAIN_PIXELS];
    int latticeTop = INT_MIN;
    const float mono = 1.0f - color;
    const float mixNorm = rsqrt(mono * mono + color * color);
    const float k = preview->slope * gain * norm * mixNorm;

    for (int y = y0; y < min(y0 + EXTRA_GRAIN_TILE_ROWS, outHeight); ++y) {
        const float cy = 0.5f * grainSize.y + (((float)y + 0.5f) / (float)outHeight - 0.5f) * region.y;
        const float ylo = cy - 0.5f * width.y;
        const float yhi = ylo + width.y;
        const int fy = (int)floor(ylo);
        const int ycount = (int)ceil(yhi) - fy;
        float wy[EXTRA_GRAIN_PREVIEW_TAPS], ysquares = 0.0f;
        for (int t = 0; t < taps; ++t) {
            const float i = (float)(fy + t);
            wy[t] = t < ycount ? (min(yhi, i + 1.0f) - max(ylo, i)) / width.y : 0.0f;
            ysquares += wy[t] * wy[t];
        }
        const float gy = rsqrt(width.y * ysquares);
        // The lattice rows this output row reaches, each summed once.
        const int need = clamp(fy + taps - 1, 0, gh - 1) + 1;
        for (int l = latticeTop == INT_MIN ? clamp(fy, 0, gh - 1) - 1 : latticeTop + 1; l <= need; ++l) {
            float lattice[4][EXTRA_GRAIN_PREVIEW_LATTICE];
            for (int m = 0; m < latticeCount; m += 8) {
                float8 n[4];
                coreGrainLattice8((int8)(latticeFirst + m) + (int8)(0, 1, 2, 3, 4, 5, 6, 7), l, seed, n);
                for (int c = 0; c < 4; ++c)
                    vstore8(n[c], 0, &lattice[c][m]);
            }
            for (int p = 0; p < CORE_GRAIN_PIXELS; ++p) {
                float4 s = (float4)(0.0f);
                const int at = base[p] - latticeFirst;
                for (int j = 0; j < taps + 2; ++j)
                    s += hx[p][j] * (float4)(lattice[0][at + j], lattice[1][at + j], lattice[2][at + j],
                                             lattice[3][at + j]);
                sums[l & (EXTRA_GRAIN_PREVIEW_RING - 1)][p] = s;
            }
            latticeTop = l;
        }
        float4 g[CORE_GRAIN_PIXELS];
        for (int p = 0; p < CORE_GRAIN_PIXELS; ++p)
            g[p] = (float4)(0.0f);
        for (int t = 0; t < taps; ++t) {
            const int row = clamp(fy + t, 0, gh - 1);
            for (int d = -1; d <= 1; ++d) {
                const float w = wy[t] * (d == 0 ? 1.0f : w1);
                const int slot = (row + d) & (EXTRA_GRAIN_PREVIEW_RING - 1);
                for (int p = 0; p < CORE_GRAIN_PIXELS; ++p)
                    g[p] += w * sums[slot][p];
            }
        }
        for (int p = 0; p < CORE_GRAIN_PIXELS; ++p) {
            const float4 s = g[p] * (k * gx[p] * gy);
            g[p] = (float4)(s.xyz * color + s.w * mono, s.w * (1.0f / mixNorm));
        }
        const float8 x = convert_float8(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
        const float8 masks = coreGrainMaskRun(TEXTURE(mask), x, y, outWidth, outHeight);
        coreGrainAddRun(TEXTURE(softened), TEXTURE(output), tones->amount, tones->shadows, tones->midtones,
                        tones->highlights, x0, y, masks, g);
    }
}

// Scanner noise, made per output pixel: value noise on cells `scale` pixels
// wide (white noise for cells of a pixel or less), interpolated with smooth
// steps and rescaled to unit variance at every position.
__kernel void coreScanGrain(TEXTURE2D_IN(softened), TEXTURE2D_OUT(output),
                            __constant const CoreScanGrainUniforms* u)
{
    // A run of CORE_GRAIN_PIXELS pixels along a row per work-item (the host's
    // grid, grain.cpp), the noise eight pixels at a time; the uniforms' part
    // before the bounds test, as in the generators.
    const uint seed = coreGrainSeed(u->time, u->seed, 0);
    const float cell = max(u->scale, 1.0f);
    const float color = u->color, limit = u->limit;
    const float amount = u->amount, shadows = u->shadows, midtones = u->midtones, highlights = u->highlights;
    const int x0 = get_global_id(0) * CORE_GRAIN_PIXELS, y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    const float8 x = convert_float8(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
    const float8 qx = (x + 0.5f) / cell - 0.5f;
    const float qy = (y + 0.5f) / cell - 0.5f;
    const float8 bx = floor(qx);
    const float by = floor(qy);
    float8 tx = qx - bx;
    float ty = qy - by;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const int8 ix = convert_int8(bx);
    const int iy = (int)by;
    float8 a[4], b[4], c[4], d[4];
    coreGrainLattice8(ix, iy, seed, a);
    coreGrainLattice8(ix + 1, iy, seed, b);
    coreGrainLattice8(ix, iy + 1, seed, c);
    coreGrainLattice8(ix + 1, iy + 1, seed, d);
    const float8 vx = (1.0f - tx) * (1.0f - tx) + tx * tx;
    const float vy = (1.0f - ty) * (1.0f - ty) + ty * ty;
    const float8 r = rsqrt(vx * vy);
    float8 n[4];
    for (int k = 0; k < 4; ++k) {
        const float8 top = a[k] + (b[k] - a[k]) * tx;
        const float8 bottom = c[k] + (d[k] - c[k]) * tx;
        n[k] = (top + (bottom - top) * ty) * r;
    }
    coreGrainShapeRun(n, color, limit, 1.0f);
    float4 g[CORE_GRAIN_PIXELS];
    coreGrainTexelsOf(n, g);
    coreGrainAddRun(TEXTURE(softened), TEXTURE(output), amount, shadows, midtones, highlights, x0, y, (float8)(1.0f),
                    g);
}

// One direction of a separable filter with 2K + 1 explicit weights, centred,
// the image's edge pixels repeated (the grain stage's resolution softening).
CORE_INLINE float4 orvelOpticalLineSum(TEXTURE2D_IN(input), int2 centre, int2 step, int halfWidth,
                           __global const float* weights)
{
    float4 sum = (float4)(0.0f);
    for (int i = -halfWidth; i <= halfWidth; ++i)
        sum += weights[i + halfWidth] * READ_TEXEL2D(input, centre + step * i);
    return sum;
}

#ifdef ORVEL_BUFFER_TEXTURES

// The vertical pass for the CORE_LINE_ROWS runs from (x0, y0), each wholly
// inside both textures' widths, each tap's row read as one run; rows past
// the output are not written.
CORE_INLINE void orvelOpticalColumnRuns(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), int format, int x0, int y0,
                                        int stepY, int halfWidth, __global const float* weights)
{
    const int width = inputInfo.x, lastRow = inputInfo.y - 1;
    CoreRun sum[CORE_LINE_ROWS];
    for (int m = 0; m < CORE_LINE_ROWS; ++m)
        sum[m] = coreClearedRun();
    if (stepY == 1) {
        // Each input row once, into the sums of the rows whose taps reach it:
        // row m takes input row r as tap r - y0 - m, so each sum still takes
        // its taps in order.
        for (int r = y0 - halfWidth; r < y0 + CORE_LINE_ROWS + halfWidth; ++r) {
            const CoreRun a = coreRunLoad(input, format, clamp(r, 0, lastRow) * width + x0);
            for (int m = 0; m < CORE_LINE_ROWS; ++m) {
                const int i = r - y0 - m;
                if (i >= -halfWidth && i <= halfWidth) {
                    const float weight = weights[i + halfWidth];
                    sum[m].lo += weight * a.lo;
                    sum[m].hi += weight * a.hi;
                }
            }
        }
    } else {
        for (int i = -halfWidth; i <= halfWidth; ++i) {
            const float weight = weights[i + halfWidth];
            for (int m = 0; m < CORE_LINE_ROWS; ++m) {
                const CoreRun a = coreRunLoad(input, format, clamp(y0 + m + stepY * i, 0, lastRow) * width + x0);
                sum[m].lo += weight * a.lo;
                sum[m].hi += weight * a.hi;
            }
        }
    }
    for (int m = 0; m < CORE_LINE_ROWS && y0 + m < outputInfo.y; ++m)
        coreRunStore(output, outputInfo.w, (y0 + m) * outputInfo.x + x0, sum[m]);
}

// The horizontal pass for a run whose taps all read inside the row: tap i
// reads the run from x0 + stepX * i.
CORE_INLINE void orvelOpticalRowRuns(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), int format, int x0, int y,
                                     int stepX, int halfWidth, __global const float* weights)
{
    const int row = y * inputInfo.x + x0;
    CoreRun sum = coreClearedRun();
    for (int i = -halfWidth; i <= halfWidth; ++i) {
        const float weight = weights[i + halfWidth];
        const CoreRun a = coreRunLoad(input, format, row + stepX * i);
        sum.lo += weight * a.lo;
        sum.hi += weight * a.hi;
    }
    coreRunStore(output, outputInfo.w, y * outputInfo.x + x0, sum);
}

#endif

// The vertical pass (step (0, dy)) for the run of CORE_LINE_RUN pixels from
// (x0, y): each tap reads a row segment.
CORE_INLINE void orvelOpticalColumn(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), int x0, int y, int stepY,
                                    int halfWidth, __global const float* weights)
{
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    float4 sum[CORE_LINE_RUN];
    coreClearRun(sum);
    for (int i = -halfWidth; i <= halfWidth; ++i) {
        const float weight = weights[i + halfWidth];
        const int row = y + stepY * i;
        for (int k = 0; k < CORE_LINE_RUN; ++k)
            sum[k] += weight * READ_TEXEL2D(input, (int2)(x0 + k, row));
    }
    coreWriteRun(TEXTURE(output), x0, y, sum);
}

// The vertical pass for the CORE_LINE_ROWS runs from (x0, y0).
CORE_INLINE void orvelOpticalColumns(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), int x0, int y0, int stepY,
                                     int halfWidth, __global const float* weights)
{
    if (coreOutside(TEXTURE(output), x0, y0))
        return;
#ifdef ORVEL_BUFFER_TEXTURES
    if (x0 + CORE_LINE_RUN <= TEXTURE_WIDTH(input) && x0 + CORE_LINE_RUN <= TEXTURE_WIDTH(output)) {
        CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F,
                             orvelOpticalColumnRuns(TEXTURE(input), TEXTURE(output), F, x0, y0, stepY, halfWidth,
                                                    weights));
        return;
    }
#endif
    for (int m = 0; m < CORE_LINE_ROWS; ++m)
        orvelOpticalColumn(TEXTURE(input), TEXTURE(output), x0, y0 + m, stepY, halfWidth, weights);
}

// The horizontal pass (step (dx, 0)) for the run of CORE_LINE_RUN pixels
// from (x0, y).
CORE_INLINE void orvelOpticalRows(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), int x0, int y, int stepX,
                                  int halfWidth, __global const float* weights)
{
    if (coreOutside(TEXTURE(output), x0, y))
        return;
#ifdef ORVEL_BUFFER_TEXTURES
    const long reach = (long)abs(stepX) * halfWidth;
    if (x0 + CORE_LINE_RUN <= TEXTURE_WIDTH(output) && TEXTURE_HEIGHT(input) == TEXTURE_HEIGHT(output) &&
        x0 - reach >= 0 && x0 + reach + CORE_LINE_RUN <= TEXTURE_WIDTH(input)) {
        CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F,
                             orvelOpticalRowRuns(TEXTURE(input), TEXTURE(output), F, x0, y, stepX, halfWidth,
                                                 weights));
        return;
    }
#endif
    float4 sum[CORE_LINE_RUN];
    coreClearRun(sum);
    for (int i = -halfWidth; i <= halfWidth; ++i) {
        const float weight = weights[i + halfWidth];
        for (int k = 0; k < CORE_LINE_RUN; ++k)
            sum[k] += weight * READ_TEXEL2D(input, (int2)(x0 + k + stepX * i, y));
    }
    coreWriteRun(TEXTURE(output), x0, y, sum);
}

// Passes along an axis take a run of CORE_LINE_RUN pixels per work-item,
// the others one pixel.
__kernel void orvelOpticalLine(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                               __constant const CoreLineFilterUniforms* u, __global const float* weights)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int h = u->halfWidth;
    if (u->stepX == 0 && u->stepY != 0) {
        orvelOpticalColumns(TEXTURE(input), TEXTURE(output), x * CORE_LINE_RUN, y * CORE_LINE_ROWS, u->stepY, h,
                            weights);
        return;
    }
    if (u->stepY == 0) {
        orvelOpticalRows(TEXTURE(input), TEXTURE(output), x * CORE_LINE_RUN, y, u->stepX, h, weights);
        return;
    }
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const int2 centre = (int2)(x, y);
    WRITE_TEXEL2D(output, centre, orvelOpticalLineSum(TEXTURE(input), centre, (int2)(u->stepX, u->stepY), h, weights));
}
