// CoreKernels: the first file of both kernel programs, so everything here is
// visible to every other file; in the fast-math program only DamageKernels
// follows it. Holds the shared sampling helpers and the core passes that the
// damage pipeline also takes from the fast-math program.
//
// Conventions of every kernel file:
// - OpenCL C 1.2. Images are read and written as float4 whatever their
//   storage (float, half float, 8-bit); no `half` arithmetic.
// - Parameters: images in their dispatch index order, then buffers in theirs;
//   uniform records arrive as `__constant const <Record>*`, laid out exactly
//   like the host record (4-byte fields, no float3).
// - Grids are rounded up to whole work-groups: every kernel returns at once
//   for a work-item outside its output.
// - Global names carry their file's prefix, so the files concatenate into one
//   program without clashes.

#ifdef cl_khr_3d_image_writes
#pragma OPENCL EXTENSION cl_khr_3d_image_writes : enable
#endif

__constant sampler_t coreNearestClamp = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// Bilinear sample at `position` in pixel units (pixel (i, j) has its centre
// at (i + 0.5, j + 0.5)); outside the image the edge pixels repeat. Done by
// hand rather than by the sampler's linear filter, whose weights some GPUs
// keep to 8 bits.
float4 coreSampleBilinear(read_only image2d_t image, float2 position)
{
    const float2 p = position - 0.5f;
    const float2 base = floor(p);
    const float2 t = p - base;
    const int2 i = convert_int2(base);
    const float4 a = read_imagef(image, coreNearestClamp, i);
    const float4 b = read_imagef(image, coreNearestClamp, i + (int2)(1, 0));
    const float4 c = read_imagef(image, coreNearestClamp, i + (int2)(0, 1));
    const float4 d = read_imagef(image, coreNearestClamp, i + (int2)(1, 1));
    const float4 top = a + (b - a) * t.x;
    const float4 bottom = c + (d - c) * t.x;
    return top + (bottom - top) * t.y;
}

// True when (x, y) lies outside `image` (the rounded-up part of a grid).
bool coreOutside(write_only image2d_t image, int x, int y)
{
    return x >= get_image_width(image) || y >= get_image_height(image);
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
float4 coreSampleAlongAxis(read_only image2d_t image, int x, int y, float offset, bool horizontal)
{
    const float p = (horizontal ? (float)x : (float)y) + offset;
    const float base = floor(p);
    const float t = p - base;
    const int i = (int)base;
    const int2 a = horizontal ? (int2)(i, y) : (int2)(x, i);
    const int2 b = horizontal ? (int2)(i + 1, y) : (int2)(x, i + 1);
    const float4 first = read_imagef(image, coreNearestClamp, a);
    const float4 second = read_imagef(image, coreNearestClamp, b);
    return first + (second - first) * t;
}

// One pass of a separable blur whose taps come in pairs: for each pair the
// input is sampled bilinearly at +offset and -offset along the direction and
// both samples are weighted by the pair's weight.
__kernel void coreConvolveLine(read_only image2d_t input, write_only image2d_t output,
                               __constant const CoreConvolveLineUniforms* u, __global const float* weights,
                               __global const float* offsets)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(output, x, y))
        return;
    float4 sum = (float4)(0.0f);
    if (u->directionX == 0.0f || u->directionY == 0.0f) {
        const bool horizontal = u->directionY == 0.0f;
        const float scale = horizontal ? u->directionX : u->directionY;
        for (int i = 0; i < u->tapCount; ++i) {
            const float offset = scale * offsets[i];
            sum += weights[i] * (coreSampleAlongAxis(input, x, y, offset, horizontal) +
                                 coreSampleAlongAxis(input, x, y, -offset, horizontal));
        }
    } else {
        const float2 centre = (float2)(x + 0.5f, y + 0.5f);
        const float2 direction = (float2)(u->directionX, u->directionY);
        for (int i = 0; i < u->tapCount; ++i) {
            const float2 step = direction * offsets[i];
            sum += weights[i] * (coreSampleBilinear(input, centre + step) + coreSampleBilinear(input, centre - step));
        }
    }
    write_imagef(output, (int2)(x, y), sum);
}
