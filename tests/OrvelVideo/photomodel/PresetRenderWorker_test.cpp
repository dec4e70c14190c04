/*
 * Checks that the worker builds its engine on first use, lets the exception of a failed build
 * reach the caller, tries again on the next call and afterwards hands out the same engine.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/photomodel/PresetRenderWorker.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <gtest/gtest.h>

using orvel::PresetRenderWorker;
using orvel::RenderEngine;

TEST(PresetRenderWorker, MakesOneEngineAndRetriesAFailedStart)
{
    int attempts = 0;
    PresetRenderWorker worker([&]() -> std::unique_ptr<RenderEngine> {
        if (++attempts == 1)
            throw orvel::RenderError("An OpenCL device is required.");
        return std::make_unique<RenderEngine>();
    });
    EXPECT_FALSE(worker.hasEngine());
    EXPECT_THROW(worker.renderer(), orvel::RenderError);
    EXPECT_FALSE(worker.hasEngine());
    RenderEngine& first = worker.renderer();
    RenderEngine& second = worker.renderer();
    EXPECT_EQ(&first, &second);
    // One failed and one successful build; the request for second adds none.
    EXPECT_EQ(attempts, 2);
}
