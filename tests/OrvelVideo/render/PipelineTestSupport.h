#pragma once

// Sources, recipes and kernel switches shared by the pipeline tests.

#include "EngineTestSupport.h"
#include "stages/StageTestSupport.h"

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvel::test {

inline FloatImage toFloatImage(const HostImage& image)
{
    FloatImage pixels(image.width, image.height);
    std::copy(image.rgba.begin(), image.rgba.end(), pixels.data());
    return pixels;
}

inline HostImage toHostImage(const FloatImage& pixels)
{
    HostImage image(static_cast<int>(pixels.width()), static_cast<int>(pixels.height()));
    std::copy(pixels.data(), pixels.data() + image.rgba.size(), image.rgba.begin());
    return image;
}

// An ordinary photograph held in memory (no file behind it, so only the
// "Embedded" input profile applies). `develop`, when given, runs the first
// time the engine asks for the pixels.
inline RenderSource memorySource(const HostImage& image, int depth = 16, std::function<void()> develop = {})
{
    RenderSource source;
    source.identity = Uuid::random();
    source.url = "/nonexistent/memory-photograph.tif";
    source.width = image.width;
    source.height = image.height;
    source.metadata.depth = depth;
    if (develop)
        source.image = std::make_shared<SourceImage>(image.width, image.height, [image, develop] {
            develop();
            return toFloatImage(image);
        });
    else
        source.image = std::make_shared<SourceImage>(toFloatImage(image));
    return source;
}

// The default recipe with one tool's entries changed.
struct ToolEdit {
    ToolID tool;
    std::optional<bool> enabled = {};
    ToolValues values = {};
    ToolOptions options = {};
    ToolFlags flags = {};
};

inline EditRecipe edited(std::initializer_list<ToolEdit> edits, EditRecipe recipe = EditRecipe::initial())
{
    for (const ToolEdit& edit : edits) {
        ToolState& state = *recipe.state(edit.tool);
        if (edit.enabled)
            state.enabled = *edit.enabled;
        for (const auto& [key, value] : edit.values)
            state.values[key] = value;
        for (const auto& [key, value] : edit.options)
            state.options[key] = value;
        for (const auto& [key, value] : edit.flags)
            state.flags[key] = value;
    }
    return recipe;
}

} // namespace orvel::test
