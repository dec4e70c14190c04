#include "OrvelVideo/media/CameraInputKernels.h"

#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/engine/KernelSources.h"

#include <system_error>

namespace orvel {

namespace {

std::shared_ptr<const gpu::Program> buildProgram(const gpu::Device& device,
                                                 const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(render::kernelSourcePath(folder, "CameraInput"), error))
        throw RenderError("CameraInput.cl is missing. Reinstall Orvel Video.");
    const std::string source = render::readKernelSource(folder, "CoreKernels") + '\n' +
                               render::readKernelSource(folder, "CameraInput") + '\n';
    return gpu::Program::build(device, source, gpu::preciseOptions);
}

} // namespace

CameraInputKernels::CameraInputKernels(const gpu::Device& device, const std::filesystem::path& resourceFolder)
    : CameraInputKernels(buildProgram(device, resourceFolder))
{
}

CameraInputKernels::CameraInputKernels(const std::shared_ptr<const gpu::Program>& program)
    : cameraInput(program->makeKernel("cameraInput")),
      prepareAppleLog2(program->makeKernel("prepareAppleLog2")),
      finishAppleLog2(program->makeKernel("finishAppleLog2")),
      colorCube(program->makeKernel("cameraInputColorCube")),
      appleLog2Table(program->makeKernel("cameraInputAppleLog2Table"))
{
}

std::shared_ptr<const CameraInputKernels> CameraInputKernels::Once::get()
{
    std::call_once(once_, [this] {
        try {
            kernels_ = loader_();
        } catch (...) {
            error_ = std::current_exception();
        }
    });
    if (error_)
        std::rethrow_exception(error_);
    return kernels_;
}

std::shared_ptr<const CameraInputKernels> CameraInputKernels::shared()
{
    static Once once([] {
        const gpu::Device* device = gpu::Device::shared();
        if (!device)
            throw RenderError("An OpenCL device is required.");
        return std::make_shared<const CameraInputKernels>(*device, resourceDirectory());
    });
    return once.get();
}

} // namespace orvel
