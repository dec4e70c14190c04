/*
 * Checks that shortestText writes a number with the fewest digits that still read back as the same
 * value, and adds ".0" where the result would otherwise look like an integer.
 */
#include "OrvelCore/support/FloatText.h"

#include <gtest/gtest.h>
#include <limits>

TEST(FloatText, FloatsPrintShortestWithDecimalPoint)
{
    struct Case {
        float value;
        const char* text;
    };
    // Forms with an exponent get no ".0", as in "1e-05". The product 20.0f * 0.01f falls just
    // below 0.2f, and the digits show it.
    const Case cases[] = {
        {0.0f, "0.0"},        {-0.0f, "-0.0"},          {2.0f, "2.0"},
        {3.0f, "3.0"},        {-1.5f, "-1.5"},          {0.35f, "0.35"},
        {20.0f * 0.01f, "0.19999999"},                  {0.5f, "0.5"},
        {0.0001f, "0.0001"},  {0.00001f, "1e-05"},      {16777216.0f, "16777216.0"},
        {123456789.0f, "1.2345679e+08"},                {1e20f, "1e+20"},
        {std::numeric_limits<float>::infinity(), "inf"}, {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvel::shortestText(c.value), c.text) << c.text;
    EXPECT_EQ(orvel::shortestText(std::numeric_limits<float>::quiet_NaN()), "nan");
}

TEST(FloatText, DoublesPrintShortestWithDecimalPoint)
{
    EXPECT_EQ(orvel::shortestText(0.0), "0.0");
    EXPECT_EQ(orvel::shortestText(1.5), "1.5");
    EXPECT_EQ(orvel::shortestText(-0.25), "-0.25");
    EXPECT_EQ(orvel::shortestText(0.1), "0.1");
    // Multiplying by 1.0 widens 0.2f to double, so the float's rounding error becomes visible.
    EXPECT_EQ(orvel::shortestText(0.2f * 1.0), "0.20000000298023224");
}
