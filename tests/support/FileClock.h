#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <time.h>

namespace orvel::test {

// File times come from the kernel's coarse clock. Waiting for it to move past
// the file's last change makes sure the next change gets a later time even on
// file systems that do not refine it; on the others this returns at once.
inline void waitForTheFileClockToTick(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return;
    const timespec changed = status.st_ctim;
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > changed.tv_sec || (now.tv_sec == changed.tv_sec && now.tv_nsec > changed.tv_nsec))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace orvel::test
