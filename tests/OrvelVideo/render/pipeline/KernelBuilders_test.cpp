#include "OrvelVideo/render/pipeline/KernelBuilders.h"

#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/Program.h"
#include "OrvelVideo/render/engine/EnginePrograms.h"
#include "OrvelVideo/render/engine/KernelSources.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/pipeline/EnginePreparation.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/wait.h>

namespace orvel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A deadline only a broken builder reaches: the waits below end on what the
// processes do.
Clock::time_point farAway()
{
    return Clock::now() + std::chrono::minutes(10);
}

std::vector<std::string> shell(const std::string& script)
{
    return {"/bin/sh", "-c", script};
}

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// An environment variable set while the scope lasts.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Builders that get through their pictures, fail on the way, never start or
// hang: each wait ends on each one's own account, and none is left running.
TEST(KernelBuilders, WaitForEachBuilderToGetReadyOrEnd)
{
    struct Case {
        const char* what;
        std::vector<std::string> command;
        bool built, ready, video;
    };
    const Case cases[] = {
        {"gets through its pictures, then ends when let go",
         shell("echo built; echo ready; echo video; exec cat > /dev/null"), true, true, true},
        {"says it is ready without saying it has built, lines split across writes",
         shell("printf 'rea'; printf 'dy\\nvid'; printf 'eo\\n'; exec cat > /dev/null"), true, true, true},
        {"gets ready, then fails before the video frame", shell("echo built; echo ready; exit 4"), true, true,
         false},
        {"builds, then fails", shell("echo built; exit 3"), true, false, false},
        {"fails at once", shell("exit 1"), false, false, false},
        {"cannot start", {"/nonexistent/orvel-kernel-builder"}, false, false, false},
    };
    std::vector<std::vector<std::string>> commands;
    for (const Case& c : cases)
        commands.push_back(c.command);
    KernelBuilders builders(commands);
    EXPECT_FALSE(builders.waitUntilBuilt(farAway()));
    EXPECT_FALSE(builders.waitUntilReady(farAway()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const KernelBuilders::Builder& builder = builders.builders()[i];
        EXPECT_EQ(builder.built, cases[i].built) << cases[i].what;
        EXPECT_EQ(builder.ready, cases[i].ready) << cases[i].what;
        if (!cases[i].ready) {
            EXPECT_TRUE(builder.ended) << cases[i].what;
        }
    }
    EXPECT_FALSE(builders.waitUntilVideoReady(farAway()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const KernelBuilders::Builder& builder = builders.builders()[i];
        EXPECT_EQ(builder.video, cases[i].video) << cases[i].what;
        EXPECT_EQ(builder.ended, !cases[i].video) << cases[i].what;
    }
    EXPECT_EQ(WEXITSTATUS(builders.builders()[2].status), 4);
    EXPECT_EQ(WEXITSTATUS(builders.builders()[3].status), 3);

    // Let go, the ones that got through end of their own accord.
    builders.waitUntilEnded(farAway());
    for (std::size_t i = 0; i < 2; ++i) {
        const KernelBuilders::Builder& builder = builders.builders()[i];
        EXPECT_TRUE(builder.ended) << cases[i].what;
        EXPECT_TRUE(WIFEXITED(builder.status) && WEXITSTATUS(builder.status) == 0) << cases[i].what;
        EXPECT_FALSE(processExists(builder.pid)) << cases[i].what;
    }
}

// A builder that hangs, before it is ready or afterwards (storing), is ended
// at its deadline.
TEST(KernelBuilders, EndBuildersThatMissTheirDeadline)
{
    const Clock::time_point passed = Clock::now();
    const auto endedBySignal = [](const KernelBuilders::Builder& builder) {
        return builder.ended && WIFSIGNALED(builder.status) && WTERMSIG(builder.status) == SIGKILL &&
               !processExists(builder.pid);
    };

    KernelBuilders hung({shell("exec sleep 1000")});
    EXPECT_FALSE(hung.waitUntilReady(passed));
    EXPECT_TRUE(endedBySignal(hung.builders()[0]));

    KernelBuilders storing({shell("echo ready; exec sleep 1000")});
    EXPECT_TRUE(storing.waitUntilReady(farAway()));
    EXPECT_FALSE(storing.builders()[0].ended);
    storing.waitUntilEnded(passed);
    EXPECT_TRUE(endedBySignal(storing.builders()[0]));
}

TEST(KernelBuilders, EndEveryBuilderStillRunningWhenDropped)
{
    std::vector<pid_t> pids;
    {
        KernelBuilders builders({shell("echo built; exec sleep 1000"), shell("exec sleep 1000")});
        for (const KernelBuilders::Builder& builder : builders.builders())
            pids.push_back(builder.pid);
    }
    for (pid_t pid : pids)
        EXPECT_FALSE(processExists(pid)) << pid;
}

TEST(KernelBuilders, ShareTheProgramsOut)
{
    const auto commands = kernelBuilderCommands("/opt/orvel/orvel-kernel-builder", 8, 3, "/opt/orvel/share");
    ASSERT_EQ(commands.size(), 3u);
    const std::string parent = std::to_string(::getpid());
    const char* shares[] = {"0,3,6", "1,4,7", "2,5"};
    for (std::size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(commands[i], (std::vector<std::string>{"/opt/orvel/orvel-kernel-builder", "--parent", parent,
                                                        "--resources", "/opt/orvel/share", "--programs",
                                                        shares[i]}));
    EXPECT_EQ(kernelBuilderCommands("b", 2, 5, "r").size(), 2u); // never more builders than programs

    {
        ScopedVariable count("ORVEL_KERNEL_BUILDERS", "3");
        EXPECT_EQ(kernelBuilderCount(8), 3u);
        EXPECT_EQ(kernelBuilderCount(2), 2u);
    }
    {
        ScopedVariable none("ORVEL_KERNEL_BUILDERS", "0");
        EXPECT_EQ(kernelBuilderCount(8), 0u);
    }
    EXPECT_LE(kernelBuilderCount(8), 8u);
    EXPECT_NE(kernelBuilderCount(8), 1u); // one builder is never worth it
}

TEST(KernelBuilders, RefuseCommandLinesTheyCannotUse)
{
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"orvel-kernel-builder"},
             {"orvel-kernel-builder", "--parent", "12", "--resources", "/r"},
             {"orvel-kernel-builder", "--parent", "x", "--resources", "/r", "--programs", "0"},
             {"orvel-kernel-builder", "--parent", "12", "--resources", "/r", "--programs", "0,,1"},
             {"orvel-kernel-builder", "--parent", "12", "--resources", "/r", "--programs", "0", "--extra", "1"},
             {"orvel-kernel-builder", "--parent", "12", "--resources", "/r", "--programs"}})
        EXPECT_EQ(kernelBuilderMain(arguments), 2) << arguments.size();
}

// The real builder, for the fast-math program, with caches of its own: it
// builds, gets ready with what it compiled in PoCL's disk cache, and once
// let go (it then stores binaries at the lowest priority, which a busy
// machine may hold up for long) it is ended at once and leaves nothing
// running.
TEST(KernelBuilders, TheBuilderCompilesItsShareIntoTheCaches)
{
    const gpu::Device* device = gpu::Device::shared();
    ASSERT_NE(device, nullptr);
    const fs::path executable = kernelBuilderExecutable();
    ASSERT_TRUE(fs::exists(executable)) << executable;
    EXPECT_EQ(kernelBuildersUsable(*device, executable),
              !device->isGpu() && device->platformName().find("Portable Computing Language") != std::string::npos);

    test::TempDir caches;
    const fs::path poclCache = caches.path() / "pocl";
    ScopedVariable pocl("POCL_CACHE_DIR", poclCache.string());
    ScopedVariable ours("ORVEL_KERNEL_CACHE_DIR", (caches.path() / "orvel").string());
    const auto programs = render::engineProgramSources(*device, resourceDirectory());
    EXPECT_FALSE(kernelsPrepared(*device, programs));

    // One builder a program; only the last, the fast-math program's, runs.
    const auto commands = kernelBuilderCommands(executable, programs.size(), programs.size(), resourceDirectory());
    ASSERT_EQ(commands.size(), programs.size());
    EXPECT_EQ(commands.back().back(), std::to_string(programs.size() - 1));
    KernelBuilders builders({commands.back()});
    EXPECT_TRUE(builders.waitUntilReady(farAway()));
    EXPECT_TRUE(builders.builders()[0].built);
    EXPECT_FALSE(builders.builders()[0].ended);
    // Ready once a preview-sized photograph's kernels are compiled, its
    // grain in tiles among them; then the video frame's.
    if (device->platformName().find("Portable Computing Language") != std::string::npos) {
        std::size_t files = 0;
        bool tiles = false;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(poclCache, error); !error && it != fs::end(it);
             it.increment(error)) {
            files += it->is_regular_file() ? 1 : 0;
            tiles = tiles || it->path().filename() == "extraGrainTiles.so";
        }
        EXPECT_GT(files, 0u) << poclCache;
        EXPECT_TRUE(tiles) << poclCache;
    }
    EXPECT_TRUE(builders.waitUntilVideoReady(farAway()));
    EXPECT_FALSE(builders.builders()[0].ended);
    const pid_t pid = builders.builders()[0].pid;
    builders.waitUntilEnded(Clock::now());
    EXPECT_TRUE(builders.builders()[0].ended);
    EXPECT_FALSE(processExists(pid));

    markKernelsPrepared(*device, programs);
    EXPECT_TRUE(kernelsPrepared(*device, programs));
}

// The precise program's parts are dealt by the compile costs of the kernels
// a first picture takes from it: the preparation's photographs, rendered
// with every program a placeholder (nothing compiles), dispatch exactly the
// kernels of the photographs' table, and the video frame exactly those of
// the video frame's table besides, less those an engine takes from the
// fast-math program. A new kernel left out would count as free and could
// load one part, and so every cold start, with seconds of compiling.
TEST(KernelBuilders, TheCompileCostTableHoldsTheKernelsOfTheFirstPictures)
{
    const gpu::Device& device = *gpu::Device::shared();
    const auto programs = render::engineProgramSources(device, resourceDirectory());
    render::buildOnlyEnginePrograms({});
    struct Restore {
        ~Restore() { render::buildEveryEngineProgram(); }
    } restore;

    RenderEngine engine;
    // The precise program's kernels the pictures dispatch, sorted.
    const auto dispatchedBy = [&](PreparationPictures pictures) {
        const std::map<std::string, std::uint64_t> before = gpu::Program::skippedDispatches();
        renderPreparationPictures(pictures);
        const std::map<std::string, std::uint64_t> after = gpu::Program::skippedDispatches();
        std::vector<std::string> dispatched;
        for (const auto& [kernel, count] : after) {
            const auto earlier = before.find(kernel);
            if (count == (earlier == before.end() ? 0 : earlier->second))
                continue;
            EXPECT_TRUE(engine.pipelines.count(kernel)) << kernel;
            if (engine.pipelines.count(kernel) &&
                engine.pipelines.at(kernel).program().kernelNames() != programs.back().kernels)
                dispatched.push_back(kernel);
        }
        return dispatched;
    };
    const auto listed = [](std::span<const render::KernelCompileCost> table) {
        std::vector<std::string> names;
        for (const render::KernelCompileCost& cost : table)
            names.emplace_back(cost.kernel);
        std::sort(names.begin(), names.end());
        return names;
    };

    const std::vector<std::string> photographs = dispatchedBy(PreparationPictures::photographs);
    EXPECT_EQ(photographs, listed(render::firstPictureKernelCosts));
    std::vector<std::string> added;
    for (const std::string& kernel : dispatchedBy(PreparationPictures::videoFrame))
        if (!std::binary_search(photographs.begin(), photographs.end(), kernel))
            added.push_back(kernel);
    EXPECT_EQ(added, listed(render::videoFrameKernelCosts));

    // All of them is the two.
    std::vector<std::string> both = photographs;
    both.insert(both.end(), added.begin(), added.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(dispatchedBy(PreparationPictures::all), both);
}

} // namespace
} // namespace orvel
