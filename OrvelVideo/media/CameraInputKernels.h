#pragma once

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/gpu/Program.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace orvel {

// The kernels that bring camera footage into the engine's encoding, from
// resources/kernels/CameraInput.cl built once per process as its own precise
// program, with CoreKernels.cl ahead of it for the texture macros.
class CameraInputKernels {
public:
    // Reads and builds the two files of `resourceFolder`/kernels. Throws
    // RenderError "CameraInput.cl is missing. Reinstall Orvel Video." when the
    // file is absent, FileReadError when a file cannot be read,
    // gpu::BuildError (the compiler's log) when it does not compile,
    // gpu::Error when a kernel cannot be made.
    CameraInputKernels(const gpu::Device& device, const std::filesystem::path& resourceFolder);

    // The process's kernels, loaded on first use from the resource directory;
    // a failed load is remembered and its error thrown again to every caller.
    static std::shared_ptr<const CameraInputKernels> shared();

    gpu::Kernel cameraInput;
    gpu::Kernel prepareAppleLog2;
    gpu::Kernel finishAppleLog2;
    gpu::Kernel colorCube;      // "cameraInputColorCube", one work-item a pixel
    gpu::Kernel appleLog2Table; // "cameraInputAppleLog2Table": the three table steps in one pass

    // The grid of the run kernels (all but colorCube): a work-item for each
    // run of eight pixels along a row.
    static gpu::GridSize runGrid(std::size_t width, std::size_t height) { return {(width + 7) / 8, height}; }

    // One load, remembered with its result or its error (what shared() is
    // made of, also for independent use).
    class Once {
    public:
        using Loader = std::function<std::shared_ptr<const CameraInputKernels>()>;
        explicit Once(Loader loader) : loader_(std::move(loader)) {}
        std::shared_ptr<const CameraInputKernels> get();

    private:
        Loader loader_;
        std::once_flag once_;
        std::shared_ptr<const CameraInputKernels> kernels_;
        std::exception_ptr error_;
    };

private:
    explicit CameraInputKernels(const std::shared_ptr<const gpu::Program>& program);
};

} // namespace orvel
