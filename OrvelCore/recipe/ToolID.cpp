/*
 * Converts tools to their text identifiers and back through one table indexed by enum value, so
 * the strings must keep ToolID's declaration order.
 */
#include "OrvelCore/recipe/ToolID.h"

namespace orvel {

namespace {

constexpr std::array<std::string_view, toolCount> identifiers = {
    "raw",   "crop",     "source", "film",   "developer", "compression", "expand", "print",   "colorHead",
    "grain", "halation", "bloom",  "damage", "overscan",  "vignette",    "output", "optical",
};

} // namespace

std::string_view identifier(ToolID tool)
{
    return identifiers[static_cast<std::size_t>(tool)];
}

std::optional<ToolID> toolIDFromIdentifier(std::string_view text)
{
    for (std::size_t i = 0; i < toolCount; ++i) {
        // Index i serves both arrays, so allToolIDs must share that order.
        if (identifiers[i] == text)
            return allToolIDs[i];
    }
    return std::nullopt;
}

} // namespace orvel
