#pragma once

#include <chrono>
#include <filesystem>

namespace orvel {

// Renames a file that could not be read (so that a later save cannot replace
// it) to "<name>.<UTC time>.bad" beside it, for example
// "Settings.json.20250301T101500Z.bad"; a name already taken gets "-2", "-3",
// ... before ".bad". Nothing existing is ever replaced. Returns the new path;
// throws FileWriteError when the file cannot be moved.
std::filesystem::path
setFileAside(const std::filesystem::path& file,
             std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

} // namespace orvel
