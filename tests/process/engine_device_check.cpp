// Builds one render engine and prints what became of it on stdout: "engine
// ready on <device>" or the construction's error message.
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <cstdio>
#include <exception>

int main()
{
    try {
        orvel::RenderEngine engine;
        std::printf("engine ready on %s\n", engine.device->name().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
}
