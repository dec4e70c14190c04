// CineonStream: conversion of Cineon film log streams to linear light through
// the Cineon inverse table.
//
// Follows the conventions written at the top of CoreKernels.cl.

// Textures [input, output, table]: the picture is read as Cineon code values
// (0 ... 1 standing for 0 ... 1023), each channel is turned into linear light
// through the inverse table (texel (i, j, k) holds (c[i], c[j], c[k]), so
// every channel is a linear interpolation along its own axis), and the result
// is encoded with the sRGB curve like every engine picture.
CORE_INLINE float cineonChannel(TEXTURE3D_IN(table), float code, int axis)
{
    const int last = TEXTURE_WIDTH(table) - 1;
    const float position = clamp(code, 0.0f, 1.0f) * (float)last;
    const int i = min((int)floor(position), last - 1);
    const float t = position - (float)i;
    const int3 a = axis == 0 ? (int3)(i, 0, 0) : axis == 1 ? (int3)(0, i, 0) : (int3)(0, 0, i);
    const int3 b = axis == 0 ? (int3)(i + 1, 0, 0) : axis == 1 ? (int3)(0, i + 1, 0) : (int3)(0, 0, i + 1);
    const float4 first = READ_TEXEL3D(table, a);
    const float4 second = READ_TEXEL3D(table, b);
    const float low = axis == 0 ? first.x : axis == 1 ? first.y : first.z;
    const float high = axis == 0 ? second.x : axis == 1 ? second.y : second.z;
    return low + (high - low) * t;
}

__kernel void extraCineonStream(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE3D_IN(table),
                                __constant const uint* reserved)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    (void)reserved;
    const float4 p = READ_TEXEL2D(input, (int2)(x, y));
    const float3 linear = (float3)(cineonChannel(TEXTURE(table), p.x, 0), cineonChannel(TEXTURE(table), p.y, 1),
                                   cineonChannel(TEXTURE(table), p.z, 2));
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(extraSrgbEncode(linear), p.w));
}
