#pragma once

#include <filesystem>

namespace orvel {

// The folder of the files that ship beside the application (kernel sources,
// tables, assets, profiles). In order: the environment variable
// ORVEL_RESOURCE_DIR when set and not empty; <exe>/../share/orvel-video when
// it exists (an installed build); else <exe>/../resources (the build tree).
std::filesystem::path resourceDirectory();

// The folder of the running executable.
std::filesystem::path executableDirectory();

} // namespace orvel
