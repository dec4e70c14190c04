#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvel {

// Moves the jobs of a batch run, in order, through three stages: opening
// (decoding), rendering and writing, so that the next photograph is decoded
// and the last one written while one renders.
//
// The renderer takes the jobs one at a time: it begins a job as soon as the
// job before it has gone to be written (this is where a job starts, and
// where a cancelled run stops), then renders it once it is open. The opener
// opens a job once the renderer has begun the job before it, and the writer
// writes the rendered jobs in turn. So each stage holds at most two
// photographs, the one it works on and the one made for it or waiting for
// it, and memory stays bounded however long the run. A job that its begin
// step ends (a cancelled one) still has its render step called, once its
// opening (if it had started) is over, so that the caller can let go of what
// was opened for it; after such a job, no job is opened unless its own begin
// step let it go on.
//
// The steps are the caller's; the pipeline only decides when each runs. The
// caller keeps whatever a step makes for a job (the opened photograph, the
// rendered picture) and hands it on itself: the steps of one job run one
// after another, never at once, so no lock is needed for that. Steps keep
// their own errors: one that throws ends its job all the same.
class BatchPipeline : public std::enable_shared_from_this<BatchPipeline> {
public:
    // Runs a task later, on the stage's own thread, and never inside the
    // call itself.
    using Executor = std::function<void(std::function<void()> task)>;

    struct Steps {
        // On the renderer: starts job k; false ends it (cancelled).
        std::function<bool(std::size_t k)> begin;
        // Opens job k.
        std::function<void(std::size_t k)> open;
        // On the renderer, once job k has begun and its opening is over (or
        // was never started): true when it has a picture to write, false
        // when the job ends here (failed, or ended by its begin step).
        std::function<bool(std::size_t k)> render;
        // Writes job k, which ends it.
        std::function<void(std::size_t k)> write;
        // Once every job has ended; called once, from the thread of the step
        // that ended the last job (from start itself when there are none).
        std::function<void()> finished;
    };

    struct Executors {
        Executor open;
        Executor render;
        Executor write;
    };

    // Begins and opens the first job.
    static std::shared_ptr<BatchPipeline> start(std::size_t jobs, Steps steps, Executors executors);

    BatchPipeline(std::size_t jobs, Steps steps, Executors executors);

private:
    enum class Step { begin, open, render, write };
    enum class Began { no, goingOn, ended };
    enum class Opened { no, opening, done };

    // Posts every step that may start now; called with the lock held.
    // Returns true when the last job has just ended.
    bool advance();
    void post(Step step, std::size_t k);
    void run(Step step, std::size_t k);

    const std::size_t count_;
    const Steps steps_;
    const Executors executors_;

    std::mutex lock_;
    std::vector<Began> began_;
    std::vector<Opened> opened_;
    std::size_t nextBegin_ = 0; // jobs whose begin step has been posted
    std::size_t nextOpen_ = 0; // jobs the opener has taken (opened or passed over)
    bool opening_ = false;
    // From a begin until its job's render step has returned.
    bool rendering_ = false;
    bool renderPosted_ = false;
    // A begin step ended its job: later jobs open only once they go on.
    bool stopped_ = false;
    std::optional<std::size_t> toWrite_; // rendered, waiting for the writer
    bool writing_ = false;
    std::size_t ended_ = 0;
    bool finished_ = false;
};

} // namespace orvel
