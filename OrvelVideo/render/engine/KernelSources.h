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

// What each kernel of the precise program costs a builder of its part, in
// seconds of PoCL 3.1 on one core (only their proportions matter):
// `buildSeconds`, its share of the part's build (the kernel's IR made and
// optimised at clBuildProgram, before the builder says "built"), and, for
// the kernels of a first picture with a film look, `compileSeconds`, its
// work-group function at its first dispatch, at its work-group size. As
// measured with empty caches by bench/coldstart_bench.cpp:
// `BM_KernelBuildCost` the former (the precise program built compiling only
// that kernel, less built compiling none), `BM_KernelBuilder` the latter
// (each part's builder alone, the time from one work-group function in
// PoCL's cache to the next).
//
// firstPictureKernelCosts holds the kernels the preparation's photographs
// dispatch from the precise program, which a first preview waits for (the
// costliest first, build and compile together; the grain kernels come from
// the fast-math program, and the reference path's are not in a first
// picture); videoFrameKernelCosts those the video frame adds, whose
// work-group functions compile after the builder is ready;
// otherKernelBuildCosts the other kernels whose build costs more than most
// (the costliest first), and otherKernelBuildSeconds is what each kernel in
// no table costs. A kernel of the first picture missing here counts as one
// of those, lands in whichever part is lightest and can make it the one
// every start waits for: measure it and add it.
struct KernelCompileCost {
    std::string_view kernel;
    float buildSeconds;
    float compileSeconds;
};
inline constexpr std::array<KernelCompileCost, 24> firstPictureKernelCosts = {{
    {"extraFinishBaked", 0.31f, 2.18f},        {"extraLightMix", 0.2f, 1.72f},
    {"extraErodeBlend", 0.15f, 1.57f},         {"coreDerivativeEdges", 0.18f, 1.48f},
    {"extraRecursiveGaussian", 0.15f, 1.31f},  {"extraBakeFinish", 0.06f, 1.36f},
    {"orvelOpticalLine", 0.13f, 1.17f},        {"coreMorphDilate", 0.13f, 1.07f},
    {"extraHalationLayers", 0.07f, 0.92f},     {"coreResampleBilinear", 0.09f, 0.87f},
    {"extraChannelPairRows", 0.07f, 0.76f},    {"extraChannelPairColumns", 0.07f, 0.76f},
    {"coreBloomReversedEdges", 0.06f, 0.71f},  {"coreBloomEdgeMask", 0.08f, 0.68f},
    {"desktopBloomResample", 0.07f, 0.61f},    {"extraSourceDeveloper", 0.06f, 0.62f},
    {"extraBloomLayers", 0.04f, 0.61f},        {"coreBloomInverseMask", 0.08f, 0.56f},
    {"coreBloomThreshold", 0.04f, 0.46f},      {"coreHalationContrast", 0.04f, 0.46f},
    {"extraPictureBytes", 0.04f, 0.46f},       {"coreBloomBrightness", 0.04f, 0.4f},
    {"coreHalationMask", 0.05f, 0.39f},        {"extraGeneratePrintLUT", 0.01f, 0.17f},
}};
inline constexpr std::array<KernelCompileCost, 1> videoFrameKernelCosts = {{
    {"extraVideoOutput", 0.06f, 1.23f},
}};
struct KernelBuildCost {
    std::string_view kernel;
    float buildSeconds;
};
inline constexpr std::array<KernelBuildCost, 18> otherKernelBuildCosts = {{
    {"extraGrainTiles", 0.21f},    {"orvelPortableFilm", 0.2f},       {"coreConvolveLine", 0.17f},
    {"coreMorphErode", 0.15f},     {"coreNormalBlend", 0.13f},        {"extraPrintApply", 0.11f},
    {"opticalDistortion", 0.11f},  {"coreGrainResample", 0.1f},       {"coreHalationCombine", 0.1f},
    {"coreBloomCombine", 0.09f},   {"coreCompactGrainResample", 0.09f}, {"coreGaussianExtract", 0.09f},
    {"coreAdditiveMixer", 0.07f},  {"extraGrainPreview", 0.07f},      {"extraColorHead", 0.06f},
    {"coreFilmCompression", 0.05f}, {"coreGaussianMergeChannel", 0.05f}, {"extraWhiteBalance", 0.05f},
}};
inline constexpr float otherKernelBuildSeconds = 0.025f;

// What `kernel` adds to the time its part's builder takes to get ready:
// build and compile for the photographs' kernels, the build alone for the
// video frame's (compiled after) and for every other kernel.
float kernelReadySeconds(std::string_view kernel);

// The kernels of each of `parts` parts of a program that defines `kernels`
// (repeats count once): each kernel in turn, those of the photographs' table
// in its order (the costliest first), then those of the video frame's, then
// those of otherKernelBuildCosts, then the others in source order, goes to
// the part that would get ready soonest so far (kernelReadySeconds; the
// first such part on a tie).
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
