#pragma once

#include "OrvelCore/gpu/OpenCL.h"

#include <cstddef>
#include <cstdint>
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
// process, so every engine of the process compiles each program once.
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

    // Kernel names in the order the compiler reports them.
    const std::vector<std::string>& kernelNames() const { return kernelNames_; }
    bool hasKernel(std::string_view name) const;
    // A new kernel object; throws Error when the program has no such kernel or
    // the runtime cannot make it.
    Kernel makeKernel(const std::string& name) const;

    cl_program handle() const { return program_; }
    const Device& device() const { return *device_; }

    // How many programs this process has really compiled (cache misses).
    static std::uint64_t compileCount();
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

    const Device* device_ = nullptr;
    cl_program program_ = nullptr;
    std::vector<std::string> kernelNames_;
};

} // namespace orvel::gpu
