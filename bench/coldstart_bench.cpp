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
// A cold iteration takes tens of seconds on a CPU device: run with
// --benchmark_min_time=1x (or --benchmark_repetitions=N).

#include "bench/render-file/RenderFile.h"
#include "bench/ScratchFolder.h"

#include "OrvelCore/support/Png.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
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

// Runs orvel-render-file with the caches in `caches`; throws unless it
// succeeds.
void renderOnce(const fs::path& folder, const fs::path& caches)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (text.rfind("POCL_CACHE_DIR=", 0) != 0 && text.rfind("ORVEL_KERNEL_CACHE_DIR=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("POCL_CACHE_DIR=" + (caches / "pocl").string());
    environment.push_back("ORVEL_KERNEL_CACHE_DIR=" + (caches / "orvel").string());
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
    const ScratchFolder folder("orvel-coldstart");
    writeInputs(folder.folder);
    const fs::path caches = folder.folder / "caches";
    try {
        if (!cold)
            renderOnce(folder.folder, caches);
        for (auto _ : state) {
            if (cold) {
                fs::remove_all(caches);
                fs::create_directories(caches);
            }
            const auto start = std::chrono::steady_clock::now();
            renderOnce(folder.folder, caches);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

const bool registered = [] {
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
