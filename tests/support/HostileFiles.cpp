/*
 * Builds file-system states that are awkward for readers and writers, and throws when a system
 * call it checks fails. The FIFO, the directory and the links are created in the caller's folder,
 * while the device is the system's own /dev/zero. The killed write runs in a forked child that
 * reports its file name through a pipe, so the parent can wait for it and hand the name back.
 */
#include "tests/support/HostileFiles.h"

#include "OrvelCore/support/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace orvel::test {

std::vector<HostileFile> hostileFiles(const std::filesystem::path& folder, const std::string& extension)
{
    namespace fs = std::filesystem;
    const fs::path fifo = folder / ("fifo" + extension);
    if (::mkfifo(fifo.c_str(), 0600) != 0)
        throw std::system_error(errno, std::generic_category(), "mkfifo");
    const fs::path directory = folder / ("folder" + extension);
    fs::create_directory(directory);
    const fs::path device = "/dev/zero";
    std::vector<HostileFile> files{{"FIFO", fifo}, {"device", device}, {"directory", directory}};
    // Loops over a copy because the body appends to files: push_back may reallocate the vector
    // under the loop, and the new links would themselves get links.
    for (const HostileFile& target : std::vector<HostileFile>(files)) {
        const fs::path link = folder / ("link-to-" + target.kind + extension);
        fs::create_symlink(target.path, link);
        files.push_back({"link to " + target.kind, link});
    }
    return files;
}

void makeSparseFile(const std::filesystem::path& path, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::system_error(error, std::generic_category(), "sparse file");
    }
    ::close(fd);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string temporaryLeftByKilledWrite(const std::filesystem::path& destination)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        // Named as temporaryPathBeside names it, without its clean-up.
        const auto temporary = destination.parent_path() / (std::string(orvel::temporaryFilePrefix) +
                                                             std::to_string(::getpid()) + "-0");
        ::close(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        // Sent only after the open call, so a name in the pipe means that step is past. SIGKILL
        // cannot be caught, so no destructor or exit handler of the copied test process runs in
        // the child.
        const std::string name = temporary.filename().string();
        (void)!::write(pipeFds[1], name.data(), name.size());
        ::raise(SIGKILL);
    }
    ::close(pipeFds[1]);
    char buffer[256] = {};
    // The parent has closed its own write end, so a child that dies without writing gives end of
    // file here, not an endless wait.
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got <= 0 || !WIFSIGNALED(status))
        throw std::runtime_error("the killed write left nothing behind");
    return std::string(buffer, std::size_t(got));
}

} // namespace orvel::test
