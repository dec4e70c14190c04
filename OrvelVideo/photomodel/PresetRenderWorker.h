#pragma once

#include <functional>
#include <memory>

namespace orvel {

class RenderEngine;

// Owns the render engine that draws preset thumbnails, apart from the
// preview's engine. The engine is made on first use; a start that fails is
// tried again on the next call. Used from the thumbnail queue only (no lock).
class PresetRenderWorker {
public:
    using Factory = std::function<std::unique_ptr<RenderEngine>()>;

    // Engines with the application's resources and native grain matching.
    PresetRenderWorker();
    // Engines made by `factory` (tests).
    explicit PresetRenderWorker(Factory factory);
    ~PresetRenderWorker();
    PresetRenderWorker(const PresetRenderWorker&) = delete;
    PresetRenderWorker& operator=(const PresetRenderWorker&) = delete;

    // The engine, made now when there is none yet; throws the engine's
    // start-up error and keeps none then.
    RenderEngine& renderer();
    bool hasEngine() const { return engine_ != nullptr; }

private:
    Factory factory_;
    std::unique_ptr<RenderEngine> engine_;
};

} // namespace orvel
