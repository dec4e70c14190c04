#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The kernels taken from the fast-math program: the grain kernels of a
// matched grain (the fast path's grain in tiles with them) and those of the
// damage pipeline.
inline constexpr std::array<std::string_view, 12> fastMathKernelNames = {
    "coreGrainGenerate",  "coreGrainResample",         "coreCompactGrainGenerate", "coreCompactGrainResample",
    "orvelDamageBatch",   "orvelDamageResize",         "orvelOverscanAssemble",    "orvelAssetGeometry",
    "orvelNativePhotoTransform", "orvelOverscanOverlay", "coreConvolveLine",       "extraGrainTiles"};

// The names of the kernels `source` defines ("__kernel void <name>(" outside
// comments), in order.
std::vector<std::string> definedKernelNames(std::string_view source);

// The engine's two programs: the precise one, every kernel file in order,
// each followed by a line feed (built with gpu::preciseOptions), and the
// fast-math one, CoreKernels and DamageKernels joined by a line feed (built
// with gpu::fastMathOptions). Throw as readKernelSource does.
//
// The fast-math program compiles only the kernels taken from it
// (fastMathKernelNames): a line before the two files turns each other kernel
// they define into an unused static function, which the compiler checks and
// drops without generating code, so the second compilation of CoreKernels
// costs a fraction of the first.
std::string preciseProgramSource(const std::filesystem::path& resourceFolder);
std::string fastMathProgramSource(const std::filesystem::path& resourceFolder);

} // namespace orvel::render
