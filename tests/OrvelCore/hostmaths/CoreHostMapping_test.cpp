// Golden values were worked out independently in IEEE single precision, one
// rounding per operation in the order of the formulas. Pure arithmetic must
// match bit for bit; results that pass through exp or log may differ by an ulp
// or two from the reference's correctly rounded exp.

#include "OrvelCore/hostmaths/CoreHostMapping.h"
#include "tests/OrvelCore/hostmaths/FloatMatch.h"

#include <gtest/gtest.h>
#include <limits>
#include <numeric>

namespace chm = orvel::CoreHostMapping;
using orvel::test::allWithinUlps;
using orvel::test::withinUlps;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::vector<float> fields(const chm::Halation& h)
{
    return {h.low,      h.high,   h.smoothness, h.power,   h.scattering,       h.scatteringAmp,
            h.defringe, h.impact, h.radiusR,    h.radiusG, h.amplifiedRadiusR, h.amplifiedRadiusG};
}

std::vector<float> fields(const chm::Bloom& b)
{
    return {b.upper,
            b.falloff,
            b.detailsBlurRadius,
            b.derivativeRadius,
            b.derivativeStrength,
            b.edgeBlurRadius,
            b.diffusionBlurRadius,
            b.inverseMaskBlurRadius,
            b.finalBlurRadius,
            b.brightnessLevel,
            b.lightsMaskLevel,
            b.saturation,
            b.impact};
}

std::vector<float> fields(const chm::Grain& g)
{
    return {g.generatorScale, g.resamplerScale,       g.scanScale,           g.filmAmount, g.scanAmount,
            g.color,          g.filmResolutionRadius, g.scanResolutionRadius};
}

// Both fetches of every pair carry the pair's weight, so a normalised kernel
// gives weights that sum to one half.
float pairedSum(const chm::FastBlurTables& t)
{
    return 2.0f * std::accumulate(t.weights.begin(), t.weights.end(), 0.0f);
}

} // namespace

TEST(CoreHostMapping, HalationFollowsTheSliders)
{
    struct Case {
        chm::HalationInput in;
        std::int64_t maskDilateSize;
        std::vector<float> fields; // in record order, without maskDilateSize
    };
    const Case cases[] = {
        // The tool's defaults at 1080 working lines.
        {{0, 80, 0, 15, 15, 40, 50, 0, 80, 1080, 1080},
         4,
         {0.0f, 0.81f, 0.0f, 0.5f, 0.22500001f, 0.5f, 0.0f, 0.8f, 2.5740151f, 1.2870076f, 3.8610227f,
          1.9305114f}},
        // Full background gain: high reaches 1 and the mask dilates least.
        {{0, 100, 0, 0, 0, 0, 0, 0, 0, 1080, 1080},
         4,
         {0.0f, 1.0f, 0.0f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        // No background gain: high is 0.05 and the mask dilates most; radii
        // shrink with a 720-line working image.
        {{100, 0, 100, 100, 100, 100, 100, 100, 100, 720, 1080},
         6,
         {0.95f, 0.05f, 1.0f, 2.0f, 1.5f, 0.2857143f, 1.0f, 1.0f, 15.382323f, 15.382323f, 46.14697f,
          46.14697f}},
        // hue x radiusR / 100 rounds differently from hue / 100 x radiusR here.
        {{37, 55, 25, 60, 10, 75, 71, 40, 65, 2160, 1080},
         5,
         {0.3515f, 0.5725f, 0.25f, 1.375f, 0.15f, 0.3478261f, 0.4f, 0.65f, 20.916012f, 14.8503685f, 49.67553f,
          35.269627f}},
    };
    for (const auto& c : cases) {
        const chm::Halation h = chm::halation(c.in);
        EXPECT_EQ(fields(h), c.fields) << "backgroundGain " << c.in.backgroundGain;
        EXPECT_EQ(h.maskDilateSize, c.maskDilateSize) << "backgroundGain " << c.in.backgroundGain;
    }
}

TEST(CoreHostMapping, BloomFollowsTheSliders)
{
    struct Case {
        chm::BloomInput in;
        std::vector<float> fields;
    };
    const Case cases[] = {
        // The tool's defaults.
        {{80, 30, 50, 70, 50, 100, 100, 60},
         {0.6f, 0.3f, 8.5f, 4.0f, 2.0f, 5.0f, 8.4f, 268.8f, 25.199999f, 1.375f, 1.0f, 1.0f, 0.6f}},
        // No diffusion leaves the diffusion, inverse-mask and final blurs at 0;
        // full details gives a details blur of 1.
        {{0, 0, 100, 0, 0, 0, 0, 0},
         {1.0f, 0.0f, 1.0f, 4.0f, 2.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        // Full diffusion: the inverse-mask radius reaches 384.
        {{100, 100, 0, 100, 100, 0, 35, 100},
         {0.5f, 1.0f, 16.0f, 4.0f, 2.0f, 5.0f, 12.0f, 384.0f, 36.0f, 2.75f, 0.0f, 0.35f, 1.0f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fields(chm::bloom(c.in)), c.fields) << "diffusion " << c.in.diffusion;
}

TEST(CoreHostMapping, GrainFollowsTheSlidersAndTheCanvas)
{
    constexpr float cw = chm::grainDefaultCanvas.width;
    constexpr float ch = chm::grainDefaultCanvas.height;
    struct Case {
        chm::GrainInput in;
        std::vector<float> fields;
    };
    const Case cases[] = {
        // Smallest grain, no amount: segment floor of 0.2.
        {{1, 0, 75, 50, false, 1920, 1080, cw, ch, 1, 1},
         {1.0f, 1.0f, 2.4f, 0.2f, 0.1f, 0.5f, 0.1135742f, 0.5309593f}},
        // Largest grain: generator scale stops at 1.4, resampler at 2.5.
        {{48, 100, 0, 100, true, 3840, 2160, cw, ch, 1, 1},
         {1.4f, 2.5f, 9.6f, 1.0f, 0.5f, 1.0f, 28.093935f, 41.69497f}},
        // Full resolution still leaves a small positive softening radius.
        {{1, 20, 100, 50, false, 1920, 1080, cw, ch, 1, 1},
         {1.0f, 1.0f, 2.4f, 0.34080002f, 0.17040001f, 0.5f, 0.011259871f, 0.022202572f}},
        // Beyond full resolution the radius would turn negative: no softening.
        {{1, 20, 110, 50, false, 1920, 1080, cw, ch, 1, 1},
         {1.0f, 1.0f, 2.4f, 0.34080002f, 0.17040001f, 0.5f, 0.0f, 0.0f}},
        {{12.5f, 20, 75, 50, true, 1000, 1500, cw, ch, 1, 1},
         {1.4f, 1.3670213f, 4.1489363f, 0.34080002f, 0.17040001f, 0.5f, 0.23643671f, 0.6216179f}},
        // A viewport scale of 2 halves the radii against the same canvas.
        {{1.2f, 60, 30, 0, false, 4000, 3000, cw, ch, 2, 2},
         {1.2f, 1.006383f, 6.695035f, 0.65120006f, 0.32560003f, 0.0f, 4.011422f, 5.2820992f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fields(chm::grain(c.in)), c.fields) << "size " << c.in.size << " amount " << c.in.amount;

    const std::pair<float, float> segments[] = {
        {0, 0.2f}, {33, 0.43746802f}, {50, 0.57f}, {75, 0.7775f}, {100, 1.0f}};
    for (const auto& [x, y] : segments)
        EXPECT_EQ(chm::grainSegment(x), y) << x;

    EXPECT_EQ(chm::grainScaleFactor(1920, 1080, cw, ch, 1, 1), 2.8703704f);
    EXPECT_EQ(chm::grainScaleFactor(1000, 1500, cw, ch, 2, 3), 10.4f);
}

TEST(CoreHostMapping, GrainTextureSizeFollowsTheCanvasWithinLimits)
{
    struct Case {
        std::int64_t width, height;
        float canvasWidth, canvasHeight;
        std::int64_t maximum;
        chm::GrainTextureSize size;
    };
    const Case cases[] = {
        {1920, 1080, 5200, 3100, 16384, {5511, 3100}}, // height governs: 3100/1080 > 5200/1920
        {3840, 2160, 5200, 3100, 16384, {5511, 3100}},
        {1, 1, 5200, 3100, 16384, {5200, 5200}},
        {100, 100, 5200, 3100, 4000, {4000, 4000}}, // limited to the maximum
        {1000, 1000, 0.5f, 0.5f, 16384, {1, 1}},    // raised to at least 1
        {1920, 1080, 5200, 3100, 0, {1, 1}},        // a maximum below 1 counts as 1
        {0, 1080, 5200, 3100, 16384, {1, 1}},       // infinite scale
        {1920, 1080, 0, 0, 16384, {1, 1}},          // zero scale
        {1920, 1080, -5, -5, 16384, {1, 1}},        // negative scale
        {0, 0, 0, 0, 16384, {1, 1}},                // no scale at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(chm::grainTextureSize(c.width, c.height, c.canvasWidth, c.canvasHeight, c.maximum), c.size)
            << c.width << "x" << c.height << " canvas " << c.canvasWidth << "x" << c.canvasHeight;
}

TEST(CoreHostMapping, FilmProfileMixingOpacityFallsOffWithExposure)
{
    const std::pair<float, float> cases[] = {
        {0.0f, 1.0f},         {0.5f, 0.60653067f},    {1.0f, 0.13533528f},
        {-1.0f, 0.13533528f}, {2.0f, 0.00033546262f}, {-2.0f, 0.00033546262f},
    };
    for (const auto& [ev, opacity] : cases)
        EXPECT_TRUE(withinUlps(chm::filmProfileMixingOpacity(ev), opacity)) << ev;
}

TEST(CoreHostMapping, FastBlurPairsAHalvedGaussian)
{
    struct Case {
        float radius;
        float factor;
        float sigma;
        std::int64_t taps;
        std::vector<float> weights;
        std::vector<float> offsets;
    };
    const Case cases[] = {
        // r = 1: three taps in one pair.
        {1.4142135f, 1.0f, 0.6666667f, 3, {0.5f}, {0.393684f}},
        {0.5f, 1.0f, 0.23570226f, 3, {0.5f}, {0.00024675895f}},
        {5.0f,
         1.0f,
         2.3570225f,
         15,
         {0.23964031f, 0.19364259f, 0.058019325f, 0.008697819f},
         {0.646376f, 2.389361f, 4.3078904f, 6.236855f}},
        // 70.71 -> 35.36 -> 17.68 -> 8.84 at factor 8.
        {100.0f,
         8.0f,
         5.8925567f,
         35,
         {0.10088329f, 0.12375097f, 0.10130355f, 0.0739654f, 0.048168026f, 0.02797779f, 0.014494026f,
          0.006697038f, 0.0027598832f},
         {0.66345906f, 2.4820077f, 4.467645f, 6.4533362f, 8.439104f, 10.424971f, 12.410959f, 14.397091f,
          16.383387f}},
        // r = 17 exactly is not halved: the longest kernel, 67 taps in 17 pairs.
        {24.04163f,
         1.0f,
         11.333333f,
         67,
         {0.05282863f, 0.06885985f, 0.065214455f, 0.05987192f, 0.053284895f, 0.045971274f, 0.038447715f,
          0.031171381f, 0.024498701f, 0.018665152f, 0.013785467f, 0.009869901f, 0.006850237f, 0.0046089245f,
          0.003006042f, 0.0019006038f, 0.0011649021f},
         {0.66580105f, 2.4951344f, 4.4912424f, 6.4873514f, 8.483462f, 10.479574f, 12.47569f, 14.4718075f,
          16.46793f, 18.464054f, 20.460184f, 22.456318f, 24.452457f, 26.448603f, 28.444756f, 30.440914f,
          32.437077f}},
        {10000.0f,
         512.0f,
         9.20712f,
         55,
         {0.06492196f, 0.08364372f, 0.07703305f, 0.06768441f, 0.0567372f, 0.04537482f, 0.034620196f,
          0.025200645f, 0.017500933f, 0.011595195f, 0.007329292f, 0.004419906f, 0.0025429088f, 0.0013957743f},
         {0.6653546f, 2.4926276f, 4.486732f, 6.48084f, 8.474954f, 10.469074f, 12.463202f, 14.457342f,
          16.451492f, 18.445658f, 20.439837f, 22.434032f, 24.428246f, 26.422478f}},
    };
    for (const auto& c : cases) {
        const chm::FastBlurTables t = chm::fastBlur(c.radius);
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(t.downsampleFactor, c.factor);
        EXPECT_EQ(t.sigmaAtWorkingResolution, c.sigma);
        EXPECT_EQ(t.fullTapCount, c.taps);
        EXPECT_TRUE(allWithinUlps(t.weights, c.weights));
        EXPECT_TRUE(allWithinUlps(t.offsets, c.offsets));
        EXPECT_NEAR(pairedSum(t), 1.0f, 1e-6f);
        ASSERT_FALSE(t.offsets.empty());
        EXPECT_GT(t.offsets.front(), 0.0f);
        EXPECT_LT(t.offsets.front(), 1.0f);
    }
}

TEST(CoreHostMapping, FastBlurOfNoUsableRadiusIsTheIdentity)
{
    // Infinite radii must not spin in the halving loop; NaN must not reach the
    // tap counts.
    for (const float radius : {0.0f, -0.0f, -3.0f, notANumber, inf, -inf}) {
        const chm::FastBlurTables t = chm::fastBlur(radius);
        SCOPED_TRACE(radius);
        EXPECT_EQ(t.downsampleFactor, 1.0f);
        EXPECT_EQ(t.sigmaAtWorkingResolution, 0.0f);
        EXPECT_EQ(t.fullTapCount, 1);
        EXPECT_EQ(t.weights, std::vector<float>{0.5f});
        EXPECT_EQ(t.offsets, std::vector<float>{0.0f});
    }
}

TEST(CoreHostMapping, GateDefocusChoosesItsKernelByRadius)
{
    struct Pair {
        float weight, offset;
    };
    struct Case {
        float radius;
        const char* kind;
        float workingRadius;
        std::optional<float> magicLength;
        float factor;
        float sigma;
        std::int64_t taps;
        std::vector<float> centre; // fullWeights from the centre outwards
        float firstFullWeight;
        std::size_t pairs;
        Pair firstPair, lastPair;
    };
    const Case cases[] = {
        {1.4142135f,
         chm::kernelKindGaussian,
         1.0f,
         std::nullopt,
         1.0f,
         2.0f,
         11,
         {0.20056543f, 0.17699836f, 0.12164908f},
         0.00881223f,
         3,
         {0.27728108f, 0.6383355f},
         {0.03595581f, 4.2450852f}},
        // The smallest Gaussian: three taps, side weights next to nothing.
        {0.1f,
         chm::kernelKindGaussian,
         0.07071068f,
         std::nullopt,
         1.0f,
         0.14142136f,
         3,
         {1.0f, 1.3887997e-11f},
         1.3887997e-11f,
         1,
         {0.5f, 2.7775993e-11f},
         {0.5f, 2.7775993e-11f}},
        // Just below the switch (r < 2): the longest Gaussian, 23 taps.
        {2.8284f,
         chm::kernelKindGaussian,
         1.9999808f,
         std::nullopt,
         1.0f,
         3.9999616f,
         23,
         {0.100131564f, 0.09705078f, 0.08836558f},
         0.002282251f,
         6,
         {0.14711656f, 0.6596863f},
         {0.006681459f, 10.341579f}},
        // Just above it: L = 11, m = 17, K = ceil(8.5) + 4 = 13.
        {2.83f,
         chm::kernelKindMagic,
         2.0011122f,
         11.0f,
         1.0f,
         13.5f,
         27,
         {0.07687422f, 0.076397724f, 0.07496825f},
         0.002918521f,
         7,
         {0.11483483f, 0.66528356f},
         {0.007743012f, 12.376924f}},
        // ceil(r) = 4: L = 15, m = 23, K = ceil(11.5) + 4 = 16 made odd, 17.
        {4.9497f,
         chm::kernelKindMagic,
         3.4999664f,
         15.0f,
         1.0f,
         17.5f,
         35,
         {0.05657709f, 0.056388497f, 0.05582273f},
         0.0028524282f,
         9,
         {0.08467704f, 0.66592425f},
         {0.006836397f, 16.417242f}},
        // L = 35, m = 53, K = ceil(26.5) + 4 = 31 at factor 8.
        {100.0f,
         chm::kernelKindMagic,
         8.838835f,
         35.0f,
         8.0f,
         31.5f,
         63,
         {0.025205694f, 0.025190262f, 0.025143966f},
         0.0035667343f,
         16,
         {0.037793107f, 0.6665306f},
         {0.0074729733f, 30.477285f}},
        // The longest magic kernel: L = 67, m = 101, K = 55, 111 taps.
        {48.0832f,
         chm::kernelKindMagic,
         16.999979f,
         67.0f,
         2.0f,
         55.5f,
         111,
         {0.013424944f, 0.013422701f, 0.013415972f},
         0.002321758f,
         28,
         {0.020135172f, 0.66662955f},
         {0.0047466927f, 54.489132f}},
    };
    for (const auto& c : cases) {
        const chm::GateDefocusDetails d = chm::gateDefocusDetails(c.radius);
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(d.kernelKind, c.kind);
        EXPECT_EQ(d.workingRadius, c.workingRadius);
        EXPECT_EQ(d.magicLength, c.magicLength);
        EXPECT_EQ(d.tables.downsampleFactor, c.factor);
        EXPECT_EQ(d.tables.sigmaAtWorkingResolution, c.sigma);
        EXPECT_EQ(d.tables.fullTapCount, c.taps);
        ASSERT_EQ(d.fullWeights.size(), static_cast<std::size_t>(c.taps));
        const std::size_t mid = d.fullWeights.size() / 2;
        for (std::size_t k = 0; k < c.centre.size(); ++k) {
            EXPECT_TRUE(withinUlps(d.fullWeights[mid + k], c.centre[k])) << "+" << k;
            EXPECT_EQ(d.fullWeights[mid - k], d.fullWeights[mid + k]) << "symmetry at " << k;
        }
        EXPECT_TRUE(withinUlps(d.fullWeights.front(), c.firstFullWeight));
        EXPECT_NEAR(std::accumulate(d.fullWeights.begin(), d.fullWeights.end(), 0.0f), 1.0f, 1e-6f);

        ASSERT_EQ(d.tables.weights.size(), c.pairs);
        ASSERT_EQ(d.tables.offsets.size(), c.pairs);
        EXPECT_TRUE(withinUlps(d.tables.weights.front(), c.firstPair.weight));
        EXPECT_TRUE(withinUlps(d.tables.offsets.front(), c.firstPair.offset));
        EXPECT_TRUE(withinUlps(d.tables.weights.back(), c.lastPair.weight));
        EXPECT_TRUE(withinUlps(d.tables.offsets.back(), c.lastPair.offset));
        EXPECT_NEAR(pairedSum(d.tables), 1.0f, 1e-6f);

        const chm::FastBlurTables type1 = chm::fastBlurType1(c.radius);
        EXPECT_EQ(type1.weights, d.tables.weights);
        EXPECT_EQ(type1.offsets, d.tables.offsets);
    }
}

TEST(CoreHostMapping, GateDefocusOfNoUsableRadiusIsTheIdentity)
{
    for (const float radius : {0.0f, -2.0f, notANumber, inf, -inf}) {
        const chm::GateDefocusDetails d = chm::gateDefocusDetails(radius);
        SCOPED_TRACE(radius);
        EXPECT_EQ(d.kernelKind, chm::kernelKindIdentity);
        EXPECT_EQ(d.workingRadius, 0.0f);
        EXPECT_EQ(d.magicLength, std::nullopt);
        EXPECT_EQ(d.fullWeights, (std::vector<float>{0.0f, 1.0f, 0.0f}));
        EXPECT_EQ(d.tables.downsampleFactor, 1.0f);
        EXPECT_EQ(d.tables.sigmaAtWorkingResolution, 0.0f);
        EXPECT_EQ(d.tables.fullTapCount, 3);
        // The same two fetches as the fast blur's identity.
        EXPECT_EQ(d.tables.weights, chm::fastBlur(0.0f).weights);
        EXPECT_EQ(d.tables.offsets, chm::fastBlur(0.0f).offsets);
    }
}

TEST(CoreHostMapping, GaussianChannelNormalisesAnOddKernel)
{
    struct Case {
        float radius;
        float accuracy;
        float scale;
        float sigma;
        std::size_t taps;
        std::vector<float> centre; // from the centre outwards
        float first;
    };
    const Case cases[] = {
        // b = 4 ceil(1.5) - 1 = 7 outgrows a = ceil(6.07 x 0.5) + 1 = 5.
        {1.0f, 1e-8f, 1.0f, 0.5f, 7, {0.78657067f, 0.10645077f, 0.00026386508f}, 1.1979455e-08f},
        {0.5f, 1e-8f, 1.0f, 0.25f, 7, {0.99932957f, 0.0003352377f, 1.2655675e-14f}, 5.376579e-32f},
        {3.0f, 0.5f, 1.0f, 1.5f, 11, {0.26601174f, 0.21300554f, 0.10936069f}, 0.0010283804f},
        // a = 32 made odd: 33 taps.
        {10.0f, 1e-8f, 1.0f, 5.0f, 33, {0.079864174f, 0.07828276f, 0.07372393f}, 0.00047727f},
        // Halved without dividing by sqrt(2): 34 -> 17 at scale 1/2 ...
        {34.0f, 1e-8f, 0.5f, 8.5f, 53, {0.04701958f, 0.046695307f, 0.045735847f}, 0.00043708103f},
        // ... and 40 -> 20 -> 10 at scale 1/4, the kernel of radius 10.
        {40.0f, 1e-8f, 0.25f, 5.0f, 33, {0.079864174f, 0.07828276f, 0.07372393f}, 0.00047727f},
        {100.0f, 1e-3f, 0.125f, 6.25f, 31, {0.06467418f, 0.063851625f, 0.061446197f}, 0.003630469f},
    };
    for (const auto& c : cases) {
        const chm::GaussianChannelTables t = chm::gaussianChannel(c.radius, c.accuracy);
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(t.scale, c.scale);
        EXPECT_EQ(t.sigma, c.sigma);
        ASSERT_EQ(t.weights.size(), c.taps);
        const std::size_t mid = t.weights.size() / 2;
        for (std::size_t k = 0; k < c.centre.size(); ++k) {
            EXPECT_TRUE(withinUlps(t.weights[mid + k], c.centre[k])) << "+" << k;
            EXPECT_EQ(t.weights[mid - k], t.weights[mid + k]) << "symmetry at " << k;
        }
        EXPECT_TRUE(withinUlps(t.weights.front(), c.first));
        EXPECT_NEAR(std::accumulate(t.weights.begin(), t.weights.end(), 0.0f), 1.0f, 1e-6f);
    }
}

TEST(CoreHostMapping, GaussianChannelOfNoUsableRadiusHasNoWeights)
{
    for (const float radius : {0.0f, -0.0f, -4.0f, notANumber, inf, -inf}) {
        const chm::GaussianChannelTables t = chm::gaussianChannel(radius, 1e-8f);
        SCOPED_TRACE(radius);
        EXPECT_EQ(t.scale, 1.0f);
        EXPECT_EQ(t.sigma, 0.0f);
        EXPECT_TRUE(t.weights.empty());
    }
}

TEST(CoreHostMapping, GaussianChannelWithoutAUsableAccuracyTakesItsLengthFromSigma)
{
    // ln of 0 is -inf and ln above 1 is positive: neither gives a spread, so the
    // length is 4 ceil(sigma + 1) - 1 alone.
    for (const float accuracy : {0.0f, 2.0f, notANumber}) {
        const chm::GaussianChannelTables t = chm::gaussianChannel(10.0f, accuracy);
        SCOPED_TRACE(accuracy);
        EXPECT_EQ(t.weights.size(), 23u);
        EXPECT_NEAR(std::accumulate(t.weights.begin(), t.weights.end(), 0.0f), 1.0f, 1e-6f);
    }
}
