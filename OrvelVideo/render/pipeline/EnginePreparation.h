#pragma once

#include "OrvelCore/services/EngineReadiness.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvel {

// Gets the render engines of the process ready before any view asks for a
// picture, on a thread of its own: a new engine spends most of its first
// picture compiling kernels, seconds to tens of seconds on a CPU device
// whose kernel cache is empty (a new user, an update that changed a kernel).
//
// The application's preparation (shared()) first lets kernel builders
// (KernelBuilders.h) compile the engine's kernels side by side into PoCL's
// disk cache when they can help (a CPU device, a cache that holds nothing
// from an earlier start), and waits for them; then builds the engine's
// programs through gpu::Program::build, so an engine made meanwhile waits
// for the same builds instead of compiling again; renders the preparation's
// pictures (renderPreparationPictures) on an engine of its own, so the
// kernels a first preview dispatches are compiled when it comes; reports
// that it is ready; then waits for the builders to store the programs'
// binaries in the program binary cache, and keeps those still missing
// itself. With builders, it is ready once the photographs' kernels are
// compiled: the builders compile the video frame's next. What every builder
// compiled is in PoCL's cache, for a first preview or frame to load, so the
// preparation renders a picture itself only when a builder did not get
// through it (the photographs before reporting that it is ready, the video
// frame after).
class EnginePreparation final : public EngineReadiness {
public:
    // What a preparation does, in order: `prepare` until ready (its error
    // fails the preparation with its message), then `afterwards`, whose
    // errors are ignored.
    struct Steps {
        std::function<void()> prepare;
        std::function<void()> afterwards;
    };

    static EnginePreparation& shared();

    explicit EnginePreparation(Steps steps);
    // Waits for the thread (the application's preparation is never
    // destroyed).
    ~EnginePreparation() override;
    EnginePreparation(const EnginePreparation&) = delete;
    EnginePreparation& operator=(const EnginePreparation&) = delete;

    // Starts the thread; later calls do nothing.
    void start();
    State state() const override;
    // The message of a failed preparation, else empty.
    std::string error() const;
    // Calls `settled` once the preparation is ready or has failed: at once
    // on the caller's thread when it already has, else on the preparation's
    // thread.
    void whenSettled(std::function<void(State state, const std::string& error)> settled) override;
    // Blocks until the preparation has settled, or `stop` (when given) is
    // set and wakeWaiters() called; returns at once when it was never
    // started. True when it has settled (or never started).
    bool waitIfStarted(const std::atomic<bool>* stop = nullptr) const;
    void wakeWaiters() const;
    // The thread still works (preparing, or storing binaries afterwards).
    bool isBusy() const;

private:
    void run();

    Steps steps_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    State state_ = State::waiting;
    bool finished_ = false;
    std::string error_;
    std::vector<std::function<void(State, const std::string&)>> waiting_;
    std::thread thread_;
};

const char* engineStateName(EnginePreparation::State state);

// The pictures the preparation renders, on an engine of their own: a small
// photograph plainly and with a film look, and one at a preview's size with
// the look (photographs), and the look as a
// video frame (videoFrame), so that the kernels of a first preview and a
// first frame are compiled (PoCL compiles each kernel, for its work-group
// size, at its first dispatch). Kernel builders render the same. Throws the
// engine's errors.
enum class PreparationPictures { photographs, videoFrame, all };
void renderPreparationPictures(PreparationPictures pictures = PreparationPictures::all);

} // namespace orvel
