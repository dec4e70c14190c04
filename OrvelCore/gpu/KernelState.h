#pragma once

// Inside of gpu::Kernel, shared by Program.cpp and CommandList.cpp.

#include "OrvelCore/gpu/Program.h"

#include <mutex>

namespace orvel::gpu {

struct Kernel::State {
    std::shared_ptr<const Program> program; // keeps the program alive
    cl_kernel kernel = nullptr;
    std::string name;
    std::size_t executionWidth = 1;
    std::size_t maxThreads = 1;
    cl_uint argumentCount = 0;
    // OpenCL kernel arguments are state of the kernel object: setting them and
    // enqueuing must happen as one step.
    std::mutex mutex;

    ~State()
    {
        if (kernel)
            clReleaseKernel(kernel);
    }
};

} // namespace orvel::gpu
