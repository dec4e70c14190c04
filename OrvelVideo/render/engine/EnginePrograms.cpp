/*
 * Lists the engine's programs for a device and builds them one by one, each either for real or as
 * a placeholder. Which of the two is decided by a process-wide choice behind a mutex, read at each
 * build. A kernel builder therefore has to set its choice before the engine's programs are built.
 */
#include "OrvelVideo/render/engine/EnginePrograms.h"

#include "OrvelCore/gpu/Device.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace orvel::render {

namespace {

struct BuiltShare {
    std::mutex mutex;
    // An empty list differs from an absent one: it matches no index, so every program becomes a
    // placeholder.
    std::optional<std::vector<std::size_t>> indices; // all, when absent
};

BuiltShare& builtShare()
{
    static BuiltShare share;
    return share;
}

bool buildsProgram(std::size_t index)
{
    // The lock covers just the lookup and is released before any program is built, so a long build
    // does not hold up other threads.
    BuiltShare& share = builtShare();
    std::lock_guard lock(share.mutex);
    return !share.indices || std::find(share.indices->begin(), share.indices->end(), index) != share.indices->end();
}

} // namespace

std::size_t precisePartCount(const gpu::Device& device)
{
    return device.isGpu() ? 1 : cpuPrecisePartCount;
}

std::vector<EngineProgramSource> engineProgramSources(const gpu::Device& device,
                                                      const std::filesystem::path& resourceFolder)
{
    return engineProgramSources(resourceFolder, precisePartCount(device));
}

std::shared_ptr<const gpu::Program> buildEngineProgram(const gpu::Device& device,
                                                       const std::vector<EngineProgramSource>& programs,
                                                       std::size_t index)
{
    // An index past the end throws std::out_of_range, also for programs this process would not
    // build.
    const EngineProgramSource& program = programs.at(index);
    if (!buildsProgram(index))
        return gpu::Program::placeholder(device, program.kernels);
    return gpu::Program::build(device, program.source, program.options);
}

void buildOnlyEnginePrograms(std::vector<std::size_t> indices)
{
    BuiltShare& share = builtShare();
    std::lock_guard lock(share.mutex);
    // Replaces the earlier choice instead of adding to it.
    share.indices = std::move(indices);
}

void buildEveryEngineProgram()
{
    BuiltShare& share = builtShare();
    std::lock_guard lock(share.mutex);
    share.indices.reset();
}

} // namespace orvel::render
