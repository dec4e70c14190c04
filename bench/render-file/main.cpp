// orvel-render-file INPUT RECIPE.json OUTPUT [--normal T] [--under T]
//     [--over T] [--max-dimension N] [--video]
//
// Renders INPUT (a photograph, or with --video a 16-bit PNG or TIFF frame in
// the engine's encoding) with the recipe and the film tables T (".cube" or
// Hald PNG) on the default OpenCL device, writes OUTPUT (".png": 16 bits;
// ".tif": 32-bit float) in the engine's output encoding and prints the
// driver's metrics as one JSON line.

#include "bench/render-file/RenderFile.h"

int main(int argc, char** argv)
{
    return orvel::renderfile::run(std::vector<std::string>(argv + 1, argv + argc));
}
