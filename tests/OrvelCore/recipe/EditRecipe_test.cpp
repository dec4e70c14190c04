/*
 * Exercises the recipe value type, the tool identifiers it is keyed by and its JSON form. The
 * identifier tests fix a one-to-one mapping between enum values, names and JSON strings, and the
 * accessor tests look tools up through that mapping. The JSON tests send recipes through
 * nlohmann::json conversions, where a shape that cannot be read raises JsonDecodeError and a
 * number that cannot be written raises JsonEncodeError. Exact equality, pinned down by its own
 * test, is what the round-trip checks rely on.
 */
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/JsonFields.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace orvel {
namespace {

using nlohmann::json;

// The list below is written out by hand in enum order, so adding, renaming or moving a tool fails
// here until both agree. Names are also the keys of stored recipes, which makes a rename a change
// of the saved format.
TEST(ToolID, IdentifiersAreCaseNamesInDeclarationOrder)
{
    const char* expected[] = {"raw",    "crop",     "source",    "film",   "developer", "compression",
                              "expand", "print",    "colorHead", "grain",  "halation",  "bloom",
                              "damage", "overscan", "vignette",  "output", "optical"};
    // Stops the test on a length mismatch, since the loop uses one index for both arrays and would
    // otherwise read past the shorter one.
    ASSERT_EQ(std::size(expected), allToolIDs.size());
    for (std::size_t i = 0; i < allToolIDs.size(); ++i) {
        // The underlying value equals the position, from 0 for raw to 16 for optical, so the enum
        // has no gaps and can serve as an index.
        EXPECT_EQ(static_cast<std::size_t>(allToolIDs[i]), i);
        EXPECT_EQ(identifier(allToolIDs[i]), expected[i]);
        EXPECT_EQ(toolIDFromIdentifier(expected[i]), allToolIDs[i]);
        EXPECT_EQ(json(allToolIDs[i]).get<std::string>(), expected[i]);
        EXPECT_EQ(json(expected[i]).get<ToolID>(), allToolIDs[i]);
    }
}

TEST(ToolID, OnlyExactIdentifiersAreTools)
{
    // Matching is by exact bytes: nothing is trimmed and case is not folded, so "colorhead" does
    // not find "colorHead".
    for (const char* text : {"Crop", "colorhead", "", " raw", "raw ", "Optical", "tools"}) {
        EXPECT_FALSE(toolIDFromIdentifier(text).has_value()) << text;
        EXPECT_THROW(json(text).get<ToolID>(), JsonDecodeError) << text;
    }
    // A number is refused even where it would be a valid position; 3 would otherwise be film.
    EXPECT_THROW(json(3).get<ToolID>(), JsonDecodeError);
}

TEST(EditRecipe, AccessorsReadStoredEntriesAndDefaultWhenAbsent)
{
    EditRecipe recipe;
    recipe.tools["grain"] =
        ToolState(true, {{"size", 3.5}}, {{"mode", "Noise"}, {"empty", ""}}, {{"on", true}});
    // Film is stored in its default state while bloom is not stored at all. The plain accessors
    // answer alike for both, and state() is what tells them apart.
    recipe.tools["film"] = ToolState{};

    EXPECT_TRUE(recipe.enabled(ToolID::grain));
    EXPECT_FALSE(recipe.enabled(ToolID::film));
    EXPECT_FALSE(recipe.enabled(ToolID::bloom));

    EXPECT_EQ(recipe.value(ToolID::grain, "size"), 3.5);
    // Two routes lead to the default 0: here the tool is stored without this key, and on the next
    // line the tool itself is absent.
    EXPECT_EQ(recipe.value(ToolID::grain, "amount"), 0.0);
    EXPECT_EQ(recipe.value(ToolID::bloom, "amount"), 0.0);

    EXPECT_EQ(recipe.option(ToolID::grain, "mode"), "Noise");
    EXPECT_EQ(recipe.option(ToolID::grain, "empty"), "");
    EXPECT_EQ(recipe.option(ToolID::film, "profileID"), "");
    EXPECT_EQ(recipe.option(ToolID::bloom, "profileID"), "");

    EXPECT_TRUE(recipe.flag(ToolID::grain, "on"));
    EXPECT_FALSE(recipe.flag(ToolID::grain, "off"));
    EXPECT_FALSE(recipe.flag(ToolID::bloom, "on"));

    EXPECT_EQ(recipe.state(ToolID::bloom), nullptr);
    // Must hold before the next line dereferences the pointer.
    ASSERT_NE(recipe.state(ToolID::grain), nullptr);
    // The pointer refers to the stored entry and not to a copy, so a write through it is visible
    // to value() afterwards.
    recipe.state(ToolID::grain)->values["amount"] = 80;
    EXPECT_EQ(recipe.value(ToolID::grain, "amount"), 80.0);
}

TEST(EditRecipe, EqualityComparesEveryFieldExactly)
{
    EditRecipe base;
    base.tools["grain"] = ToolState(true, {{"a", 0.5}, {"b", 1.0}});

    EditRecipe reordered;
    // Indexing creates the missing grain entry on first use. The values go in as b then a, the
    // reverse of the base recipe, to show that insertion order has no effect on equality.
    reordered.tools["grain"].enabled = true;
    reordered.tools["grain"].values["b"] = 1.0;
    reordered.tools["grain"].values["a"] = 0.5;
    EXPECT_EQ(base, reordered);

    auto nearly = base;
    // There is no tolerance: a difference of 0.0000001 already makes two recipes unequal.
    nearly.tools["grain"].values["a"] = 0.5000001;
    EXPECT_NE(base, nearly);

    auto otherVersion = base;
    otherVersion.version = 2;
    EXPECT_NE(base, otherVersion);

    auto extraOption = base;
    extraOption.tools["grain"].options["mode"] = "";
    EXPECT_NE(base, extraOption);

    auto extraFlag = base;
    // A stored false reads the same through flag() as an absent one, yet equality compares the
    // stored maps and sees a difference.
    extraFlag.tools["grain"].flags["x"] = false;
    EXPECT_NE(base, extraFlag);

    auto switchedOff = base;
    switchedOff.tools["grain"].enabled = false;
    EXPECT_NE(base, switchedOff);

    auto extraTool = base;
    extraTool.tools["film"] = ToolState{};
    EXPECT_NE(base, extraTool);

    auto withNaN = base;
    // NaN is unequal to itself, so a recipe that holds one does not even equal itself. Code that
    // detects changes by comparing recipes would see a change each time.
    withNaN.tools["grain"].values["a"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(withNaN, withNaN);
}

TEST(EditRecipeJson, WritesEveryMemberWithSortedKeys)
{
    EditRecipe recipe;
    // Tools and values are inserted out of alphabetical order, while the text comes out sorted at
    // each level: crop before vignette, exposure before size, tools before version. The same
    // recipe therefore gives the same text.
    recipe.tools["vignette"] = ToolState(false, {{"size", 50.0}, {"exposure", -0.25}});
    recipe.tools["crop"] = ToolState(true, {}, {{"ratio", "16:9"}}, {{"b", true}, {"a", false}});
    EXPECT_EQ(json(recipe).dump(),
              R"({"tools":{"crop":{"enabled":true,"flags":{"a":false,"b":true},"options":{"ratio":"16:9"},)"
              R"("values":{}},"vignette":{"enabled":false,"flags":{},"options":{},)"
              R"("values":{"exposure":-0.25,"size":50.0}}},"version":1})");
    // Empty maps are written as {} and not left out, because the decoder refuses a tool that lacks
    // any of the four members.
    EXPECT_EQ(json(ToolState{}).dump(), R"({"enabled":false,"flags":{},"options":{},"values":{}})");
}

TEST(EditRecipeJson, RoundTripKeepsEveryValueExactly)
{
    EditRecipe recipe;
    recipe.version = 7;
    // These values sit where printing and parsing lose digits most easily: just under 100, the
    // smallest normal double and a negative zero. The grain entry adds 0.1 + 0.2, which is not
    // exactly 0.3, the largest double and the smallest subnormal one.
    recipe.tools["crop"] =
        ToolState(true, {{"left", 99.99999999999999}, {"width", 2.2250738585072014e-308}, {"rotation", -0.0}},
                  {{"ratio", "Original"}, {"unicode", "Плёнка \"1\"\n"}}, {{"a", true}, {"b", false}});
    recipe.tools["grain"] = ToolState(
        false,
        {{"canvasWidth", 5200}, {"amount", 0.1 + 0.2}, {"huge", 1.7976931348623157e308}, {"tiny", 5e-324}});
    // Decoding keeps names that are no known tool; dropping them is left to fillingDefaults().
    recipe.tools["notATool"] = ToolState(true);
    recipe.tools["empty"] = ToolState{};

    const auto decoded = json::parse(json(recipe).dump()).get<EditRecipe>();
    EXPECT_EQ(decoded, recipe);
    // Needs its own check, since -0.0 == 0.0 and the equality above would pass even if the sign
    // were lost.
    EXPECT_TRUE(std::signbit(decoded.tools.at("crop").values.at("rotation")));

    EXPECT_EQ(json::parse(R"({"version":1,"tools":{}})").get<EditRecipe>(), EditRecipe{});
}

TEST(EditRecipeJson, IgnoresMembersOfOtherNames)
{
    // Unknown members are skipped at both levels whatever their type, null included. The whole
    // number 80 is also accepted where a double is stored.
    const auto decoded = json::parse(R"({"version": 1, "comment": [1, 2], "tools": {"grain": {
        "enabled": true, "values": {"amount": 80}, "options": {}, "flags": {}, "title": "x", "extra": null}}})")
                             .get<EditRecipe>();
    EditRecipe expected;
    expected.tools["grain"] = ToolState(true, {{"amount", 80.0}});
    EXPECT_EQ(decoded, expected);
}

TEST(EditRecipeJson, AcceptsWholeVersionWrittenAsDecimal)
{
    // What counts is the value and not the notation, so 1.0 reads as 1. The decoder also lets -3
    // through, because deciding which versions are supported is the work of validate().
    EXPECT_EQ(json::parse(R"({"version": 1.0, "tools": {}})").get<EditRecipe>().version, 1);
    EXPECT_EQ(json::parse(R"({"version": -3, "tools": {}})").get<EditRecipe>().version, -3);
}

TEST(EditRecipeJson, RefusesMissingAndMistypedMembers)
{
    // The inside of a well-formed tool without its braces, used by the last case to put a good
    // film before a broken grain.
    const std::string state = R"("enabled": true, "values": {}, "options": {}, "flags": {})";
    struct Case {
        std::string text;
        std::string message;
    };
    // Each message names the full dotted path to the first fault, so an empty grain object reports
    // its missing "enabled" and not the other three. For the version, 9223372036854775808 is 2^63,
    // one more than a signed 64-bit integer holds, and 9.3e18 is whole but also too large; both
    // must be refused and not wrapped. Numbers do not stand in for booleans, and null does not
    // stand in for a number.
    const Case cases[] = {
        {R"([])", "The JSON document must be an object"},
        {R"({"tools": {}})", R"(JSON member "version" is missing)"},
        {R"({"version": 1})", R"(JSON member "tools" is missing)"},
        {R"({"version": "1", "tools": {}})", R"(JSON member "version" must be a whole number)"},
        {R"({"version": 1.5, "tools": {}})", R"(JSON member "version" must be a whole number)"},
        {R"({"version": 9223372036854775808, "tools": {}})",
         R"(JSON member "version" must be a whole number)"},
        {R"({"version": 9.3e18, "tools": {}})", R"(JSON member "version" must be a whole number)"},
        {R"({"version": null, "tools": {}})", R"(JSON member "version" must be a whole number)"},
        {R"({"version": 1, "tools": []})", R"(JSON member "tools" must be an object)"},
        {R"({"version": 1, "tools": {"grain": true}})", R"(JSON member "tools.grain" must be an object)"},
        {R"({"version": 1, "tools": {"grain": {"values": {}, "options": {}, "flags": {}}}})",
         R"(JSON member "tools.grain.enabled" is missing)"},
        {R"({"version": 1, "tools": {"grain": {"enabled": true, "options": {}, "flags": {}}}})",
         R"(JSON member "tools.grain.values" is missing)"},
        {R"({"version": 1, "tools": {"grain": {"enabled": true, "values": {}, "flags": {}}}})",
         R"(JSON member "tools.grain.options" is missing)"},
        {R"({"version": 1, "tools": {"grain": {"enabled": true, "values": {}, "options": {}}}})",
         R"(JSON member "tools.grain.flags" is missing)"},
        {R"({"version": 1, "tools": {"grain": {"enabled": 1, "values": {}, "options": {}, "flags": {}}}})",
         R"(JSON member "tools.grain.enabled" must be true or false)"},
        {R"({"version": 1, "tools": {"grain": {"enabled": true, "values": [], "options": {}, "flags": {}}}})",
         R"(JSON member "tools.grain.values" must be an object)"},
        {R"({"version": 1, "tools": {"grain": {"enabled": true, "values": {"a": "1"}, "options": {}, "flags": {}}}})",
         R"(JSON member "tools.grain.values.a" must be a number)"},
        {R"({"version": 1, "tools": {"grain": {"enabled": true, "values": {"a": null}, "options": {}, "flags": {}}}})",
         R"(JSON member "tools.grain.values.a" must be a number)"},
        {R"({"version": 1, "tools": {"grain": {"enabled": true, "values": {}, "options": {"a": 1}, "flags": {}}}})",
         R"(JSON member "tools.grain.options.a" must be a string)"},
        {R"({"version": 1, "tools": {"grain": {"enabled": true, "values": {}, "options": {}, "flags": {"a": 0}}}})",
         R"(JSON member "tools.grain.flags.a" must be true or false)"},
        {"{\"version\": 1, \"tools\": {\"film\": {" + state + "}, \"grain\": {}}}",
         R"(JSON member "tools.grain.enabled" is missing)"},
    };
    for (const auto& c : cases) {
        const auto document = json::parse(c.text);
        // The exception is caught by hand because its text is compared; an accepted document is
        // recorded as a failure and the loop goes on to the next case.
        try {
            (void)document.get<EditRecipe>();
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const JsonDecodeError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.text;
        }
    }
    // A tool state can also be decoded on its own; here flags is missing.
    EXPECT_THROW(json::parse(R"({"enabled": true, "values": {}, "options": {}})").get<ToolState>(),
                 JsonDecodeError);
}

TEST(EditRecipeJson, RefusesToWriteNonFiniteValues)
{
    // JSON has no notation for these three, and nlohmann::json would print them as null, which the
    // decoder refuses as a value. Throwing during conversion, before any text exists, prevents a
    // saved recipe that cannot be read back.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EditRecipe recipe;
        recipe.tools["halation"].values["impact"] = bad;
        EXPECT_THROW((void)json(recipe), JsonEncodeError);
    }
}

} // namespace
} // namespace orvel
