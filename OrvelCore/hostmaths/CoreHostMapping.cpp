#include "OrvelCore/hostmaths/CoreHostMapping.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvel::CoreHostMapping {

namespace {

// Blurs divide the radius by sqrt(2) so that the two passes of a separable
// blur together spread as far as the radius asks.
constexpr float sqrtTwo = 1.4142135f;

// Radii above this many working pixels are halved (and the image reduced by
// the same factor) so that kernels stay short whatever the radius.
constexpr float maximumWorkingRadius = 17.0f;

// A radius that would blur at all. Non-finite radii count as no blur: +inf
// would never leave the halving loop, NaN would reach the integer tap counts.
bool blurs(float radius)
{
    return radius > 0.0f && std::isfinite(radius);
}

// Halves `radius` until it is at most the working limit and returns the factor
// by which the image is reduced to match.
float reduceToWorkingRadius(float& radius)
{
    float factor = 1.0f;
    while (radius > maximumWorkingRadius) {
        radius = radius * 0.5f;
        factor = factor * 2.0f;
    }
    return factor;
}

std::vector<float> gaussianWeights(std::int64_t count, std::int64_t first, float sigma)
{
    std::vector<float> weights;
    weights.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        const float u = static_cast<float>(first + k) / sigma;
        weights.push_back(std::exp(u * (u * -0.5f)));
    }
    return weights;
}

void normalise(std::vector<float>& weights)
{
    float sum = 0.0f;
    for (const float w : weights)
        sum = sum + w;
    for (float& w : weights)
        w = w / sum;
}

// Folds an odd, symmetric kernel into pairs of taps that one linearly filtered
// fetch on each side of the centre can sample: the centre and the taps beside
// it taken two at a time, the centre's weight halved because both fetches of
// the first pair cover it.
void pairTaps(const std::vector<float>& full, std::vector<float>& weights, std::vector<float>& offsets)
{
    const std::size_t centre = full.size() / 2;
    std::vector<float> half(centre + 1);
    for (std::size_t k = 0; k <= centre; ++k)
        half[k] = full[centre - k];
    half[0] = half[0] * 0.5f;
    weights.clear();
    offsets.clear();
    for (std::size_t j = 0; j + 1 < half.size(); j += 2) {
        const float weight = half[j] + half[j + 1];
        weights.push_back(weight);
        offsets.push_back(half[j + 1] / weight + static_cast<float>(j));
    }
}

std::int64_t ceilToInteger(float value)
{
    return static_cast<std::int64_t>(std::ceil(value));
}

// Piecewise-quadratic resampling kernel at t (in kernel lengths). Its centre
// piece is 4/3 - t^2, so the kernel steps down from 13/12 to 1/2 at |t| = 0.5
// where the outer pieces take over.
float magicKernel(float t)
{
    if (t <= -1.5f)
        return 0.0f;
    if (t < -0.5f) {
        const float q = t + 1.5f;
        return q * q * 0.5f;
    }
    if (t <= 0.5f)
        return 4.0f / 3.0f - t * t;
    if (t < 1.5f) {
        const float q = t - 1.5f;
        return q * q * 0.5f;
    }
    return 0.0f;
}

} // namespace

Halation halation(const HalationInput& in)
{
    Halation h{};
    h.high = in.backgroundGain / 100.0f * 0.95f + 0.05f;
    h.low = in.sourceLimiter / 100.0f * 0.95f;
    h.smoothness = in.smoothness / 100.0f;
    h.power = in.amplify / 100.0f * 2.5f - 0.5f;
    h.scattering = in.globalDiffusion / 100.0f * 1.5f;
    h.scatteringAmp = 1.0f / ((h.power + 0.5f) + 1.0f);
    h.defringe = in.blueCompensation / 100.0f;
    h.impact = in.impact / 100.0f;
    h.maskDilateSize = static_cast<std::int64_t>(std::floor((1.0f - h.high) * 3.0f)) + 4;
    const float local = (in.localDiffusion / 100.0f * 16.0f) * (in.resampledHeight / in.basicSize);
    h.radiusR = h.scattering * 0.7734f + (h.smoothness / 3.0f + 1.0f) * local;
    h.radiusG = in.hue * h.radiusR / 100.0f;
    h.amplifiedRadiusR = (h.power + 1.0f) * h.radiusR;
    h.amplifiedRadiusG = (h.power + 1.0f) * h.radiusG;
    return h;
}

Bloom bloom(const BloomInput& in)
{
    return Bloom{
        .upper = in.highlights / 100.0f * -0.5f + 1.0f,
        .falloff = in.sourceLimiter / 100.0f,
        .detailsBlurRadius = (1.0f - in.details / 100.0f) * 15.0f + 1.0f,
        .derivativeRadius = 4.0f,
        .derivativeStrength = 2.0f,
        .edgeBlurRadius = 5.0f,
        .diffusionBlurRadius = in.diffusion / 100.0f * 12.0f,
        .inverseMaskBlurRadius = (in.diffusion / 100.0f * 12.0f) * 32.0f,
        .finalBlurRadius = in.diffusion / 100.0f * 36.0f,
        .brightnessLevel = in.amplify / 100.0f * 1.1f * 2.5f,
        .lightsMaskLevel = in.saveLights / 100.0f,
        .saturation = in.saturation / 100.0f,
        .impact = in.impact / 100.0f,
    };
}

float grainSegment(float x)
{
    const float a = x / 100.0f;
    return (0.68f * a + a * (0.12f * a)) + 0.2f;
}

float grainScaleFactor(float width, float height, float canvasWidth, float canvasHeight, float viewportWidth,
                       float viewportHeight)
{
    return std::max(canvasWidth * viewportWidth / width, canvasHeight * viewportHeight / height);
}

Grain grain(const GrainInput& in)
{
    Grain g{};
    g.generatorScale = std::min(std::max(in.size, 0.5f), 1.4f);
    const float t = (in.size - 1.0f) / 47.0f;
    g.resamplerScale = t * 1.5f + 1.0f;
    g.scanScale = ((t + 1.0f) * 2.4f) * std::max(in.width / 1920.0f, in.height / 1080.0f);
    const float a = in.amount / 100.0f;
    g.filmAmount = grainSegment(in.amount);
    g.scanAmount = 0.5f * g.filmAmount;
    g.color = in.color / 100.0f;
    const float d = grainScaleFactor(in.width, in.height, in.canvasWidth, in.canvasHeight, in.viewportWidth,
                                     in.viewportHeight);
    float r = (t + 1.0f) * (((in.resolution - 100.0f) / -100.0f) * 15.9f + 0.1f) / d;
    if (r < 0.0f)
        r = 0.0f;
    const float k = in.positive ? 1.2f : 1.6f;
    g.filmResolutionRadius = ((0.7f * a + (0.3f * a) * a) + 0.05f) * (k * r);
    g.scanResolutionRadius = g.filmAmount * (1.87f * r);
    return g;
}

GrainTextureSize grainTextureSize(std::int64_t width, std::int64_t height, float canvasWidth,
                                  float canvasHeight, std::int64_t maximumDimension)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float s = std::max(canvasWidth / w, canvasHeight / h);
    if (!(s > 0.0f) || !std::isfinite(s))
        return {1, 1};
    const float limit = static_cast<float>(std::max<std::int64_t>(maximumDimension, 1));
    const auto side = [limit](float v) {
        return static_cast<std::int64_t>(std::min(std::max(v, 1.0f), limit));
    };
    return {side(s * w), side(s * h)};
}

float filmProfileMixingOpacity(float ev)
{
    const float twoEv = 2.0f * ev;
    return std::exp(twoEv * (twoEv * -0.5f));
}

FastBlurTables fastBlur(float radius)
{
    if (!blurs(radius))
        return {1.0f, 0.0f, 1, {0.5f}, {0.0f}};
    float r = radius / sqrtTwo;
    const float factor = reduceToWorkingRadius(r);
    const std::int64_t n = ceilToInteger(r);
    const std::int64_t count = 4 * n - 1;
    const std::int64_t centre = (count - 1) / 2;
    const float sigma = (r + r) / 3.0f;
    std::vector<float> full = gaussianWeights(count, -centre, sigma);
    normalise(full);
    FastBlurTables tables{factor, sigma, count, {}, {}};
    pairTaps(full, tables.weights, tables.offsets);
    return tables;
}

GateDefocusDetails gateDefocusDetails(float radius)
{
    float r = blurs(radius) ? radius / sqrtTwo : 0.0f;
    const float factor = reduceToWorkingRadius(r);
    GateDefocusDetails details{};
    details.workingRadius = r;
    float sigma = 0.0f;
    if (r == 0.0f) {
        details.kernelKind = kernelKindIdentity;
        details.fullWeights = {0.0f, 1.0f, 0.0f};
    } else if (std::ceil(r) <= 2.0f) {
        details.kernelKind = kernelKindGaussian;
        const float wide = 3.0f * r;
        const std::int64_t count = 4 * ceilToInteger(wide) - 1;
        const std::int64_t centre = (count - 1) / 2;
        sigma = (wide + wide) / 3.0f;
        details.fullWeights = gaussianWeights(count, -centre, sigma);
        normalise(details.fullWeights);
    } else {
        details.kernelKind = kernelKindMagic;
        const float length = static_cast<float>(4 * ceilToInteger(r) - 1);
        details.magicLength = length;
        const std::int64_t m = std::max<std::int64_t>(ceilToInteger(length * 1.5f), 4);
        const std::int64_t halfWidth = (ceilToInteger(static_cast<float>(m) / 2.0f) + 4) | 1;
        details.fullWeights.reserve(static_cast<std::size_t>(2 * halfWidth + 1));
        for (std::int64_t i = -halfWidth; i <= halfWidth; ++i)
            details.fullWeights.push_back(magicKernel(static_cast<float>(i) / length));
        normalise(details.fullWeights);
        sigma = static_cast<float>(2 * halfWidth + 1) / 2.0f;
    }
    details.tables.downsampleFactor = factor;
    details.tables.sigmaAtWorkingResolution = sigma;
    details.tables.fullTapCount = static_cast<std::int64_t>(details.fullWeights.size());
    pairTaps(details.fullWeights, details.tables.weights, details.tables.offsets);
    return details;
}

FastBlurTables fastBlurType1(float radius)
{
    return gateDefocusDetails(radius).tables;
}

GaussianChannelTables gaussianChannel(float radius, float accuracy)
{
    if (!blurs(radius))
        return {1.0f, 0.0f, {}};
    float r = radius;
    const float factor = reduceToWorkingRadius(r);
    const float sigma = r * 0.5f;
    // An accuracy outside (0, 1) gives no usable spread; the kernel then takes
    // its length from sigma alone.
    const float spread = std::ceil(std::sqrt(std::log(accuracy) * -2.0f) * sigma);
    const std::int64_t a = std::isfinite(spread) ? static_cast<std::int64_t>(spread) + 1 : 0;
    const std::int64_t b = 4 * ceilToInteger(sigma + 1.0f) - 1;
    const std::int64_t count = std::max<std::int64_t>(std::max(a, b) | 1, 3);
    std::vector<float> weights = gaussianWeights(count, -(count / 2), sigma);
    normalise(weights);
    return {1.0f / factor, sigma, std::move(weights)};
}

} // namespace orvel::CoreHostMapping
