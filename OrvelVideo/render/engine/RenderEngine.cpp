#include "OrvelVideo/render/engine/RenderEngine.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelCore/tables/CineonStreamMapping.h"
#include "OrvelVideo/render/engine/EngineDamage.h"
#include "OrvelVideo/render/engine/KernelSources.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"

#include <algorithm>
#include <cstdlib>

namespace orvel {

namespace {

// Grain kernels that take their fast-math build when grain is matched to the
// native look.
constexpr std::array<std::string_view, 5> fastGrainKernels = {"coreGrainGenerate", "coreGrainResample",
                                                               "coreCompactGrainGenerate",
                                                               "coreCompactGrainResample", "extraGrainTiles"};

} // namespace

RenderPath renderPathFromEnvironment()
{
    const char* value = std::getenv("ORVEL_RENDER_PATH");
    return value != nullptr && std::string_view(value) == "reference" ? RenderPath::reference
                                                                      : RenderPath::fast;
}

RenderEngine::RenderEngine(std::optional<std::filesystem::path> resourceDirectory, bool matchNativeGrain)
    : renderPath(renderPathFromEnvironment()),
      texturePoolByteLimit(static_cast<std::int64_t>(VideoResourceBudget::gpuBytes()))
{
    // Device and queue; a device that cannot give a queue is as good as none.
    constexpr const char* noDevice = "An OpenCL device is required.";
    device = gpu::Device::shared();
    if (!device)
        throw RenderError(noDevice);
    try {
        queue = std::make_unique<gpu::Queue>(*device);
    } catch (const gpu::Error&) {
        throw RenderError(noDevice);
    }

    // The mask used where no overscan mask exists.
    try {
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        neutralMask = gpu::Image::create2D(*device, 1, 1, gpu::PixelFormat::rgba32Float, white);
    } catch (const gpu::Error&) {
        throw RenderError("Cannot allocate neutral mask");
    }

    // Colour: engine images are sRGB-encoded and the result spaces are plain
    // values (colorSpace, videoColorSpace); no conversion context is needed.

    const std::filesystem::path folder = resourceDirectory ? *resourceDirectory : orvel::resourceDirectory();

    // Precise program: every kernel file in order, each followed by a line feed.
    const auto precise = gpu::Program::build(*device, render::preciseProgramSource(folder), gpu::preciseOptions);

    cineonLUT = CineonStreamMapping::loadInverseTexture(*device, folder / "Cineon" / "inverse-curve.f32");

    // Fast-math program: CoreKernels and DamageKernels joined by a line feed.
    const auto fastMath = gpu::Program::build(*device, render::fastMathProgramSource(folder), gpu::fastMathOptions);

    damagePipeline = render::makeDamagePipeline(*device, fastMath, folder);

    for (const std::string& name : precise->kernelNames()) {
        const bool fromFastMath =
            matchNativeGrain &&
            std::find(fastGrainKernels.begin(), fastGrainKernels.end(), name) != fastGrainKernels.end();
        const gpu::Program& program = fromFastMath ? *fastMath : *precise;
        if (!program.hasKernel(name))
            continue;
        pipelines.emplace(name, program.makeKernel(name));
    }

    memoryPressure = std::make_unique<MemoryPressureMonitor>([this](bool underPressure) {
        if (underPressure)
            texturePool.trim(0);
    });
}

RenderEngine::~RenderEngine() = default;

} // namespace orvel
