/*
 * Turns the memory this process may use into two budgets and compares its footprint with the
 * first. The figure starts from sysconf and is lowered by the tightest cgroup limit, then scaled
 * and capped by processBytesFor and gpuBytesFor. The budgets are kept in function statics, so a
 * limit changed after first use has no effect, while check() reads the footprint afresh on each
 * call.
 */
#include "OrvelVideo/render/engine/VideoResourceBudget.h"

#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/services/SystemFiles.h"
#include "OrvelCore/support/Errors.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <unistd.h>

namespace orvel::VideoResourceBudget {

namespace {

constexpr std::uint64_t gib = 1ull << 30;

std::uint64_t machineMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1, which would become a huge number once cast; zero stands for
    // "unknown" instead.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t physicalMemory()
{
    return availablePhysicalMemory();
}

} // namespace

std::optional<std::uint64_t> cgroupMemoryLimit(std::string_view cgroupPath, std::string_view cgroupRoot)
{
    std::optional<std::uint64_t> lowest;
    std::filesystem::path folder(cgroupRoot);
    auto consider = [&](const std::filesystem::path& level) {
        // A level without a readable memory.max sets no limit and does not stop the walk.
        const auto text = systemfiles::read(level / "memory.max");
        if (!text)
            return;
        std::string_view value(*text);
        while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        std::uint64_t limit = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
        // The whole text must be a number, so the word "max" (no limit) is ignored: "1073741824\n"
        // counts as 1 GiB.
        if (error == std::errc() && end == value.data() + value.size())
            lowest = lowest ? std::min(*lowest, limit) : limit;
    };
    consider(folder);
    std::size_t start = 0;
    // For "/a/b" the text before the first slash is empty and skipped, so the levels read are the
    // root, root/a and root/a/b.
    while (start < cgroupPath.size()) {
        auto end = cgroupPath.find('/', start);
        if (end == std::string_view::npos)
            end = cgroupPath.size();
        const auto part = cgroupPath.substr(start, end - start);
        // Dropping ".." keeps the walk from climbing above cgroupRoot.
        if (!part.empty() && part != "." && part != "..") {
            folder /= std::string(part);
            consider(folder);
        }
        start = end + 1;
    }
    return lowest;
}

std::uint64_t availablePhysicalMemory()
{
    const auto machine = machineMemory();
    // The cgroup v2 line of /proc/self/cgroup is "0::<path>".
    const auto groups = systemfiles::read("/proc/self/cgroup");
    if (!groups)
        return machine;
    for (const auto line : systemfiles::lines(*groups)) {
        if (line.substr(0, 3) != "0::")
            continue;
        const auto limit = cgroupMemoryLimit(line.substr(3), "/sys/fs/cgroup");
        // A limit counts only when it lowers the machine's figure, or when that figure is unknown
        // (zero).
        if (limit && *limit > 0 && (machine == 0 || *limit < machine))
            return *limit;
    }
    return machine;
}

namespace {

// The kilobytes of a "Key:\t  123 kB" line of a status file.
std::optional<std::uint64_t> statusKilobytes(std::string_view status, std::string_view key)
{
    for (auto line : systemfiles::lines(status)) {
        // The size test comes before the index, and the colon test stops a key from matching a
        // longer name that begins with it.
        if (line.substr(0, key.size()) != key || line.size() == key.size() || line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        // Parsing ends at the space before "kB", so text left after the digits is no error here.
        if (error != std::errc() || end == line.data())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> footprintFromStatus(std::string_view status)
{
    const auto resident = statusKilobytes(status, "VmRSS");
    if (!resident)
        return std::nullopt;
    const auto swapped = statusKilobytes(status, "VmSwap").value_or(0);
    // The file counts in units of 1024 bytes: 2048 kB resident and 1024 kB swapped give 3145728.
    return (*resident + swapped) * 1024;
}

std::optional<std::uint64_t> processFootprint()
{
    const auto status = systemfiles::read("/proc/self/status");
    if (!status)
        return std::nullopt;
    return footprintFromStatus(*status);
}

void check(std::optional<std::uint64_t> footprint, std::uint64_t budget)
{
    if (footprint && *footprint > budget)
        throw RenderError(exceededMessage);
}

void check()
{
    auto footprint = processFootprint();
    // On a CPU device the device's memory is this process's own, counted in
    // its resident size; it has its own budget (gpuBytes), so it is not
    // counted twice.
    const auto* device = gpu::Device::shared();
    // The subtraction is clamped because the two figures are measured separately, and an unsigned
    // result below zero would wrap to a huge footprint.
    if (footprint && device && !device->isGpu())
        *footprint -= std::min(*footprint, gpu::allocatedBytes());
    check(footprint, processBytes());
}

std::uint64_t processBytesFor(std::uint64_t memory)
{
    // 16 GiB gives 2 GiB; from 32 GiB upwards the cap of 4 GiB holds.
    return std::min(memory / 8, 4 * gib);
}

std::uint64_t gpuBytesFor(std::uint64_t memory)
{
    return std::min(processBytesFor(memory) / 2, 2 * gib);
}

std::uint64_t processBytes()
{
    // Computed on the first call only; C++ makes this initialisation run once even when threads
    // race to it.
    static const std::uint64_t value = processBytesFor(physicalMemory());
    return value;
}

std::uint64_t gpuBytes()
{
    static const std::uint64_t value = gpuBytesFor(physicalMemory());
    return value;
}

} // namespace orvel::VideoResourceBudget
