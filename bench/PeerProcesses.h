#pragma once

// Runs another program's commands as the yardstick of a benchmark: each
// command a process of its own, a given number of them at once (as
// `xargs -P` does), on whatever processors the benchmark itself may use.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace orvel::bench {

// The number of peer processes: ORVEL_PEER_PROCESSES, or `fallback`.
inline int peerProcesses(int fallback)
{
    const char* text = std::getenv("ORVEL_PEER_PROCESSES");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : fallback;
}

inline bool executable(const std::filesystem::path& program)
{
    return ::access(program.c_str(), X_OK) == 0;
}

// Runs every command (argv[0] an absolute path) to its end, `processes` at a
// time, with their output thrown away. Throws when one cannot start or fails.
inline void runInProcesses(const std::vector<std::vector<std::string>>& commands, int processes)
{
    std::set<pid_t> running;
    std::size_t next = 0;
    bool failed = false;
    while (next < commands.size() || !running.empty()) {
        while (!failed && next < commands.size() && int(running.size()) < processes) {
            std::vector<std::string> arguments = commands[next++];
            std::vector<char*> argv;
            for (std::string& text : arguments)
                argv.push_back(text.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (spawned != 0) {
                failed = true;
                break;
            }
            running.insert(pid);
        }
        if (running.empty())
            break;
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0)
            throw std::runtime_error("waiting for a peer process failed");
        if (running.erase(ended) && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
            failed = true;
    }
    if (failed)
        throw std::runtime_error("a peer process failed: " + commands.front().front());
}

// The timed loop of a peer benchmark: each iteration empties `out` (not
// timed) and runs every command to its end, `processes` at a time. A failed
// run ends the benchmark with its error.
inline void timePeerRuns(benchmark::State& state, const std::filesystem::path& out,
                         const std::vector<std::vector<std::string>>& commands, int processes)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        state.ResumeTiming();
        try {
            runInProcesses(commands, processes);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}

} // namespace orvel::bench
