#pragma once

#include "OrvelCore/gpu/Memory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvel {

class RenderEngine;
namespace gpu {
class CommandList;
}

// A frame on the screen reduced for the scopes: fitted within 256 x 256
// pixels and never enlarged (the histogram's reduction), 8-bit RGBA, rows top
// to bottom, tightly packed.
struct ScopeReduction {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Records the resampling of an 8-bit frame on the device to the scopes' size
// on `command`; none when the frame already has that size (the frame's own
// pixels then serve, see scopeReductionOf).
gpu::ImageRef encodeScopeReduction(RenderEngine& engine, const gpu::ImageRef& frame, gpu::CommandList& command);

// Reads back what encodeScopeReduction recorded, once its list has run.
ScopeReduction readScopeReduction(gpu::Queue& queue, const gpu::ImageRef& reduced);

// A frame that already fits, taken from its host pixels (8-bit BGRA or
// RGBA as told).
ScopeReduction scopeReductionOf(const std::byte* pixels, std::size_t width, std::size_t height, bool bgra);

} // namespace orvel
