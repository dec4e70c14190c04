#pragma once

#include "OrvelCore/recipe/ToolDefinition.h"

#include <vector>

namespace orvel {

// The complete tool definition table that both workspaces build their panels
// from, that the default recipe takes its values from and that validation
// checks stored values against. Every list is built once on first use (any
// thread) and shared read-only afterwards.
struct ToolDefinitions {
    // All seventeen tools in panel order: raw, crop, source, film, developer,
    // compression, expand, print, colorHead, grain, halation, bloom, optical,
    // damage, overscan, vignette, output. (optical sits after bloom here,
    // unlike the ToolID order.)
    static const std::vector<ToolDefinition>& all();

    // The table entry of a tool, or null when the table has none.
    static const ToolDefinition* find(ToolID tool);

    // The pieces the table is assembled from that have no other home.
    static const ToolDefinition& raw();
    static const ToolDefinition& crop();
    static const ToolDefinition& output();
};

// The reference canvas of the grain tool ("canvasWidth", "canvasHeight") has
// no slider, so it lives outside the table; validation holds each side within
// these bounds. The canvas sets the grain generator's texture size and divides
// the grain stage's softening radius, so a tiny canvas means an enormous blur
// and a vast one an enormous texture.
inline constexpr double grainCanvasMinimumSide = 1024.0;
inline constexpr double grainCanvasMaximumSide = 8192.0;

} // namespace orvel
