#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvel {

namespace gpu {
class Device;
}
namespace render {
struct EngineProgramSource;
}

// Kernel builders: processes of the application's own that compile the
// render engine's kernels side by side. PoCL compiles on one thread per
// process (a program at its build, each kernel at its first dispatch, for
// seconds apiece) and keeps what it compiled in a disk cache that every
// process of the user shares, so a first start with that cache empty is
// about as many times faster as there are builders on their own cores.
//
// Builder i of n builds the engine's programs i, i + n, i + 2n, ... (the
// parts of the precise program and the fast-math program, in the order of
// render::engineProgramSources) and renders the first pictures of the
// engine's preparation with only those programs' kernels dispatched (the
// others are placeholders), so that PoCL compiles exactly the kernels, for
// exactly the work-group sizes, that those pictures dispatch. It writes
// "built" on its standard output once its programs are built (the
// application then builds its own from PoCL's cache), "ready" once the
// kernels of the photographs are compiled (a first preview waits for no
// more), "video" once those of the video frame are too (compiled below the
// application's priority, which is rendering by then), and waits for the
// end of its standard input: the application meanwhile renders its first
// pictures (whatever a builder did not compile, as it crashed, hung or was
// ended, compiles in the application's own process as before), then lets the
// builders go on. Each stores the binaries of its programs in the program
// binary cache at the lowest priority, and ends.
//
// A builder dies with the thread that started it (the parent-death signal),
// so none outlives the application.
class KernelBuilders {
public:
    struct Builder {
        pid_t pid = -1;
        int input = -1;  // write end of its standard input
        int output = -1; // read end of its standard output
        int exit = -1;   // its pidfd, readable once it has ended
        std::string said; // what it wrote, the last of it
        bool built = false; // its programs are in PoCL's cache
        bool ready = false; // the photographs' kernels are too
        bool video = false; // and the video frame's
        bool ended = false; // reaped (or never started)
        int status = 0;     // waitpid status once ended
    };

    // Starts one process per command line (the program's path first), its
    // standard input and output pipes of ours, standard error /dev/null.
    // Throws std::system_error when a pipe cannot be made; a command that
    // cannot start counts as a builder that ended at once.
    explicit KernelBuilders(const std::vector<std::vector<std::string>>& commands);
    // Ends (SIGKILL) and reaps every builder still running.
    ~KernelBuilders();
    KernelBuilders(const KernelBuilders&) = delete;
    KernelBuilders& operator=(const KernelBuilders&) = delete;

    // Waits until every builder has said it has built its programs (or that
    // it is ready) or has ended, ending those that did neither by
    // `deadline`. True when all have built them.
    bool waitUntilBuilt(std::chrono::steady_clock::time_point deadline);
    // The same for being ready. True when all were ready.
    bool waitUntilReady(std::chrono::steady_clock::time_point deadline);
    // The same for the video frame's kernels.
    bool waitUntilVideoReady(std::chrono::steady_clock::time_point deadline);
    // Closes every builder's standard input (lets it go on), then waits
    // until every builder has ended, ending those still running at
    // `deadline`.
    void waitUntilEnded(std::chrono::steady_clock::time_point deadline);

    const std::vector<Builder>& builders() const { return builders_; }

private:
    enum class Stage { built, ready, video, ended };
    static bool reached(const Builder& builder, Stage stage);
    bool wait(std::chrono::steady_clock::time_point deadline, Stage stage);
    void end(Builder& builder);
    void reap(Builder& builder);

    std::vector<Builder> builders_;
};

// What a kernel builder's command line starts: orvel-kernel-builder in the
// folder of the running executable.
std::filesystem::path kernelBuilderExecutable();

// How many builders to start for `programCount` programs: one per CPU this
// process may run on, at most one per program, and none with fewer than two
// (one builder is no faster than the application itself). The environment
// variable ORVEL_KERNEL_BUILDERS, when set to a number, sets the count
// instead (0: none).
std::size_t kernelBuilderCount(std::size_t programCount);

// The command lines of `count` builders of `programCount` programs, each
// builder's process told the application's process id (it ends when that
// process is not its parent) and the resource folder.
std::vector<std::vector<std::string>> kernelBuilderCommands(const std::filesystem::path& executable,
                                                            std::size_t programCount, std::size_t count,
                                                            const std::filesystem::path& resourceFolder);

// Whether builders can work for `device`: a CPU device of PoCL with its disk
// cache on (POCL_KERNEL_CACHE is not 0), and an executable builder program.
bool kernelBuildersUsable(const gpu::Device& device, const std::filesystem::path& executable);

// Whether a preparation of `programs` on `device` got every builder ready
// before, so that PoCL's disk cache holds what they compiled (a mark in the
// program binary cache), and marking it so.
bool kernelsPrepared(const gpu::Device& device, const std::vector<render::EngineProgramSource>& programs);
void markKernelsPrepared(const gpu::Device& device, const std::vector<render::EngineProgramSource>& programs);

// The builder program's main:
//   orvel-kernel-builder --parent PID --resources FOLDER --programs I[,J...]
// Exit status 0 when it got through its pictures, 2 for a wrong command
// line, 1 otherwise.
int kernelBuilderMain(const std::vector<std::string>& arguments);

} // namespace orvel
