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
    uint curve;        // 0 BT.709, 1 S-Log3, 2 Apple Log, 3 V-Log; for the table's
                       // preparation 0xFFFFFFFF: no adjustment, the clamp only
    float knee;        // roll-off: nothing changes below the knee
    float headroom;    // compressed values stay below knee + headroom
    float saturation;  // 1 changes nothing
} CameraInputUniforms;

// Point passes take a run of CORE_PIXEL_RUN pixels per work-item, each
// channel a float8 of lanes, so the curves vectorise on CPU devices too: the
// host's grids are width / CORE_PIXEL_RUN wide, rounded up. The curves
// compute every piece and select one, without branches on the value.
typedef float8 CameraInputLanes;

CORE_INLINE CameraInputLanes cameraInputPow(CameraInputLanes base, float exponent)
{
    return exp2(exponent * log2(base));
}

CORE_INLINE CameraInputLanes cameraInputBt709Decode(CameraInputLanes code)
{
    const CameraInputLanes m = fabs(code);
    const CameraInputLanes curve = cameraInputPow((m + 0.099f) / 1.099f, 1.0f / 0.45f);
    return copysign(select(curve, m / 4.5f, isless(m, 0.081f)), code);
}

CORE_INLINE CameraInputLanes cameraInputSlog3Decode(CameraInputLanes code)
{
    const CameraInputLanes cv = code * 1023.0f;
    const CameraInputLanes logPart = exp10((cv - 420.0f) / 261.5f) * 0.19f - 0.01f;
    const CameraInputLanes linearPart = (cv - 95.0f) * 0.01125f / (171.2102946929f - 95.0f);
    return select(linearPart, logPart, isgreaterequal(cv, 171.2102946929f));
}

#define CAMERA_INPUT_APPLE_R0 (-0.05641088f)
#define CAMERA_INPUT_APPLE_C 47.28711236f
#define CAMERA_INPUT_APPLE_BETA 0.00964052f
#define CAMERA_INPUT_APPLE_GAMMA 0.08550479f
#define CAMERA_INPUT_APPLE_DELTA 0.69336945f
// c * (0.01 - r0)^2, where the two pieces of the curve meet.
#define CAMERA_INPUT_APPLE_PT (CAMERA_INPUT_APPLE_C * (0.01f - CAMERA_INPUT_APPLE_R0) * (0.01f - CAMERA_INPUT_APPLE_R0))

CORE_INLINE CameraInputLanes cameraInputAppleLogDecode(CameraInputLanes code)
{
    const CameraInputLanes logPart =
        exp2((code - CAMERA_INPUT_APPLE_DELTA) / CAMERA_INPUT_APPLE_GAMMA) - CAMERA_INPUT_APPLE_BETA;
    const CameraInputLanes squarePart = sqrt(fmax(code, 0.0f) / CAMERA_INPUT_APPLE_C) + CAMERA_INPUT_APPLE_R0;
    const CameraInputLanes low = select((CameraInputLanes)(CAMERA_INPUT_APPLE_R0), squarePart, isgreaterequal(code, 0.0f));
    return select(low, logPart, isgreaterequal(code, CAMERA_INPUT_APPLE_PT));
}

CORE_INLINE CameraInputLanes cameraInputAppleLogEncode(CameraInputLanes linear)
{
    const CameraInputLanes logPart =
        CAMERA_INPUT_APPLE_GAMMA * log2(fmax(linear, 0.01f) + CAMERA_INPUT_APPLE_BETA) + CAMERA_INPUT_APPLE_DELTA;
    const CameraInputLanes offset = linear - CAMERA_INPUT_APPLE_R0;
    const CameraInputLanes squarePart = CAMERA_INPUT_APPLE_C * offset * offset;
    const CameraInputLanes low = select((CameraInputLanes)(0.0f), squarePart, isgreaterequal(linear, CAMERA_INPUT_APPLE_R0));
    return select(low, logPart, isgreaterequal(linear, 0.01f));
}

CORE_INLINE CameraInputLanes cameraInputVlogDecode(CameraInputLanes code)
{
    const CameraInputLanes logPart = exp10((code - 0.598206f) / 0.241514f) - 0.00873f;
    const CameraInputLanes linearPart = (code - 0.125f) / 5.6f;
    return select(logPart, linearPart, isless(code, 0.181f));
}

CORE_INLINE CameraInputLanes cameraInputDecode(uint curve, CameraInputLanes code)
{
    if (curve == 1u)
        return cameraInputSlog3Decode(code);
    if (curve == 2u)
        return cameraInputAppleLogDecode(code);
    if (curve == 3u)
        return cameraInputVlogDecode(code);
    return cameraInputBt709Decode(code);
}

// The colour of a run, one float8 of lanes a channel.
typedef struct {
    CameraInputLanes r, g, b;
} CameraInputRun;

CORE_INLINE CameraInputRun cameraInputDecodeRun(uint curve, CameraInputRun c)
{
    CameraInputRun out;
    out.r = cameraInputDecode(curve, c.r);
    out.g = cameraInputDecode(curve, c.g);
    out.b = cameraInputDecode(curve, c.b);
    return out;
}

CORE_INLINE CameraInputRun cameraInputMatrix(__constant const CameraInputUniforms* u, CameraInputRun c)
{
    CameraInputRun out;
    out.r = u->matrix[0] * c.r + u->matrix[1] * c.g + u->matrix[2] * c.b;
    out.g = u->matrix[4] * c.r + u->matrix[5] * c.g + u->matrix[6] * c.b;
    out.b = u->matrix[8] * c.r + u->matrix[9] * c.g + u->matrix[10] * c.b;
    return out;
}

// The shoulder on the largest channel magnitude, the hue kept.
CORE_INLINE CameraInputRun cameraInputRollOff(__constant const CameraInputUniforms* u, CameraInputRun c)
{
    const CameraInputLanes m = fmax(fmax(fabs(c.r), fabs(c.g)), fabs(c.b));
    const CameraInputLanes d = fmax(m - u->knee, 0.0f);
    const CameraInputLanes scale = (u->knee + d / (1.0f + d / u->headroom)) / fmax(m, 1e-30f);
    const CameraInputLanes factor = select((CameraInputLanes)(1.0f), scale, isgreater(m, u->knee));
    c.r *= factor;
    c.g *= factor;
    c.b *= factor;
    return c;
}

CORE_INLINE CameraInputRun cameraInputSaturate(__constant const CameraInputUniforms* u, CameraInputRun c)
{
    const CameraInputLanes luma = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    const float keep = 1.0f - u->saturation;
    c.r = c.r * u->saturation + luma * keep;
    c.g = c.g * u->saturation + luma * keep;
    c.b = c.b * u->saturation + luma * keep;
    return c;
}

CORE_INLINE CameraInputLanes cameraInputSrgbEncode(CameraInputLanes linear)
{
    const CameraInputLanes m = fabs(linear);
    const CameraInputLanes encoded = select(1.055f * cameraInputPow(m, 1.0f / 2.4f) - 0.055f, m * 12.92f,
                                            islessequal(m, 0.0031308f));
    return copysign(encoded, linear);
}

CORE_INLINE CameraInputRun cameraInputEncodeRun(CameraInputRun c)
{
    c.r = cameraInputSrgbEncode(c.r);
    c.g = cameraInputSrgbEncode(c.g);
    c.b = cameraInputSrgbEncode(c.b);
    return c;
}

// Prepared Apple Log 2: Apple Log code values after the matrix, 0 ... 1.
CORE_INLINE CameraInputRun cameraInputPrepareRun(__constant const CameraInputUniforms* u, CameraInputRun c)
{
    if (u->curve == 0xFFFFFFFFu) {
        c.r = clamp(c.r, 0.0f, 1.0f);
        c.g = clamp(c.g, 0.0f, 1.0f);
        c.b = clamp(c.b, 0.0f, 1.0f);
        return c;
    }
    c = cameraInputMatrix(u, cameraInputDecodeRun(2u, c));
    c.r = clamp(cameraInputAppleLogEncode(c.r), 0.0f, 1.0f);
    c.g = clamp(cameraInputAppleLogEncode(c.g), 0.0f, 1.0f);
    c.b = clamp(cameraInputAppleLogEncode(c.b), 0.0f, 1.0f);
    return c;
}

// The table's Rec.709 code values to the engine's encoding.
CORE_INLINE CameraInputRun cameraInputFinishRun(__constant const CameraInputUniforms* u, CameraInputRun c)
{
    c = cameraInputDecodeRun(0u, c);
    return cameraInputEncodeRun(cameraInputSaturate(u, cameraInputRollOff(u, c)));
}

// A run's pixels from `input` as lanes, and lanes back into `output`
// (alpha as read).
#define CAMERA_INPUT_RUN_BEGIN(input, output)                                                               \
    const int x0 = CORE_RUN_START(), y = get_global_id(1);                                                  \
    if (coreOutside(TEXTURE(output), x0, y))                                                               \
        return;                                                                                            \
    float4 pixel[CORE_PIXEL_RUN];                                                                          \
    corePixelRunRead(TEXTURE(input), x0, y, pixel);                                                        \
    CameraInputRun c;                                                                                      \
    corePixelRunSplit(pixel, &c.r, &c.g, &c.b)

#define CAMERA_INPUT_RUN_END(output)                                                                        \
    corePixelRunJoin(c.r, c.g, c.b, pixel);                                                                \
    corePixelRunWrite(TEXTURE(output), x0, y, pixel)

// Decode by the profile's curve, the profile's gamut to Rec.709 with exposure
// and white balance (the matrix), roll-off, saturation, encode.
__kernel void cameraInput(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), __constant const CameraInputUniforms* u)
{
    CAMERA_INPUT_RUN_BEGIN(input, output);
    c = cameraInputMatrix(u, cameraInputDecodeRun(u->curve, c));
    c = cameraInputEncodeRun(cameraInputSaturate(u, cameraInputRollOff(u, c)));
    CAMERA_INPUT_RUN_END(output);
}

// Apple Log 2 into the technical table's domain: decode, exposure and white
// balance (the matrix, Apple Wide Gamut to Apple Wide Gamut), Apple Log
// encode, clamped to 0 ... 1.
__kernel void prepareAppleLog2(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), __constant const CameraInputUniforms* u)
{
    CAMERA_INPUT_RUN_BEGIN(input, output);
    c = cameraInputPrepareRun(u, c);
    CAMERA_INPUT_RUN_END(output);
}

// The table's Rec.709 code values to the engine's encoding: the BT.709
// linearisation, roll-off, saturation, encode. A neutral recipe gives back
// the table's own values from the engine's BT.709 video output.
__kernel void finishAppleLog2(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), __constant const CameraInputUniforms* u)
{
    CAMERA_INPUT_RUN_BEGIN(input, output);
    c = cameraInputFinishRun(u, c);
    CAMERA_INPUT_RUN_END(output);
}


// The trilinear lookup of one colour (each channel 0 ... 1) in an N^3 cube.
CORE_INLINE float4 cameraInputCubeSample(TEXTURE3D_IN(cube), float3 c)
{
    const int n = TEXTURE_WIDTH(cube);
    const float3 position = c * (float)(n - 1);
    const float3 lowF = floor(position);
    const float3 f = position - lowF;
    const int3 lo = convert_int3(lowF);
    const int3 hi = min(lo + 1, n - 1);
    float4 c000, c100, c010, c110, c001, c101, c011, c111;
#ifdef ORVEL_BUFFER_TEXTURES
    if (TEXTURE_FORMAT(cube) == CORE_TEXELS_RGBA32F) {
        // Every corner lies inside: read the float texels without clamps.
        __global const float4* texels = (__global const float4*)cube;
        const int z0 = lo.z * n * n, z1 = hi.z * n * n, y0 = lo.y * n, y1 = hi.y * n;
        c000 = texels[z0 + y0 + lo.x];
        c100 = texels[z0 + y0 + hi.x];
        c010 = texels[z0 + y1 + lo.x];
        c110 = texels[z0 + y1 + hi.x];
        c001 = texels[z1 + y0 + lo.x];
        c101 = texels[z1 + y0 + hi.x];
        c011 = texels[z1 + y1 + lo.x];
        c111 = texels[z1 + y1 + hi.x];
    } else
#endif
    {
        c000 = READ_TEXEL3D(cube, (int3)(lo.x, lo.y, lo.z));
        c100 = READ_TEXEL3D(cube, (int3)(hi.x, lo.y, lo.z));
        c010 = READ_TEXEL3D(cube, (int3)(lo.x, hi.y, lo.z));
        c110 = READ_TEXEL3D(cube, (int3)(hi.x, hi.y, lo.z));
        c001 = READ_TEXEL3D(cube, (int3)(lo.x, lo.y, hi.z));
        c101 = READ_TEXEL3D(cube, (int3)(hi.x, lo.y, hi.z));
        c011 = READ_TEXEL3D(cube, (int3)(lo.x, hi.y, hi.z));
        c111 = READ_TEXEL3D(cube, (int3)(hi.x, hi.y, hi.z));
    }
    const float4 c00 = mix(c000, c100, f.x), c10 = mix(c010, c110, f.x);
    const float4 c01 = mix(c001, c101, f.x), c11 = mix(c011, c111, f.x);
    return mix(mix(c00, c10, f.y), mix(c01, c11, f.y), f.z);
}

// Textures [input, output, cube]: a colour cube lookup. Each channel of the
// input is clamped to 0 ... 1 (not a number: 0) and the cube (N x N x N, red
// along x) is read trilinearly; alpha is the input's times the cube's. One
// work-item a pixel.
__kernel void cameraInputColorCube(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE3D_IN(cube))
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (coreOutside(TEXTURE(output), x, y))
        return;
    const float4 p = READ_TEXEL2D(input, (int2)(x, y));
    const float3 c = clamp(select(p.xyz, (float3)(0.0f), isnan(p.xyz)), 0.0f, 1.0f);
    const float4 value = cameraInputCubeSample(TEXTURE(cube), c);
    WRITE_TEXEL2D(output, (int2)(x, y), (float4)(value.xyz, value.w * p.w));
}

// cameraInputCubeSample for a run: the positions and weights as lanes, the
// eight corners of each lane read one by one.
typedef struct {
    CameraInputLanes r, g, b, a;
} CameraInputCorner;

CORE_INLINE CameraInputCorner cameraInputCornerMix(CameraInputCorner p, CameraInputCorner q, CameraInputLanes t)
{
    CameraInputCorner out;
    out.r = mix(p.r, q.r, t);
    out.g = mix(p.g, q.g, t);
    out.b = mix(p.b, q.b, t);
    out.a = mix(p.a, q.a, t);
    return out;
}

CORE_INLINE CameraInputCorner cameraInputCornerRead(TEXTURE3D_IN(cube), int8 x, int8 y, int8 z)
{
    CameraInputCorner out;
    const int n = TEXTURE_WIDTH(cube);
#ifdef ORVEL_BUFFER_TEXTURES
    if (TEXTURE_FORMAT(cube) == CORE_TEXELS_RGBA32F) {
        __global const float4* texels = (__global const float4*)cube;
        const int8 index = (z * n + y) * n + x;
        #pragma unroll
        for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
            const float4 t = texels[index[k]];
            out.r[k] = t.x;
            out.g[k] = t.y;
            out.b[k] = t.z;
            out.a[k] = t.w;
        }
        return out;
    }
#endif
    (void)n;
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k) {
        const float4 t = READ_TEXEL3D(cube, (int3)(x[k], y[k], z[k]));
        out.r[k] = t.x;
        out.g[k] = t.y;
        out.b[k] = t.z;
        out.a[k] = t.w;
    }
    return out;
}

CORE_INLINE CameraInputRun cameraInputCubeRun(TEXTURE3D_IN(cube), CameraInputRun c, CameraInputLanes* alpha)
{
    const int n = TEXTURE_WIDTH(cube);
    const CameraInputLanes pr = c.r * (float)(n - 1), pg = c.g * (float)(n - 1), pb = c.b * (float)(n - 1);
    const CameraInputLanes lr = floor(pr), lg = floor(pg), lb = floor(pb);
    const CameraInputLanes fr = pr - lr, fg = pg - lg, fb = pb - lb;
    const int8 x0 = convert_int8(lr), y0 = convert_int8(lg), z0 = convert_int8(lb);
    const int8 x1 = min(x0 + 1, n - 1), y1 = min(y0 + 1, n - 1), z1 = min(z0 + 1, n - 1);
    const CameraInputCorner c00 = cameraInputCornerMix(cameraInputCornerRead(TEXTURE(cube), x0, y0, z0),
                                                       cameraInputCornerRead(TEXTURE(cube), x1, y0, z0), fr);
    const CameraInputCorner c10 = cameraInputCornerMix(cameraInputCornerRead(TEXTURE(cube), x0, y1, z0),
                                                       cameraInputCornerRead(TEXTURE(cube), x1, y1, z0), fr);
    const CameraInputCorner c01 = cameraInputCornerMix(cameraInputCornerRead(TEXTURE(cube), x0, y0, z1),
                                                       cameraInputCornerRead(TEXTURE(cube), x1, y0, z1), fr);
    const CameraInputCorner c11 = cameraInputCornerMix(cameraInputCornerRead(TEXTURE(cube), x0, y1, z1),
                                                       cameraInputCornerRead(TEXTURE(cube), x1, y1, z1), fr);
    const CameraInputCorner v =
        cameraInputCornerMix(cameraInputCornerMix(c00, c10, fg), cameraInputCornerMix(c01, c11, fg), fb);
    CameraInputRun out;
    out.r = v.r;
    out.g = v.g;
    out.b = v.b;
    *alpha = v.a;
    return out;
}

// Textures [input, output, cube], records [prepare, finish]: the three steps
// of the Apple Log 2 table path in one pass ("prepareAppleLog2", the colour
// cube and "finishAppleLog2", the very same expressions), for a run of pixels
// per work-item.
__kernel void cameraInputAppleLog2Table(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), TEXTURE3D_IN(cube),
                                        __constant const CameraInputUniforms* prepare,
                                        __constant const CameraInputUniforms* finish)
{
    CAMERA_INPUT_RUN_BEGIN(input, output);
    c = cameraInputPrepareRun(prepare, c);
    CameraInputLanes alpha;
    const CameraInputRun looked = cameraInputCubeRun(TEXTURE(cube), c, &alpha);
    #pragma unroll
    for (int k = 0; k < CORE_PIXEL_RUN; ++k)
        pixel[k].w *= alpha[k];
    c = cameraInputFinishRun(finish, looked);
    CAMERA_INPUT_RUN_END(output);
}
