// GaussianChannels: a Gaussian blur of one colour channel at a time, through
// single-float buffers at a reduced working size.

typedef struct {
    uint width;     // working size
    uint height;
    uint channel;   // 0 red, 1 green, 2 blue
    uint reserved;  // 1
    float slope;    // gain applied when the channel is extracted
    float gain;     // gain applied when it is merged back (1.0)
} CoreGaussianChannelUniforms;

typedef struct {
    uint width;     // working size
    uint height;
    uint tapCount;  // length of `weights` (odd; the centre tap is in the middle)
    uint direction; // 0 horizontal, 1 vertical
} CoreGaussianConvolveUniforms;

CORE_INLINE float gaussianChannelOf(float4 pixel, uint channel)
{
    return channel == 0 ? pixel.x : channel == 1 ? pixel.y : channel == 2 ? pixel.z : pixel.w;
}

// Bilinear sample of a width x height float buffer at `position` in pixel
// units, edges repeated.
CORE_INLINE float gaussianSampleBuffer(__global const float* values, uint width, uint height, float2 position)
{
    const float2 p = position - 0.5f;
    const float2 base = floor(p);
    const float2 t = p - base;
    const int x0 = clamp((int)base.x, 0, (int)width - 1), x1 = clamp((int)base.x + 1, 0, (int)width - 1);
    const int y0 = clamp((int)base.y, 0, (int)height - 1), y1 = clamp((int)base.y + 1, 0, (int)height - 1);
    const float a = values[y0 * width + x0], b = values[y0 * width + x1];
    const float c = values[y1 * width + x0], d = values[y1 * width + x1];
    const float top = a + (b - a) * t.x;
    const float bottom = c + (d - c) * t.x;
    return top + (bottom - top) * t.y;
}

// working[x, y] = slope * (the channel of the input, sampled bilinearly at
// the working pixel's centre mapped onto the input).
__kernel void coreGaussianExtract(TEXTURE2D_IN(input), __global float* working,
                                  __constant const CoreGaussianChannelUniforms* u)
{
    const uint x = get_global_id(0), y = get_global_id(1);
    if (x >= u->width || y >= u->height)
        return;
    const float2 scale = (float2)((float)TEXTURE_WIDTH(input) / (float)u->width,
                                  (float)TEXTURE_HEIGHT(input) / (float)u->height);
    const float4 pixel = coreSampleBilinear(TEXTURE(input), (float2)(x + 0.5f, y + 0.5f) * scale);
    working[y * u->width + x] = u->slope * gaussianChannelOf(pixel, u->channel);
}

// One direction of the convolution with the full kernel `weights`, centred,
// edges repeated. The vertical direction takes a run of CORE_LINE_RUN
// values of a row per work-item (each tap reads a row segment), the
// horizontal one value.
__kernel void coreGaussianConvolve(__global const float* input, __global float* output,
                                   __constant const CoreGaussianConvolveUniforms* u, __global const float* weights)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int width = (int)u->width, height = (int)u->height;
    const int taps = (int)u->tapCount;
    const int middle = taps / 2;
    if (u->direction != 0) {
        const int x0 = x * CORE_LINE_RUN;
        if (x0 >= width || y >= height)
            return;
        float sums[CORE_LINE_RUN];
        for (int j = 0; j < CORE_LINE_RUN; ++j)
            sums[j] = 0.0f;
        const bool whole = x0 + CORE_LINE_RUN <= width;
        for (int k = 0; k < taps; ++k) {
            __global const float* row = input + clamp(y + k - middle, 0, height - 1) * width;
            const float weight = weights[k];
            if (whole) {
                for (int j = 0; j < CORE_LINE_RUN; ++j)
                    sums[j] += weight * row[x0 + j];
            } else {
                for (int j = 0; j < CORE_LINE_RUN; ++j)
                    sums[j] += weight * row[min(x0 + j, width - 1)];
            }
        }
        for (int j = 0; j < CORE_LINE_RUN && x0 + j < width; ++j)
            output[y * width + x0 + j] = sums[j];
        return;
    }
    if (x >= width || y >= height)
        return;
    float sum = 0.0f;
    __global const float* row = input + y * width;
    for (int k = 0; k < taps; ++k)
        sum += weights[k] * row[clamp(x + k - middle, 0, width - 1)];
    output[y * width + x] = sum;
}

// The current image with its channel replaced by gain * the blurred working
// buffer, sampled bilinearly at the output pixel's centre mapped onto it.
__kernel void coreGaussianMergeChannel(TEXTURE2D_IN(current), TEXTURE2D_OUT(output),
                                       __global const float* working,
                                       __constant const CoreGaussianChannelUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float2 scale = (float2)((float)u->width / (float)TEXTURE_WIDTH(output),
                                  (float)u->height / (float)TEXTURE_HEIGHT(output));
    const float value =
        u->gain * gaussianSampleBuffer(working, u->width, u->height, (float2)(x + 0.5f, y + 0.5f) * scale);
    float4 pixel = READ_TEXEL2D(current, (int2)(x, y));
    if (u->channel == 0)
        pixel.x = value;
    else if (u->channel == 1)
        pixel.y = value;
    else if (u->channel == 2)
        pixel.z = value;
    else
        pixel.w = value;
    WRITE_TEXEL2D(output, (int2)(x, y), pixel);
}
