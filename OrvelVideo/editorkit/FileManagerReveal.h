#pragma once

#include <filesystem>
#include <vector>

namespace orvel {

// Shows the files selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems over the session bus); without
// one, opens the first file's folder. Never runs a shell command.
void showInFileManager(const std::vector<std::filesystem::path>& urls);

} // namespace orvel
