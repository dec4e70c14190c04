/*
 * Hands out one render engine, made by the stored factory when first asked for.
 */
#include "OrvelVideo/photomodel/PresetRenderWorker.h"

#include "OrvelVideo/render/engine/RenderEngine.h"

namespace orvel {

PresetRenderWorker::PresetRenderWorker()
    : PresetRenderWorker([] { return std::make_unique<RenderEngine>(std::nullopt, true); })
{
}

PresetRenderWorker::PresetRenderWorker(Factory factory) : factory_(std::move(factory)) {}

// Defined here because deleting the engine needs RenderEngine's full type, which the header lacks.
PresetRenderWorker::~PresetRenderWorker() = default;

RenderEngine& PresetRenderWorker::renderer()
{
    if (!engine_)
        engine_ = factory_();
    return *engine_;
}

} // namespace orvel
