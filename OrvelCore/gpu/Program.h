#pragma once

#include "OrvelCore/gpu/OpenCL.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::gpu {

class Device;
class Program;

// Build options of the two kinds of program. Kernel code is OpenCL C 1.2, so
// the same sources build on every device.
inline constexpr std::string_view preciseOptions = "-cl-std=CL1.2";
inline constexpr std::string_view fastMathOptions = "-cl-std=CL1.2 -cl-fast-relaxed-math";

// Threads per work-group of a dispatch.
struct GroupSize {
    std::size_t width = 1;
    std::size_t height = 1;
};

// One kernel of a program, ready to dispatch: the counterpart of a compute
// pipeline state. Copies share the same OpenCL kernel object; recording and
// committing through CommandList is safe from any thread.
class Kernel {
public:
    const std::string& name() const;
    // The program the kernel was made from.
    const Program& program() const;
    // The work-group width the device prefers (its SIMD width) and the largest
    // work-group this kernel allows.
    std::size_t threadExecutionWidth() const;
    std::size_t maxThreadsPerGroup() const;
    // The usual 2D group: one execution width wide and
    // clamp(max threads / width, 1, maxRows) rows high.
    GroupSize standardGroup(std::size_t maxRows = 8) const;

    struct State;
    explicit Kernel(std::shared_ptr<State> state) : state_(std::move(state)) {}
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

// A built program. Programs are immutable and shared: Program::build answers
// the same object for the same device, source and options for the life of the
// process, so every engine of the process compiles each program once. A
// program built by an earlier process comes from the program binary cache
// (ProgramBinaryCache::standard()) when it holds an entry for the device,
// source and options; a stored binary that the driver refuses is removed and
// the program is built from source.
class Program : public std::enable_shared_from_this<Program> {
public:
    // Throws BuildError with the compiler's log when the source does not
    // compile, Error for other failures. A failed build is not remembered.
    // The device's texture storage is added to the options (optionsFor).
    static std::shared_ptr<const Program> build(const Device& device, std::string_view source,
                                                std::string_view options);
    // `options` and, in buffer storage, -DORVEL_BUFFER_TEXTURES, which selects
    // the buffer form of the texture macros in CoreKernels.cl.
    static std::string optionsFor(const Device& device, std::string_view options);

    // Builds `source` again, apart from the process's programs, and keeps
    // the device's binary of it in the program binary cache, so that a later
    // process loads it instead of compiling. False when the device gives no
    // binary or the cache cannot be written. On some drivers asking for the
    // binary compiles every kernel of the program once more (PoCL compiles a
    // generic work-group function of each): call it off the paths a user
    // waits on.
    static bool storeBinary(const Device& device, std::string_view source, std::string_view options);
    // Whether the program binary cache holds an intact entry for the program.
    static bool hasStoredBinary(const Device& device, std::string_view source, std::string_view options);

    // Whether this program came from the program binary cache.
    bool loadedFromBinary() const { return fromBinary_; }

    // A program that is never built, for a process that compiles only some
    // of an application's programs (a kernel builder): it answers the given
    // kernel names, and its kernels are placeholders, whose dispatches a
    // command list records and skips (their outputs keep what they held).
    static std::shared_ptr<const Program> placeholder(const Device& device, std::vector<std::string> kernelNames);
    bool isPlaceholder() const { return program_ == nullptr; }
    // How many dispatches of each placeholder kernel (by name) the command
    // lists of this process have skipped: what a process with placeholders
    // would have compiled.
    static std::map<std::string, std::uint64_t> skippedDispatches();
    // Called by a command list for each placeholder dispatch it skips.
    static void noteSkippedDispatch(const std::string& kernel);

    // Kernel names in the order the compiler reports them.
    const std::vector<std::string>& kernelNames() const { return kernelNames_; }
    bool hasKernel(std::string_view name) const;
    // A new kernel object; throws Error when the program has no such kernel or
    // the runtime cannot make it.
    Kernel makeKernel(const std::string& name) const;

    cl_program handle() const { return program_; }
    const Device& device() const { return *device_; }

    // How many programs this process has really compiled (cache misses),
    // and how many it made from the program binary cache instead.
    static std::uint64_t compileCount();
    static std::uint64_t binaryLoadCount();
    // Forgets every cached program, so the next build of each compiles again
    // (programs still in use stay alive). For measuring compile times.
    static void clearCache();

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

private:
    Program() = default;
    static std::shared_ptr<const Program> compile(const Device& device, std::string_view source,
                                                  std::string_view options);
    static std::shared_ptr<const Program> fromSource(const Device& device, std::string_view source,
                                                     const std::string& options);
    static std::shared_ptr<const Program> fromBinary(const Device& device, std::string_view binary,
                                                     const std::string& options);
    void readKernelNames();

    const Device* device_ = nullptr;
    cl_program program_ = nullptr;
    bool fromBinary_ = false;
    std::vector<std::string> kernelNames_;
};

} // namespace orvel::gpu
