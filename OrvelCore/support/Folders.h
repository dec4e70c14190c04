#pragma once

#include <filesystem>

namespace orvel {

// Creates the folder with any missing intermediate folders; an existing
// folder (or a link to one) is no error. Throws FileWriteError naming the
// folder and the system's reason, for example when a file is in the way.
void createFolders(const std::filesystem::path& folder);

} // namespace orvel
