#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvel::DirectoryPath {

// The path with "." and ".." resolved and redundant and trailing separators
// removed, purely on its text (symbolic links are not followed):
// "/a//b/../c/" becomes "/a/c". A relative path stays relative.
std::string standardized(const std::filesystem::path& path);

// The folders from the root down to the path itself: for /Users/me/Movies,
// /, /Users, /Users/me and /Users/me/Movies. Empty for a path that is not
// absolute once standardized.
std::vector<std::filesystem::path> ancestors(const std::filesystem::path& path);

// The next-to-last entry of ancestors(path); none for the root and for paths
// that have no ancestors.
std::optional<std::filesystem::path> parent(const std::filesystem::path& path);

} // namespace orvel::DirectoryPath
