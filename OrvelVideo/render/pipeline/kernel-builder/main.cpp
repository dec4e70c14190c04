// orvel-kernel-builder: compiles a share of the render engine's kernels for
// the application that started it (KernelBuilders.h).

#include "OrvelVideo/render/pipeline/KernelBuilders.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    const int status = orvel::kernelBuilderMain(arguments);
    // Nothing is left to tear down that matters: PoCL's threads and caches
    // go with the process.
    std::fflush(nullptr);
    std::_Exit(status);
}
