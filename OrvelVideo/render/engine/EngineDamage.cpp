/*
 * Builds the damage pipeline where its full class is known, as the header only declares it;
 * failure comes as an exception, never as a null pointer.
 */
#include "OrvelVideo/render/engine/EngineDamage.h"

#include "OrvelCore/damage/DamagePipeline.h"

namespace orvel::render {

std::shared_ptr<DamagePipeline> makeDamagePipeline(const gpu::Device& device,
                                                   const std::shared_ptr<const gpu::Program>& fastMathProgram,
                                                   const std::filesystem::path& resourceFolder)
{
    return std::make_shared<DamagePipeline>(device, fastMathProgram, resourceFolder);
}

} // namespace orvel::render
