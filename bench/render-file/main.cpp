// orvel-render-file INPUT RECIPE.json OUTPUT [--normal T] [--under T]
//     [--over T] [--max-dimension N] [--video]
//
// Renders INPUT (a photograph, or with --video a 16-bit PNG or TIFF frame in
// the engine's encoding) with the recipe and the film tables T (".cube" or
// Hald PNG) on the default OpenCL device, writes OUTPUT (".png": 16 bits;
// ".tif": 32-bit float) in the engine's output encoding and prints the
// driver's metrics as one JSON line.
//
// Like the application, it first lets the engine's preparation run (kernel
// builders on a first start), so its first picture costs what the
// application's first preview does.

#include "bench/render-file/RenderFile.h"
#include "OrvelVideo/render/pipeline/EnginePreparation.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    orvel::EnginePreparation& preparation = orvel::EnginePreparation::shared();
    preparation.start();
    preparation.waitIfStarted(); // a failed preparation leaves the engine to report its error
    const int status = orvel::renderfile::run(std::vector<std::string>(argv + 1, argv + argc));
    // Kernel builders still storing binaries end with the process.
    if (preparation.isBusy()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
