// BM_FirstLookRender/<caches>: a new process renders a 640 x 360 photograph
// with the film look (orvel-render-file and the "look" example recipe: film,
// grain, halation, bloom, print) and exits; the time is the whole process,
// wall clock.
//
//   cold   PoCL's kernel cache (POCL_CACHE_DIR) and the program binary cache
//          (ORVEL_KERNEL_CACHE_DIR) are new empty folders: every program and
//          kernel compiles, as for a new user or after an update that
//          changed a kernel.
//   warm   both caches kept from a run before the timed one.
//
// The caches are private folders of the run; the user's are never touched.
// With ORVEL_COLDSTART_FOLDER set, the run uses that folder instead of a
// scratch one and leaves it (inputs, caches and the file "started", the
// start of the last timed run in seconds since the epoch), so the caches'
// files and their times can be looked at afterwards.
// A cold iteration takes tens of seconds on a CPU device: run with
// --benchmark_min_time=1x (or --benchmark_repetitions=N).
//
// BM_KernelBuilder/program:<i>: where a cold first start's time goes. One
// orvel-kernel-builder alone, for engine program i (the precise program's
// parts, then the fast-math program), with both caches new and empty, from
// its start until it says "ready" (the time), then until it says "video"
// (it is then ended). Counters: built_s, when it said "built" (its program
// built, front end and kernel library), kernels_s, its photographs'
// kernels' work-group functions compiled, video_s, the video frame's after
// them, and one counter per kernel, the seconds from the work-group function
// before it (or the program) in PoCL's cache to its own, which is what the
// tables of first-picture compile costs in KernelSources.h hold.
//
// BM_KernelBuildCost: what each kernel of the precise program adds to the
// build of the part that holds it (its front end, before the builder says
// "built"). In this process, with empty caches of its own: the precise
// source built compiling no kernel, then compiling each kernel alone, each
// build a new source (a leading #define) so that nothing comes from a
// cache; the kernel library is loaded by an untimed build first. One counter
// per kernel, the median over the rounds less that of the build with no
// kernel; "none_s", that build; "others_s", the same for every kernel in
// neither table at once. These are the build seconds in KernelSources.h.

#include "bench/render-file/RenderFile.h"
#include "bench/ScratchFolder.h"

#include "OrvelCore/support/Png.h"

#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/Program.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/engine/KernelSources.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <poll.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orvel::bench::ScratchFolder;

constexpr std::uint32_t width = 640;
constexpr std::uint32_t height = 360;

void writeInputs(const fs::path& folder)
{
    std::vector<std::uint8_t> samples(std::size_t(width) * height * 3);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &samples[(std::size_t(y) * width + x) * 3];
            p[0] = std::uint8_t(x * 255 / (width - 1));
            p[1] = std::uint8_t(y * 255 / (height - 1));
            p[2] = (x / 40 + y / 40) % 5 == 0 ? 255 : 60; // bright patches for halation and bloom
        }
    std::ofstream(folder / "input.png", std::ios::binary) << orvel::encodePng8(width, height, 3, samples.data());
    std::ofstream(folder / "look.json") << nlohmann::json(orvel::renderfile::exampleRecipe("look")).dump();
}

// The process's environment with the caches in `caches`.
std::vector<std::string> environmentWithCaches(const fs::path& caches)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (text.rfind("POCL_CACHE_DIR=", 0) != 0 && text.rfind("ORVEL_KERNEL_CACHE_DIR=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("POCL_CACHE_DIR=" + (caches / "pocl").string());
    environment.push_back("ORVEL_KERNEL_CACHE_DIR=" + (caches / "orvel").string());
    return environment;
}

// Runs orvel-render-file with the caches in `caches`; throws unless it
// succeeds.
void renderOnce(const fs::path& folder, const fs::path& caches)
{
    std::vector<std::string> environment = environmentWithCaches(caches);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> arguments = {ORVEL_RENDER_FILE_TOOL, (folder / "input.png").string(),
                                          (folder / "look.json").string(), (folder / "output.png").string()};
    std::vector<char*> argv;
    for (std::string& text : arguments)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start orvel-render-file");
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("orvel-render-file failed");
}

void firstLookRender(benchmark::State& state, bool cold)
{
    const char* kept = std::getenv("ORVEL_COLDSTART_FOLDER");
    std::optional<ScratchFolder> scratch;
    if (!kept || !*kept)
        scratch.emplace("orvel-coldstart");
    const fs::path folder = scratch ? scratch->folder : fs::path(kept);
    fs::create_directories(folder);
    writeInputs(folder);
    const fs::path caches = folder / "caches";
    try {
        if (!cold)
            renderOnce(folder, caches);
        for (auto _ : state) {
            if (cold) {
                fs::remove_all(caches);
                fs::create_directories(caches);
            }
            const auto start = std::chrono::steady_clock::now();
            if (!scratch)
                std::ofstream(folder / "started")
                    << std::fixed
                    << std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()
                    << '\n';
            renderOnce(folder, caches);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The work-group functions PoCL compiled into `cache`, each with the seconds
// since the file written before it (the first: since the program's bitcode).
std::vector<std::pair<std::string, double>> kernelCompileTimes(const fs::path& cache)
{
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(cache, error); !error && it != fs::end(it); it.increment(error))
        if (it->is_regular_file() && (it->path().extension() == ".so" || it->path().filename() == "program.bc"))
            files.emplace_back(it->last_write_time(), it->path());
    std::sort(files.begin(), files.end());
    std::vector<std::pair<std::string, double>> times;
    for (std::size_t i = 1; i < files.size(); ++i)
        if (files[i].second.extension() == ".so")
            times.emplace_back(files[i].second.stem().string(),
                               std::chrono::duration<double>(files[i].first - files[i - 1].first).count());
    return times;
}

void kernelBuilderAlone(benchmark::State& state, std::size_t program)
{
    const ScratchFolder folder("orvel-kernel-builder");
    const fs::path caches = folder.folder / "caches";
    for (auto _ : state) {
        fs::remove_all(caches);
        fs::create_directories(caches);
        std::vector<std::string> environment = environmentWithCaches(caches);
        std::vector<char*> envp;
        for (std::string& text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments = {ORVEL_KERNEL_BUILDER_TOOL,
                                              "--parent",
                                              std::to_string(::getpid()),
                                              "--resources",
                                              orvel::resourceDirectory().string(),
                                              "--programs",
                                              std::to_string(program)};
        std::vector<char*> argv;
        for (std::string& text : arguments)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe2");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const auto start = std::chrono::steady_clock::now();
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        std::string said;
        double built = 0, ready = 0, video = 0;
        while (spawned == 0 && video == 0) {
            char bytes[64];
            const ssize_t got = ::read(output[0], bytes, sizeof bytes);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            said.append(bytes, static_cast<std::size_t>(got));
            if (built == 0 && said.find("built\n") != std::string::npos)
                built = secondsSince(start);
            if (ready == 0 && said.find("ready\n") != std::string::npos)
                ready = secondsSince(start);
            if (said.find("video\n") != std::string::npos)
                video = secondsSince(start);
        }
        if (spawned == 0) {
            ::kill(pid, SIGKILL); // what is left is storing binaries for later starts
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        ::close(input[1]);
        ::close(output[0]);
        if (ready == 0 || video == 0) {
            state.SkipWithError("orvel-kernel-builder did not get through its pictures");
            return;
        }
        state.SetIterationTime(ready);
        state.counters["built_s"] = built;
        state.counters["kernels_s"] = ready - built;
        state.counters["video_s"] = video - ready;
        for (const auto& [kernel, seconds] : kernelCompileTimes(caches / "pocl"))
            state.counters[kernel] = seconds;
    }
}

// The seconds Program::build takes for `source` compiling only `kept`,
// made new by `salt` so that no cache holds it.
double buildSeconds(const orvel::gpu::Device& device, const std::string& source,
                    const std::vector<std::string>& kept, std::size_t salt)
{
    const std::string text =
        "#define ORVEL_BUILD_COST_" + std::to_string(salt) + "\n" + orvel::render::withOnlyKernels(source, kept);
    const auto start = std::chrono::steady_clock::now();
    orvel::gpu::Program::build(device, text, orvel::gpu::preciseOptions);
    const double seconds = secondsSince(start);
    orvel::gpu::Program::clearCache(); // the process keeps no program of these
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void kernelBuildCost(benchmark::State& state)
{
    const ScratchFolder folder("orvel-kernel-build-cost");
    // Only takes effect in a process whose device is not made yet; the
    // sources are new either way.
    ::setenv("POCL_CACHE_DIR", (folder.folder / "pocl").c_str(), 1);
    ::setenv("ORVEL_KERNEL_CACHE_DIR", (folder.folder / "orvel").c_str(), 1);
    const orvel::gpu::Device* device = orvel::gpu::Device::shared();
    if (!device) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    const std::string source = orvel::render::preciseProgramSource(orvel::resourceDirectory());
    // Every kernel the parts are dealt, the tables' first.
    std::vector<std::string> kernels, others;
    for (const auto& cost : orvel::render::firstPictureKernelCosts)
        kernels.emplace_back(cost.kernel);
    for (const auto& cost : orvel::render::videoFrameKernelCosts)
        kernels.emplace_back(cost.kernel);
    for (const std::string& name : orvel::render::definedKernelNames(source))
        if (std::find(kernels.begin(), kernels.end(), name) == kernels.end()) {
            kernels.push_back(name);
            others.push_back(name);
        }
    constexpr int rounds = 3;
    std::size_t salt = 0;
    for (auto _ : state) {
        buildSeconds(*device, source, {}, salt++); // the kernel library, once a process
        std::vector<double> none;
        std::vector<std::vector<double>> each(kernels.size());
        std::vector<double> all;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < rounds; ++round) {
            none.push_back(buildSeconds(*device, source, {}, salt++));
            for (std::size_t i = 0; i < kernels.size(); ++i)
                each[i].push_back(buildSeconds(*device, source, {kernels[i]}, salt++));
            all.push_back(buildSeconds(*device, source, others, salt++));
        }
        state.SetIterationTime(secondsSince(start));
        const double base = median(none);
        state.counters["none_s"] = base;
        for (std::size_t i = 0; i < kernels.size(); ++i)
            state.counters[kernels[i]] = median(each[i]) - base;
        state.counters["others_s"] = median(all) - base;
    }
}

const bool registered = [] {
    for (std::size_t program = 0; program <= orvel::render::cpuPrecisePartCount; ++program)
        benchmark::RegisterBenchmark(("BM_KernelBuilder/program:" + std::to_string(program)).c_str(),
                                     kernelBuilderAlone, program)
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    benchmark::RegisterBenchmark("BM_KernelBuildCost", kernelBuildCost)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_FirstLookRender/cold", firstLookRender, true)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_FirstLookRender/warm", firstLookRender, false)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(3);
    return true;
}();

} // namespace
BENCHMARK_MAIN();
