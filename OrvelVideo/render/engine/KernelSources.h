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

// `source` compiling only the kernels named in `kept`: each other kernel it
// defines becomes an unused static function, as in the fast-math program.
std::string withOnlyKernels(const std::string& source, const std::vector<std::string>& kept);

// ---- The precise program in parts
//
// PoCL compiles on one thread per process, a program at its build and each
// kernel at its first dispatch, for seconds apiece. On CPU devices the
// precise program is therefore built in parts, each the whole precise source
// compiling a share of its kernels (withOnlyKernels), so that processes of
// their own can compile the parts side by side into PoCL's disk cache
// (KernelBuilders), and each part's build compiles a fraction of the whole.
// Other devices build it whole, in one part.
inline constexpr std::size_t cpuPrecisePartCount = 7;

// What compiling each kernel of a first picture with a film look costs, in
// seconds of PoCL 3.1 on one core at its work-group size (as measured: each
// part's builder alone with empty caches, the time from one work-group
// function in PoCL's cache to the next, as `BM_KernelBuilder` in
// bench/coldstart_bench.cpp reports them; only their proportions matter).
// Only kernels the preparation's pictures dispatch from the precise program
// are listed: the grain kernels come from the fast-math program, and the
// reference path's are not in a first picture. firstPictureKernelCosts
// holds those of the photographs, which a first preview waits for;
// videoFrameKernelCosts those the video frame adds, compiled after. The
// parts share the photographs' kernels out evenly first, then the video
// frame's; every other kernel costs otherKernelCompileSeconds, its part's
// build alone (its own compiling waits for its first dispatch). A kernel of
// the first picture missing here lands in whichever part is lightest and can
// make it the one every start waits for: measure it and add it.
struct KernelCompileCost {
    std::string_view kernel;
    float seconds;
};
inline constexpr std::array<KernelCompileCost, 24> firstPictureKernelCosts = {{
    {"extraFinishBaked", 2.1f},         {"extraLightMix", 1.65f},           {"extraRecursiveGaussian", 1.55f},
    {"extraErodeBlend", 1.5f},          {"coreDerivativeEdges", 1.4f},      {"extraBakeFinish", 1.25f},
    {"coreMorphDilate", 1.2f},          {"orvelOpticalLine", 1.1f},         {"coreResampleBilinear", 1.05f},
    {"extraHalationLayers", 0.9f},      {"extraChannelPairRows", 0.75f},    {"extraChannelPairColumns", 0.75f},
    {"coreBloomReversedEdges", 0.7f},   {"coreBloomEdgeMask", 0.65f},       {"coreBloomInverseMask", 0.65f},
    {"extraSourceDeveloper", 0.6f},     {"desktopBloomResample", 0.6f},     {"extraBloomLayers", 0.55f},
    {"extraPictureBytes", 0.45f},       {"coreHalationContrast", 0.45f},    {"coreBloomThreshold", 0.45f},
    {"coreHalationMask", 0.4f},         {"coreBloomBrightness", 0.4f},      {"extraGeneratePrintLUT", 0.15f},
}};
inline constexpr std::array<KernelCompileCost, 1> videoFrameKernelCosts = {{
    {"extraVideoOutput", 1.15f},
}};
inline constexpr float otherKernelCompileSeconds = 0.05f;

// The kernels of each of `parts` parts of a program that defines `kernels`
// (repeats count once): each kernel in turn, those of the photographs' table
// in its order (the costliest first), then those of the video frame's, then
// the others in source order, goes to the part whose kernels cost least so
// far (the first such part on a tie).
std::vector<std::vector<std::string>> precisePartKernels(const std::vector<std::string>& kernels,
                                                         std::size_t parts);

// One program of the engine: its source, its options (gpu::preciseOptions
// or gpu::fastMathOptions) and the kernels it compiles.
struct EngineProgramSource {
    std::string source;
    std::string_view options;
    std::vector<std::string> kernels;
};

// The engine's programs with the precise program in `preciseParts` parts:
// the parts in order (with one part, the precise program itself), then the
// fast-math program. Throws as readKernelSource does.
std::vector<EngineProgramSource> engineProgramSources(const std::filesystem::path& resourceFolder,
                                                      std::size_t preciseParts);

} // namespace orvel::render
