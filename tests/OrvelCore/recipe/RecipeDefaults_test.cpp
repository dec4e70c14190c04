/*
 * Covers the life of a recipe around its defaults: building the initial one, completing a stored
 * one and validating the result. Expected values come partly from the tool definition table and
 * partly from hand-written lists, so that table and recipe are checked against each other and
 * against fixed numbers. fillingDefaults lays stored entries over the initial recipe, and validate
 * then stops at its first fault with a RenderError whose text the tests compare. The order of the
 * checks is therefore part of the tested behaviour.
 */
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/support/Errors.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace orvel {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Each ordered comparison with NaN is false, so a check that merely asks whether a value is too
// low or too high would let it pass. The cases below require it to be refused.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The message validate() throws, or "" when it passes.
std::string validationMessage(const EditRecipe& recipe)
{
    // Catches RenderError alone; another kind of exception reaches the test framework and fails
    // the test instead of looking like a message.
    try {
        recipe.validate();
        return "";
    } catch (const RenderError& error) {
        return error.what();
    }
}

// Takes the display titles and not the ids, giving for example "Film Grain: Size is outside its
// supported range".
std::string rangeMessage(const std::string& tool, const std::string& parameter)
{
    return tool + ": " + parameter + " is outside its supported range";
}

TEST(InitialRecipe, HoldsEveryToolOffExceptSourceAndOutputWithTableDefaults)
{
    const EditRecipe recipe = EditRecipe::initial();
    EXPECT_EQ(recipe.version, 1);
    // Together with the lookup of each defined tool below, the fixed count rules out additional
    // entries.
    ASSERT_EQ(recipe.tools.size(), 17u);
    for (const auto& tool : ToolDefinitions::all()) {
        SCOPED_TRACE(std::string(identifier(tool.id)));
        // Later lines in the loop dereference this pointer, so a missing tool has to stop the test
        // here.
        ASSERT_NE(recipe.state(tool.id), nullptr);
        EXPECT_EQ(recipe.enabled(tool.id), tool.id == ToolID::source || tool.id == ToolID::output);
        EXPECT_EQ(recipe.option(tool.id, "toolProfile"), "Custom");
        // value() answers 0 for a missing key, which would hide a missing parameter whose default
        // is 0. Comparing the counts exposes it.
        EXPECT_EQ(recipe.state(tool.id)->values.size(), tool.parameters.size());
        for (const auto& parameter : tool.parameters)
            EXPECT_EQ(recipe.value(tool.id, parameter.id), parameter.defaultValue) << parameter.id;
    }
    // Two defaults written as plain numbers. The loop above compares the recipe with the table and
    // would not notice a wrong number in the table itself.
    EXPECT_EQ(recipe.value(ToolID::damage, "dustAmount"), 5);
    EXPECT_EQ(recipe.value(ToolID::vignette, "exposure"), -0.25);
}

TEST(InitialRecipe, CarriesTheDefaultOptionsAndFlags)
{
    const EditRecipe recipe = EditRecipe::initial();
    struct Option {
        ToolID tool;
        const char* key;
        const char* text;
    };
    const Option options[] = {
        {ToolID::film, "profileID", "original"},
        {ToolID::grain, "filmType", "Negative"},
        {ToolID::grain, "mode", "Analogue"},
        {ToolID::raw, "whiteBalance", "Camera"},
        {ToolID::crop, "ratio", "Original"},
        {ToolID::crop, "sourceFrame", "As Shot"},
        {ToolID::expand, "colorMode", "Normal"},
        {ToolID::print, "profileID", "kodak:endura-glossy:paper"},
        {ToolID::source, "inputProfile", "Embedded"},
        {ToolID::overscan, "gateType", "film_gates_academy_super_35mm_137"},
        {ToolID::overscan, "gateShape", "neat_normal"},
        {ToolID::overscan, "perforationMode", "Negative"},
        {ToolID::overscan, "orientation", "Vertical"},
    };
    // Counts stored options over all tools, so an option that is not listed above cannot slip in:
    // 17 profiles, 13 entries and 5 optical ones make 35.
    std::size_t optionCount = 0;
    for (const auto& o : options)
        EXPECT_EQ(recipe.option(o.tool, o.key), o.text) << o.key;
    for (const auto& [key, state] : recipe.tools)
        optionCount += state.options.size();
    // One "toolProfile" per tool, the entries above, and the optical tool's five.
    EXPECT_EQ(optionCount, 17 + std::size(options) + 5);

    const ToolFlags colorHead = {{"splitToningEnabled", false}, {"colorOnly", false}};
    const ToolFlags damage = {{"dustEnabled", true}, {"hairsEnabled", true}, {"scratchesEnabled", true}};
    // Flags are compared as whole maps, because flag() reads an absent key as false and could not
    // show that splitToningEnabled is really stored.
    EXPECT_EQ(recipe.state(ToolID::colorHead)->flags, colorHead);
    EXPECT_EQ(recipe.state(ToolID::source)->flags, (ToolFlags{{"defringeEnabled", false}}));
    EXPECT_EQ(recipe.state(ToolID::print)->flags, (ToolFlags{{"analogueLimiter", true}}));
    EXPECT_EQ(recipe.state(ToolID::damage)->flags, damage);
    EXPECT_EQ(*recipe.state(ToolID::optical), OpticalDistortion::defaultState());
    EXPECT_TRUE(recipe.state(ToolID::grain)->flags.empty());
}

TEST(InitialRecipe, IsBuiltAfreshAndIsValid)
{
    EditRecipe changed = EditRecipe::initial();
    // Changes one recipe and then asks for a new one, which must still hold 20; the defaults are
    // not shared between callers.
    changed.state(ToolID::grain)->values["amount"] = 99;
    EXPECT_EQ(EditRecipe::initial().value(ToolID::grain, "amount"), 20);
    EXPECT_EQ(EditRecipe::initial(), EditRecipe::initial());
    EXPECT_EQ(validationMessage(EditRecipe::initial()), "");
}

TEST(FillingDefaults, StoredEntriesWinOverDefaults)
{
    EditRecipe stored;
    // The version is the exception to stored entries winning: 7 becomes 1 in the filled recipe.
    stored.version = 7;
    stored.tools["grain"] =
        ToolState(true, {{"amount", 80}, {"canvasWidth", 4000}}, {{"mode", "Noise"}}, {{"custom", true}});
    // Merging goes key by key and not tool by tool. This stored flag stays false, while
    // geometryEnabled, which is not stored, comes from the defaults as true.
    stored.tools["optical"] = ToolState(false, {}, {}, {{"blurEnabled", false}});
    const EditRecipe before = stored;

    const EditRecipe filled = stored.fillingDefaults();
    // Filling returns a new recipe and leaves the stored one as it was.
    EXPECT_EQ(stored, before);
    EXPECT_EQ(filled.version, 1);
    EXPECT_EQ(filled.tools.size(), 17u);

    EXPECT_TRUE(filled.enabled(ToolID::grain));
    EXPECT_EQ(filled.value(ToolID::grain, "amount"), 80);
    EXPECT_EQ(filled.value(ToolID::grain, "size"), 1);
    // Stored keys that the defaults do not supply are carried over too, here canvasWidth and,
    // further down, the flag "custom".
    EXPECT_EQ(filled.value(ToolID::grain, "canvasWidth"), 4000);
    EXPECT_EQ(filled.state(ToolID::grain)->options,
              (ToolOptions{{"filmType", "Negative"}, {"mode", "Noise"}, {"toolProfile", "Custom"}}));
    EXPECT_EQ(filled.state(ToolID::grain)->flags, (ToolFlags{{"custom", true}}));
    EXPECT_FALSE(filled.flag(ToolID::optical, "blurEnabled"));
    EXPECT_TRUE(filled.flag(ToolID::optical, "geometryEnabled"));
    EXPECT_EQ(filled.option(ToolID::crop, "sourceFrame"), "As Shot");

    // A stored source switched off stays off.
    EditRecipe sourceOff;
    // Source is on in the initial recipe, so this shows that the stored switch replaces the
    // default one and is not combined with it.
    sourceOff.tools["source"] = ToolState(false);
    EXPECT_FALSE(sourceOff.fillingDefaults().enabled(ToolID::source));
}

TEST(FillingDefaults, DropsUnknownToolsAndKeepsAStoredCropWithoutSourceFrame)
{
    EditRecipe stored;
    // A stored crop without sourceFrame stays without it, although ratio and toolProfile are
    // merged as usual. A recipe with no crop at all does receive "As Shot", as the previous test
    // shows, so the two cases must be kept apart.
    stored.tools["crop"] = ToolState(false, {}, {{"ratio", "16:9"}});
    // Tool names are case-sensitive, so "Grain" is as unknown as "legacy" and is dropped, not
    // merged into grain.
    stored.tools["Grain"] = ToolState(true);
    stored.tools["legacy"] = ToolState(true);
    const EditRecipe filled = stored.fillingDefaults();
    EXPECT_EQ(filled.state(ToolID::crop)->options,
              (ToolOptions{{"ratio", "16:9"}, {"toolProfile", "Custom"}}));
    EXPECT_EQ(filled.tools.count("Grain") + filled.tools.count("legacy"), 0u);
    EXPECT_EQ(filled.tools.size(), 17u);

    EditRecipe withFrame;
    withFrame.tools["crop"] = ToolState(false, {}, {{"sourceFrame", "Full"}});
    EXPECT_EQ(withFrame.fillingDefaults().option(ToolID::crop, "sourceFrame"), "Full");

    EXPECT_EQ(EditRecipe{}.fillingDefaults(), EditRecipe::initial());
    // Filling a recipe that is already complete changes nothing, so doing it again does no harm.
    EXPECT_EQ(EditRecipe::initial().fillingDefaults(), EditRecipe::initial());
}

// One row of the table below: change edits a fresh initial recipe in place, and message is the
// exact text expected from validate().
struct ValidationCase {
    const char* name;
    std::function<void(EditRecipe&)> change;
    std::string message;
};

TEST(Validation, ReportsTheFirstFaultInCheckOrder)
{
    const auto set = [](const char* tool, const char* key, double number) {
        // Captures by copy, because the returned function outlives this call. The copied pointers
        // refer to string literals, which last for the whole program. Indexing creates the tool
        // entry if it is missing, as for "notATool".
        return [=](EditRecipe& recipe) { recipe.tools[tool].values[key] = number; };
    };
    const auto option = [](const char* tool, const char* key, const char* text) {
        return [=](EditRecipe& recipe) { recipe.tools[tool].options[key] = text; };
    };
    // Combines two edits so that a case can hold two faults. Several cases apply the fault that is
    // checked later first, which shows that the order of editing does not decide the message.
    const auto both = [](std::function<void(EditRecipe&)> a, std::function<void(EditRecipe&)> b) {
        return [=](EditRecipe& recipe) {
            a(recipe);
            b(recipe);
        };
    };
    const std::string grainSize = rangeMessage("Film Grain", "Size");
    // The reference canvas is checked apart from the parameter ranges, with 1024 and 8192 both
    // allowed. The values 1023.5 and 8192.5 are refused, so rounding up or cutting off the
    // fraction before the comparison would break these cases.
    const std::string canvas = rangeMessage("Film Grain", "reference canvas");
    // The rows fix the order of checks: version, then optical options, then tools in table order
    // with their parameters in table order, and the canvas directly after the grain parameters.
    // Table order is not enum order: optical comes before damage although its enum value is
    // higher. Limits belong to a tool's own parameter, so exposure -2.01 fails for vignette and
    // passes for source. A disabled tool is still checked, whereas unknown tools and value keys
    // pass even with NaN.
    const std::vector<ValidationCase> cases = {
        {"defaults", [](EditRecipe&) {}, ""},
        {"version 2", [](EditRecipe& r) { r.version = 2; }, "Unsupported settings version"},
        {"version 0", [](EditRecipe& r) { r.version = 0; }, "Unsupported settings version"},
        {"version before options",
         both([](EditRecipe& r) { r.version = 2; }, option("optical", "edges", "x")),
         "Unsupported settings version"},
        {"no tools", [](EditRecipe& r) { r.tools.clear(); }, ""},
        {"grain size 0", set("grain", "size", 0), grainSize},
        {"grain size 48", set("grain", "size", 48), ""},
        {"grain size above 48", set("grain", "size", 48.000000001), grainSize},
        {"halation impact inf", set("halation", "impact", inf), rangeMessage("Halation", "Impact")},
        {"halation impact -inf", set("halation", "impact", -inf), rangeMessage("Halation", "Impact")},
        {"halation impact nan", set("halation", "impact", nan), rangeMessage("Halation", "Impact")},
        {"crop left 100", set("crop", "left", 100), rangeMessage("Crop", "Left, %")},
        {"crop width 0", set("crop", "width", 0), rangeMessage("Crop", "Width, %")},
        {"vignette exposure -2", set("vignette", "exposure", -2), ""},
        {"vignette exposure 2", set("vignette", "exposure", 2), ""},
        {"vignette exposure -2.01", set("vignette", "exposure", -2.01), rangeMessage("Vignette", "Exposure")},
        {"source exposure -2.01", set("source", "exposure", -2.01), ""},
        {"expand white 29.99", set("expand", "whitePoint", 29.99), rangeMessage("Expand", "White Point")},
        {"expand white 120", set("expand", "whitePoint", 120), ""},
        {"disabled tool still checked",
         both(set("bloom", "impact", 101), [](EditRecipe& r) { r.tools["bloom"].enabled = false; }),
         rangeMessage("Bloom", "Impact")},
        {"crop before grain", both(set("grain", "size", 0), set("crop", "top", -1)),
         rangeMessage("Crop", "Top, %")},
        {"optical before damage", both(set("damage", "dustAmount", 129), set("optical", "zoom", 99)),
         rangeMessage("Optical Distortion", "Frame scale, %")},
        {"parameter order within a tool", both(set("grain", "color", 101), set("grain", "amount", -1)),
         rangeMessage("Film Grain", "Amount")},
        {"optical options before ranges",
         both(set("raw", "tint", 151), option("optical", "blur", "soft field")),
         "Optical Distortion: unsupported blur"},
        {"keys outside the table pass", set("grain", "unknownKey", nan), ""},
        {"tools outside the table pass", set("notATool", "size", nan), ""},
        {"flags and other options pass",
         both([](EditRecipe& r) { r.tools["grain"].flags["x"] = true; }, option("grain", "mode", "???")), ""},
        {"canvas default size", both(set("grain", "canvasWidth", 5200), set("grain", "canvasHeight", 3100)),
         ""},
        {"canvas smallest", both(set("grain", "canvasWidth", 1024), set("grain", "canvasHeight", 1024)), ""},
        {"canvas largest", both(set("grain", "canvasWidth", 8192), set("grain", "canvasHeight", 8192)), ""},
        {"canvas width 0", set("grain", "canvasWidth", 0), canvas},
        {"canvas width tiny", set("grain", "canvasWidth", 1023.5), canvas},
        {"canvas width huge", set("grain", "canvasWidth", 8192.5), canvas},
        {"canvas width negative", set("grain", "canvasWidth", -5200), canvas},
        {"canvas height nan", set("grain", "canvasHeight", nan), canvas},
        {"canvas height inf", set("grain", "canvasHeight", inf), canvas},
        {"canvas height 1e9", set("grain", "canvasHeight", 1e9), canvas},
        {"canvas after grain parameters", both(set("grain", "canvasWidth", 0), set("grain", "color", 101)),
         rangeMessage("Film Grain", "Color")},
        {"canvas before later tools", both(set("grain", "canvasWidth", 0), set("halation", "hue", 101)),
         canvas},
    };
    for (const auto& c : cases) {
        // Each case starts from a valid recipe of its own, so the message can come from that
        // case's change alone.
        EditRecipe recipe = EditRecipe::initial();
        c.change(recipe);
        EXPECT_EQ(validationMessage(recipe), c.message) << c.name;
    }
}

TEST(Validation, EveryParameterRefusesValuesJustOutsideItsBounds)
{
    // The bounds are read from the table, so this tests that validate() applies them to each
    // parameter, not that the numbers themselves are right.
    for (const auto& tool : ToolDefinitions::all()) {
        for (const auto& parameter : tool.parameters) {
            SCOPED_TRACE(tool.title + " / " + parameter.id);
            const std::string expected = rangeMessage(tool.title, parameter.title);
            struct Probe {
                double value;
                bool valid;
            };
            // Both bounds are allowed, and the very next double beyond either is refused, so there
            // is no tolerance. For an upper bound of 48 the failing probe is about
            // 48.000000000000007.
            const Probe probes[] = {
                {parameter.range.lowerBound, true},
                {parameter.range.upperBound, true},
                {std::nextafter(parameter.range.lowerBound, -inf), false},
                {std::nextafter(parameter.range.upperBound, inf), false},
            };
            for (const auto& probe : probes) {
                // Holds a single value of a single tool. Absent tools and parameters are not
                // checked, so no other setting can cause the message.
                EditRecipe recipe;
                recipe.tools[std::string(identifier(tool.id))].values[parameter.id] = probe.value;
                EXPECT_EQ(validationMessage(recipe), probe.valid ? "" : expected) << probe.value;
            }
        }
    }
}

} // namespace
} // namespace orvel
