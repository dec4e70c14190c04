// CameraInput: camera log footage to the engine's encoding. Built as its own
// precise program, after CoreKernels.cl (the texture macros).
//
// Input textures hold R'G'B' code values as decoded (matrix and range
// removed, transfer untouched); outputs are sRGB-encoded Rec.709, extended
// range, mirrored through zero. The host derives the matrices (gamut,
// exposure, white balance) and the shoulder from the clip's settings with
// the same formulas the tests use as reference; this file holds only the
// per-pixel curves. Alpha passes through.

typedef struct {
    float matrix[12];  // rows of four, the fourth unused
    uint curve;        // 0 BT.709, 1 S-Log3, 2 Apple Log, 3 V-Log
    float knee;        // roll-off: nothing changes below the knee
    float headroom;    // compressed values stay below knee + headroom
    float saturation;  // 1 changes nothing
} CameraInputUniforms;

CORE_INLINE float cameraInputPow(float base, float exponent)
{
    return exp2(exponent * log2(base));
}

CORE_INLINE float cameraInputBt709Decode(float code)
{
    const float m = fabs(code);
    const float linear = m < 0.081f ? m / 4.5f : cameraInputPow((m + 0.099f) / 1.099f, 1.0f / 0.45f);
    return copysign(linear, code);
}

CORE_INLINE float cameraInputSlog3Decode(float code)
{
    const float cv = code * 1023.0f;
    if (cv >= 171.2102946929f)
        return exp10((cv - 420.0f) / 261.5f) * 0.19f - 0.01f;
    return (cv - 95.0f) * 0.01125f / (171.2102946929f - 95.0f);
}

#define CAMERA_INPUT_APPLE_R0 (-0.05641088f)
#define CAMERA_INPUT_APPLE_C 47.28711236f
#define CAMERA_INPUT_APPLE_BETA 0.00964052f
#define CAMERA_INPUT_APPLE_GAMMA 0.08550479f
#define CAMERA_INPUT_APPLE_DELTA 0.69336945f
// c * (0.01 - r0)^2, where the two pieces of the curve meet.
#define CAMERA_INPUT_APPLE_PT (CAMERA_INPUT_APPLE_C * (0.01f - CAMERA_INPUT_APPLE_R0) * (0.01f - CAMERA_INPUT_APPLE_R0))

CORE_INLINE float cameraInputAppleLogDecode(float code)
{
    if (code >= CAMERA_INPUT_APPLE_PT)
        return exp2((code - CAMERA_INPUT_APPLE_DELTA) / CAMERA_INPUT_APPLE_GAMMA) - CAMERA_INPUT_APPLE_BETA;
    if (code >= 0.0f)
        return sqrt(code / CAMERA_INPUT_APPLE_C) + CAMERA_INPUT_APPLE_R0;
    return CAMERA_INPUT_APPLE_R0;
}

CORE_INLINE float cameraInputAppleLogEncode(float linear)
{
    if (linear >= 0.01f)
        return CAMERA_INPUT_APPLE_GAMMA * log2(linear + CAMERA_INPUT_APPLE_BETA) + CAMERA_INPUT_APPLE_DELTA;
    if (linear >= CAMERA_INPUT_APPLE_R0)
        return CAMERA_INPUT_APPLE_C * (linear - CAMERA_INPUT_APPLE_R0) * (linear - CAMERA_INPUT_APPLE_R0);
    return 0.0f;
}

CORE_INLINE float cameraInputVlogDecode(float code)
{
    if (code < 0.181f)
        return (code - 0.125f) / 5.6f;
    return exp10((code - 0.598206f) / 0.241514f) - 0.00873f;
}

CORE_INLINE float cameraInputDecode(uint curve, float code)
{
    if (curve == 1u)
        return cameraInputSlog3Decode(code);
    if (curve == 2u)
        return cameraInputAppleLogDecode(code);
    if (curve == 3u)
        return cameraInputVlogDecode(code);
    return cameraInputBt709Decode(code);
}

CORE_INLINE float3 cameraInputDecode3(uint curve, float3 code)
{
    return (float3)(cameraInputDecode(curve, code.x), cameraInputDecode(curve, code.y),
                    cameraInputDecode(curve, code.z));
}

CORE_INLINE float3 cameraInputMatrix(__constant const CameraInputUniforms* u, float3 c)
{
    return (float3)(u->matrix[0] * c.x + u->matrix[1] * c.y + u->matrix[2] * c.z,
                    u->matrix[4] * c.x + u->matrix[5] * c.y + u->matrix[6] * c.z,
                    u->matrix[8] * c.x + u->matrix[9] * c.y + u->matrix[10] * c.z);
}

// The shoulder on the largest channel magnitude, the hue kept.
CORE_INLINE float3 cameraInputRollOff(__constant const CameraInputUniforms* u, float3 c)
{
    const float m = fmax(fmax(fabs(c.x), fabs(c.y)), fabs(c.z));
    if (!(m > u->knee))
        return c;
    const float d = m - u->knee;
    return c * ((u->knee + d / (1.0f + d / u->headroom)) / m);
}

CORE_INLINE float3 cameraInputSaturate(__constant const CameraInputUniforms* u, float3 c)
{
    const float luma = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
    return c * u->saturation + luma * (1.0f - u->saturation);
}

CORE_INLINE float3 cameraInputSrgbEncode(float3 linear)
{
    const float3 m = fabs(linear);
    const float3 power = (float3)(cameraInputPow(m.x, 1.0f / 2.4f), cameraInputPow(m.y, 1.0f / 2.4f),
                                  cameraInputPow(m.z, 1.0f / 2.4f));
    const float3 encoded = select(1.055f * power - 0.055f, m * 12.92f, islessequal(m, 0.0031308f));
    return copysign(encoded, linear);
}

// Decode by the profile's curve, the profile's gamut to Rec.709 with exposure
// and white balance (the matrix), roll-off, saturation, encode.
__kernel void cameraInput(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), __constant const CameraInputUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float4 p = READ_TEXEL2D(input, (int2)(x, y));
    float3 c = cameraInputMatrix(u, cameraInputDecode3(u->curve, p.xyz));
    c = cameraInputSaturate(u, cameraInputRollOff(u, c));
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(cameraInputSrgbEncode(c), p.w));
}

// Apple Log 2 into the technical table's domain: decode, exposure and white
// balance (the matrix, Apple Wide Gamut to Apple Wide Gamut), Apple Log
// encode, clamped to 0 ... 1.
__kernel void prepareAppleLog2(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), __constant const CameraInputUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float4 p = READ_TEXEL2D(input, (int2)(x, y));
    const float3 c = cameraInputMatrix(u, cameraInputDecode3(2u, p.xyz));
    const float3 encoded = (float3)(cameraInputAppleLogEncode(c.x), cameraInputAppleLogEncode(c.y),
                                    cameraInputAppleLogEncode(c.z));
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(clamp(encoded, 0.0f, 1.0f), p.w));
}

// The table's Rec.709 code values to the engine's encoding: the BT.709
// linearisation, roll-off, saturation, encode. A neutral recipe gives back
// the table's own values from the engine's BT.709 video output.
__kernel void finishAppleLog2(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), __constant const CameraInputUniforms* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float4 p = READ_TEXEL2D(input, (int2)(x, y));
    float3 c = cameraInputDecode3(0u, p.xyz);
    c = cameraInputSaturate(u, cameraInputRollOff(u, c));
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(cameraInputSrgbEncode(c), p.w));
}

// Textures [input, output, cube]: a colour cube lookup. Each channel of the
// input is clamped to 0 ... 1 and the cube (N x N x N, red along x) is read
// trilinearly; alpha is the input's times the cube's.
__kernel void cameraInputColorCube(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE3D_IN(cube))
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float4 p = READ_TEXEL2D(input, (int2)(x, y));
    const int n = TEXTURE_WIDTH(cube);
    const float3 c = select(p.xyz, (float3)(0.0f), isnan(p.xyz));
    const float3 position = clamp(c, 0.0f, 1.0f) * (float)(n - 1);
    const float3 lowF = floor(position);
    const float3 f = position - lowF;
    const int3 lo = convert_int3(lowF);
    const int3 hi = min(lo + 1, n - 1);
    const float4 c000 = READ_TEXEL3D(cube, (int3)(lo.x, lo.y, lo.z));
    const float4 c100 = READ_TEXEL3D(cube, (int3)(hi.x, lo.y, lo.z));
    const float4 c010 = READ_TEXEL3D(cube, (int3)(lo.x, hi.y, lo.z));
    const float4 c110 = READ_TEXEL3D(cube, (int3)(hi.x, hi.y, lo.z));
    const float4 c001 = READ_TEXEL3D(cube, (int3)(lo.x, lo.y, hi.z));
    const float4 c101 = READ_TEXEL3D(cube, (int3)(hi.x, lo.y, hi.z));
    const float4 c011 = READ_TEXEL3D(cube, (int3)(lo.x, hi.y, hi.z));
    const float4 c111 = READ_TEXEL3D(cube, (int3)(hi.x, hi.y, hi.z));
    const float4 c00 = mix(c000, c100, f.x), c10 = mix(c010, c110, f.x);
    const float4 c01 = mix(c001, c101, f.x), c11 = mix(c011, c111, f.x);
    const float4 value = mix(mix(c00, c10, f.y), mix(c01, c11, f.y), f.z);
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(value.xyz, value.w * p.w));
}
