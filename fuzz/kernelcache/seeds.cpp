// Writes the seed corpus of the program binary entry target: whole entries
// of a few binaries, and two damaged ones.

#include "OrvelCore/gpu/ProgramBinaryCache.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const fs::path folder = fs::path(argv[1]) / "fuzz_program_binary_entry";
    fs::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    const auto key = orvel::sha256("seed key");
    const std::string small = orvel::gpu::encodeProgramBinaryEntry(key, "poclbin binary");
    write("small", small);
    write("bitcode", orvel::gpu::encodeProgramBinaryEntry(orvel::sha256("other"), std::string("BC\xc0\xde", 4) +
                                                                                      std::string(600, '\x11')));
    write("truncated", small.substr(0, small.size() - 3));
    write("header", small.substr(0, orvel::gpu::programBinaryHeaderBytes));
    return 0;
}
