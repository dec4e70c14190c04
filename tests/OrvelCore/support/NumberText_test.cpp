/*
 * Checks that parseDouble gives a value only if the whole text is a decimal number, an infinity or
 * nan; spaces, leftovers, hexadecimal and overflow give none.
 */
#include "OrvelCore/support/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using orvel::parseDouble;

TEST(NumberText, ReadsWholeTextsOnly)
{
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    // The last text is split because \05 would be a single octal escape.
    const Case cases[] = {
        {"4.5", 4.5},
        {"-0.25", -0.25},
        {"+3", 3.0},
        {"1e1", 10.0},
        {".5", 0.5},
        {"7.", 7.0},
        {"-INF", -HUGE_VAL},
        {"+infinity", HUGE_VAL},
        {"1e999", std::nullopt},
        {"0x1.8p1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"4,5", std::nullopt},
        {"4.5x", std::nullopt},
        {"x", std::nullopt},
        {std::string("4\0"
                     "5",
                     3),
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDouble(c.text), c.value) << '"' << c.text << '"';
    // NaN is unequal to itself, so it can't be checked by the table's comparison.
    const auto notANumber = parseDouble("nan");
    ASSERT_TRUE(notANumber);
    EXPECT_TRUE(std::isnan(*notANumber));
}
