// Part of every test program whose cases run the engine's kernels: before
// any case it makes an engine once, which builds the engine's OpenCL programs
// (process-wide, see gpu::Program::build). A case then waits for its own work
// only, never for a compile (seconds, and tens of seconds with an empty
// kernel cache).
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

namespace {

class EngineWarmUp final : public ::testing::Environment {
public:
    void SetUp() override
    {
        try {
            const orvel::RenderEngine engine;
        } catch (const std::exception& error) {
            // The cases that need an engine say so themselves.
            std::fprintf(stderr, "No engine before the cases: %s\n", error.what());
        }
    }
};

[[maybe_unused]] ::testing::Environment* const warmUp = ::testing::AddGlobalTestEnvironment(new EngineWarmUp);

} // namespace
