/*
 * Checks Lanczos scaling and luminance sharpening against slow reference versions that follow the
 * definitions directly in two dimensions and mostly in doubles. Seeded noise exercises all
 * channels and the edges, while flat pictures show that neither filter shifts a constant level.
 * The references share the edge rule of the code under test, so border pixels are compared too.
 */
#include "OrvelCore/imaging/LanczosResample.h"
#include "OrvelCore/imaging/LuminanceSharpen.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace orvel {
namespace {

// Fills all four channels, alpha included, with values between 0 and 1. The same seed gives the
// same picture within a run, and expected values are computed from that picture, so no stored
// numbers depend on the generator.
FloatImage randomImage(std::int64_t width, std::int64_t height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0, 1);
    FloatImage image(width, height);
    for (std::int64_t i = 0; i < width * height * 4; ++i)
        image.data()[i] = value(random);
    return image;
}

// Lanczos-3 written out in two dimensions at once, in doubles, straight from
// its definition: every source pixel within reach weighs
// L(dx * f) * L(dy * f), with f = min(scale, 1), positions beyond the edges
// read the edge pixel, and the weights are normalised.
double referenceLanczos(const FloatImage& image, double scale, std::int64_t x, std::int64_t y, int channel)
{
    // When reducing, f stretches the kernel over more source pixels; when enlarging it stays at 1.
    const double f = std::min(scale, 1.0);
    // Pixel centres lie at half positions. At scale 0.5, output 0 maps to 0.5 / 0.5 - 0.5 = 0.5,
    // midway between source pixels 0 and 1; with a reach of 6 the loop then covers -5 to 6.
    const double sx = (double(x) + 0.5) / scale - 0.5;
    const double sy = (double(y) + 0.5) / scale - 0.5;
    const double reach = 3 / f;
    double sum = 0, total = 0;
    for (auto j = std::int64_t(std::ceil(sy - reach)); j <= std::int64_t(std::floor(sy + reach)); ++j)
        for (auto i = std::int64_t(std::ceil(sx - reach)); i <= std::int64_t(std::floor(sx + reach)); ++i) {
            const double w = lanczos3((double(i) - sx) * f) * lanczos3((double(j) - sy) * f);
            // Only the read position is clamped. The weight still uses the unclamped distance, so
            // an edge pixel collects the weight of all positions beyond it.
            const auto cx = std::clamp<std::int64_t>(i, 0, image.width() - 1);
            const auto cy = std::clamp<std::int64_t>(j, 0, image.height() - 1);
            sum += w * image.pixel(cx, cy)[channel];
            total += w;
        }
    return sum / total;
}

TEST(LanczosResample, MatchesTheTwoDimensionalFilterWhenReducingAndEnlarging)
{
    const FloatImage source = randomImage(23, 17, 7);
    struct Case {
        double scale;
        std::int64_t width, height;
    };
    // The sizes are the scaled sides rounded down: 23 * 0.37 = 8.51 gives 8 and 17 * 0.37 = 6.29
    // gives 6. The scale is passed separately because the rounded size no longer determines it.
    for (const Case& c : {Case{0.37, 8, 6}, Case{0.5, 11, 8}, Case{1.7, 39, 28}, Case{3.0, 69, 51}}) {
        const FloatImage out = lanczosScaled(source, c.scale, c.width, c.height);
        ASSERT_EQ(out.width(), c.width);
        ASSERT_EQ(out.height(), c.height);
        double worst = 0;
        for (std::int64_t y = 0; y < c.height; ++y)
            for (std::int64_t x = 0; x < c.width; ++x)
                for (int channel = 0; channel < 4; ++channel)
                    worst = std::max(worst, std::fabs(out.pixel(x, y)[channel] -
                                                      referenceLanczos(source, c.scale, x, y, channel)));
        EXPECT_LT(worst, 2e-5) << "scale " << c.scale;
    }
}

// Weights that do not sum to one would show here as a changed level, most likely near the borders,
// where much of the kernel falls outside the picture.
TEST(LanczosResample, KeepsFlatAreasFlatUpToTheEdges)
{
    FloatImage flat(31, 9);
    for (std::int64_t i = 0; i < 31 * 9; ++i)
        std::fill_n(flat.data() + i * 4, 4, 0.25f);
    for (double scale : {0.2, 0.71, 2.5}) {
        const auto width = std::max<std::int64_t>(1, std::int64_t(31 * scale));
        const auto height = std::max<std::int64_t>(1, std::int64_t(9 * scale));
        const FloatImage out = lanczosScaled(flat, scale, width, height);
        for (std::int64_t i = 0; i < width * height * 4; ++i)
            ASSERT_NEAR(out.data()[i], 0.25f, 1e-6) << "scale " << scale;
    }
}

// Unsharp masking of luminance written out directly: a two-dimensional
// Gaussian of the luminance (edge pixels repeated), and the detail added to
// every colour channel.
void referenceSharpen(FloatImage& image, float amount, float radius)
{
    const auto luma = [&](std::int64_t x, std::int64_t y) {
        const float* p = image.pixel(std::clamp<std::int64_t>(x, 0, image.width() - 1),
                                     std::clamp<std::int64_t>(y, 0, image.height() - 1));
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    };
    // The window ends at three radii, rounded up: 6 pixels for a radius of 1.69 and 3 for a radius
    // of 1.
    const int reach = int(std::ceil(3 * radius));
    // Results go to a copy because luma reads the input; writing in place would feed sharpened
    // pixels into the blur of their neighbours.
    FloatImage out = image;
    for (std::int64_t y = 0; y < image.height(); ++y)
        for (std::int64_t x = 0; x < image.width(); ++x) {
            double sum = 0, total = 0;
            for (int j = -reach; j <= reach; ++j)
                for (int i = -reach; i <= reach; ++i) {
                    const double w = std::exp(-(i * i + j * j) / (2.0 * radius * radius));
                    sum += w * luma(x + i, y + j);
                    total += w;
                }
            const double gain = amount * (luma(x, y) - sum / total);
            // The same gain goes to red, green and blue, which keeps their differences; alpha is
            // left as it was.
            for (int c = 0; c < 3; ++c)
                out.pixel(x, y)[c] = float(image.pixel(x, y)[c] + gain);
        }
    image = out;
}

TEST(LuminanceSharpen, AddsTheLuminanceDetailToEveryChannel)
{
    for (const auto& [amount, radius] : {std::pair{0.4f, 1.69f}, std::pair{2.0f, 1.0f}}) {
        FloatImage image = randomImage(19, 14, 3);
        FloatImage expected = image;
        referenceSharpen(expected, amount, radius);
        sharpenLuminance(image, amount, radius);
        for (std::int64_t i = 0; i < 19 * 14 * 4; ++i)
            ASSERT_NEAR(image.data()[i], expected.data()[i], 2e-5) << "amount " << amount;
    }
}

TEST(LuminanceSharpen, LeavesFlatPicturesAndZeroAmountsAlone)
{
    FloatImage flat(12, 12);
    for (std::int64_t i = 0; i < 144; ++i) {
        float* p = flat.data() + i * 4;
        p[0] = 0.8f, p[1] = 0.3f, p[2] = 0.1f, p[3] = 1;
    }
    // The blur of a constant equals the constant, so the detail is zero up to rounding even at a
    // strong amount.
    const FloatImage before = flat;
    sharpenLuminance(flat, 2.0f);
    for (std::int64_t i = 0; i < 144 * 4; ++i)
        ASSERT_NEAR(flat.data()[i], before.data()[i], 1e-6);

    FloatImage detailed = randomImage(9, 9, 5);
    const FloatImage untouched = detailed;
    sharpenLuminance(detailed, 0.0f);
    // An amount of zero must leave the samples exactly equal, hence no tolerance here.
    EXPECT_EQ(detailed, untouched);
}

} // namespace
} // namespace orvel
