#pragma once

#include "OrvelCore/services/SerialQueue.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvel {

// A few threads sharing one label and priority that run posted tasks side by
// side: each task goes to the thread with the least work waiting. For work
// whose order does not matter (listings whose results are matched by token).
// Destroying the pool runs every task posted before.
class WorkPool {
public:
    WorkPool(std::string label, WorkPriority priority, std::size_t threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // From any thread.
    void post(std::function<void()> task);

private:
    struct Lane {
        Lane(const std::string& label, WorkPriority priority) : queue(label, priority) {}
        std::atomic<std::size_t> waiting{0};
        SerialQueue queue;
    };

    std::vector<std::unique_ptr<Lane>> lanes_;
};

} // namespace orvel
