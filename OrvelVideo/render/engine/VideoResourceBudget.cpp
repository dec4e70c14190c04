#include "OrvelVideo/render/engine/VideoResourceBudget.h"

#include <algorithm>
#include <unistd.h>

namespace orvel::VideoResourceBudget {

namespace {

constexpr std::uint64_t gib = 1ull << 30;

std::uint64_t physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

} // namespace

std::uint64_t processBytesFor(std::uint64_t memory)
{
    return std::min(memory / 8, 4 * gib);
}

std::uint64_t gpuBytesFor(std::uint64_t memory)
{
    return std::min(processBytesFor(memory) / 2, 2 * gib);
}

std::uint64_t processBytes()
{
    static const std::uint64_t value = processBytesFor(physicalMemory());
    return value;
}

std::uint64_t gpuBytes()
{
    static const std::uint64_t value = gpuBytesFor(physicalMemory());
    return value;
}

} // namespace orvel::VideoResourceBudget
