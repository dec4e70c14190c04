#pragma once

// Host-side maths of the halation, bloom and grain stages and the weight tables
// of the engine's separable blurs. Everything is computed in 32-bit floats in
// the order written (the build forbids contracting a*b+c), so a record built
// here is bit-identical wherever it is built.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel::CoreHostMapping {

// Slider values of the halation tool (0 to 100) plus the working height and the
// reference height the radii are scaled against.
struct HalationInput {
    float sourceLimiter;
    float backgroundGain;
    float smoothness;
    float localDiffusion;
    float globalDiffusion;
    float amplify;
    float hue;
    float blueCompensation;
    float impact;
    float resampledHeight;
    float basicSize;
};

// Host record of the halation stage; the stage hands its fields to the mask,
// blend, morphology, channel blur and combine passes.
struct Halation {
    float low;
    float high;
    float smoothness;
    float power;
    float scattering;
    float scatteringAmp;
    float defringe;
    float impact;
    std::int64_t maskDilateSize;
    float radiusR;
    float radiusG;
    float amplifiedRadiusR;
    float amplifiedRadiusG;
};

struct BloomInput {
    float highlights;
    float sourceLimiter;
    float details;
    float diffusion;
    float amplify;
    float saveLights;
    float saturation;
    float impact;
};

struct Bloom {
    float upper;
    float falloff;
    float detailsBlurRadius;
    float derivativeRadius;
    float derivativeStrength;
    float edgeBlurRadius;
    float diffusionBlurRadius;
    float inverseMaskBlurRadius;
    float finalBlurRadius;
    float brightnessLevel;
    float lightsMaskLevel;
    float saturation;
    float impact;
};
static_assert(sizeof(Bloom) == 13 * 4);

// Grain sliders (size 1 to 48, the others 0 to 100), the image size, the
// reference film canvas and the viewport scale.
struct GrainInput {
    float size;
    float amount;
    float resolution;
    float color;
    bool positive;
    float width;
    float height;
    float canvasWidth;
    float canvasHeight;
    float viewportWidth;
    float viewportHeight;
};

struct Grain {
    float generatorScale;
    float resamplerScale;
    float scanScale;
    float filmAmount;
    float scanAmount;
    float color;
    float filmResolutionRadius;
    float scanResolutionRadius;
};
static_assert(sizeof(Grain) == 8 * 4);

struct GrainCanvas {
    float width;
    float height;
};

// The reference film canvas used when the grain tool stores none.
inline constexpr GrainCanvas grainDefaultCanvas{5200.0f, 3100.0f};

struct GrainTextureSize {
    std::int64_t width;
    std::int64_t height;
    bool operator==(const GrainTextureSize&) const = default;
};

// Tables of one separable blur that samples two taps per fetch with linear
// filtering: a consumer samples at +offsets[k] and -offsets[k] and multiplies
// both samples by weights[k]. The first offset lies in [0, 1), so the centre
// tap (whose weight is halved) is covered by the first pair's two fetches.
// weights and offsets go to the kernel as plain float arrays.
struct FastBlurTables {
    float downsampleFactor;
    float sigmaAtWorkingResolution;
    std::int64_t fullTapCount;
    std::vector<float> weights;
    std::vector<float> offsets;
};

inline constexpr const char* kernelKindIdentity = "identity";
inline constexpr const char* kernelKindGaussian = "gaussian-radius-times-three";
inline constexpr const char* kernelKindMagic = "magic-resampler";

struct GateDefocusDetails {
    FastBlurTables tables;
    float workingRadius;
    std::string kernelKind;
    std::optional<float> magicLength;
    std::vector<float> fullWeights;
};

struct GaussianChannelTables {
    float scale;
    float sigma;
    std::vector<float> weights;
};

Halation halation(const HalationInput& input);
Bloom bloom(const BloomInput& input);
Grain grain(const GrainInput& input);

// Tone response of a 0-to-100 slider: 0 maps to 0.2, 100 to 1.0.
float grainSegment(float x);
float grainScaleFactor(float width, float height, float canvasWidth, float canvasHeight, float viewportWidth,
                       float viewportHeight);
// Size of the grain texture generated on the reference canvas, each side in
// 1 ... maximumDimension; (1, 1) when the canvas gives no usable scale.
GrainTextureSize grainTextureSize(std::int64_t width, std::int64_t height, float canvasWidth,
                                  float canvasHeight, std::int64_t maximumDimension);

// Weight of a film profile table exposed ev stops away from normal.
float filmProfileMixingOpacity(float ev);

// Gaussian blur tables. A radius that is not positive and finite is no blur.
FastBlurTables fastBlur(float radius);
// Gate defocus kernel: identity, a Gaussian of three times the radius for small
// radii, else a piecewise-quadratic resampling kernel. A radius that is not
// positive and finite is the identity.
GateDefocusDetails gateDefocusDetails(float radius);
FastBlurTables fastBlurType1(float radius);
// Full (unpaired) Gaussian for the per-channel blur; a smaller `accuracy` gives
// a longer kernel. A radius that is not positive and finite gives no weights
// (the channel is not blurred).
GaussianChannelTables gaussianChannel(float radius, float accuracy);

} // namespace orvel::CoreHostMapping
