/*
 * Checks the optical tool from its stored settings to the packed record of numbers computed from
 * them. Edits pass through parameterDidChange, which keeps the effect flags and the tool switch in
 * step with the values; isActive then tells whether there is work to do, validate refuses unknown
 * options, and uniforms scales and encodes the result. These functions take the recipe as an
 * argument, so a test sets the state first and then calls the one under test. The last test fixes
 * the byte layout of the record.
 */
#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/support/Errors.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace orvel {
namespace {

using Uniforms = OpticalDistortion::Uniforms;

// The recipe holds the optical tool and nothing else, so results cannot depend on the settings of
// other tools.
EditRecipe withOptical(const ToolState& state)
{
    EditRecipe recipe;
    recipe.tools["optical"] = state;
    return recipe;
}

// The default state has its three effect flags on but the tool itself off; this helper turns on
// that outer switch.
EditRecipe enabledDefaults()
{
    ToolState state = OpticalDistortion::defaultState();
    state.enabled = true;
    return withOptical(state);
}

TEST(OpticalDistortion, DefaultStateIsOffWithEveryOptionAtItsFirstUseChoice)
{
    const ToolState state = OpticalDistortion::defaultState();
    EXPECT_FALSE(state.enabled);
    // Whole maps are compared, so a missing or additional option fails just as a wrong one does.
    EXPECT_EQ(state.options, (ToolOptions{{"toolProfile", "Custom"},
                                          {"geometry", "Classic"},
                                          {"blur", "Soft field"},
                                          {"chromaModel", "Edge-weighted"},
                                          {"colorPair", "Red / Cyan"},
                                          {"edges", "Reflect"}}));
    EXPECT_EQ(state.flags,
              (ToolFlags{{"geometryEnabled", true}, {"blurEnabled", true}, {"chromaEnabled", true}}));
    // With equal sizes and each table id found by at(), which throws when a key is missing, the
    // stored keys are exactly those of the table.
    ASSERT_EQ(state.values.size(), OpticalDistortion::definition().parameters.size());
    for (const auto& parameter : OpticalDistortion::definition().parameters)
        EXPECT_EQ(state.values.at(parameter.id), parameter.defaultValue);

    EXPECT_FALSE(OpticalDistortion::isActive(EditRecipe::initial()));
    EXPECT_NO_THROW(OpticalDistortion::validate(EditRecipe::initial()));
}

TEST(OpticalDistortion, FrameScaleShowsAsPercentAboveFullFrame)
{
    // A stored frame scale of 100 means full frame and is shown as 0, so display subtracts 100 and
    // storing adds it back: 150 shows as 50, and 180 goes to 80 and returns as 180.
    EXPECT_EQ(OpticalDistortion::displayValue(150, "zoom"), 50);
    EXPECT_EQ(OpticalDistortion::storedValue(0, "zoom"), 100);
    EXPECT_EQ(OpticalDistortion::storedValue(OpticalDistortion::displayValue(180, "zoom"), "zoom"), 180);
    EXPECT_EQ(OpticalDistortion::displayValue(150, "distortion"), 150);
    // Keys are matched with case, so "Zoom" is treated like any other parameter and its number
    // passes through unchanged.
    EXPECT_EQ(OpticalDistortion::storedValue(-7, "Zoom"), -7);
}

TEST(OpticalDistortion, EditingASliderSwitchesOnItsEffectAndTheToolFollowsTheValues)
{
    struct Case {
        const char* key;
        const char* flag; // the one flag the edit turns on, or null
    };
    // The centre belongs to the blur group although it also feeds the geometry lanes of the
    // record. Changing the edge mode turns on no effect.
    const Case cases[] = {
        {"distortion", "geometryEnabled"}, {"zoom", "geometryEnabled"},   {"softness", "blurEnabled"},
        {"clearRadius", "blurEnabled"},    {"anisotropy", "blurEnabled"}, {"centerX", "blurEnabled"},
        {"centerY", "blurEnabled"},        {"chroma", "chromaEnabled"},   {"edges", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ToolState state = OpticalDistortion::defaultState();
        // All flags start off, so one that reads true afterwards was turned on by the edit.
        state.flags = {{"geometryEnabled", false}, {"blurEnabled", false}, {"chromaEnabled", false}};
        EditRecipe recipe = withOptical(state);
        // "edges" is an option with no numeric parameter. It is skipped here, which leaves the
        // values at their defaults and hence the tool switched off.
        if (OpticalDistortion::definition().parameter(c.key))
            recipe.tools["optical"].values[c.key] = 20; // differs from every default
        OpticalDistortion::parameterDidChange(c.key, recipe);
        for (const char* flag : {"geometryEnabled", "blurEnabled", "chromaEnabled"})
            EXPECT_EQ(recipe.flag(ToolID::optical, flag), c.flag != nullptr && std::string(flag) == c.flag);
        // The tool switch follows from comparing values with defaults: 20 differs from the
        // default, so the tool goes on.
        EXPECT_EQ(recipe.enabled(ToolID::optical), c.flag != nullptr);
    }

    // The steps below share one recipe and depend on their order. The first edit turns on both the
    // geometry flag and the tool.
    EditRecipe recipe = EditRecipe::initial();
    recipe.tools["optical"].flags["geometryEnabled"] = false;
    recipe.tools["optical"].values["distortion"] = 20;
    OpticalDistortion::parameterDidChange("distortion", recipe);
    EXPECT_TRUE(recipe.enabled(ToolID::optical));
    EXPECT_TRUE(recipe.flag(ToolID::optical, "geometryEnabled"));
    // Returning the value to its default turns the tool off again but leaves the geometry flag on,
    // so flags are raised by an edit and not lowered by undoing it.
    recipe.tools["optical"].values["distortion"] = 0;
    OpticalDistortion::parameterDidChange("distortion", recipe);
    EXPECT_FALSE(recipe.enabled(ToolID::optical));
    EXPECT_TRUE(recipe.flag(ToolID::optical, "geometryEnabled"));

    // A missing value reads 0, which differs from the frame scale's default.
    recipe.tools["optical"].values.erase("zoom");
    // The key passed in is softness, which is still at its default. The missing zoom alone turns
    // the tool on, so the comparison covers more than the edited parameter.
    OpticalDistortion::parameterDidChange("softness", recipe);
    EXPECT_TRUE(recipe.enabled(ToolID::optical));

    // Without an optical entry the call does nothing; in particular it does not create one.
    EditRecipe without;
    without.tools["grain"] = ToolState(true);
    const EditRecipe before = without;
    OpticalDistortion::parameterDidChange("distortion", without);
    EXPECT_EQ(without, before);
}

TEST(OpticalDistortion, IsActiveOnlyWhenAnEnabledEffectHasWorkToDo)
{
    struct Case {
        const char* name;
        bool enabled;
        ToolValues values;
        ToolFlags flags;
        bool active;
    };
    const ToolFlags all = {{"geometryEnabled", true}, {"blurEnabled", true}, {"chromaEnabled", true}};
    // Most rows state a zoom of 100 because an absent one reads 0, which differs from 100 and
    // counts as geometry work, as the "zoom missing" row shows. An effect needs the tool switch,
    // its own flag and a non-neutral amount together. Clear radius and anisotropy only shape the
    // blur, so they start nothing while softness is 0. A negative chroma counts as work just as a
    // positive one does, and a flag left out of the map reads as off.
    const Case cases[] = {
        {"defaults", true, {{"zoom", 100}}, all, false},
        {"tool off", false, {{"distortion", 50}, {"zoom", 100}}, all, false},
        {"distortion", true, {{"distortion", 50}, {"zoom", 100}}, all, true},
        {"distortion without geometry",
         true,
         {{"distortion", 50}, {"zoom", 100}},
         {{"geometryEnabled", false}},
         false},
        {"zoom", true, {{"zoom", 120}}, all, true},
        {"zoom missing reads 0", true, {}, all, true},
        {"softness", true, {{"zoom", 100}, {"softness", 1}}, all, true},
        {"softness without blur", true, {{"zoom", 100}, {"softness", 1}}, {{"geometryEnabled", true}}, false},
        {"blur on, softness 0", true, {{"zoom", 100}, {"clearRadius", 40}, {"anisotropy", 50}}, all, false},
        {"chroma", true, {{"zoom", 100}, {"chroma", -10}}, all, true},
        {"chroma without fringe", true, {{"zoom", 100}, {"chroma", -10}}, {{"blurEnabled", true}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpticalDistortion::isActive(withOptical(ToolState(c.enabled, c.values, {}, c.flags))),
                  c.active)
            << c.name;
    }
}

TEST(OpticalDistortion, ValidationRefusesOptionsOutsideTheirLists)
{
    struct Case {
        const char* key;
        const char* text;
        const char* message;
    };
    // Options must match a listed choice character for character: lower case, a trailing space or
    // missing spaces around the slash are enough to be refused. The message names the option key
    // and not the rejected text.
    const Case cases[] = {
        {"edges", "Mirror", "Optical Distortion: unsupported edges"},
        {"geometry", "classic", "Optical Distortion: unsupported geometry"},
        {"blur", "", "Optical Distortion: unsupported blur"},
        {"chromaModel", "Radial ", "Optical Distortion: unsupported chromaModel"},
        {"colorPair", "Red/Cyan", "Optical Distortion: unsupported colorPair"},
    };
    for (const auto& c : cases) {
        EditRecipe recipe = EditRecipe::initial();
        recipe.tools["optical"].options[c.key] = c.text;
        try {
            OpticalDistortion::validate(recipe);
            ADD_FAILURE() << c.key;
        } catch (const RenderError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }

    // With two faults the geometry is reported, although edges was set first and also comes first
    // by name. The order is that of the checks and not that of the map.
    EditRecipe twoBad = EditRecipe::initial();
    twoBad.tools["optical"].options["edges"] = "x";
    twoBad.tools["optical"].options["geometry"] = "x";
    EXPECT_THROW(
        {
            try {
                OpticalDistortion::validate(twoBad);
            } catch (const RenderError& error) {
                EXPECT_STREQ(error.what(), "Optical Distortion: unsupported geometry");
                // The inner handler compares the text, then passes the exception on so that
                // EXPECT_THROW still sees it. If nothing is thrown, the outer macro reports the
                // failure.
                throw;
            }
        },
        RenderError);

    // Every listed choice passes, and absent options or an absent tool pass.
    const auto accepts = [](const char* key, auto list) {
        // Each choice gets a recipe holding that one option; the other four are absent, which
        // validation allows.
        for (auto choice : list) {
            EditRecipe recipe = withOptical(ToolState(true, {}, {{key, std::string(choice)}}));
            EXPECT_NO_THROW(OpticalDistortion::validate(recipe)) << key << " " << choice;
        }
    };
    accepts("geometry", OpticalDistortion::geometryModels);
    accepts("blur", OpticalDistortion::blurModels);
    accepts("chromaModel", OpticalDistortion::chromaModels);
    accepts("colorPair", OpticalDistortion::colorPairs);
    accepts("edges", OpticalDistortion::edgeModes);
    EXPECT_NO_THROW(OpticalDistortion::validate(withOptical(ToolState(true))));
    EXPECT_NO_THROW(OpticalDistortion::validate(EditRecipe{}));
}

TEST(OpticalDistortion, UniformsOfTheDefaultState)
{
    // Amounts are 0, the scale is 1 and the centre lies at 0.5, 0.5. The 3 in blur.w is the code
    // for "Edge-weighted", and chroma.yzw holds the "Red / Cyan" weights. In modes, "Classic"
    // gives 1 while blur gives 0 because softness is 0.
    const Uniforms expected = {{0, 1, 0.5f, 0.5f}, {0, 0, 0, 3}, {0, 1, 0, 0}, {1, 0, 0, 128}};
    // The initial recipe has the tool off and the next line has it on, yet both give the same
    // record. Whether the tool should run is a question for isActive, not for uniforms.
    EXPECT_EQ(OpticalDistortion::uniforms(EditRecipe::initial(), RawPreviewQuality::full), expected);
    EXPECT_EQ(OpticalDistortion::uniforms(enabledDefaults(), RawPreviewQuality::thumbnail), expected);
}

TEST(OpticalDistortion, UniformsUseSinglePrecisionArithmetic)
{
    // The expected lanes are the 32-bit results; the same sums in double
    // precision round differently (10 x 0.12 gives 1.20000005, 0.7 / 100 gives
    // 0.00700000022).
    EditRecipe recipe = enabledDefaults();
    auto& state = recipe.tools["optical"];
    // Replaces the whole value map. Frame scale and percentages are divided by 100, softness and
    // chroma are multiplied by 0.12, and the centre is 0.5 plus the offset over 200: centerX -29.9
    // gives 0.5 - 0.1495, about 0.3505, and centerY 30 gives 0.65.
    state.values = {{"distortion", 0.7}, {"zoom", 150},  {"softness", 10},   {"clearRadius", 40},
                    {"anisotropy", -50}, {"chroma", 33}, {"centerX", -29.9}, {"centerY", 30}};
    state.options["geometry"] = "Wide-angle";
    state.options["blur"] = "Astigmatism";
    state.options["chromaModel"] = "Radial";
    state.options["colorPair"] = "Red / Blue";
    state.options["edges"] = "Black";
    const Uniforms record = OpticalDistortion::uniforms(recipe, RawPreviewQuality::full);
    // Lanes are compared without tolerance, so regrouping the arithmetic or widening it to double
    // can fail this test even if the formula stays the same.
    EXPECT_EQ(record.geometry, (OpticalDistortion::Float4{0.00699999975f, 1.5f, 0.350499988f, 0.65f}));
    EXPECT_EQ(record.blur, (OpticalDistortion::Float4{1.19999993f, 0.4f, -0.5f, 1}));
    EXPECT_EQ(record.chroma, (OpticalDistortion::Float4{3.9599998f, 1, 0, -1}));
    EXPECT_EQ(record.modes, (OpticalDistortion::UInt4{2, 2, 2, 128}));
}

TEST(OpticalDistortion, UniformsFollowSwitchesAndChoices)
{
    // The tool switch is on in each record made here, so differences come from values, options and
    // effect flags.
    const auto make = [](ToolValues values, ToolOptions options, ToolFlags flags) {
        return OpticalDistortion::uniforms(withOptical(ToolState(true, values, options, flags)),
                                           RawPreviewQuality::full);
    };
    const ToolValues busy = {{"distortion", 50},  {"zoom", 120},      {"softness", 50}, {"chroma", 50},
                             {"clearRadius", 20}, {"anisotropy", 10}, {"centerX", 10},  {"centerY", -10}};

    // Switches off: effect amounts and model codes fall to their neutral values,
    // the centre, clear radius and anisotropy pass through.
    const Uniforms off = make(busy, {{"geometry", "Wide-angle"}, {"blur", "Astigmatism"}}, {});
    // With geometry on, the zoom of 120 would give 1.2; switched off it becomes 1. The centre
    // still follows the sliders: 10 gives 0.5 + 10 / 200 = 0.55.
    EXPECT_EQ(off.geometry, (OpticalDistortion::Float4{0, 1, 0.55f, 0.45f}));
    EXPECT_EQ(off.blur, (OpticalDistortion::Float4{0, 0.2f, 0.1f, 3}));
    EXPECT_EQ(off.chroma.x, 0);
    // In the first two lanes 0 means that the effect is off and 1 or 2 selects a model, so the
    // chosen "Wide-angle" and "Astigmatism" do not show.
    EXPECT_EQ(off.modes, (OpticalDistortion::UInt4{0, 0, 0, 128}));

    // A frame scale below 100 (from a recipe that skipped validation) never shrinks the frame.
    EXPECT_EQ(make({{"zoom", 80}}, {}, {{"geometryEnabled", true}}).geometry.y, 1);
    // Blur needs softness above 0 even when switched on.
    EXPECT_EQ(make({{"softness", 0}}, {{"blur", "Astigmatism"}}, {{"blurEnabled", true}}).modes.y, 0u);

    struct PairCase {
        const char* pair;
        OpticalDistortion::Float4 weights;
    };
    // The weights fill y, z and w, while x stays 0 as no chroma amount is given. They are written
    // even though the chroma flag is off. A name outside the list falls back to "Red / Cyan";
    // unlike validate, uniforms does not throw.
    for (const auto& c : {PairCase{"Red / Cyan", {0, 1, 0, 0}}, PairCase{"Blue / Yellow", {0, 0, 0, 1}},
                          PairCase{"Red / Blue", {0, 1, 0, -1}}, PairCase{"unknown", {0, 1, 0, 0}}}) {
        auto chroma = make({}, {{"colorPair", c.pair}}, {}).chroma;
        EXPECT_EQ(chroma, c.weights) << c.pair;
    }
    struct ModeCase {
        const char* geometry;
        const char* blur;
        const char* edges;
        const char* chromaModel;
        OpticalDistortion::UInt4 modes;
        // The fringe model is carried in blur.w as a float and not among the integer modes, so it
        // is compared separately.
        float fringeModel;
    };
    const ToolFlags on = {{"geometryEnabled", true}, {"blurEnabled", true}};
    // Unknown names take the default choice of their list: geometry 1, blur 1, edges 0 and fringe
    // model 3. Edge codes count from 0, since edges have no off state, while geometry and blur
    // reserve 0 for off.
    for (const auto& c : {ModeCase{"Classic", "Soft field", "Reflect", "Radial", {1, 1, 0, 128}, 1},
                          ModeCase{"Wide-angle", "Astigmatism", "Clamp", "Edge-weighted", {2, 2, 1, 128}, 3},
                          ModeCase{"x", "x", "Black", "x", {1, 1, 2, 128}, 3},
                          ModeCase{"", "", "x", "", {1, 1, 0, 128}, 3}}) {
        // Softness must be above 0 here; otherwise modes.y would be 0 whichever blur model was
        // chosen.
        const Uniforms record = make(
            {{"softness", 1}},
            {{"geometry", c.geometry}, {"blur", c.blur}, {"edges", c.edges}, {"chromaModel", c.chromaModel}},
            on);
        EXPECT_EQ(record.modes, c.modes) << c.geometry << c.edges;
        EXPECT_EQ(record.blur.w, c.fringeModel) << c.chromaModel;
    }
}

TEST(OpticalDistortion, UniformRecordBytesAreLittleEndianLanesWithoutPadding)
{
    const Uniforms record = OpticalDistortion::uniforms(EditRecipe::initial(), RawPreviewQuality::full);
    // Four groups of four 4-byte lanes make 64 bytes. The copy takes the size of the record, so
    // the record must not outgrow this buffer.
    std::array<unsigned char, 64> bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    const std::array<unsigned char, 4> one = {0x00, 0x00, 0x80, 0x3f};   // 1.0f
    const std::array<unsigned char, 4> half = {0x00, 0x00, 0x00, 0x3f};  // 0.5f
    const std::array<unsigned char, 4> three = {0x00, 0x00, 0x40, 0x40}; // 3.0f
    // Returns the four bytes of the lane starting at the given offset, which may be at most 60.
    const auto at = [&](std::size_t offset) {
        return std::array<unsigned char, 4>{bytes[offset], bytes[offset + 1], bytes[offset + 2],
                                            bytes[offset + 3]};
    };
    // An offset is 16 times the group plus 4 times the lane: blur.w is 16 + 12 = 28, chroma.y is
    // 32 + 4 = 36 and modes.w is 48 + 12 = 60. Padding or a reordered member would shift these
    // bytes.
    EXPECT_EQ(at(4), one);                                           // geometry.y
    EXPECT_EQ(at(8), half);                                          // geometry.z
    EXPECT_EQ(at(28), three);                                        // blur.w
    EXPECT_EQ(at(36), one);                                          // chroma.y
    // The mode lanes are integers, so 1 is stored as 1, 0, 0, 0 and not with the float pattern
    // used above.
    EXPECT_EQ(at(48), (std::array<unsigned char, 4>{1, 0, 0, 0}));   // modes.x
    EXPECT_EQ(at(60), (std::array<unsigned char, 4>{128, 0, 0, 0})); // modes.w
}

} // namespace
} // namespace orvel
