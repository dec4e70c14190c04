#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace orvel::test {

// Whether thread `tid` of this process is asleep in the kernel, waiting on a
// lock or a condition variable (the interruptible sleep of a futex wait, not
// the disk wait of a page fault), as /proc/self/task/<tid>/stat says, or has
// ended.
inline bool threadIsBlocked(pid_t tid)
{
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/stat");
    if (!file)
        return true; // ended
    std::stringstream text;
    text << file.rdbuf();
    const std::string stat = text.str();
    // "tid (name) S ...": the name may hold spaces and parentheses.
    const auto end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size())
        return false;
    const char state = stat[end + 2];
    return state == 'S';
}

// Until thread `tid` has blocked (or ended): for a test that must act only
// once another thread waits inside a call, or that checks that a call has
// not returned while what it waits for is held back.
inline void waitUntilBlocked(pid_t tid)
{
    while (!threadIsBlocked(tid))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The same for a thread that posts its id once it runs.
inline void waitUntilBlocked(const std::atomic<pid_t>& tid)
{
    while (tid.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waitUntilBlocked(tid.load());
}

// How many threads of this process carry `name` (as pthread_setname_np set
// it, at most 15 bytes).
inline int threadsNamed(const std::string& name)
{
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream file(task.path() / "comm");
        std::string comm;
        if (std::getline(file, comm) && comm == name)
            ++count;
    }
    return count;
}

} // namespace orvel::test
