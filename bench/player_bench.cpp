// The preview player with the film look on the default OpenCL device.
//
// BM_RollPlayback/look/1920x1080: a 2 s 24 fps 1080p H.264 clip with the
//   "look" recipe of the pipeline benchmarks, at preview scale 0.5 (960 x
//   540). Timed: the player's pipeline unpaced (the segment frame source,
//   scaling to the render size as it converts, and the compositor with
//   display output, one frame drawn while the next decodes). Counters: fps,
//   decode_fps (the segment frame source alone); then the clip played once
//   at real time on the steady clock: shown, dropped (made, then dropped for
//   a later frame due at the same moment or for having waited while the
//   renderer was made), not_shown (frames of the timeline the player did not
//   show: never asked for, or dropped) and lag_ms (the most the frame on the
//   screen lay behind the clock). The pass starts from a paused seek to the
//   start, Play pressed as soon as its frame is on the screen.
// BM_RollPlayback/look/3840x2160-hevc10/quarter and .../half: the same for a
//   2 s 24 fps 2160p HEVC Main10 clip of moving, noisy test pictures that
//   ffmpeg writes at start-up, at preview scale 0.25 (960 x 540) and 0.5
//   (1920 x 1080).
// BM_RollPlayback/memory/3840x2160-hevc10x5: a roll of five such clips at
//   preview scale 0.25, played three times at real time. Counters: the
//   resident memory after each pass (rss_pass1_mb ... rss_pass3_mb) and the
//   growth from the first pass to the third (growth_pct).
// BM_RollSeek/exact/1920x1080: random exact seeks of the player, paused,
//   into a 10 s clip with a keyframe every 2 s, from the call to the frame
//   shown. Counters: median_ms.
// BM_RollSeek/step/1920x1080: the next frame after the one shown (the
//   decoder goes on). Counters: median_ms.
#include "OrvelVideo/media/SegmentFrameSource.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "bench/render-file/RenderFile.h"
#include "tests/support/TestMovie.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvel;

namespace {

fs::path scratch()
{
    static const fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("orvel-player-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

VideoThumbnailCache& thumbnailCache()
{
    static VideoThumbnailCache cache(scratch() / "cache");
    return cache;
}

fs::path h264Movie(const std::string& name, int frames, int keyframeInterval)
{
    const auto path = scratch() / name;
    if (!fs::exists(path)) {
        test::TestMovieSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.frameDurationTimescale = 24;
        spec.frameCount = frames;
        spec.keyframeInterval = keyframeInterval;
        test::writeTestMovie(path, spec);
    }
    return path;
}

// 2 s of 2160p HEVC Main10 at 24 fps: ffmpeg's moving test pattern with
// grain, so the decoder works as on real footage.
fs::path hevc10Movie()
{
    const auto path = scratch() / "hevc10.mp4";
    if (!fs::exists(path)) {
        const std::string command =
            "ffmpeg -hide_banner -nostdin -v error -f lavfi "
            "-i 'testsrc2=size=3840x2160:rate=24,noise=alls=12:allf=t' -t 2 "
            "-c:v libx265 -preset ultrafast -x265-params log-level=none -pix_fmt yuv420p10le "
            "-tag:v hvc1 '" +
            path.string() + "'";
        if (std::system(command.c_str()) != 0 || !fs::exists(path))
            throw std::runtime_error("ffmpeg could not write the HEVC Main10 clip");
    }
    return path;
}

PreparedVideoRoll lookRoll(const std::vector<fs::path>& paths, double scale)
{
    std::vector<VideoClip> clips;
    for (const auto& path : paths) {
        auto clip = VideoClip::inspect(path, 1, {}, {&thumbnailCache(), {}});
        clip.recipe = renderfile::exampleRecipe("look");
        clips.push_back(std::move(clip));
    }
    return VideoCompositionBuilder::make(clips, scale, std::nullopt, true);
}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "player_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

bool runUntil(const std::function<bool()>& done, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

std::unique_ptr<RollPlayer> makePlayer()
{
    application();
    RollPlayer::Options options;
    options.audioSink = [] { return nullptr; };
    return std::make_unique<RollPlayer>(options);
}

std::shared_ptr<RollPlayerItem> itemOf(const PreparedVideoRoll& roll)
{
    return std::make_shared<RollPlayerItem>(std::make_shared<RollTimeline>(roll.asset), roll.composition);
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Plays the item once from its start at real time; false when it did not
// end in time.
bool playOnce(RollPlayer& player, double seconds)
{
    player.seek(0, 0, 0);
    if (!runUntil([&] { return player.shownFrame() && player.shownFrame()->time == 0; }, 60))
        return false;
    bool ended = false;
    const auto connection = QObject::connect(&player, &RollPlayer::playedToEnd, [&] { ended = true; });
    player.play();
    const bool done = runUntil([&] { return ended; }, seconds);
    QObject::disconnect(connection);
    return done;
}

void rollPlayback(benchmark::State& state, const PreparedVideoRoll& roll)
{
    const auto& composition = roll.composition;
    const int frames =
        int(std::llround(roll.asset.duration.seconds() / composition.frameDuration.seconds()));
    const auto longer = std::int64_t(std::max(composition.renderWidth, composition.renderHeight));
    auto compositor = std::make_unique<VideoCompositor>();
    {
        // The engine and its kernels are made by the first frame, before
        // the timing.
        SegmentFrameSource source(roll.asset);
        source.setMaximumDimension(longer);
        std::promise<void> done;
        FrameRequest request;
        request.compositionTime = {0, 1};
        request.instruction = composition.instruction;
        request.source = source.frame({0, 1});
        request.outputWidth = std::size_t(composition.renderWidth);
        request.outputHeight = std::size_t(composition.renderHeight);
        request.frameDuration = composition.frameDuration;
        request.finish = [&](FrameOutcome) { done.set_value(); };
        compositor->startRequest(std::move(request));
        done.get_future().wait();
    }
    {
        // The decoding stage alone, for where the time goes.
        SegmentFrameSource source(roll.asset);
        source.setMaximumDimension(longer);
        const auto began = std::chrono::steady_clock::now();
        for (int k = 0; k < frames; ++k)
            benchmark::DoNotOptimize(source.frame(multiplied(composition.frameDuration, k)));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        state.counters["decode_fps"] = frames / took;
    }
    std::int64_t made = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SegmentFrameSource source(roll.asset);
        source.setMaximumDimension(longer);
        std::mutex lock;
        std::condition_variable changed;
        int outstanding = 0;
        std::string failure;
        for (int k = 0; k < frames; ++k) {
            const MediaTime time = multiplied(composition.frameDuration, k);
            auto frame = source.frame(time);
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return outstanding < 1; });
                ++outstanding;
            }
            FrameRequest request;
            request.compositionTime = time;
            request.instruction = composition.instruction;
            request.source = std::move(frame);
            request.outputWidth = std::size_t(composition.renderWidth);
            request.outputHeight = std::size_t(composition.renderHeight);
            request.frameDuration = composition.frameDuration;
            request.finish = [&](FrameOutcome outcome) {
                std::lock_guard guard(lock);
                if (outcome.kind != FrameOutcome::Kind::frame && failure.empty())
                    failure = outcome.error.empty() ? "cancelled" : outcome.error;
                --outstanding;
                changed.notify_all();
            };
            compositor->startRequest(std::move(request));
        }
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return outstanding == 0; });
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        made += frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["fps"] = double(made) / seconds;

    // Once at real time, after a first pass that makes the player's
    // renderer and learns what frames cost.
    compositor.reset(); // its engine would count against the player's video memory budget
    auto player = makePlayer();
    std::string failure;
    QObject::connect(player.get(), &RollPlayer::failed, [&](const QString& message) { failure = message.toStdString(); });
    player->replaceCurrentItem(itemOf(roll));
    runUntil([&] { return player->shownFrame() != nullptr || !failure.empty(); }, 60);
    const double length = roll.asset.duration.seconds() + 30;
    if (!playOnce(*player, length) || (player->resetStatistics(), !playOnce(*player, length))) {
        state.SkipWithError(failure.empty() ? "the roll did not play to its end" : failure.c_str());
        return;
    }
    const auto stats = player->statistics();
    state.counters["shown"] = double(stats.shown);
    state.counters["dropped"] = double(stats.dropped);
    state.counters["not_shown"] = double(stats.missed);
    state.counters["lag_ms"] = stats.largestLag * 1000;
}

void rollMemory(benchmark::State& state)
{
    // Five clips of their own (each opens its own decoder).
    const auto movie = hevc10Movie();
    std::vector<fs::path> paths;
    for (int k = 0; k < 5; ++k) {
        const auto path = scratch() / ("roll-" + std::to_string(k) + ".mp4");
        if (!fs::exists(path))
            fs::copy_file(movie, path);
        paths.push_back(path);
    }
    const auto roll = lookRoll(paths, 0.25);
    auto player = makePlayer();
    player->replaceCurrentItem(itemOf(roll));
    runUntil([&] { return player->shownFrame() != nullptr; }, 60);
    std::vector<double> resident;
    for (auto _ : state) {
        resident.clear();
        for (int pass = 0; pass < 3; ++pass) {
            if (!playOnce(*player, roll.asset.duration.seconds() + 60)) {
                state.SkipWithError("the roll did not play to its end");
                return;
            }
            resident.push_back(residentMegabytes());
        }
    }
    for (std::size_t pass = 0; pass < resident.size(); ++pass)
        state.counters["rss_pass" + std::to_string(pass + 1) + "_mb"] = resident[pass];
    if (resident.size() == 3)
        state.counters["growth_pct"] = (resident[2] / resident[0] - 1) * 100;
}

void rollSeek(benchmark::State& state, bool step)
{
    const auto roll = lookRoll({h264Movie("seek.mp4", 240, 48)}, 0.5);
    auto player = makePlayer();
    player->replaceCurrentItem(itemOf(roll));
    runUntil([&] { return player->shownFrame() != nullptr; }, 60);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> frames(0, 239);
    std::vector<double> took;
    int frame = 0;
    for (auto _ : state) {
        frame = step ? (frame + 1) % 240 : frames(random);
        const double time = (frame + 0.5) / 24;
        const auto sequence = player->shownFrame()->sequence;
        const auto began = std::chrono::steady_clock::now();
        player->seek(time, 0, 0);
        if (!runUntil([&] { return player->shownFrame()->sequence != sequence; }, 30)) {
            state.SkipWithError("no frame shown");
            return;
        }
        took.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    std::sort(took.begin(), took.end());
    state.counters["median_ms"] = took.empty() ? 0 : took[took.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("BM_RollPlayback/look/1920x1080",
                                 [](benchmark::State& state) {
                                     rollPlayback(state, lookRoll({h264Movie("play.mp4", 48, 12)}, 0.5));
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    for (const auto& [name, scale] : {std::pair{"quarter", 0.25}, std::pair{"half", 0.5}})
        benchmark::RegisterBenchmark((std::string("BM_RollPlayback/look/3840x2160-hevc10/") + name).c_str(),
                                     [scale = scale](benchmark::State& state) {
                                         rollPlayback(state, lookRoll({hevc10Movie()}, scale));
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    benchmark::RegisterBenchmark("BM_RollPlayback/memory/3840x2160-hevc10x5", rollMemory)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_RollSeek/exact/1920x1080",
                                 [](benchmark::State& state) { rollSeek(state, false); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("BM_RollSeek/step/1920x1080",
                                 [](benchmark::State& state) { rollSeek(state, true); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
    return 0;
}
