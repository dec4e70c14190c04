// The preview player with the film look on the default OpenCL device.
//
// BM_RollPlayback/look/1920x1080: a 2 s 24 fps 1080p H.264 clip with the
//   "look" recipe of the pipeline benchmarks, at preview scale 0.5 (960 x
//   540). Timed: the player's pipeline unpaced (the segment frame source and
//   the compositor with display output, three requests outstanding).
//   Counters: fps, decode_fps (the segment frame source alone), and
//   dropped and shown (frames the player dropped for
//   being late and showed, playing the clip once at real time on the steady
//   clock; frames it never asked for, being behind, are neither).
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
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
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

PreparedVideoRoll benchRoll(const std::string& name, int frames, int keyframeInterval)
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
    static VideoThumbnailCache cache(scratch() / "cache");
    auto clip = VideoClip::inspect(path, 1, {}, {&cache, {}});
    clip.recipe = renderfile::exampleRecipe("look");
    return VideoCompositionBuilder::make({clip}, 0.5, std::nullopt, true);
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

void rollPlayback(benchmark::State& state)
{
    const auto roll = benchRoll("play.mp4", 48, 12);
    const auto& composition = roll.composition;
    VideoCompositor compositor;
    std::int64_t frames = 0;
    {
        // The engine and its kernels are made by the first frame, before
        // the timing.
        SegmentFrameSource source(roll.asset);
        std::promise<void> done;
        FrameRequest request;
        request.compositionTime = {0, 1};
        request.instruction = composition.instruction;
        request.source = source.frame({0, 1});
        request.outputWidth = std::size_t(composition.renderWidth);
        request.outputHeight = std::size_t(composition.renderHeight);
        request.frameDuration = composition.frameDuration;
        request.finish = [&](FrameOutcome) { done.set_value(); };
        compositor.startRequest(std::move(request));
        done.get_future().wait();
    }
    {
        // The decoding stage alone, for where the time goes.
        SegmentFrameSource source(roll.asset);
        const auto began = std::chrono::steady_clock::now();
        for (int k = 0; k < 48; ++k)
            benchmark::DoNotOptimize(source.frame(multiplied(composition.frameDuration, k)));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        state.counters["decode_fps"] = 48 / took;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SegmentFrameSource source(roll.asset);
        std::mutex lock;
        std::condition_variable changed;
        int outstanding = 0;
        std::string failure;
        for (int k = 0; k < 48; ++k) {
            const MediaTime time = multiplied(composition.frameDuration, k);
            auto frame = source.frame(time);
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return outstanding < 3; });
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
            compositor.startRequest(std::move(request));
        }
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return outstanding == 0; });
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        frames += 48;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["fps"] = double(frames) / seconds;

    // Once at real time.
    auto player = makePlayer();
    player->replaceCurrentItem(itemOf(roll));
    runUntil([&] { return player->shownFrame() != nullptr; }, 60);
    // Played once first: the latency is learnt.
    player->play();
    runUntil([&] { return !player->isPlaying(); }, 30);
    player->seek(0, 0, 0);
    runUntil([&] { return player->shownFrame()->time == 0; }, 30);
    const auto droppedBefore = player->droppedFrames();
    bool ended = false;
    int shown = 0;
    QObject::connect(player.get(), &RollPlayer::playedToEnd, [&] { ended = true; });
    QObject::connect(player.get(), &RollPlayer::frameShown, [&] { ++shown; });
    player->play();
    runUntil([&] { return ended; }, 30);
    state.counters["dropped"] = double(player->droppedFrames() - droppedBefore);
    state.counters["shown"] = double(shown);
}

void rollSeek(benchmark::State& state, bool step)
{
    const auto roll = benchRoll("seek.mp4", 240, 48);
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
    benchmark::RegisterBenchmark("BM_RollPlayback/look/1920x1080", rollPlayback)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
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
