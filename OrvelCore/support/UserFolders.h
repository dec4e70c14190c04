#pragma once

#include <filesystem>
#include <string_view>

namespace orvel {

// The user's standard folders by the freedesktop rules, read afresh on every
// call so a change of the environment is seen at once. None of them creates
// anything or fails.
namespace userfolders {

// $HOME when it is set and not empty, else the home folder of the user's
// account, else the current folder.
std::filesystem::path home();

// $XDG_DATA_HOME when it holds an absolute path, else ~/.local/share.
std::filesystem::path dataHome();

// $XDG_CONFIG_HOME when it holds an absolute path, else ~/.config.
std::filesystem::path configHome();

// $XDG_CACHE_HOME when it holds an absolute path, else ~/.cache.
std::filesystem::path cacheHome();

// A folder of user-dirs.dirs in the configuration home, named by its key
// without the XDG_ prefix and _DIR suffix ("VIDEOS", "PICTURES"); when the
// file does not name it, ~/<fallback>.
std::filesystem::path userDirectory(std::string_view key, std::string_view fallback);

} // namespace userfolders
} // namespace orvel
