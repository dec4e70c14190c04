#pragma once

#include <QString>
#include <filesystem>
#include <vector>

namespace orvel {

// The file's URI as the file manager is handed it.
QString fileURI(const std::filesystem::path& file);

// Shows the file selected in the file manager (the desktop's FileManager1
// service), or opens its folder when no file manager answers. No shell is
// involved.
void revealInFileManager(const std::filesystem::path& file);

// Shows all the files selected in the file manager in one call; false when
// no file manager answers.
bool showItemsInFileManager(const std::vector<std::filesystem::path>& files);

// The same, opening the first file's folder when no file manager answers.
void showInFileManager(const std::vector<std::filesystem::path>& files);

} // namespace orvel
