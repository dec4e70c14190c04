#pragma once

#include <functional>
#include <string>

namespace orvel {

// What a window says while the engine is getting ready.
inline constexpr const char* enginePreparingText = "Preparing the render engine\u2026";

// Whether the render engines of the process are ready yet, as a window reads
// it to lay a note over its content while they are not: the engine's
// preparation at start-up is one.
class EngineReadiness {
public:
    enum class State { waiting, preparing, ready, failed };

    virtual ~EngineReadiness() = default;
    virtual State state() const = 0;
    // Calls `settled` once ready or failed: at once on the caller's thread
    // when it already has, else on the preparing thread.
    virtual void whenSettled(std::function<void(State state, const std::string& error)> settled) = 0;
};

} // namespace orvel
