#pragma once

#include <cstdint>

// Memory budgets of video rendering, fixed for the life of the process.
namespace orvel::VideoResourceBudget {

// One eighth of the machine's physical memory, at most 4 GiB.
std::uint64_t processBytes();
// Half of processBytes(), at most 2 GiB: the GPU memory a video frame may
// bring the device to (the render engine's texture allocation checks it).
std::uint64_t gpuBytes();

// The same rules for a machine with the given physical memory.
std::uint64_t processBytesFor(std::uint64_t physicalMemory);
std::uint64_t gpuBytesFor(std::uint64_t physicalMemory);

} // namespace orvel::VideoResourceBudget
