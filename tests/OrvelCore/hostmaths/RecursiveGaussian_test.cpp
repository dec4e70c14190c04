#include "OrvelCore/hostmaths/RecursiveGaussian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

namespace rg = orvel::RecursiveGaussian;

// Both passes of both sections over a line, in double precision, the edges
// repeated as the kernels repeat them (each pass starting from a constant
// line's state).
std::vector<double> filtered(const std::vector<double>& x, const rg::Coefficients& g)
{
    const auto n = static_cast<int>(x.size());
    const auto at = [&](int i) { return x[static_cast<std::size_t>(std::clamp(i, 0, n - 1))]; };
    std::vector<double> out(x.size(), 0.0);
    for (const rg::Section& s : g.sections) {
        double y1 = x.front() * s.causalEdge, y2 = y1;
        for (int i = 0; i < n; ++i) {
            const double v = s.causal[0] * at(i) + s.causal[1] * at(i - 1) - s.feedback[0] * y1 - s.feedback[1] * y2;
            y2 = y1;
            y1 = v;
            out[static_cast<std::size_t>(i)] += v;
        }
        y1 = y2 = x.back() * s.anticausalEdge;
        for (int i = n - 1; i >= 0; --i) {
            const double v =
                s.anticausal[0] * at(i + 1) + s.anticausal[1] * at(i + 2) - s.feedback[0] * y1 - s.feedback[1] * y2;
            y2 = y1;
            y1 = v;
            out[static_cast<std::size_t>(i)] += v;
        }
    }
    return out;
}

// The line convolved with the normalised sampled Gaussian, edges repeated.
std::vector<double> convolved(const std::vector<double>& x, double sigma)
{
    const int reach = static_cast<int>(std::ceil(8.0 * sigma)) + 2;
    std::vector<double> weights;
    double sum = 0;
    for (int k = -reach; k <= reach; ++k) {
        weights.push_back(std::exp(-0.5 * (k / sigma) * (k / sigma)));
        sum += weights.back();
    }
    const auto n = static_cast<int>(x.size());
    std::vector<double> out(x.size(), 0.0);
    for (int i = 0; i < n; ++i)
        for (int k = -reach; k <= reach; ++k)
            out[static_cast<std::size_t>(i)] +=
                weights[static_cast<std::size_t>(k + reach)] / sum *
                x[static_cast<std::size_t>(std::clamp(i + k, 0, n - 1))];
    return out;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

TEST(RecursiveGaussian, FollowsTheSampledGaussianAtEverySigma)
{
    for (double sigma : {0.5, 1.0, 2.36, 4.0, 11.3, 40.0}) {
        SCOPED_TRACE(sigma);
        const rg::Coefficients g = rg::coefficients(sigma);
        const auto length = static_cast<std::size_t>(16.0 * sigma) + 64;
        // An impulse in the middle: within 6e-4 of the Gaussian's peak.
        std::vector<double> impulse(length, 0.0);
        impulse[length / 2] = 1.0;
        const std::vector<double> expected = convolved(impulse, sigma);
        const double peak = *std::max_element(expected.begin(), expected.end());
        EXPECT_LT(largestDifference(filtered(impulse, g), expected), 6e-4 * peak);
        // A step: within 2e-4 of its height everywhere, the edges included.
        std::vector<double> step(length, 0.0);
        std::fill(step.begin() + static_cast<std::ptrdiff_t>(length / 3), step.end(), 1.0);
        EXPECT_LT(largestDifference(filtered(step, g), convolved(step, sigma)), 2e-4);
        // A constant line stays as it is (to the rounding of the coefficients).
        const std::vector<double> flat(length, 0.75);
        EXPECT_LT(largestDifference(filtered(flat, g), flat), 1e-5);
    }
}

TEST(RecursiveGaussian, UnusableSigmasLeaveTheLineAsItIs)
{
    const std::vector<double> line = {0.0, 1.0, 0.25, 3.0, -2.0};
    for (double sigma : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        const rg::Coefficients g = rg::coefficients(sigma);
        EXPECT_EQ(filtered(line, g), line) << sigma;
    }
}

} // namespace
