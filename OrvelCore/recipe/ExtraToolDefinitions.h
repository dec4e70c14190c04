#pragma once

#include "OrvelCore/recipe/ToolDefinition.h"

#include <vector>

namespace orvel {

// The source, developer, expand, print, colour head and vignette tools, in
// that order. Built once on first use; every read returns the same list.
struct ExtraToolDefinitions {
    static const std::vector<ToolDefinition>& definitions();
};

} // namespace orvel
