#pragma once

// Stages that are still being built elsewhere. Their call sites in the
// pipeline are in place and marked; until a stage lands, a recipe that turns
// it on is refused with this message instead of rendering without it.

#include "OrvelCore/support/Errors.h"

#include <string>
#include <string_view>

namespace orvel::render {

[[noreturn]] inline void stageNotYetAvailable(std::string_view stage)
{
    throw RenderError(std::string(stage) + " is not available in this build yet.");
}

} // namespace orvel::render
