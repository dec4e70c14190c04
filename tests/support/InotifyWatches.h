#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace orvel::test {

// The watches the kernel holds for this process, as inode number to watch
// descriptor, read from the fdinfo of every inotify instance. Watchers place
// their watches on threads of their own; this tells a test when they have.
inline std::map<unsigned long, int> kernelWatches()
{
    namespace fs = std::filesystem;
    std::map<unsigned long, int> watches;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) != "anon_inode:inotify")
            continue;
        std::ifstream info(fs::path("/proc/self/fdinfo") / entry.path().filename());
        std::string line;
        while (std::getline(info, line)) {
            // inotify wd:1 ino:2a3b sdev:800001 mask:... (numbers in hexadecimal)
            if (line.rfind("inotify ", 0) != 0)
                continue;
            const auto wd = line.find("wd:");
            const auto ino = line.find("ino:");
            if (wd == std::string::npos || ino == std::string::npos)
                continue;
            watches[std::stoul(line.substr(ino + 4), nullptr, 16)] =
                static_cast<int>(std::stoul(line.substr(wd + 3), nullptr, 16));
        }
    }
    return watches;
}

} // namespace orvel::test
