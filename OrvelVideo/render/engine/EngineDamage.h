#pragma once

#include "OrvelCore/gpu/Program.h"

#include <filesystem>
#include <memory>

namespace orvel {

class DamagePipeline;

namespace render {

// Construction's damage step: the damage and overscan pipeline, made from
// the fast-math program and the resource folder. Its errors pass through.
std::shared_ptr<DamagePipeline> makeDamagePipeline(const gpu::Device& device,
                                                   const std::shared_ptr<const gpu::Program>& fastMathProgram,
                                                   const std::filesystem::path& resourceFolder);

} // namespace render
} // namespace orvel
