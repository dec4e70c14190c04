/*
 * Pins the table of tools and parameters to a hand-written copy, so that a changed key, title,
 * bound, default or step fails here until both sides agree. One test walks the two tables side by
 * side by index and checks that the lookups lead back to the very objects in the table. The others
 * cover the separate extra list and its equality with the entries found in the full table, the
 * edges of the crop ranges, and the step a spec gets when none is given. The tests share only
 * constant data, so their order does not matter.
 */
#include "OrvelCore/recipe/ExtraToolDefinitions.h"
#include "OrvelCore/recipe/ToolDefinitions.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace orvel {
namespace {

// One expected parameter, filled by position: after the key and the title come lower bound, upper
// bound, default and step. The four numbers have one type, so swapped values still compile and
// show up only as a failed comparison.
struct ExpectedParameter {
    const char* key;
    const char* title;
    double lower, upper, defaultValue, step;
};

// One expected tool. The order of its parameters counts, since the test pairs them with the real
// ones by index.
struct ExpectedTool {
    ToolID id;
    const char* title;
    std::vector<ExpectedParameter> parameters;
};

// The largest double below 100. Doubles between 64 and 128 lie about 1.4e-14 apart, so this is the
// direct neighbour of 100, and a range that includes its upper bound can use it to mean "less than
// 100".
constexpr double belowHundred = 99.99999999999999;
// The smallest positive normal double. As an inclusive lower bound it keeps out zero, negative
// numbers and the subnormal values between zero and itself.
constexpr double smallestNormal = 2.2250738585072014e-308;

// The whole table as users and stored recipes see it, in panel order.
const std::vector<ExpectedTool> expectedTable = {
    {ToolID::raw,
     "Raw Settings",
     {{"temperature", "Temperature, K", 2000, 10000, 5000, 1},
      {"tint", "Tint", -150, 150, 0, 0.1},
      {"exposure", "Exposure", -4, 4, 0, 0.01},
      {"shadowBias", "Shadow Bias", -1, 1, 0, 0.01},
      {"boost", "Boost", 0, 1, 1, 0.01},
      {"localContrast", "Local Contrast", 0, 1, 0, 0.01},
      {"localToneMap", "Local Tone Map", 0, 1, 1, 0.01},
      {"sharpness", "Sharpness", 0, 1, 0, 0.01}}},
    {ToolID::crop,
     "Crop",
     {{"left", "Left, %", 0, belowHundred, 0, 0.01},
      {"top", "Top, %", 0, belowHundred, 0, 0.01},
      {"width", "Width, %", smallestNormal, 100, 100, 0.01},
      {"height", "Height, %", smallestNormal, 100, 100, 0.01},
      {"rotation", "Rotation", -180, 180, 0, 0.01},
      {"perspectiveH", "Perspective H", -100, 100, 0, 0.01},
      {"perspectiveV", "Perspective V", -100, 100, 0, 0.01}}},
    {ToolID::source,
     "Source",
     {{"exposure", "Exposure Comp.", -3, 3, 0, 0.01},
      {"temp", "Temperature Comp.", -100, 100, 0, 0.01},
      {"tint", "Tint Comp.", -100, 100, 0, 0.01},
      {"shadows", "Shadows", -100, 100, 0, 1},
      {"highlights", "Highlights", -100, 100, 0, 1},
      {"defringe", "Defringe", 0, 100, 50, 0.01},
      {"defringeRadius", "Defringe Radius", 0, 100, 50, 0.01}}},
    {ToolID::film, "Film Profile", {{"pushPull", "Push/Pull, Ev", -2, 2, 0, 0.01}}},
    {ToolID::developer,
     "Film Developer",
     {{"contrastBoost", "Contrast Boost", -100, 100, 0, 0.01},
      {"gammaCorrection", "Gamma Correction", -50, 50, 0, 0.01},
      {"colorSeparation", "Color Separation", 0, 100, 100, 0.01},
      {"colorBoost", "Color Boost", -100, 100, 0, 0.01}}},
    {ToolID::compression,
     "Film Compression",
     {{"impact", "Impact", 0, 100, 60, 0.01},
      {"whitePoint", "White Point", 50, 120, 100, 0.01},
      {"tonalRange", "Tonal Range", 0, 100, 30, 0.01},
      {"colorDensity", "Color Density", 0, 100, 50, 0.01}}},
    {ToolID::expand,
     "Expand",
     {{"blackPoint", "Black Point", -20, 30, 0, 0.01}, {"whitePoint", "White Point", 30, 120, 100, 0.01}}},
    {ToolID::print,
     "Print",
     {{"targetWhite", "Target White", -2, 2, 0, 0.01},
      {"exposure", "Exposure", -3, 3, 0, 0.01},
      {"tonalContrast", "Tonal Contrast", -50, 50, 0, 0.01},
      {"colorDensity", "Color Density", -100, 100, 0, 0.01},
      {"saturation", "Saturation", 0, 100, 100, 0.01}}},
    {ToolID::colorHead,
     "Color Head",
     {{"yellow", "Yellow-Blue", -50, 50, 0, 0.01},
      {"magenta", "Magenta-Green", -50, 50, 0, 0.01},
      {"cyan", "Cyan-Red", -50, 50, 0, 0.01},
      {"preserveExposure", "Preserve Exposure", 0, 100, 100, 0.01},
      {"impact", "Impact", 0, 100, 100, 0.01},
      {"shadowsTone", "Shadows Tone", -100, 100, 0, 0.01},
      {"midtonesTone", "Midtones Tone", -100, 100, 0, 0.01},
      {"highlightsTone", "Highlights Tone", -100, 100, 0, 0.01}}},
    {ToolID::grain,
     "Film Grain",
     {{"size", "Size", 1, 48, 1, 0.01},
      {"amount", "Amount", 0, 100, 20, 0.01},
      {"resolution", "Resolution", 0, 100, 75, 0.01},
      {"shadows", "Shadows", 0, 100, 50, 0.01},
      {"midtones", "Midtones", 0, 100, 75, 0.01},
      {"highlights", "Highlights", 0, 100, 50, 0.01},
      {"color", "Color", 0, 100, 50, 0.01}}},
    {ToolID::halation,
     "Halation",
     {{"sourceLimiter", "Source Limiter", 0, 100, 0, 0.01},
      {"backgroundGain", "Background Gain", 0, 100, 80, 0.01},
      {"smoothness", "Smoothness", 0, 100, 0, 0.01},
      {"localDiffusion", "Local Diffusion", 0, 100, 15, 0.01},
      {"globalDiffusion", "Global Diffusion", 0, 100, 15, 0.01},
      {"amplify", "Amplify", 0, 100, 40, 0.01},
      {"hue", "Hue", 0, 100, 50, 0.01},
      {"blueComp", "Blue Comp.", 0, 100, 0, 0.01},
      {"impact", "Impact", 0, 100, 80, 0.01}}},
    {ToolID::bloom,
     "Bloom",
     {{"highlights", "Highlights", 0, 100, 80, 0.01},
      {"sourceLimiter", "Source Limiter", 0, 100, 30, 0.01},
      {"details", "Details", 0, 100, 50, 0.01},
      {"diffusion", "Diffusion", 0, 100, 70, 0.01},
      {"amplify", "Amplify", 0, 100, 50, 0.01},
      {"saveLights", "Save Lights", 0, 100, 100, 0.01},
      {"saturation", "Saturation", 0, 100, 100, 0.01},
      {"impact", "Impact", 0, 100, 60, 0.01}}},
    {ToolID::optical,
     "Optical Distortion",
     {{"distortion", "Distortion", -100, 100, 0, 1},
      {"zoom", "Frame scale, %", 100, 180, 100, 1},
      {"softness", "Edge softness", 0, 100, 0, 1},
      {"clearRadius", "Clear center, %", 0, 80, 0, 1},
      {"anisotropy", "Radial / Tangential", -100, 100, 0, 1},
      {"chroma", "Color separation", -100, 100, 0, 1},
      {"centerX", "Center X", -30, 30, 0, 1},
      {"centerY", "Center Y", -30, 30, 0, 1}}},
    {ToolID::damage,
     "Film Damage",
     {{"totalAmount", "Total Amount", -50, 50, 0, 0.01},
      {"opacity", "Global Opacity", 0, 100, 100, 0.01},
      {"chromaticity", "Global Chromaticity", 0, 100, 100, 0.01},
      {"dustAmount", "Dust Amount", 0, 128, 5, 0.01},
      {"dustScale", "Dust Scale", 0, 100, 40, 0.01},
      {"dustSizeBalance", "Dust Size Balance", 0, 100, 50, 0.01},
      {"dustWhiteBlack", "Dust White-Black", 0, 100, 30, 0.01},
      {"hairsAmount", "Hairs Amount", 0, 128, 3, 0.01},
      {"hairsScale", "Hairs Scale", 0, 100, 25, 0.01},
      {"hairsSizeBalance", "Hairs Size Balance", 0, 100, 50, 0.01},
      {"hairsWhiteBlack", "Hairs White-Black", 0, 100, 30, 0.01},
      {"scratchesAmount", "Scratches Amount", 0, 128, 8, 0.01},
      {"scratchesScale", "Scratches Scale", 0, 100, 35, 0.01},
      {"scratchesSizeBalance", "Scratches Size Balance", 0, 100, 80, 0.01},
      {"scratchesWhiteBlack", "Scratches White-Black", 0, 100, 90, 0.01}}},
    {ToolID::overscan,
     "Overscan",
     {{"exposure", "Exposure", -2, 2, 0, 0.01},
      {"scale", "Scale", 0, 100, 0, 0.01},
      {"lensZoom", "Lens Zoom", 0, 100, 100, 0.01},
      {"offsetX", "Offset X", -100, 100, 0, 0.01},
      {"offsetY", "Offset Y", -100, 100, 0, 0.01},
      {"gateDefocus", "Gate Defocus", 0, 100, 0, 0.01}}},
    {ToolID::vignette,
     "Vignette",
     {{"exposure", "Exposure", -2, 2, -0.25, 0.01},
      {"size", "Size", 0, 100, 50, 0.01},
      {"feather", "Feather", 0, 100, 100, 0.01},
      {"aspectRatio", "Aspect Ratio", -100, 100, 0, 0.01},
      {"positionX", "Position X", -1, 1, 0, 0.01},
      {"positionY", "Position Y", -1, 1, 0, 0.01}}},
    {ToolID::output, "Output", {{"impact", "Total impact", 0, 100, 100, 0.01}}},
};

TEST(ToolDefinitions, TableHoldsEveryToolInPanelOrderWithItsParameters)
{
    // Taken by reference, because the address checks below compare with elements of the table
    // itself; elements of a copy would have other addresses.
    const auto& table = ToolDefinitions::all();
    // An assertion that ends the test, since the loop indexes both tables with one counter and
    // would read past the end of a shorter expected table.
    ASSERT_EQ(table.size(), expectedTable.size());
    for (std::size_t t = 0; t < table.size(); ++t) {
        const auto& tool = table[t];
        const auto& expected = expectedTable[t];
        // Adds the tool's title to each failure message inside this round; without it a failed
        // number would not tell which tool it belongs to.
        SCOPED_TRACE(expected.title);
        EXPECT_EQ(tool.id, expected.id);
        EXPECT_EQ(tool.title, expected.title);
        // Compares addresses, so the lookup must return this entry and not an equal copy. It also
        // fails if two tools share an id, as one lookup result cannot be both entries.
        EXPECT_EQ(ToolDefinitions::find(tool.id), &tool);
        ASSERT_EQ(tool.parameters.size(), expected.parameters.size());
        // A new set for each tool: keys must be unique within a tool but may recur in others, as
        // "exposure" does in raw, source and print.
        std::set<std::string> keys;
        for (std::size_t p = 0; p < tool.parameters.size(); ++p) {
            const auto& spec = tool.parameters[p];
            const auto& want = expected.parameters[p];
            SCOPED_TRACE(want.key);
            EXPECT_EQ(spec.id, want.key);
            EXPECT_EQ(spec.title, want.title);
            // The numbers are compared exactly. A comparison with a tolerance of a few units in
            // the last place would not tell 99.99999999999999 from 100, which is the difference
            // the crop bounds rest on.
            EXPECT_EQ(spec.range.lowerBound, want.lower);
            EXPECT_EQ(spec.range.upperBound, want.upper);
            EXPECT_EQ(spec.defaultValue, want.defaultValue);
            EXPECT_EQ(spec.step, want.step);
            // The default may sit on a bound: boost has the range 0 to 1 and the default 1.
            EXPECT_TRUE(spec.range.contains(spec.defaultValue));
            // The second member of the insert result is false when the key was already in the set.
            EXPECT_TRUE(keys.insert(spec.id).second) << "duplicate key";
            EXPECT_EQ(tool.parameter(spec.id), &spec);
        }
    }
    // Fixes one position by number, apart from the expected table: counting from raw as 0, optical
    // is entry 12, right after bloom at 11.
    EXPECT_EQ(ToolDefinitions::all()[12].id, ToolID::optical);
}

TEST(ToolDefinitions, ExtraListIsBuiltOnceAndTakenInAsItStands)
{
    const auto& first = ExtraToolDefinitions::definitions();
    // Equal addresses show that both calls give the same list; comparing contents would also pass
    // for a list rebuilt on each call.
    EXPECT_EQ(&first, &ExtraToolDefinitions::definitions());
    // The extra list's own order, without the tools that stand between these in the full table,
    // such as film between source and developer. The entries are therefore looked up by id and not
    // by index.
    const ToolID order[] = {ToolID::source, ToolID::developer, ToolID::expand,
                            ToolID::print,  ToolID::colorHead, ToolID::vignette};
    ASSERT_EQ(first.size(), std::size(order));
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].id, order[i]);
        // Compares the whole definitions by value, so a difference in any part that their equality
        // covers fails here.
        EXPECT_EQ(*ToolDefinitions::find(order[i]), first[i]);
    }
    // Each comparison adds 0 or 1, so the sum counts the entries with this id. A lookup by id
    // would not reveal a second one.
    int sources = 0;
    for (const auto& tool : ToolDefinitions::all())
        sources += tool.id == ToolID::source;
    EXPECT_EQ(sources, 1);
}

TEST(ToolDefinitions, CropBoundsExcludeTheFarEdgeAndAnEmptySize)
{
    const auto& crop = *ToolDefinitions::find(ToolID::crop);
    // Together with the next check this pins the bound to one step of a double: 100 is outside,
    // its neighbour just below is inside.
    EXPECT_FALSE(crop.parameter("left")->range.contains(100.0));
    EXPECT_TRUE(crop.parameter("left")->range.contains(99.99999999999999));
    EXPECT_FALSE(crop.parameter("width")->range.contains(0.0));
    EXPECT_TRUE(crop.parameter("width")->range.contains(2.2250738585072014e-308));
    // The smallest subnormal double is greater than zero and still outside, so the lower bound is
    // the smallest normal number and not merely "above zero".
    EXPECT_FALSE(crop.parameter("width")->range.contains(4.9e-324));
}

TEST(ParameterSpec, StepDefaultsToOneHundredth)
{
    // With the fifth argument left out the step is 0.01; the next check shows that a given step
    // replaces it, here 5 on a range of only 0 to 1.
    EXPECT_EQ(ParameterSpec("k", "K", {0, 1}, 0).step, 0.01);
    EXPECT_EQ(ParameterSpec("k", "K", {0, 1}, 0, 5).step, 5.0);
}

} // namespace
} // namespace orvel
