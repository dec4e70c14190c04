// CineonStream: conversion of Cineon film log streams to linear light through
// the Cineon inverse table.
//
// Follows the conventions written at the top of CoreKernels.cl.

// Textures [input, output, table]: the picture is read as Cineon code values
// (0 ... 1 standing for 0 ... 1023), each channel is turned into linear light
// through the inverse table (texel (i, j, k) holds (c[i], c[j], c[k]), so
// every channel is a linear interpolation along its own axis), and the result
// is encoded with the sRGB curve like every engine picture.
float cineonChannel(read_only image3d_t table, float code, int axis)
{
    const int last = get_image_width(table) - 1;
    const float position = clamp(code, 0.0f, 1.0f) * (float)last;
    const int i = min((int)floor(position), last - 1);
    const float t = position - (float)i;
    const int4 a = axis == 0 ? (int4)(i, 0, 0, 0) : axis == 1 ? (int4)(0, i, 0, 0) : (int4)(0, 0, i, 0);
    const int4 b = axis == 0 ? (int4)(i + 1, 0, 0, 0) : axis == 1 ? (int4)(0, i + 1, 0, 0) : (int4)(0, 0, i + 1, 0);
    const float4 first = read_imagef(table, coreNearestClamp, a);
    const float4 second = read_imagef(table, coreNearestClamp, b);
    const float low = axis == 0 ? first.x : axis == 1 ? first.y : first.z;
    const float high = axis == 0 ? second.x : axis == 1 ? second.y : second.z;
    return low + (high - low) * t;
}

__kernel void extraCineonStream(read_only image2d_t input, write_only image2d_t output, read_only image3d_t table,
                                __constant const uint* reserved)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(output, x, y))
        return;
    (void)reserved;
    const float4 p = read_imagef(input, coreNearestClamp, (int2)(x, y));
    const float3 linear =
        (float3)(cineonChannel(table, p.x, 0), cineonChannel(table, p.y, 1), cineonChannel(table, p.z, 2));
    write_imagef(output, (int2)(x, y), (float4)(extraSrgbEncode(linear), p.w));
}
