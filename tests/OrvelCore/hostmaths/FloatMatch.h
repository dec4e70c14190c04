/*
 * Compares floats by how many representable values lie between them, so that one tolerance suits
 * large and small magnitudes alike. The vector check applies the scalar one element by element,
 * and both return a gtest result that carries its own failure text.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace orvel::test {

// Distance in representable floats; values computed through exp or log may
// differ from an independently rounded reference by an ulp or two.
inline std::int64_t ulpDistance(float a, float b)
{
    // Negative floats count downwards from zero as their magnitude grows, so -0.0 and +0.0 both
    // map to 0 and the smallest negative denormal to -1.
    const auto ordered = [](float v) {
        std::int32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // The 64-bit result holds the gap between two floats of opposite sign, which can exceed 32
        // bits.
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : std::int64_t{bits};
    };
    return std::llabs(ordered(a) - ordered(b));
}

inline ::testing::AssertionResult withinUlps(float actual, float expected, std::int64_t ulps = 4)
{
    // The finite check makes a NaN or infinite result fail whatever was expected, even an equal
    // infinity.
    if (std::isfinite(actual) && ulpDistance(actual, expected) <= ulps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << ulps << " ulps of " << expected;
}

inline ::testing::AssertionResult allWithinUlps(const std::vector<float>& actual,
                                                const std::vector<float>& expected, std::int64_t ulps = 4)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "length " << actual.size() << ", expected " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (auto r = withinUlps(actual[i], expected[i], ulps); !r)
            return r << " at index " << i;
    return ::testing::AssertionSuccess();
}

} // namespace orvel::test
