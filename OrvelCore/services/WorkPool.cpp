/*
 * Spreads posted tasks over single-threaded queues by a count, kept per lane, of tasks not yet
 * finished.
 */
#include "OrvelCore/services/WorkPool.h"

#include <algorithm>

namespace orvel {

WorkPool::WorkPool(std::string label, WorkPriority priority, std::size_t threads)
{
    // At least one lane, because post() starts from lanes_.front().
    for (std::size_t index = 0; index < std::max<std::size_t>(threads, 1); ++index)
        lanes_.push_back(std::make_unique<Lane>(label, priority));
}

WorkPool::~WorkPool() = default;

void WorkPool::post(std::function<void()> task)
{
    Lane* chosen = lanes_.front().get();
    for (const auto& lane : lanes_)
        if (lane->waiting.load() < chosen->waiting.load())
            chosen = lane.get();
    // Raised before posting, or a quick task could count down first and wrap the unsigned counter.
    chosen->waiting.fetch_add(1);
    chosen->queue.post([chosen, task = std::move(task)] {
        // Counted down however the task ends: SerialQueue reports a throw.
        struct Done {
            Lane* lane;
            ~Done() { lane->waiting.fetch_sub(1); }
        } done{chosen};
        task();
    });
}

} // namespace orvel
