#include "OrvelVideo/render/EngineDamage.h"

namespace orvel::render {

// The damage pipeline arrives with the damage subsystem; until then the
// engine is built without one.
std::shared_ptr<DamagePipeline> makeDamagePipeline(const gpu::Device&,
                                                   const std::shared_ptr<const gpu::Program>&,
                                                   const std::filesystem::path&)
{
    return nullptr;
}

} // namespace orvel::render
