/*
 * Splits a range of rows into near-equal slices, runs them on short-lived threads plus the calling
 * one, and passes on the first failure. SerialRowsScope sets a per-thread flag that makes
 * parallelRows call the body once, in place.
 */
#include "OrvelCore/support/ParallelRows.h"

#include "OrvelCore/support/VectorState.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace orvel {

namespace {
thread_local bool serialRows = false;
} // namespace

// Keeping the earlier value lets scopes nest: when the inner one ends, the outer one stays in
// force.
SerialRowsScope::SerialRowsScope() : previous_(serialRows)
{
    serialRows = true;
}

SerialRowsScope::~SerialRowsScope()
{
    serialRows = previous_;
}

void parallelRows(std::int64_t rows, const std::function<void(std::int64_t, std::int64_t)>& body,
                  std::int64_t minRowsPerSlice)
{
    if (rows <= 0)
        return;
    // Threads start with this one's vector state.
    clearUpperVectorState();
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t slices =
        std::clamp<std::int64_t>(rows / std::max<std::int64_t>(1, minRowsPerSlice), 1, cores);
    if (slices == 1 || serialRows) {
        body(0, rows);
        return;
    }
    std::exception_ptr failure;
    std::mutex failureLock;
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(slices - 1));
    auto run = [&](std::int64_t slice) {
        // Neighbouring slices share a boundary, so no row is lost or repeated: 10 rows in 3 slices
        // give [0, 3), [3, 6) and [6, 10).
        const std::int64_t first = rows * slice / slices;
        const std::int64_t last = rows * (slice + 1) / slices;
        clearUpperVectorState();
        try {
            body(first, last);
        } catch (...) {
            std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    for (std::int64_t slice = 1; slice < slices; ++slice)
        workers.emplace_back(run, slice);
    // Exceptions stay inside run, so the joins below are reached even when this slice fails;
    // destroying a joinable thread would end the process.
    run(0);
    for (auto& worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace orvel
