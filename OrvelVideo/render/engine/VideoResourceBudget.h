#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Memory budgets of video rendering, fixed for the life of the process.
namespace orvel::VideoResourceBudget {

inline constexpr const char* exceededMessage = "Video processing stopped because its memory budget was exceeded. "
                                               "Try a smaller export resolution or fewer effects.";

// One eighth of the machine's physical memory, at most 4 GiB.
std::uint64_t processBytes();
// Half of processBytes(), at most 2 GiB: the GPU memory a video frame may
// bring the device to (the render engine's texture allocation checks it).
std::uint64_t gpuBytes();

// The same rules for a machine with the given physical memory.
std::uint64_t processBytesFor(std::uint64_t physicalMemory);
std::uint64_t gpuBytesFor(std::uint64_t physicalMemory);

// Passes while the process's footprint is at most processBytes(); throws
// RenderError with exceededMessage otherwise. A footprint that cannot be
// read passes: nothing is known, nothing is refused. On a CPU OpenCL device
// the memory of the device's images and buffers (gpu::allocatedBytes, held
// to gpuBytes by the engine) is left out of the footprint.
void check();
// The same test for a given footprint and budget.
void check(std::optional<std::uint64_t> footprint, std::uint64_t budget);

// The process's footprint: resident plus swapped-out memory (VmRSS + VmSwap
// of /proc/self/status); none when the file cannot be read.
std::optional<std::uint64_t> processFootprint();
// The same from the text of a status file.
std::optional<std::uint64_t> footprintFromStatus(std::string_view status);

// The memory this process may use: the machine's physical memory, or less
// when its cgroup (or one above it) sets a lower memory.max.
std::uint64_t availablePhysicalMemory();
// The lowest memory.max along a cgroup v2 path from the root down, read from
// `cgroupRoot`; none when no level sets a number.
std::optional<std::uint64_t> cgroupMemoryLimit(std::string_view cgroupPath, std::string_view cgroupRoot);

} // namespace orvel::VideoResourceBudget
