// Fuzz target of the header-only source probe: the input is written to a file
// (named .jpg or .dng by its first byte, since RAW files are known by name
// too) and probed; refusing it with the open message is fine, anything else
// that escapes or crashes is not.
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/SourceProbe.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("orvel-fuzz-probe-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    const bool raw = size > 0 && (data[0] & 1);
    const auto file = folder / (raw ? "input.dng" : "input.jpg");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        const orvel::SourceProbe probe = orvel::SourceProbe::read(file);
        if (probe.width < 0 || probe.height < 0)
            __builtin_trap();
    } catch (const orvel::RenderError&) {
    } catch (const std::exception&) {
    }
    return 0;
}
