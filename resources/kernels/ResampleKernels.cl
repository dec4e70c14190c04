// ResampleKernels: changes of image size.

// Bilinear resampling: output pixel centres map proportionally onto the
// input, which is sampled bilinearly with its edge pixels repeated.
__kernel void coreResampleBilinear(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                   __constant const uint* reserved)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    (void)reserved;
    const float2 scale = (float2)((float)TEXTURE_WIDTH(input) / (float)TEXTURE_WIDTH(output),
                                  (float)TEXTURE_HEIGHT(input) / (float)TEXTURE_HEIGHT(output));
    const float2 position = (float2)(x + 0.5f, y + 0.5f) * scale;
    WRITE_TEXEL2D(output, (int2)(x, y), coreSampleBilinear(TEXTURE(input), position));
}

// Area resampling for the bloom stage: each output pixel averages bilinear
// samples at the points of its footprint (a single one at its centre when
// not reducing), so small highlights keep their weight in the reduced image.
__kernel void desktopBloomResample(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                   __constant const uint* reserved)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    (void)reserved;
    const CoreFootprint f = coreFootprintOf(TEXTURE(input), TEXTURE(output));
    float4 sum = (float4)(0.0f);
    for (int j = 0; j < f.tapsY; ++j)
        for (int i = 0; i < f.tapsX; ++i)
            sum += coreSampleBilinear(TEXTURE(input), coreFootprintPoint(f, x, y, i, j));
    WRITE_TEXEL2D(output, (int2)(x, y), sum / (float)(f.tapsX * f.tapsY));
}
