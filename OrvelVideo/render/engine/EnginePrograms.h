#pragma once

#include "OrvelCore/gpu/Program.h"
#include "OrvelVideo/render/engine/KernelSources.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

namespace orvel::render {

// How many parts the precise program is built in on `device`:
// cpuPrecisePartCount on a CPU device, else one (KernelSources.h).
std::size_t precisePartCount(const gpu::Device& device);

// The engine's programs on `device` (engineProgramSources with its number of
// precise parts). Throws as readKernelSource does.
std::vector<EngineProgramSource> engineProgramSources(const gpu::Device& device,
                                                      const std::filesystem::path& resourceFolder);

// Program `index` of `programs`, built through gpu::Program::build (once per
// process); in a process that builds only some of them
// (buildOnlyEnginePrograms) a placeholder for each other one, answering the
// kernels it would compile.
std::shared_ptr<const gpu::Program> buildEngineProgram(const gpu::Device& device,
                                                       const std::vector<EngineProgramSource>& programs,
                                                       std::size_t index);

// For a kernel builder (KernelBuilders.h): from here on this process builds
// only the engine's programs at `indices` (positions in engineProgramSources)
// and makes placeholders of the others, so an engine's renders dispatch
// (and PoCL compiles) only the kernels of those programs.
void buildOnlyEnginePrograms(std::vector<std::size_t> indices);
// Back to building every program, as a process does from its start.
void buildEveryEngineProgram();

} // namespace orvel::render
