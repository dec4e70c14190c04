/*
 * Supplies the constant slider tables for six tools, from source to vignette, as one list that is
 * built on first use and then shared by reference.
 */
#include "OrvelCore/recipe/ExtraToolDefinitions.h"

namespace orvel {

// Parameter ids need to be unique within one tool but not across tools: "exposure" appears under
// source, print and vignette, and each tool's state has its own value map. A repeated id inside
// one tool would lose its second default, because EditRecipe::initial() fills the map with
// emplace.
const std::vector<ToolDefinition>& ExtraToolDefinitions::definitions()
{
    // The two expand ranges meet at 30, so an in-range black point can equal the white point but
    // not pass it; widening either range would end that. Ranges also decide which stored values
    // EditRecipe::validate() accepts for a definition it walks: narrowing exposure from 3 to 2
    // would refuse a recipe holding 2.5.
    static const std::vector<ToolDefinition> list = {
        {ToolID::source,
         "Source",
         {
             {"exposure", "Exposure Comp.", {-3, 3}, 0},
             {"temp", "Temperature Comp.", {-100, 100}, 0},
             {"tint", "Tint Comp.", {-100, 100}, 0},
             {"shadows", "Shadows", {-100, 100}, 0, 1},
             {"highlights", "Highlights", {-100, 100}, 0, 1},
             {"defringe", "Defringe", {0, 100}, 50},
             {"defringeRadius", "Defringe Radius", {0, 100}, 50},
         }},
        {ToolID::developer,
         "Film Developer",
         {
             {"contrastBoost", "Contrast Boost", {-100, 100}, 0},
             {"gammaCorrection", "Gamma Correction", {-50, 50}, 0},
             {"colorSeparation", "Color Separation", {0, 100}, 100},
             {"colorBoost", "Color Boost", {-100, 100}, 0},
         }},
        {ToolID::expand,
         "Expand",
         {
             {"blackPoint", "Black Point", {-20, 30}, 0},
             {"whitePoint", "White Point", {30, 120}, 100},
         }},
        {ToolID::print,
         "Print",
         {
             {"targetWhite", "Target White", {-2, 2}, 0},
             {"exposure", "Exposure", {-3, 3}, 0},
             {"tonalContrast", "Tonal Contrast", {-50, 50}, 0},
             {"colorDensity", "Color Density", {-100, 100}, 0},
             {"saturation", "Saturation", {0, 100}, 100},
         }},
        {ToolID::colorHead,
         "Color Head",
         {
             {"yellow", "Yellow-Blue", {-50, 50}, 0},
             {"magenta", "Magenta-Green", {-50, 50}, 0},
             {"cyan", "Cyan-Red", {-50, 50}, 0},
             {"preserveExposure", "Preserve Exposure", {0, 100}, 100},
             {"impact", "Impact", {0, 100}, 100},
             {"shadowsTone", "Shadows Tone", {-100, 100}, 0},
             {"midtonesTone", "Midtones Tone", {-100, 100}, 0},
             {"highlightsTone", "Highlights Tone", {-100, 100}, 0},
         }},
        {ToolID::vignette,
         "Vignette",
         {
             {"exposure", "Exposure", {-2, 2}, -0.25},
             {"size", "Size", {0, 100}, 50},
             {"feather", "Feather", {0, 100}, 100},
             {"aspectRatio", "Aspect Ratio", {-100, 100}, 0},
             {"positionX", "Position X", {-1, 1}, 0},
             {"positionY", "Position Y", {-1, 1}, 0},
         }},
    };
    return list;
}

} // namespace orvel
