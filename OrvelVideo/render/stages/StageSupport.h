#pragma once

// What the light stages (defringe, halation, bloom, optical distortion) share:
// their reduced working sizes and the edge pass record.

#include "OrvelVideo/render/engine/RenderEngine.h"

#include <algorithm>
#include <cstdint>

namespace orvel::render {

// Each side scaled by k and truncated, at least 2.
inline RenderEngine::Size scaledWorkingSize(std::int64_t width, std::int64_t height, double k)
{
    return {std::max<std::int64_t>(static_cast<std::int64_t>(k * static_cast<double>(width)), 2),
            std::max<std::int64_t>(static_cast<std::int64_t>(k * static_cast<double>(height)), 2)};
}

// An image `height` lines high worked on at most `lines` lines.
inline RenderEngine::Size lineBudgetSize(std::int64_t width, std::int64_t height, double lines)
{
    return scaledWorkingSize(width, height, std::min(lines / static_cast<double>(height), 1.0));
}

inline RenderEngine::Size sizeOf(const gpu::ImageRef& image)
{
    return {static_cast<std::int64_t>(image->width()), static_cast<std::int64_t>(image->height())};
}

// "coreDerivativeEdges" (CoreKernels.cl): gradient magnitude at a distance.
struct DerivativeEdgesUniforms {
    float radius;
    float strength;
};
static_assert(sizeof(DerivativeEdgesUniforms) == 8);

} // namespace orvel::render
