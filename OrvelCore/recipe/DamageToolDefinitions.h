#pragma once

#include "OrvelCore/recipe/ToolDefinition.h"

#include <vector>

namespace orvel {

// The damage and overscan tools, in that order. Built once on first use.
struct DamageToolDefinitions {
    static const std::vector<ToolDefinition>& definitions();
};

} // namespace orvel
