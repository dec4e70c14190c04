/*
 * Checks how a metadata value, held as a type name, a text and a list of numeric components, is
 * read as one number or as a pair.
 */
#include "OrvelCore/imaging/ImageProperties.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using orvel::PropertyValue;

TEST(PropertyValue, NumberComesFromTheFirstComponentOrTheWholeText)
{
    struct Case {
        PropertyValue value;
        std::optional<double> number;
    };
    // With components present the first one wins, so "3/2 5/4" gives 1.5. Without them the whole
    // text must parse: one leading plus is accepted, while a second sign, spaces, units or a
    // decimal comma give no number.
    const Case cases[] = {
        {{"Short", "6", {6}}, 6.0},
        {{"Rational", "3/2 5/4", {1.5, 1.25}}, 1.5},
        {{"Ascii", "4000", {}}, 4000.0},
        {{"Ascii", "-2.5e1", {}}, -25.0},
        {{"Ascii", "+12", {}}, 12.0},
        {{"Ascii", "+-12", {}}, std::nullopt},
        {{"Ascii", "12 px", {}}, std::nullopt},
        {{"Ascii", " 12", {}}, std::nullopt},
        {{"Ascii", "", {}}, std::nullopt},
        {{"Ascii", "1,5", {}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.number(), c.number) << c.value.text;
}

TEST(PropertyValue, PairNeedsTwoFiniteComponents)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ((PropertyValue{"Long", "6000 4000", {6000, 4000}}.pair()), (std::array<double, 2>{6000, 4000}));
    // Components after the second are ignored.
    EXPECT_EQ((PropertyValue{"Long", "1 2 3", {1, 2, 3}}.pair()), (std::array<double, 2>{1, 2}));
    EXPECT_FALSE((PropertyValue{"Long", "6000", {6000}}.pair()));
    EXPECT_FALSE((PropertyValue{"Rational", "1/0 5/1", {inf, 5}}.pair()));
    // Text is not split into a pair when there are no components.
    EXPECT_FALSE((PropertyValue{"Ascii", "6000 4000", {}}.pair()));
}
