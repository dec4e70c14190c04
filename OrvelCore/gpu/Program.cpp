/*
 * Turns OpenCL source into built programs and hands out kernels made from them. A request goes
 * through the in-process cache of shared futures first; on a miss the calling thread tries the
 * stored device binary and falls back to building the source. Each finished program carries the
 * kernel names read from the driver, and makeKernel checks against that list before it creates
 * anything. Storing a binary is a separate step, which an ordinary build does not do. The program
 * cache and the record of skipped dispatches are shared by the whole process, each behind its own
 * mutex, and the two build counters are atomics.
 */
#include "OrvelCore/gpu/Program.h"

#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/Error.h"
#include "OrvelCore/gpu/KernelState.h"
#include "OrvelCore/gpu/ProgramBinaryCache.h"
#include "OrvelCore/support/Sha256.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>

namespace orvel::gpu {

namespace {

// Counts source builds as they start, so failed ones and those made by storeBinary are included.
// Its counterpart below goes up only once a binary has been built and its kernel names read.
std::atomic<std::uint64_t> compiles{0};
std::atomic<std::uint64_t> binaryLoads{0};

struct ProgramCache {
    std::mutex mutex;
    // Holds futures rather than programs, so that an entry can exist while its program is still
    // being built and a second request finds it and waits. The mutex guards the map, not the
    // building.
    std::map<std::string, std::shared_future<std::shared_ptr<const Program>>> programs;
};

ProgramCache& cache()
{
    // Allocated and not deleted, so no destructor runs at process exit to release the cached
    // programs.
    static ProgramCache* const instance = new ProgramCache(); // outlives every engine
    return *instance;
}

// Splits at semicolons and skips empty pieces. For "a;b" the first pass takes "a" and moves start
// to 2; the second finds no separator, so end becomes the length 3, "b" is taken, and start 4 ends
// the loop. An empty list gives no names.
std::vector<std::string> splitNames(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace

const std::string& Kernel::name() const
{
    return state_->name;
}
const Program& Kernel::program() const
{
    return *state_->program;
}
std::size_t Kernel::threadExecutionWidth() const
{
    return state_->executionWidth;
}
std::size_t Kernel::maxThreadsPerGroup() const
{
    return state_->maxThreads;
}

// Picks a group one execution width wide with as many rows as the kernel's limit and maxRows
// allow. With width 32, limit 256 and maxRows 4, 256 / 32 = 8 rows are cut to 4, giving {32, 4}.
// With width 64 and limit 48, the width drops to 48 and one row remains. Both sides are at least
// 1, even for maxRows 0.
GroupSize Kernel::standardGroup(std::size_t maxRows) const
{
    const std::size_t width = std::max<std::size_t>(1, std::min(state_->executionWidth, state_->maxThreads));
    const std::size_t rows =
        std::clamp<std::size_t>(state_->maxThreads / width, 1, std::max<std::size_t>(1, maxRows));
    return {width, rows};
}

// The options also go into the cache key and the binary digest, so build, storeBinary and
// hasStoredBinary must all pass through here; otherwise a stored binary would not be found again.
// The leading space separates the define from the caller's last option.
std::string Program::optionsFor(const Device& device, std::string_view options)
{
    std::string all(options);
    if (device.textureStorage() == TextureStorage::buffers)
        all += " -DORVEL_BUFFER_TEXTURES";
    return all;
}

std::shared_ptr<const Program> Program::build(const Device& device, std::string_view source,
                                              std::string_view requestedOptions)
{
    const std::string options = optionsFor(device, requestedOptions);
    std::string key = hexString(sha256(source));
    key += '|';
    key += options;
    key += '|';
    key += std::to_string(reinterpret_cast<std::uintptr_t>(device.id()));

    ProgramCache& programs = cache();
    std::promise<std::shared_ptr<const Program>> promise;
    std::shared_future<std::shared_ptr<const Program>> future;
    bool compileHere = false;
    {
        // Looking up and inserting under one lock makes exactly one of several simultaneous
        // callers the builder. The build itself runs after the lock is released, so other programs
        // can be looked up or built meanwhile.
        std::lock_guard lock(programs.mutex);
        if (auto found = programs.programs.find(key); found != programs.programs.end()) {
            future = found->second;
        } else {
            future = promise.get_future().share();
            programs.programs.emplace(key, future);
            compileHere = true;
        }
    }
    if (!compileHere)
        return future.get(); // built, or being built by another thread
    try {
        auto program = compile(device, source, options);
        promise.set_value(program);
        return program;
    } catch (...) {
        // Threads already waiting on the future receive this same exception. The entry is then
        // erased so that a later request tries again instead of meeting the old failure.
        promise.set_exception(std::current_exception());
        std::lock_guard lock(programs.mutex);
        programs.programs.erase(key);
        throw;
    }
}

// Expects options that optionsFor has already completed. A missing or refused binary leads to a
// source build, whose result is not written back to the store.
std::shared_ptr<const Program> Program::compile(const Device& device, std::string_view source,
                                                std::string_view options)
{
    const std::string optionText(options);
    const ProgramBinaryCache stored = ProgramBinaryCache::standard();
    const Sha256Digest key = ProgramBinaryKey::of(device, source, options).digest();
    if (const auto binary = stored.load(key)) {
        try {
            return fromBinary(device, *binary, optionText);
        } catch (const Error&) {
            stored.remove(key); // refused by this driver: built again below
        }
    }
    return fromSource(device, source, optionText);
}

namespace {

[[noreturn]] void throwBuildFailure(cl_program handle, cl_device_id id, cl_int status)
{
    std::size_t size = 0;
    clGetProgramBuildInfo(handle, id, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    if (size > 0)
        clGetProgramBuildInfo(handle, id, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    // The reported size includes the terminating null, which would otherwise stay in the error
    // text, as would trailing newlines.
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    if (status == CL_BUILD_PROGRAM_FAILURE)
        throw BuildError(log.empty() ? "OpenCL program build failed" : log);
    check(status, "clBuildProgram: " + log);
    throw Error("clBuildProgram failed", status);
}

// The device's binary of a built program, or empty when it gives none.
std::string binaryOf(cl_program handle)
{
    // Both queries offer room for a single entry, which suits a program with one device. With more
    // devices OpenCL rejects the space as too small, and the result is empty.
    std::size_t size = 0;
    if (clGetProgramInfo(handle, CL_PROGRAM_BINARY_SIZES, sizeof size, &size, nullptr) != CL_SUCCESS ||
        size == 0 || size > maxProgramBinaryBytes)
        return {};
    std::string binary(size, '\0');
    unsigned char* bytes = reinterpret_cast<unsigned char*>(binary.data());
    if (clGetProgramInfo(handle, CL_PROGRAM_BINARIES, sizeof bytes, &bytes, nullptr) != CL_SUCCESS)
        return {};
    return binary;
}

} // namespace

std::shared_ptr<const Program> Program::fromSource(const Device& device, std::string_view source,
                                                   const std::string& options)
{
    const char* text = source.data();
    const std::size_t length = source.size();
    cl_int status = CL_SUCCESS;
    cl_program handle = clCreateProgramWithSource(device.context(), 1, &text, &length, &status);
    check(status, "clCreateProgramWithSource");
    std::shared_ptr<Program> program(new Program());
    program->device_ = &device;
    // From here the Program owns the handle, so its destructor releases it if the build or the
    // name query throws.
    program->program_ = handle;

    cl_device_id id = device.id();
    compiles.fetch_add(1, std::memory_order_relaxed);
    status = clBuildProgram(handle, 1, &id, options.c_str(), nullptr, nullptr);
    if (status != CL_SUCCESS)
        throwBuildFailure(handle, id, status);
    program->readKernelNames();
    return program;
}

std::shared_ptr<const Program> Program::fromBinary(const Device& device, std::string_view binary,
                                                   const std::string& options)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(binary.data());
    const std::size_t length = binary.size();
    cl_device_id id = device.id();
    cl_int binaryStatus = CL_SUCCESS;
    cl_int status = CL_SUCCESS;
    cl_program handle =
        clCreateProgramWithBinary(device.context(), 1, &id, &length, &bytes, &binaryStatus, &status);
    check(status, "clCreateProgramWithBinary");
    std::shared_ptr<Program> program(new Program());
    program->device_ = &device;
    program->program_ = handle;
    check(binaryStatus, "clCreateProgramWithBinary");
    // OpenCL requires this build step for a program created from a binary too, before kernels can
    // be made from it.
    status = clBuildProgram(handle, 1, &id, options.c_str(), nullptr, nullptr);
    check(status, "clBuildProgram (binary)");
    program->readKernelNames();
    program->fromBinary_ = true;
    binaryLoads.fetch_add(1, std::memory_order_relaxed);
    return program;
}

// Needs a successfully built program. The text is cut at its first null: "blur;mix" is reported as
// 9 bytes, and without the cut the last name would be "mix" plus a null, which hasKernel would not
// match.
void Program::readKernelNames()
{
    std::size_t size = 0;
    check(clGetProgramInfo(program_, CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &size), "clGetProgramInfo");
    std::string names(size, '\0');
    check(clGetProgramInfo(program_, CL_PROGRAM_KERNEL_NAMES, size, names.data(), nullptr), "clGetProgramInfo");
    names.resize(names.find('\0') == std::string::npos ? names.size() : names.find('\0'));
    kernelNames_ = splitNames(names);
}

// Builds from source directly, past both the cache and any stored binary, because it wants a fresh
// binary from the driver. The program is dropped afterwards. Exceptions become false, so callers
// need no handler for a failed build.
bool Program::storeBinary(const Device& device, std::string_view source, std::string_view requestedOptions)
{
    const std::string options = optionsFor(device, requestedOptions);
    try {
        const auto built = fromSource(device, source, options);
        const std::string binary = binaryOf(built->handle());
        if (binary.empty())
            return false;
        ProgramBinaryCache::standard().store(ProgramBinaryKey::of(device, source, options).digest(), binary);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Loads the entry to find out, but does not offer it to the driver, so compile may still refuse
// the binary and build the source.
bool Program::hasStoredBinary(const Device& device, std::string_view source, std::string_view requestedOptions)
{
    const std::string options = optionsFor(device, requestedOptions);
    return ProgramBinaryCache::standard().load(ProgramBinaryKey::of(device, source, options).digest()).has_value();
}

Program::~Program()
{
    if (program_)
        clReleaseProgram(program_);
}

bool Program::hasKernel(std::string_view name) const
{
    return std::find(kernelNames_.begin(), kernelNames_.end(), name) != kernelNames_.end();
}

namespace {

struct SkippedDispatches {
    std::mutex mutex;
    std::map<std::string, std::uint64_t> kernels;
};

SkippedDispatches& skipped()
{
    static SkippedDispatches record;
    return record;
}

} // namespace

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// counting.
std::map<std::string, std::uint64_t> Program::skippedDispatches()
{
    SkippedDispatches& record = skipped();
    std::lock_guard lock(record.mutex);
    return record.kernels;
}

void Program::noteSkippedDispatch(const std::string& kernel)
{
    SkippedDispatches& record = skipped();
    std::lock_guard lock(record.mutex);
    ++record.kernels[kernel];
}

// Makes a program with names but no OpenCL handle. It goes through neither the cache nor the
// driver, and its kernels carry only a name and their program.
std::shared_ptr<const Program> Program::placeholder(const Device& device, std::vector<std::string> kernelNames)
{
    std::shared_ptr<Program> program(new Program());
    program->device_ = &device;
    program->kernelNames_ = std::move(kernelNames);
    return program;
}

Kernel Program::makeKernel(const std::string& name) const
{
    if (!hasKernel(name))
        throw Error("clCreateKernel(" + name + ") failed: " + errorName(CL_INVALID_KERNEL_NAME) + " (" +
                        std::to_string(CL_INVALID_KERNEL_NAME) + ")",
                    CL_INVALID_KERNEL_NAME);
    if (isPlaceholder()) {
        auto state = std::make_shared<Kernel::State>();
        // The kernel's state shares ownership of the program, which keeps it alive as long as the
        // kernel. This requires the program to be held by a shared_ptr, as the factories here
        // ensure.
        state->program = shared_from_this();
        state->name = name;
        return Kernel(std::move(state));
    }
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program_, name.c_str(), &status);
    check(status, "clCreateKernel(" + name + ")");
    auto state = std::make_shared<Kernel::State>();
    state->program = shared_from_this();
    state->kernel = kernel;
    state->name = name;
    cl_device_id id = device_->id();
    clGetKernelWorkGroupInfo(kernel, id, CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE,
                             sizeof state->executionWidth, &state->executionWidth, nullptr);
    clGetKernelWorkGroupInfo(kernel, id, CL_KERNEL_WORK_GROUP_SIZE, sizeof state->maxThreads,
                             &state->maxThreads, nullptr);
    clGetKernelInfo(kernel, CL_KERNEL_NUM_ARGS, sizeof state->argumentCount, &state->argumentCount, nullptr);
    // Raises a zero to 1, so that group sizes worked out from these values are not zero.
    state->executionWidth = std::max<std::size_t>(state->executionWidth, 1);
    state->maxThreads = std::max<std::size_t>(state->maxThreads, 1);
    return Kernel(std::move(state));
}

// Empties only the map. Programs still held by kernels or callers live on, and threads waiting for
// a build keep their own copy of the future. The next request for a cleared program goes through
// compile again.
void Program::clearCache()
{
    ProgramCache& programs = cache();
    std::lock_guard lock(programs.mutex);
    programs.programs.clear();
}

std::uint64_t Program::compileCount()
{
    // Relaxed order is enough because the counter stands alone and no other data is published
    // through it.
    return compiles.load(std::memory_order_relaxed);
}

std::uint64_t Program::binaryLoadCount()
{
    return binaryLoads.load(std::memory_order_relaxed);
}

} // namespace orvel::gpu
