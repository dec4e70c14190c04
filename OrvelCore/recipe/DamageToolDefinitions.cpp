/*
 * Supplies the constant slider tables for the damage and overscan tools, one ToolDefinition each,
 * giving every slider its storage id, title, permitted range and starting value.
 */
#include "OrvelCore/recipe/DamageToolDefinitions.h"

namespace orvel {

const std::vector<ToolDefinition>& DamageToolDefinitions::definitions()
{
    // A function-local static is initialised once, even if several threads arrive together, so the
    // returned reference stays good afterwards. The damage defaults are not neutral: dust, hairs
    // and scratches start at 5, 3 and 8. EditRecipe::initial() leaves both tools disabled, so
    // these amounts sit in the recipe until damage is switched on.
    static const std::vector<ToolDefinition> list = {
        {ToolID::damage,
         "Film Damage",
         {
             {"totalAmount", "Total Amount", {-50, 50}, 0},
             {"opacity", "Global Opacity", {0, 100}, 100},
             {"chromaticity", "Global Chromaticity", {0, 100}, 100},
             {"dustAmount", "Dust Amount", {0, 128}, 5},
             {"dustScale", "Dust Scale", {0, 100}, 40},
             {"dustSizeBalance", "Dust Size Balance", {0, 100}, 50},
             {"dustWhiteBlack", "Dust White-Black", {0, 100}, 30},
             {"hairsAmount", "Hairs Amount", {0, 128}, 3},
             {"hairsScale", "Hairs Scale", {0, 100}, 25},
             {"hairsSizeBalance", "Hairs Size Balance", {0, 100}, 50},
             {"hairsWhiteBlack", "Hairs White-Black", {0, 100}, 30},
             {"scratchesAmount", "Scratches Amount", {0, 128}, 8},
             {"scratchesScale", "Scratches Scale", {0, 100}, 35},
             {"scratchesSizeBalance", "Scratches Size Balance", {0, 100}, 80},
             {"scratchesWhiteBlack", "Scratches White-Black", {0, 100}, 90},
         }},
        {ToolID::overscan,
         "Overscan",
         {
             {"exposure", "Exposure", {-2, 2}, 0},
             {"scale", "Scale", {0, 100}, 0},
             {"lensZoom", "Lens Zoom", {0, 100}, 100},
             {"offsetX", "Offset X", {-100, 100}, 0},
             {"offsetY", "Offset Y", {-100, 100}, 0},
             {"gateDefocus", "Gate Defocus", {0, 100}, 0},
         }},
    };
    return list;
}

} // namespace orvel
