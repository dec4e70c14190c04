// ResampleKernels: changes of image size. Both passes take a run of
// CORE_PIXEL_RUN pixels per work-item: the sample positions of a run are
// worked out in vector lanes (CoreSampleRow) and the input is read with its
// format known to the loop (CORE_FOR_EACH_FORMAT, or for the bilinear pass
// CORE_FOR_EACH_FLOAT_FORMAT).

// Bilinear resampling: output pixel centres map proportionally onto the
// input, which is sampled bilinearly with its edge pixels repeated (as
// coreSampleMapped samples it).
CORE_INLINE void resampleBilinearLanes(TEXTURE2D_IN(input), const int inF, TEXTURE2D_OUT(output), const int outF,
                                       int x0, int y, CoreSampleRow s, const bool consecutive)
{
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float4 sample = coreSampleRowAt(TEXTURE(input), inF, s, k, consecutive);
        if (x0 + k < TEXTURE_WIDTH(output))
            WRITE_TEXEL2D_AS(output, outF, x0 + k, y, sample);
    }
}

CORE_INLINE void resampleBilinearRun(TEXTURE2D_IN(input), const int inF, TEXTURE2D_OUT(output), const int outF,
                                     int x0, int y)
{
    const CoreSampleRow s = coreSampleRowMapped(TEXTURE(input), TEXTURE(output), x0, y);
    if (coreSampleRowConsecutive(s))
        resampleBilinearLanes(TEXTURE(input), inF, TEXTURE(output), outF, x0, y, s, true);
    else
        resampleBilinearLanes(TEXTURE(input), inF, TEXTURE(output), outF, x0, y, s, false);
}

// The run pixel by pixel, for 8-bit input (rarely resampled): the values of
// resampleBilinearLanes in a compact loop.
CORE_INLINE void resampleBilinearPixels(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), int x0, int y)
{
    for (int k = 0; k < CORE_PIXEL_RUN && x0 + k < TEXTURE_WIDTH(output); ++k)
        WRITE_TEXEL2D(output, (int2)(x0 + k, y), coreSampleMapped(TEXTURE(input), TEXTURE(output), x0 + k, y));
}

__kernel void coreResampleBilinear(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                   __constant const uint* reserved)
{
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    (void)reserved;
    CORE_FOR_EACH_FLOAT_FORMAT(
        TEXTURE_FORMAT(input), F,
        resampleBilinearRun(TEXTURE(input), F, TEXTURE(output), TEXTURE_FORMAT(output), x0, y),
        resampleBilinearPixels(TEXTURE(input), TEXTURE(output), x0, y));
}

// Area resampling for the bloom stage: each output pixel averages bilinear
// samples at the points of its footprint (a single one at its centre when
// not reducing), so small highlights keep their weight in the reduced image.
// The points of a run's pixels for one tap (coreFootprintPosition) lie on
// one row.
CORE_INLINE void desktopBloomResampleRun(TEXTURE2D_IN(input), const int inF, TEXTURE2D_OUT(output), const int outF,
                                         int x0, int y)
{
    const CoreFootprint f = coreFootprintOf(TEXTURE(input), TEXTURE(output));
    const float8 pixels = convert_float8(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
    float4 sum[CORE_PIXEL_RUN];
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        sum[k] = (float4)(0.0f);
    for (int j = 0; j < f.tapsY; ++j) {
        const float py = coreFootprintPosition(y, j, f.tapsY, f.ratioY);
        for (int i = 0; i < f.tapsX; ++i) {
            const float8 px = (pixels + ((float)i + 0.5f) / (float)f.tapsX) * f.ratioX;
            const CoreSampleRow s = coreSampleRowOf(TEXTURE_WIDTH(input), TEXTURE_HEIGHT(input), px, py);
            if (s.ty == 0.0f && all(s.tx == 0.0f)) {
                // Every point on a texel's centre (a whole ratio): the
                // sample is that texel, its neighbours weighted 0.
                int column[CORE_PIXEL_RUN];
                vstore8(s.x0, 0, column);
                #pragma unroll
                for (int k = 0; k < CORE_PIXEL_RUN; ++k)
                    sum[k] += READ_TEXEL2D_AS(input, inF, column[k], s.y0);
            } else {
                #pragma unroll
                for (int k = 0; k < CORE_PIXEL_RUN; ++k)
                    sum[k] += coreSampleRowAt(TEXTURE(input), inF, s, k, false);
            }
        }
    }
    const float count = (float)(f.tapsX * f.tapsY);
    for (int k = 0; k < CORE_PIXEL_RUN && x0 + k < TEXTURE_WIDTH(output); ++k)
        WRITE_TEXEL2D_AS(output, outF, x0 + k, y, sum[k] / count);
}

__kernel void desktopBloomResample(TEXTURE2D_IN(input), TEXTURE2D_OUT(output),
                                   __constant const uint* reserved)
{
    const int x0 = CORE_RUN_START(), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x0, y))
        return;
    (void)reserved;
    CORE_FOR_EACH_FORMAT(TEXTURE_FORMAT(input), F,
                         desktopBloomResampleRun(TEXTURE(input), F, TEXTURE(output), TEXTURE_FORMAT(output), x0, y));
}
