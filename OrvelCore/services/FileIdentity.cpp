/*
 * Packs a file's device and inode numbers into a byte string, either from a status already read or
 * by examining a path.
 */
#include "OrvelCore/services/FileIdentity.h"

#include <fcntl.h>

#include <cstring>

namespace orvel {

std::string fileIdentity(const struct stat& status)
{
    // Both fields have fixed sizes, so the bytes need no separator.
    std::string bytes(sizeof status.st_dev + sizeof status.st_ino, '\0');
    std::memcpy(bytes.data(), &status.st_dev, sizeof status.st_dev);
    std::memcpy(bytes.data() + sizeof status.st_dev, &status.st_ino, sizeof status.st_ino);
    return bytes;
}

std::optional<std::string> fileIdentity(const std::filesystem::path& path)
{
    struct stat status {};
    if (fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return fileIdentity(status);
}

} // namespace orvel
