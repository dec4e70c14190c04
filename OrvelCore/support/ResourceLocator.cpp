/*
 * Finds the resource folder from an environment override or from the place of the running
 * executable, which Linux exposes as a symlink under /proc.
 */
#include "OrvelCore/support/ResourceLocator.h"

#include <cstdlib>
#include <system_error>

namespace orvel {

std::filesystem::path executableDirectory()
{
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path();
    return exe.parent_path();
}

std::filesystem::path resourceDirectory()
{
    if (const char* overridden = std::getenv("ORVEL_RESOURCE_DIR"); overridden && *overridden)
        return std::filesystem::path(overridden);
    const auto exeDir = executableDirectory();
    std::error_code error;
    auto installed = exeDir / ".." / "share" / "orvel-video";
    // With the error code, a failed check answers false instead of throwing, and the build-tree
    // path is used.
    if (std::filesystem::is_directory(installed, error))
        return installed.lexically_normal();
    return (exeDir / ".." / "resources").lexically_normal();
}

} // namespace orvel
