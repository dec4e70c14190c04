#include "OrvelVideo/batchexport/BatchPipeline.h"

#include <utility>

namespace orvel {

std::shared_ptr<BatchPipeline> BatchPipeline::start(std::size_t jobs, Steps steps, Executors executors)
{
    auto pipeline = std::make_shared<BatchPipeline>(jobs, std::move(steps), std::move(executors));
    bool finished = false;
    {
        std::lock_guard hold(pipeline->lock_);
        finished = pipeline->advance();
    }
    if (finished && pipeline->steps_.finished)
        pipeline->steps_.finished();
    return pipeline;
}

BatchPipeline::BatchPipeline(std::size_t jobs, Steps steps, Executors executors)
    : count_(jobs), steps_(std::move(steps)), executors_(std::move(executors)), began_(jobs, Began::no),
      opened_(jobs, Opened::no)
{
}

bool BatchPipeline::advance()
{
    // The writer first, so that the renderer finds its way clear.
    if (!writing_ && toWrite_) {
        writing_ = true;
        post(Step::write, *toWrite_);
        toWrite_.reset();
    }

    // The renderer begins the next job once the one before has gone to the
    // writer, and renders it once it is open.
    if (!rendering_ && !toWrite_ && nextBegin_ < count_) {
        rendering_ = true;
        renderPosted_ = false;
        post(Step::begin, nextBegin_++);
    }
    if (rendering_ && !renderPosted_) {
        const std::size_t k = nextBegin_ - 1;
        const bool open = opened_[k] == Opened::done;
        // An ended job whose opening never started never opens (below).
        const bool neverOpens = began_[k] == Began::ended && opened_[k] == Opened::no;
        if (began_[k] != Began::no && (open || neverOpens)) {
            renderPosted_ = true;
            post(Step::render, k);
        }
    }

    // The opener works one job ahead of the renderer, no more. Once a job
    // has been ended at its begin, the later ones open only when they go on.
    while (!opening_ && nextOpen_ < count_ && nextOpen_ <= nextBegin_) {
        const std::size_t k = nextOpen_;
        if (stopped_ && began_[k] != Began::goingOn) {
            if (began_[k] == Began::no)
                break; // until its begin step has said
            ++nextOpen_; // ended: passed over
            continue;
        }
        opening_ = true;
        opened_[k] = Opened::opening;
        ++nextOpen_;
        post(Step::open, k);
    }

    if (ended_ == count_ && !finished_) {
        finished_ = true;
        return true;
    }
    return false;
}

void BatchPipeline::post(Step step, std::size_t k)
{
    const Executor& executor = step == Step::open    ? executors_.open
                               : step == Step::write ? executors_.write
                                                     : executors_.render;
    executor([self = shared_from_this(), step, k] { self->run(step, k); });
}

void BatchPipeline::run(Step step, std::size_t k)
{
    bool result = false;
    // The steps keep their own errors; one that escapes still ends its job
    // (or, from open, leaves it to the render step).
    try {
        switch (step) {
        case Step::begin:
            result = steps_.begin(k);
            break;
        case Step::open:
            steps_.open(k);
            break;
        case Step::render:
            result = steps_.render(k);
            break;
        case Step::write:
            steps_.write(k);
            break;
        }
    } catch (...) {
        result = false;
    }

    bool finished = false;
    {
        std::lock_guard hold(lock_);
        switch (step) {
        case Step::begin:
            began_[k] = result ? Began::goingOn : Began::ended;
            if (!result)
                stopped_ = true;
            break;
        case Step::open:
            opening_ = false;
            opened_[k] = Opened::done;
            break;
        case Step::render:
            rendering_ = false;
            if (result)
                toWrite_ = k;
            else
                ++ended_;
            break;
        case Step::write:
            writing_ = false;
            ++ended_;
            break;
        }
        finished = advance();
    }
    if (finished && steps_.finished)
        steps_.finished();
}

} // namespace orvel
