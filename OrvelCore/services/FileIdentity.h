#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace orvel {

// What names one file on this machine, whatever its name: the bytes of its
// device and inode numbers. A path whose identity changed names another file
// now (it was replaced, not rewritten).
std::string fileIdentity(const struct stat& status);

// The identity of the entry itself (links not followed); none when it cannot
// be examined.
std::optional<std::string> fileIdentity(const std::filesystem::path& path);

} // namespace orvel
