#pragma once

// The fixture of the light stage tests: the program's one engine, kernels
// run on small images, recipes and synthetic frames.

#include "LightReference.h"

#include "OrvelCore/recipe/EditRecipe.h"
#include "tests/OrvelVideo/render/stages/StageTestSupport.h"
#include "tests/OrvelVideo/render/PrimitiveReference.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orvel::test {

class LightStageTest : public ::testing::Test {
protected:
    RenderEngine& engine = sharedEngine();

    void TearDown() override { engine.videoAllocationChecks = false; }

    gpu::ImageRef image(const HostImage& host, gpu::PixelFormat format = gpu::PixelFormat::rgba32Float)
    {
        return upload(engine, host, format);
    }

    HostImage run(const std::function<gpu::ImageRef(gpu::CommandList&)>& encode)
    {
        return download(engine, runToCompletion(engine, encode));
    }

    // One pass of `name` over [source, output, extras...] with `record`.
    template <class Record>
    HostImage pass(const std::string& name, const HostImage& source, const std::vector<HostImage>& extras,
                   const Record& record, RenderEngine::Size size)
    {
        const gpu::ImageRef input = image(source);
        std::vector<gpu::ImageRef> bound;
        for (const HostImage& extra : extras)
            bound.push_back(image(extra));
        return run(
            [&](gpu::CommandList& list) { return engine.encode(name, input, bound, record, list, size); });
    }
    template <class Record>
    HostImage pass(const std::string& name, const HostImage& source, const std::vector<HostImage>& extras,
                   const Record& record)
    {
        return pass(name, source, extras, record, {source.width, source.height});
    }
};

// Largest difference relative to the larger of 1 and the reference value.
inline float relativeDifference(const HostImage& actual, const HostImage& expected)
{
    if (actual.width != expected.width || actual.height != expected.height)
        return INFINITY;
    float worst = 0.0f;
    for (std::size_t i = 0; i < actual.rgba.size(); ++i) {
        const float d =
            std::fabs(actual.rgba[i] - expected.rgba[i]) / std::max(1.0f, std::fabs(expected.rgba[i]));
        worst = std::max(worst, std::isnan(d) ? INFINITY : d);
    }
    return worst;
}

// The initial recipe with `tool` switched on and the given values.
inline EditRecipe recipeWith(ToolID tool, const std::map<std::string, double>& values)
{
    EditRecipe recipe = EditRecipe::initial();
    ToolState& state = *recipe.state(tool);
    state.enabled = true;
    for (const auto& [key, value] : values)
        state.values[key] = value;
    return recipe;
}

// A uniform frame of `level` (alpha 1).
inline HostImage flatFrame(int width, int height, float r, float g, float b)
{
    HostImage frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = frame.at(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 1.0f;
        }
    return frame;
}

// A disc of colour (r, g, b) with radius `radius` centred on (cx, cy).
inline void paintDisc(HostImage& frame, float cx, float cy, float radius, float r, float g, float b)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            if (dx * dx + dy * dy <= radius * radius) {
                float* p = frame.at(x, y);
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
}

} // namespace orvel::test
