#include "OrvelVideo/render/engine/KernelSources.h"

#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Utf8.h"

namespace orvel::render {

// The bundled OpenCL C sources are tens of kilobytes each.
constexpr std::size_t maxKernelSourceBytes = 4 << 20;

std::filesystem::path kernelSourcePath(const std::filesystem::path& resourceFolder, std::string_view name)
{
    return resourceFolder / "kernels" / (std::string(name) + ".cl");
}

std::string readKernelSource(const std::filesystem::path& resourceFolder, std::string_view name)
{
    const auto path = kernelSourcePath(resourceFolder, name);
    std::string text = readFileBytes(path, maxKernelSourceBytes);
    if (!isValidUtf8(text))
        throw unreadableFileError(path, "it is not UTF-8 text");
    return "#line 1 \"" + path.filename().string() + "\"\n" + text;
}

std::string preciseProgramSource(const std::filesystem::path& resourceFolder)
{
    std::string source;
    for (std::string_view name : kernelSourceNames) {
        source += readKernelSource(resourceFolder, name);
        source += '\n';
    }
    return source;
}

std::string fastMathProgramSource(const std::filesystem::path& resourceFolder)
{
    return readKernelSource(resourceFolder, "CoreKernels") + '\n' + readKernelSource(resourceFolder, "DamageKernels");
}

} // namespace orvel::render
