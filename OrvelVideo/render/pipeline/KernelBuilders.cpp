/*
 * Starts helper processes that compile the engine's programs and kernels, follows their progress
 * over pipes, and holds the code that runs inside such a helper. On the application's side each
 * command line becomes one process, and a single poll loop reads the lines it writes, raises its
 * stage flags and reaps it when it ends. On the helper's side those lines are written in a fixed
 * order, after which it blocks on its standard input until the application closes it. A mark in
 * the program binary cache lets a later start see that the work was done.
 */
#include "OrvelVideo/render/pipeline/KernelBuilders.h"

#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/Program.h"
#include "OrvelCore/gpu/ProgramBinaryCache.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/engine/EnginePrograms.h"
#include "OrvelVideo/render/pipeline/EnginePreparation.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace orvel {

namespace {

// kernelBuilderMain writes these and wait() searches for them, so both sides must use the same
// text. The newline makes a match mean that the whole line has arrived.
constexpr const char* builtLine = "built\n";
constexpr const char* readyLine = "ready\n";
constexpr const char* videoLine = "video\n";

// The whole text as a non-negative number, or none.
std::optional<std::size_t> parseCount(std::string_view text)
{
    std::size_t value = 0;
    // from_chars takes no leading space or sign for an unsigned value and reports overflow as an
    // error. For "12x" it stops at the x, so `end` is short of the text's end and the result is
    // none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    // A negative timeout would make poll() wait without limit, so a passed deadline becomes 0. The
    // cap only splits a long wait: with 90 s left, wait() polls for up to 60 s, then again for the
    // rest.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // The -1 makes a second call do nothing and tells wait() to leave this descriptor out of its
    // poll list.
    fd = -1;
}

// The mark's key: every program's source and options, on this device.
Sha256Digest preparedKey(const gpu::Device& device, const std::vector<render::EngineProgramSource>& programs)
{
    std::string text = "kernels prepared by the engine's preparation\n";
    // One line per program, hash then options, so a change to a source, an option, or the number
    // or order of the programs gives another key and the old mark is no longer found.
    for (const render::EngineProgramSource& program : programs) {
        text += hexString(sha256(program.source));
        text += ' ';
        text += gpu::Program::optionsFor(device, program.options);
        text += '\n';
    }
    return gpu::ProgramBinaryKey::of(device, text, "mark").digest();
}

} // namespace

KernelBuilders::KernelBuilders(const std::vector<std::vector<std::string>>& commands)
{
    builders_.reserve(commands.size());
    for (const std::vector<std::string>& command : commands) {
        Builder builder;
        int pipeEnds[2], inputEnds[2];
        // Close-on-exec keeps all four ends out of other programs this process starts. A stray
        // copy of an input's write end would stop the builder from seeing the end of its input.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe2");
        if (::pipe2(inputEnds, O_CLOEXEC) != 0) {
            // close() may change errno, so the reason is kept before cleaning up.
            const int error = errno;
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            throw std::system_error(error, std::generic_category(), "pipe2");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child in this order: the pipe ends must be duplicated onto 0 and
        // 1 before everything from 3 up is closed. The duplicates do not inherit close-on-exec.
        posix_spawn_file_actions_adddup2(&actions, inputEnds[0], 0);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // posix_spawn wants mutable, null-terminated strings, so the words are copied, and the
        // copy must outlive the call. An empty command leaves only the null pointer in argv, and
        // ENOENT stands in for the spawn.
        std::vector<std::string> words = command;
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned =
            argv.size() > 1 ? posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) : ENOENT;
        // The child has its own copies by now. If this process kept the write end of the output
        // pipe, read() in wait() would never report its end after the builder is gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        ::close(inputEnds[0]);
        if (spawned != 0) {
            ::close(pipeEnds[0]);
            ::close(inputEnds[1]);
            // Marked at once so that end() returns early: pid is still -1, and kill() with -1
            // would signal every process this user may signal.
            builder.ended = true;
        } else {
            builder.pid = pid;
            builder.input = inputEnds[1];
            builder.output = pipeEnds[0];
            builder.exit = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); // -1 on kernels without pidfds
        }
        builders_.push_back(builder);
    }
}

KernelBuilders::~KernelBuilders()
{
    for (Builder& builder : builders_)
        end(builder);
}

// Blocks until the process has ended, so it is called after SIGKILL, once the pidfd is readable,
// or, without a pidfd, once the output has closed. The stage flags stay as they were: a builder
// that said "built" and then died still counts as built.
void KernelBuilders::reap(Builder& builder)
{
    // A second waitpid could not find this child again, and its process id may belong to another
    // process by then.
    if (builder.ended)
        return;
    int status = 0;
    while (::waitpid(builder.pid, &status, 0) < 0 && errno == EINTR) {
    }
    builder.status = status;
    builder.ended = true;
    closeQuietly(builder.input);
    closeQuietly(builder.output);
    closeQuietly(builder.exit);
}

// SIGKILL cannot be caught or ignored, which keeps the blocking wait in reap() short.
void KernelBuilders::end(Builder& builder)
{
    if (builder.ended)
        return;
    ::kill(builder.pid, SIGKILL);
    reap(builder);
}

bool KernelBuilders::reached(const Builder& builder, Stage stage)
{
    switch (stage) {
    case Stage::built:
        return builder.built;
    case Stage::ready:
        return builder.ready;
    case Stage::video:
        return builder.video;
    case Stage::ended:
        return builder.ended;
    }
    return builder.ended;
}

// Each round rebuilds the poll list from the builders that have neither ended nor reached the
// stage, and the loop stops when that list is empty. A builder that ended early no longer holds up
// the others but makes the result false, unless the stage is `ended`.
bool KernelBuilders::wait(std::chrono::steady_clock::time_point deadline, Stage stage)
{
    for (;;) {
        std::vector<pollfd> watched;
        // Runs parallel to `watched`: entry i of both belongs together, so each push to one needs
        // a push to the other.
        std::vector<std::pair<Builder*, bool>> owners; // the builder, and whether the fd is its exit
        for (Builder& builder : builders_) {
            if (builder.ended || reached(builder, stage))
                continue;
            if (builder.output >= 0) {
                // Pushed ahead of the exit descriptor, so when both are readable in one round the
                // last lines are read before reap() closes the pipe.
                watched.push_back({builder.output, POLLIN, 0});
                owners.emplace_back(&builder, false);
            }
            if (builder.exit >= 0) {
                watched.push_back({builder.exit, POLLIN, 0});
                owners.emplace_back(&builder, true);
            } else if (builder.output < 0) {
                // No pidfd and its output closed: it has ended, or is about to.
                reap(builder);
            }
        }
        if (watched.empty())
            break;
        // Builders that missed the deadline are killed and keep their flags, so the result is
        // false. For Stage::ended the kill itself reaches the stage, and the result is true.
        if (std::chrono::steady_clock::now() >= deadline) {
            for (Builder& builder : builders_)
                if (!reached(builder, stage))
                    end(builder);
            break;
        }
        const int count = ::poll(watched.data(), watched.size(), millisecondsUntil(deadline));
        if (count < 0 && errno != EINTR)
            break;
        // After a timeout `count` is 0 and after EINTR it is -1; both skip the loop, and the next
        // round checks the deadline again.
        for (std::size_t i = 0; i < watched.size() && count > 0; ++i) {
            if (watched[i].revents == 0)
                continue;
            Builder& builder = *owners[i].first;
            if (builder.ended)
                continue;
            if (owners[i].second) {
                reap(builder);
                continue;
            }
            char bytes[256];
            // poll() has reported data or a hang-up, so this does not block. Whatever exceeds 256
            // bytes is read in a later round.
            const ssize_t got = ::read(builder.output, bytes, sizeof bytes);
            if (got > 0) {
                // Text is gathered across reads, as a line may arrive in pieces: "bui" and then
                // "lt\n" still match. A later line also sets the flags of the stages before it.
                builder.said.append(bytes, static_cast<std::size_t>(got));
                if (builder.said.find(builtLine) != std::string::npos)
                    builder.built = true;
                if (builder.said.find(readyLine) != std::string::npos)
                    builder.built = builder.ready = true;
                if (builder.said.find(videoLine) != std::string::npos)
                    builder.built = builder.ready = builder.video = true;
                // Lines already seen are held in the flags, so old text can go. At 4200 bytes the
                // first 4136 are dropped; the 64 kept are longer than any of the three lines, so
                // one cut off at the end can still be completed.
                if (builder.said.size() > 4096)
                    builder.said.erase(0, builder.said.size() - 64);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // Left open, a closed pipe would wake poll() at once in every round. From here the
                // pidfd alone reports the exit, or, without one, the next round reaps the builder.
                closeQuietly(builder.output);
            }
        }
    }
    // Also true when there are no builders at all.
    return std::all_of(builders_.begin(), builders_.end(), [&](const Builder& b) { return reached(b, stage); });
}

bool KernelBuilders::waitUntilBuilt(std::chrono::steady_clock::time_point deadline)
{
    return wait(deadline, Stage::built);
}

bool KernelBuilders::waitUntilReady(std::chrono::steady_clock::time_point deadline)
{
    return wait(deadline, Stage::ready);
}

bool KernelBuilders::waitUntilVideoReady(std::chrono::steady_clock::time_point deadline)
{
    return wait(deadline, Stage::video);
}

void KernelBuilders::waitUntilEnded(std::chrono::steady_clock::time_point deadline)
{
    // The builder's read of its standard input returns 0 once this end is closed, which is its
    // signal to go on. Waiting first would hold it there until the deadline.
    for (Builder& builder : builders_)
        closeQuietly(builder.input);
    wait(deadline, Stage::ended);
    // Does nothing for builders already reaped; it catches those left running when wait() stops on
    // a poll() error.
    for (Builder& builder : builders_)
        end(builder);
}

std::filesystem::path kernelBuilderExecutable()
{
    return executableDirectory() / "orvel-kernel-builder";
}

std::size_t kernelBuilderCount(std::size_t programCount)
{
    // "6" with 4 programs gives 4. Text that is not a plain number is ignored, and the CPU count
    // decides.
    if (const char* value = std::getenv("ORVEL_KERNEL_BUILDERS"); value && *value)
        if (const auto count = parseCount(value))
            return std::min(*count, programCount);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Counts the CPUs allowed to the calling thread, which may be fewer than the machine has. 8
    // CPUs and 5 programs give 5 builders; a failed call counts as one CPU and so gives none.
    const std::size_t available =
        ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? static_cast<std::size_t>(CPU_COUNT(&cpus)) : 1;
    return available < 2 ? 0 : std::min(available, programCount);
}

std::vector<std::vector<std::string>> kernelBuilderCommands(const std::filesystem::path& executable,
                                                            std::size_t programCount, std::size_t count,
                                                            const std::filesystem::path& resourceFolder)
{
    std::vector<std::vector<std::string>> commands;
    // Deals the programs out in turn: 7 programs for 3 builders give "0,3,6", "1,4" and "2,5". The
    // bound on programCount keeps a builder from getting an empty list, which kernelBuilderMain
    // refuses.
    for (std::size_t first = 0; first < count && first < programCount; ++first) {
        std::string programs;
        for (std::size_t index = first; index < programCount; index += count)
            programs += (programs.empty() ? "" : ",") + std::to_string(index);
        commands.push_back({executable.string(), "--parent", std::to_string(::getpid()), "--resources",
                            resourceFolder.string(), "--programs", programs});
    }
    return commands;
}

bool kernelBuildersUsable(const gpu::Device& device, const std::filesystem::path& executable)
{
    if (device.isGpu() || device.platformName().find("Portable Computing Language") == std::string::npos)
        return false;
    if (const char* cache = std::getenv("POCL_KERNEL_CACHE"); cache && std::string_view(cache) == "0")
        return false;
    // The file type is checked as well because X_OK also succeeds for a folder that may be
    // entered.
    struct stat info {};
    return ::stat(executable.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(executable.c_str(), X_OK) == 0;
}

bool kernelsPrepared(const gpu::Device& device, const std::vector<render::EngineProgramSource>& programs)
{
    // Only the presence of the entry counts; its content is not looked at.
    return gpu::ProgramBinaryCache::standard().load(preparedKey(device, programs)).has_value();
}

void markKernelsPrepared(const gpu::Device& device, const std::vector<render::EngineProgramSource>& programs)
{
    try {
        gpu::ProgramBinaryCache::standard().store(preparedKey(device, programs), "prepared");
    } catch (const std::exception&) {
        // Only the next start is slower: it starts builders again, which
        // find PoCL's cache full.
    }
}

int kernelBuilderMain(const std::vector<std::string>& arguments)
{
    std::optional<std::size_t> parent;
    std::optional<std::filesystem::path> resources;
    std::vector<std::size_t> programs;
    // Argument 0 is the program's path, and the rest are read as pairs of name and value.
    for (std::size_t i = 1; i + 1 < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        const std::string& value = arguments[i + 1];
        if (name == "--parent") {
            parent = parseCount(value);
        } else if (name == "--resources") {
            resources = value;
        } else if (name == "--programs") {
            // For "0,3,6" start goes 0, 2, 4 and then 6, past the size of 5. A missing comma gives
            // npos, which min() turns into the end of the text. Since start may equal the size, an
            // empty list or a trailing comma yields an empty piece and status 2.
            for (std::size_t start = 0; start <= value.size();) {
                const std::size_t end = std::min(value.find(',', start), value.size());
                const auto index = parseCount(std::string_view(value).substr(start, end - start));
                if (!index)
                    return 2;
                programs.push_back(*index);
                start = end + 1;
            }
        } else {
            return 2;
        }
    }
    // The path plus whole pairs is an odd number of arguments. An even number means a last name
    // without its value, which the loop above passes over.
    if (!parent || !resources || programs.empty() || arguments.size() % 2 == 0)
        return 2;
    // Ends with the thread of the application that started it, and not at
    // all when that has already gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Must follow prctl(): a parent that died before the signal was set up never triggers it, but
    // getppid() then no longer gives its id.
    if (static_cast<std::size_t>(::getppid()) != *parent)
        return 1;
    ::setenv("ORVEL_RESOURCE_DIR", resources->c_str(), 1);

    const gpu::Device* device = gpu::Device::shared();
    if (!device)
        return 1;
    try {
        // Its programs first, which the application can then build from
        // PoCL's cache while the builders compile kernels.
        render::buildOnlyEnginePrograms(programs);
        const std::vector<render::EngineProgramSource> sources = render::engineProgramSources(*device, *resources);
        for (std::size_t index : programs)
            if (index < sources.size())
                render::buildEngineProgram(*device, sources, index);
        // Written straight to the descriptor, as stdio would hold the line in a buffer when the
        // output is a pipe.
        if (::write(1, builtLine, std::char_traits<char>::length(builtLine)) < 0)
            return 1;
        renderPreparationPictures(PreparationPictures::photographs);
        if (::write(1, readyLine, std::char_traits<char>::length(readyLine)) < 0)
            return 1;
        // A first preview waits for no more: the video frame's kernels come
        // after, below the priority of the application's first pictures.
        ::setpriority(PRIO_PROCESS, 0, 10);
        renderPreparationPictures(PreparationPictures::videoFrame);
    } catch (const std::exception&) {
        return 1;
    }
    if (::write(1, videoLine, std::char_traits<char>::length(videoLine)) < 0)
        return 1;
    // Until the application has its first pictures.
    for (;;) {
        // Bytes that arrive are thrown away; only the end of the input, or an error other than
        // EINTR, ends the wait.
        char byte = 0;
        const ssize_t got = ::read(0, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }

    // What is left only makes later starts faster: the program binaries,
    // whose making compiles every kernel of a program once more on PoCL.
    ::setpriority(PRIO_PROCESS, 0, 19);
    // All three stages have been reported by now, so a failure here still ends with status 0.
    // Binaries already stored are not made again.
    try {
        const std::vector<render::EngineProgramSource> sources = render::engineProgramSources(*device, *resources);
        for (std::size_t index : programs)
            if (index < sources.size() &&
                !gpu::Program::hasStoredBinary(*device, sources[index].source, sources[index].options))
                gpu::Program::storeBinary(*device, sources[index].source, sources[index].options);
    } catch (const std::exception&) {
    }
    return 0;
}

} // namespace orvel
