#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvel::render {

// The kernel source files, in the order they are joined into the precise
// program. A file may use what an earlier one defines.
inline constexpr std::array<std::string_view, 12> kernelSourceNames = {
    "CoreKernels",  "ResampleKernels", "Morphology",    "GaussianChannels",
    "ExtraKernels", "Defringe",        "DamageKernels", "DesktopCrop",
    "CineonStream", "FilmProfile",     "Workspace",     "OpticalDistortion"};

// <resource folder>/kernels/<name>.cl
std::filesystem::path kernelSourcePath(const std::filesystem::path& resourceFolder, std::string_view name);

// One kernel source file as UTF-8 text, led by a #line directive naming the
// file, so the compiler's messages point into the right file of a joined
// program. Throws FileReadError when it is missing, unreadable or not UTF-8.
std::string readKernelSource(const std::filesystem::path& resourceFolder, std::string_view name);

// The engine's two programs: the precise one, every kernel file in order,
// each followed by a line feed (built with gpu::preciseOptions), and the
// fast-math one, CoreKernels and DamageKernels joined by a line feed (built
// with gpu::fastMathOptions). Throw as readKernelSource does.
std::string preciseProgramSource(const std::filesystem::path& resourceFolder);
std::string fastMathProgramSource(const std::filesystem::path& resourceFolder);

} // namespace orvel::render
