/*
 * Reads a file's status once and joins its standardized path, device, inode, size and two times
 * into a key for comparing revisions.
 */
#include "OrvelCore/services/FileRevision.h"

#include "OrvelCore/services/DirectoryPath.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace orvel {

FileRevision::FileRevision(const std::filesystem::path& path)
{
    const std::string standardized = DirectoryPath::standardized(path);
    struct stat status {};
    if (::fstatat(AT_FDCWD, standardized.c_str(), &status, 0) != 0)
        throw std::filesystem::filesystem_error("Cannot read the file's status", standardized,
                                                std::error_code(errno, std::generic_category()));
    const auto time = [](const timespec& t) {
        return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
    };
    // The bars keep neighbouring numbers apart: without them device 1, inode 23 and device 12,
    // inode 3 would read alike.
    key_ = standardized + "|" + std::to_string(status.st_dev) + "|" + std::to_string(status.st_ino) + "|" +
           std::to_string(status.st_size) + "|" + time(status.st_mtim) + "|" + time(status.st_ctim);
}

} // namespace orvel
